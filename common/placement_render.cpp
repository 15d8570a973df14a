// placement_render.cpp - centreOnScreen() for a render window (placement.h).
#include "placement.h"

#include <SFML/Graphics/RenderWindow.h>

// Reads size and handle through the render-window calls, then shares centredPosition() and
// frameExtentsOf() with the plain-window form.
void centreOnScreen(sfRenderWindow* window)
{
    sfRenderWindow_setPosition(window, centredPosition(sfRenderWindow_getSize(window), sfVideoMode_getDesktopMode(),
                                                       frameExtentsOf(sfRenderWindow_getSystemHandle(window))));
}
