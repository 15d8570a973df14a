// frame_extents_x11.cpp - frameExtentsOf() on X11 (placement.h): the
// window manager's _NET_FRAME_EXTENTS on the window, once it has framed it.
#include "placement.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

static const int FramingMilliseconds = 1000;   // how long a manager may take to frame a new window
static const int PollMilliseconds = 5;

// Whether the root window's _NET_SUPPORTED list holds the atom: a manager
// that does not set the extents is not waited for.
static bool managerSets(Display* display, Atom property)
{
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success && data != NULL)
    {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == property;
        XFree(data);
    }
    return found;
}

// The four cardinals left, right, top, bottom, once the manager has set them.
static bool readExtents(Display* display, Window window, Atom property, FrameExtents* extents)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, window, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success || data == NULL)
        return false;
    const bool complete = format == 32 && count == 4;
    if (complete)
    {
        const long* values = reinterpret_cast<const long*>(data);   // Xlib hands 32-bit items as long
        *extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                    static_cast<int>(values[3])};
    }
    XFree(data);
    return complete;
}

FrameExtents frameExtentsOf(sfWindowHandle window)
{
    FrameExtents extents = {0, 0, 0, 0};
    // NOTE: a connection of its own: the library's is not reachable
    // through its interface, and a property is the server's, whoever asks.
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
        return extents;
    const Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (property != None && managerSets(display, property))
    {
        // The library has just mapped the window; the manager frames it,
        // and sets the property, as soon as it has handled the map.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FramingMilliseconds);
        while (!readExtents(display, static_cast<Window>(window), property, &extents) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
    }
    XCloseDisplay(display);
    return extents;
}
