// placement.cpp - see placement.h.
#include "placement.h"

#include <SFML/Window/Window.h>

// Centring is worked out one axis at a time. The comparison comes before the subtraction because
// the unsigned difference would wrap for a window larger than the screen.
static int centred(unsigned window, unsigned screen)
{
    return window < screen ? static_cast<int>((screen - window) / 2) : 0;
}

sfVector2i centredPosition(sfVector2u windowSize, sfVideoMode screen, FrameExtents frame)
{
    const unsigned outerWidth = windowSize.x + static_cast<unsigned>(frame.left + frame.right);
    const unsigned outerHeight = windowSize.y + static_cast<unsigned>(frame.top + frame.bottom);
    // An 800 x 600 window with only a 30-pixel top extent, on 1366 x 768, gives (283, 69).
    return sfVector2i{centred(outerWidth, screen.width), centred(outerHeight, screen.height)};
}

void centreOnScreen(sfWindow* window)
{
    sfWindow_setPosition(window, centredPosition(sfWindow_getSize(window), sfVideoMode_getDesktopMode(),
                                                 frameExtentsOf(sfWindow_getSystemHandle(window))));
}
