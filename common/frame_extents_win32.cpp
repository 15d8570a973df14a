// frame_extents_win32.cpp - frameExtentsOf() on Windows (placement.h): the
// window's outer rectangle, title bar and borders, around its client area.
// The library positions the outer rectangle, as a window manager on X11
// positions its frame.
#include "placement.h"

#include <windows.h>

FrameExtents frameExtentsOf(sfWindowHandle window)
{
    const HWND handle = static_cast<HWND>(window);
    RECT outer, client;
    POINT clientCorner = {0, 0};
    if (!GetWindowRect(handle, &outer) || !GetClientRect(handle, &client) || !ClientToScreen(handle, &clientCorner))
        return {0, 0, 0, 0};
    return {static_cast<int>(clientCorner.x - outer.left),
            static_cast<int>(outer.right - (clientCorner.x + client.right)),
            static_cast<int>(clientCorner.y - outer.top),
            static_cast<int>(outer.bottom - (clientCorner.y + client.bottom))};
}
