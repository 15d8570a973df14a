// drawing.cpp - the showcase host's drawing procedures (see showcase.h),
// shared by the six programs and their tests.
#include "showcase.h"

#include <cstddef>

sfRenderStates showcaseRenderStates()
{
    sfRenderStates states;
    states.blendMode = sfBlendAlpha;            // every stage writes alpha 1, so each frame replaces the last
    states.transform = sfTransform_Identity;
    states.texture = NULL;                      // the sprite brings its own; no stage samples it
    states.shader = NULL;
    return states;
}

sfShader* createShowcaseShader(const ShowcaseProgram& program, sfRenderStates& states)
{
    // NOTE: without a vertex stage the fixed pipeline places the sprite, and
    // the fragment stage works from gl_FragCoord alone.
    sfShader* shader = sfShader_createFromMemory(NULL, NULL, program.fragmentText);
    states.shader = shader;
    return shader;
}

Carrier createCarrier(sfVideoMode mode)
{
    Carrier carrier;
    carrier.texture = sfRenderTexture_create(mode.width, mode.height, sfFalse);   // no depth buffer
    const sfTexture* texture = sfRenderTexture_getTexture(carrier.texture);
    carrier.sprite = sfSprite_create();
    // A sprite's first texture gives it the texture's full size; no
    // position, origin or scale, so it sits on the window's top-left corner.
    sfSprite_setTexture(carrier.sprite, texture, sfFalse);
    return carrier;
}

void setResolution(sfShader* shader, sfVideoMode mode)
{
    sfShader_setFloat2Parameter(shader, "resolution", static_cast<float>(mode.width),
                                static_cast<float>(mode.height));
}

sfVector2f mouseUniform(MouseEncoding encoding, sfVector2i position, sfVideoMode mode)
{
    if (encoding == MouseEncoding::Pixel)
        return { static_cast<float>(position.x), static_cast<float>(position.y) };
    // Normalised: worked out in double precision, flipped so that y grows
    // upward like gl_FragCoord.
    const double x = position.x / static_cast<double>(mode.width);
    const double y = 1.0 - position.y / static_cast<double>(mode.height);
    return { static_cast<float>(x), static_cast<float>(y) };
}

void setFrameUniforms(const ShowcaseProgram& program, sfShader* shader, float seconds,
                      sfVector2i mousePosition, sfVideoMode mode)
{
    const bool takesMouse = program.mouse != MouseEncoding::None;
    const sfVector2f mouse = mouseUniform(program.mouse, mousePosition, mode);

    if (takesMouse && program.order == UniformOrder::MouseFirst)
        sfShader_setFloat2Parameter(shader, "mouse", mouse.x, mouse.y);
    sfShader_setFloatParameter(shader, "time", seconds);
    if (takesMouse && program.order == UniformOrder::TimeFirst)
        sfShader_setFloat2Parameter(shader, "mouse", mouse.x, mouse.y);
}
