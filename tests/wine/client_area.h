// client_area.h - where a Windows program's client area lies in its frame
// under Wine (the frame's one child X window), apart from the tests because
// Xlib's names would collide with the harness's.
#pragma once

#include <optional>

struct Area
{
    int x = 0, y = 0, width = 0, height = 0;
    unsigned long window = 0;       // the child X window itself
};

// The one child X window of the top-level X window, in its pixels; nullopt
// when it has none or more than one.
std::optional<Area> onlyChildOf(unsigned long window);
