// display_probe.cpp - exits 0 when the X display that $DISPLAY names can be
// opened, 1 when it cannot, 2 when there is no X library: how ./demo run
// decides between the user's display and a private one.
// Usage: display_probe
//
// Xlib is opened at run time (dlopen), so the probe builds without Xlib's
// headers and links nothing: the library itself is there wherever CSFML's
// window module is, and it opens the display exactly as a program will
// (the authorisation cookie included).

#include <dlfcn.h>

// settings
static const char* const XlibName = "libX11.so.6";

int main()
{
    void* xlib = dlopen(XlibName, RTLD_NOW | RTLD_LOCAL);
    if (!xlib)
        return 2;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(xlib, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(xlib, "XCloseDisplay"));
    if (!openDisplay || !closeDisplay)
        return 2;

    void* display = openDisplay(nullptr);   // nullptr: the one $DISPLAY names
    if (!display)
        return 1;
    closeDisplay(display);
    return 0;
}
