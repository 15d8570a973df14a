// effect.cpp - see effect.h.
#include "effect.h"

// settings
static const char* const FallbackMessage = "Shader not supported";
static const sfVector2f FallbackPosition = {220.0f, 200.0f};
static const unsigned FallbackSize = 36;

TEffect::TEffect(const std::string& name) : Name(name)
{
}

void TEffect::Load()
{
    // NOTE: the library's booleans count as true only when they equal sfTrue.
    Loaded = sfShader_isAvailable() == sfTrue && DoLoad();
}

void TEffect::Update(float time, float x, float y)
{
    if (Loaded)
        DoUpdate(time, x, y);
}

void TEffect::Draw(sfRenderWindow* target, sfRenderStates states)
{
    if (Loaded)
    {
        DoDraw(target, states);
        return;
    }
    // The fallback is built for the frame and released at once: it shows
    // only while this effect is current. Its colour stays the library's white.
    sfText* text = sfText_create();
    sfText_setString(text, FallbackMessage);
    if (Font)                               // without its font file the text stays empty
        sfText_setFont(text, Font);
    sfText_setPosition(text, FallbackPosition);
    sfText_setCharacterSize(text, FallbackSize);
    sfRenderWindow_drawText(target, text, &states);
    sfText_destroy(text);
}
