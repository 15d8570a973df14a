// client_area.h - where a Windows program's client area lies in its frame
// under Wine (the frame's one child X window), and where Wine renders the
// OpenGL of child windows; apart from the tests because Xlib's names would
// collide with the harness's.
#pragma once

#include <optional>
#include <vector>

struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long window = 0;       // the child X window itself
};

// The one child X window of the top-level X window, in its pixels; nullopt
// when it has none or more than one.
std::optional<Area> onlyChildOf(unsigned long window);

// The viewable X windows of the size whose parent is a 1 x 1 top-level X
// window: where Wine renders the OpenGL of child windows, offscreen, out of
// sight of the screen. In the server's stacking order, which says nothing
// of which child window each one serves.
std::vector<Area> offscreenWindowsOfSize(int width, int height);
