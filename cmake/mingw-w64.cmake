# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, for
# std::thread and std::mutex). Programs built with it run under Wine, which is also what CMake
# and ctest start them with. T55_MINGW_PREFIXES: extra folders to find the Windows builds of
# Qt and the other libraries in (the Windows build script passes its cache folders).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_t55_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_t55_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_t55_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_t55_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_t55_mingw} ${T55_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES T55_MINGW_PREFIXES)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
