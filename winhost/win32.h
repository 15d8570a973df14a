// win32.h - the Win32 user-interface calls: the system's own on Windows,
// our small layer over Xlib everywhere else.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "win32x11.h"
#endif
