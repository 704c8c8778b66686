# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, g++-mingw-w64-x86-64-posix, whose C++ runtime has std::thread and
# std::mutex): `make windows` passes this file to CMake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LXE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LXE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LXE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LXE_MINGW_TRIPLET}-windres)

# Libraries and headers only from the mingw-w64 tree and the prefixes given
# in CMAKE_PREFIX_PATH (the muParser built for it), never from this machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${LXE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7's API level at least. Neither UNICODE nor _UNICODE: the code names
# the wide calls (CreateFileW) itself, and muParser would turn to wchar_t.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)
# gmtime_r and the other re-entrant POSIX time functions of the C runtime.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)

# A program that runs under Wine, for the build's own tools.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
