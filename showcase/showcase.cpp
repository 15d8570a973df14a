// showcase.cpp - the host of the fragment shader showcase: one sprite drawn
// every frame through the program's fragment stage, fed with "time",
// "resolution" and, in some programs, "mouse". Built once per program.
// Keys: none (only the window's close button ends it).

#include <SFML/Graphics.h>

#include <string>

#include "placement.h"
#include "shader_made.h"
#include "showcase.h"
#include "title.h"

// The build says which program this binary is (SHOWCASE_PROGRAM=Tunnel,
// Balls, ...): the record in that program's own source file.
static const ShowcaseProgram& program = SHOWCASE_PROGRAM;

// settings
static const sfVideoMode Mode = { 800, 600, 32 };   // also the source of "resolution"
static const char* const TitlePrefix = "SFML Shader - ";
static const sfUint32 WindowStyle = sfTitlebar | sfClose;   // no resizing: "resolution" never changes

static sfRenderWindow* openWindow(const std::string& title);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    sfRenderStates states = showcaseRenderStates();
    sfShader* shader = NULL;
    Carrier carrier;
    std::string title;
    sfRenderWindow* window = NULL;

    if (program.startup == StartupOrder::ShaderFirst)
    {
        shader = createShowcaseShader(program, states);
        carrier = createCarrier(Mode);
        title = windowTitle(TitlePrefix);
        window = openWindow(title);
    }
    else
    {
        title = windowTitle(TitlePrefix);
        window = openWindow(title);
        carrier = createCarrier(Mode);
        shader = createShowcaseShader(program, states);
    }

    const bool drawing = shaderMade(shader);    // else a blank window, said once
    if (drawing)
        setResolution(shader, Mode);
    sfClock* clock = sfClock_create();
    sfClock_restart(clock);                 // "time" counts from just before the first frame

    sfEvent event;
    sfVector2i mouse = { 0, 0 };

    // Frame loop
    //--------------------------------------------------------------------------
    while (sfRenderWindow_isOpen(window) == sfTrue)
    {
        // Events
        // NOTE: closing only marks the window closed; this pass still runs
        // to its end, and the loop test ends the loop.
        while (sfRenderWindow_pollEvent(window, &event) == sfTrue)
        {
            if (event.type == sfEvtClosed)
                sfRenderWindow_close(window);
        }

        if (drawing)
        {
            // Update
            // The clock is read afresh, never summed from frame times, so
            // "time" does not depend on the frame rate.
            const float seconds = sfTime_asSeconds(sfClock_getElapsedTime(clock));
            if (program.mouse != MouseEncoding::None)
                mouse = sfMouse_getPositionRenderWindow(window);
            setFrameUniforms(program, shader, seconds, mouse, Mode);

            // Draw
            // No clear: the sprite covers every pixel with alpha 1.
            sfRenderWindow_drawSprite(window, carrier.sprite, &states);
        }

        // Display
        sfRenderWindow_display(window);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    // The shader, the carrier texture and the clock end with the process.
    sfSprite_destroy(carrier.sprite);
    sfRenderWindow_destroy(window);
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// The 800 x 600 window, with the system cursor hidden over it where the
// program draws its own mark under the cursor.
static sfRenderWindow* openWindow(const std::string& title)
{
    sfRenderWindow* window = sfRenderWindow_create(Mode, title.c_str(), WindowStyle, NULL);
    centreOnScreen(window);   // the library's own position can leave its lower part off screen
    if (program.cursorHidden)
        sfRenderWindow_setMouseCursorVisible(window, sfFalse);
    return window;
}
