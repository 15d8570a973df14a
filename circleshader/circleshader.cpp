// circleshader.cpp - discs without a shape object: a fragment stage paints
// an anti-aliased disc over a window-sized sprite, with a new random colour,
// radius and centre every frame. The window is never cleared, so the discs
// pile up, the same sequence on every run.
// Keys: none (only the window's close button ends it).

#include <SFML/Graphics.h>

#include <string>

#include "disc.h"
#include "placement.h"
#include "shader_made.h"
#include "title.h"

// settings
static const unsigned WindowBitsPerPixel = 32;
static const char* const TitlePrefix = "SFML Shader - ";
static const sfUint32 WindowStyle = sfTitlebar | sfClose;   // not resizable

// The vertex stage passes the sprite's texture coordinates on untouched
// (no texture matrix): they are pixels, (0, 0) top-left to (800, 600)
// bottom-right, the frame in which "Position" and "Radius" are given.
static const char* const VertexText = R"(#version 110
#ifdef GL_ES
precision lowp float;
#endif

varying vec2 uv;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    uv = gl_MultiTexCoord0.xy;
}
)";

// Full coverage more than two pixels inside the edge, a linear ramp over
// the last two pixels, nothing outside.
static const char* const FragmentText = R"(#version 110
#ifdef GL_ES
precision lowp float;
#endif

varying vec2 uv;

uniform float Radius;
uniform vec2 Position;
uniform vec4 CircleColor;

void main()
{
    vec4 colour = CircleColor;
    vec2 m = uv - Position;
    float d = Radius - sqrt(m.x * m.x + m.y * m.y);
    float w = 0.0;
    if (d > 2.0)
        w = 1.0;
    else if (d > 0.0)
        w = 0.5 * d;
    colour.a *= w;
    gl_FragColor = colour;
}
)";

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    sfRenderStates states;
    states.blendMode = sfBlendAlpha;        // outside the disc alpha 0 leaves the window as it is
    states.transform = sfTransform_Identity;
    states.texture = NULL;
    sfShader* shader = sfShader_createFromMemory(VertexText, NULL, FragmentText);
    states.shader = shader;

    // NOTE: the render texture is never drawn into; it only lends its
    // texture to the sprite, which so measures 800 x 600 and carries texture
    // coordinates in pixels.
    sfRenderTexture* carrier = sfRenderTexture_create(WindowWidth, WindowHeight, sfFalse);
    const sfTexture* texture = sfRenderTexture_getTexture(carrier);
    sfSprite* sprite = sfSprite_create();
    sfSprite_setTexture(sprite, texture, sfFalse);

    const sfVideoMode mode = { WindowWidth, WindowHeight, WindowBitsPerPixel };
    const std::string title = windowTitle(TitlePrefix);
    sfRenderWindow* window = sfRenderWindow_create(mode, title.c_str(), WindowStyle, NULL);
    centreOnScreen(window);   // the library's own position can leave its lower part off screen

    const bool drawing = shaderMade(shader);    // else a blank window, said once
    sfEvent event;

    // Frame loop
    //--------------------------------------------------------------------------
    while (sfRenderWindow_isOpen(window) == sfTrue)
    {
        // Events
        // NOTE: closing only marks the window closed; this pass still sets
        // up and draws one more disc, and the loop test ends the loop.
        while (sfRenderWindow_pollEvent(window, &event) == sfTrue)
        {
            if (event.type == sfEvtClosed)
                sfRenderWindow_close(window);
        }

        if (drawing)
        {
            // Update
            const Disc disc = nextDisc();
            sfShader_setColorParameter(shader, "CircleColor", disc.colour);
            sfShader_setFloatParameter(shader, "Radius", disc.radius);
            sfShader_setFloat2Parameter(shader, "Position", disc.centre.x, disc.centre.y);

            // Draw
            // No clear and no frame-rate limit: one more disc over whatever
            // the back buffer holds, as fast as display returns.
            sfRenderWindow_drawSprite(window, sprite, &states);
        }

        // Display
        sfRenderWindow_display(window);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    // The shader and the render texture end with the process.
    sfSprite_destroy(sprite);
    sfRenderWindow_destroy(window);
    return 0;
}
