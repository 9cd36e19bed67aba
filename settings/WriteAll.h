// Writing a whole text to an open file descriptor, for the settings file's two writers.
#pragma once

#include <string_view>

namespace t55::settings {

#if !defined(_WIN32)
// Writes all of `text`, going on after interrupted writes; 0, or the system's error number.
int WriteAll(int fd, std::string_view text);
#endif

}  // namespace t55::settings
