# mingw-w64.cmake - builds for Windows x64 with Debian's MinGW-w64 cross
# compiler, in its posix thread model (std::thread and std::mutex need it).
#   cmake --preset windows     (CMakePresets.json names this file)
#
# NOTE: a cross build searches only under CMAKE_FIND_ROOT_PATH, and re-roots
# every search path and HINTS under it unless the path is already inside a
# root. So a library prefix outside the compiler's own tree (CSFML_ROOT, or
# whatever DEMO_FIND_ROOTS lists: SFML's bundled libraries, an install
# prefix) is made a root here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(DEMO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DEMO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DEMO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DEMO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DEMO_MINGW} ${DEMO_FIND_ROOTS} ${CSFML_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
