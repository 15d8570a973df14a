// placement.cpp - see placement.h.
#include "placement.h"

#include <SFML/Window/Window.h>

// Centres each axis separately, from the window's size and the desktop mode.
static int centred(unsigned window, unsigned screen)
{
    // Compared first because the unsigned difference would wrap; 600 on 768 gives 84.
    return window < screen ? static_cast<int>((screen - window) / 2) : 0;
}

sfVector2i centredPosition(sfVector2u windowSize, sfVideoMode screen)
{
    return sfVector2i{centred(windowSize.x, screen.width), centred(windowSize.y, screen.height)};
}

void centreOnScreen(sfWindow* window)
{
    sfWindow_setPosition(window, centredPosition(sfWindow_getSize(window), sfVideoMode_getDesktopMode()));
}
