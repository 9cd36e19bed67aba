// Local time on either system.
#pragma once

#include <ctime>

namespace t55::portable {

// The local time's offset from UTC at a moment, in seconds east of Greenwich (0 when unknown).
long UtcOffsetSeconds(std::time_t moment);

}  // namespace t55::portable
