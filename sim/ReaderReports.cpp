// Reader-side report encoders.
