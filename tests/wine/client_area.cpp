// client_area.cpp - see client_area.h.
#include "client_area.h"

#include <X11/Xlib.h>

// Each search opens its own display connection, walks the window tree with XQueryTree and closes
// the connection again, so calls share no state and a caller can poll them. Positions are relative
// to the parent window, not the screen. A display that cannot be opened gives the same empty
// result as a search that finds nothing.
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
    // Xlib allocates the list, so it is freed even when the count was not one.
    if (children != nullptr)
        XFree(children);
    XCloseDisplay(dpy);
    return area;
}

std::vector<Area> offscreenWindowsOfSize(int width, int height)
{
    std::vector<Area> found;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return found;
    ::Window root, parent, *tops = nullptr;
    unsigned topCount = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &tops, &topCount))
        for (unsigned i = 0; i < topCount; ++i)
        {
            XWindowAttributes top;
            // With 300 x 400 asked for, a 300 x 400 child of a 640 x 480 top-level window is
            // passed over here, before its children are queried.
            if (!XGetWindowAttributes(dpy, tops[i], &top) || top.width != 1 || top.height != 1)
                continue;
            ::Window* children = nullptr;
            unsigned count = 0;
            // Overwriting root and parent is harmless, as the outer loop depends only on tops and
            // topCount.
            if (XQueryTree(dpy, tops[i], &root, &parent, &children, &count))
                for (unsigned j = 0; j < count; ++j)
                {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(dpy, children[j], &a) && a.map_state == IsViewable &&
                        a.width == width && a.height == height)
                        found.push_back(Area{a.x, a.y, a.width, a.height, children[j]});
                }
            if (children != nullptr)
                XFree(children);
        }
    if (tops != nullptr)
        XFree(tops);
    XCloseDisplay(dpy);
    return found;
}
