// circle.cpp - the smallest window program: one circle shape, drawn every
// frame until the window is closed.
// The disc is centred on the window's top-left corner: green inside radius
// 200, a white outline out to radius 400, the red background beyond.
// Keys: none (only the window's close button ends it).

#include <SFML/Graphics.h>

#include "placement.h"
#include "title.h"

// settings
static const unsigned WindowWidth = 400;
static const unsigned WindowHeight = 400;
static const unsigned WindowBitsPerPixel = 32;
static const char* const TitlePrefix = "SFML Circle - ";
static const float CircleRadius = 200.0f;
static const float OutlineThickness = 200.0f;    // a positive outline lies outside the radius
static const sfVector2f CircleOrigin = { 200.0f, 200.0f };   // the centre; the position stays (0, 0)

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    const std::string title = windowTitle(TitlePrefix);
    const sfVideoMode mode = { WindowWidth, WindowHeight, WindowBitsPerPixel };
    sfRenderWindow* window = sfRenderWindow_create(mode, title.c_str(), sfDefaultStyle, NULL);
    centreOnScreen(window);   // the library's own position can leave its lower part off screen

    sfCircleShape* circle = sfCircleShape_create();
    sfCircleShape_setOrigin(circle, CircleOrigin);
    sfCircleShape_setRadius(circle, CircleRadius);
    sfCircleShape_setOutlineThickness(circle, OutlineThickness);
    sfCircleShape_setOutlineColor(circle, sfWhite);
    sfCircleShape_setFillColor(circle, sfGreen);

    sfEvent event;

    // Frame loop
    //--------------------------------------------------------------------------
    while (sfRenderWindow_isOpen(window) == sfTrue)
    {
        // Events
        // NOTE: closing only marks the window closed; this pass still draws,
        // and the loop test ends the loop.
        while (sfRenderWindow_pollEvent(window, &event) == sfTrue)
        {
            if (event.type == sfEvtClosed)
                sfRenderWindow_close(window);
        }

        // Draw
        sfRenderWindow_clear(window, sfRed);
        sfRenderWindow_drawCircleShape(window, circle, NULL);   // default render states

        // Display
        sfRenderWindow_display(window);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    sfCircleShape_destroy(circle);
    sfRenderWindow_destroy(window);
    return 0;
}
