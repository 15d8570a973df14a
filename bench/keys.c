/* keys.c - the frame benchmark's key sender: finds the mapped top-level
 * window of a program by its class (the library names it after the
 * executable; several programs share a title prefix), gives it the focus and
 * presses and releases keys through XTEST (there is no window manager on
 * the virtual display).
 *   bench_keys PROGRAM KEYSYM...     exit 1 when no window matches */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        fprintf(stderr, "usage: bench_keys PROGRAM KEYSYM...\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window root, parent, *children = NULL, found = 0;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        XClassHint hint = {NULL, NULL};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable
            && XGetClassHint(display, children[i], &hint))
        {
            if (hint.res_name && strcmp(hint.res_name, argv[1]) == 0)
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    if (!found)
        return 1;
    XSetInputFocus(display, found, RevertToPointerRoot, CurrentTime);
    for (int i = 2; i < argc; ++i)
    {
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[i]));
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
