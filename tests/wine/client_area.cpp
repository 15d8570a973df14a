// client_area.cpp - see client_area.h.
#include "client_area.h"

#include <X11/Xlib.h>

std::optional<Area> onlyChildOf(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return std::nullopt;
    std::optional<Area> area;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, window, &root, &parent, &children, &count) && count == 1)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, children[0], &attributes))
            area = Area{attributes.x, attributes.y, attributes.width, attributes.height, children[0]};
    }
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(dpy);
    return area;
}
