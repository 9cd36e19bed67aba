// Local time on either system.
#pragma once

#include <ctime>

namespace t55::portable {

// The local time's offset from UTC at a moment, in seconds east of Greenwich (0 when unknown).
long UtcOffsetSeconds(std::time_t moment);

// The moment that broken-down UTC fields name (timegm); the fields are normalised as mktime
// does.
std::time_t UtcSeconds(std::tm& fields);

}  // namespace t55::portable
