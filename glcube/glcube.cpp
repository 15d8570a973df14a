// glcube.cpp - raw OpenGL 1.1 inside a CSFML window: a cube with six
// coloured faces tumbling about x, y and z at 50, 30 and 90 degrees per second.
// Keys: Escape or the close button end it. Resizing moves the viewport only,
// so a wider window stretches the cube (the projection keeps the first ratio).

#include <SFML/OpenGL.h>
#include <SFML/Window.h>

#include "cube.h"
#include "placement.h"
#include "title.h"

// settings
static const unsigned WindowWidth = 640;
static const unsigned WindowHeight = 480;
static const unsigned DepthBits = 32;       // the context's depth buffer, not the mode's colour depth
static const char* const TitlePrefix = "SFML window with OpenGL - ";
static const GLdouble NearPlane = 1.0;
static const GLdouble FarPlane = 500.0;
static const GLfloat CubeDistance = 200.0f;  // the cube's centre, in front of the eye
static const GLfloat RateX = 50.0f;          // degrees per second
static const GLfloat RateY = 30.0f;
static const GLfloat RateZ = 90.0f;

static float elapsedSeconds(const sfClock* clock);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    sfContextSettings settings = {};        // every field 0 but the depth bits
    settings.depthBits = DepthBits;
    const sfVideoMode mode = { WindowWidth, WindowHeight, 0 };   // bits per pixel left 0

    const std::string title = windowTitle(TitlePrefix);
    sfWindow* window = sfWindow_create(mode, title.c_str(), sfDefaultStyle, &settings);
    centreOnScreen(window);   // the library's own position can leave its lower part off screen
    sfWindow_setActive(window, sfTrue);     // every GL call below goes to this context

    // Fixed OpenGL state, set once
    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);

    const sfVector2u size = sfWindow_getSize(window);
    glViewport(0, 0, static_cast<GLsizei>(size.x), static_cast<GLsizei>(size.y));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // NOTE: the ratio of the first size is kept for the whole run; a resize
    // changes only the viewport.
    const GLfloat ratio = static_cast<GLfloat>(static_cast<double>(size.x) / static_cast<double>(size.y));
    glFrustum(-ratio, ratio, -1.0, 1.0, NearPlane, FarPlane);   // 90 degrees vertically

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, CubeVertexStride, CubeVertices);
    glColorPointer(4, GL_FLOAT, CubeVertexStride, CubeVertices + CubeColourOffset);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);

    sfClock* clock = sfClock_create();      // time zero of the animation
    sfEvent event;

    // Frame loop
    //--------------------------------------------------------------------------
    while (sfWindow_isOpen(window) == sfTrue)
    {
        // Events
        while (sfWindow_pollEvent(window, &event) == sfTrue)
        {
            if (event.type == sfEvtClosed)
                sfWindow_close(window);
            if (event.type == sfEvtKeyPressed && event.key.code == sfKeyEscape)
                sfWindow_close(window);
            if (event.type == sfEvtResized)
                glViewport(0, 0, static_cast<GLsizei>(event.size.width), static_cast<GLsizei>(event.size.height));
        }

        // Draw
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0.0f, 0.0f, -CubeDistance);
        // Each call multiplies on the right: a vertex turns about z, then y, then x.
        glRotatef(RateX * elapsedSeconds(clock), 1.0f, 0.0f, 0.0f);
        glRotatef(RateY * elapsedSeconds(clock), 0.0f, 1.0f, 0.0f);
        glRotatef(RateZ * elapsedSeconds(clock), 0.0f, 0.0f, 1.0f);
        glDrawArrays(GL_TRIANGLES, 0, CubeVertexCount);

        // Display
        sfWindow_display(window);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    sfWindow_destroy(window);
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// Seconds on the clock, read afresh at every call.
static float elapsedSeconds(const sfClock* clock)
{
    return sfTime_asSeconds(sfClock_getElapsedTime(clock));
}
