#!/usr/bin/env python3
# Shows a welcome and the card's number on the display of every reader a card is swiped at.
# Ctrl-C ends it, and the watch with it.
import json, signal, subprocess, sys
watch = subprocess.Popen(["t55ctl", "watch", "--json", "--commands"], text=True, bufsize=1,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
try:
    for event in map(json.loads, watch.stdout):
        if event.get("kind") in ("card-swipe", "card-swipe-old"):
            card = next(e["card"] for e in event["effects"] if "card" in e)
            watch.stdin.write(json.dumps({"cmd": "text2", "to": event["reader"], "machine": "0",
                                          "text": "欢迎 " + card}, ensure_ascii=False) + "\n")
except (KeyboardInterrupt, BrokenPipeError):
    pass
finally:
    watch.terminate()
    watch.wait()
sys.exit(0)
