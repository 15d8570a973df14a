// mapped_window.cpp - see mapped_window.h.
#include "mapped_window.h"

#include "harness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

unsigned long waitForMappedWindow(const char* name, double timeoutSeconds)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        throw std::runtime_error("no display");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    unsigned long found = 0;
    while (!found && std::chrono::steady_clock::now() < deadline)
    {
        ::Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i)
        {
            XWindowAttributes attributes;
            XClassHint hint;
            if (!XGetWindowAttributes(dpy, children[i], &attributes) || attributes.map_state != IsViewable ||
                !XGetClassHint(dpy, children[i], &hint))
                continue;
            if (std::strcmp(hint.res_name, name) == 0)
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        if (children)
            XFree(children);
        if (!found)
            harness::pause(0.0005);
    }
    XCloseDisplay(dpy);
    if (!found)
        throw std::runtime_error(std::string("no window of ") + name + " appeared");
    return found;
}
