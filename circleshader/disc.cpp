// disc.cpp - see disc.h.
#include "disc.h"

#include "random.h"

// settings
static const std::uint32_t ChannelLimit = 255;     // draws below 255: a channel never reaches 255
static const double MaxRadius = 200.0;

Disc nextDisc()
{
    // NOTE: each value is drawn in its own statement; the order of the
    // draws is what makes the sequence of discs, so it must not change.
    const sfUint8 alpha = static_cast<sfUint8>(randomBelow(ChannelLimit));
    const sfUint8 blue = static_cast<sfUint8>(randomBelow(ChannelLimit));
    const sfUint8 green = static_cast<sfUint8>(randomBelow(ChannelLimit));
    const sfUint8 red = static_cast<sfUint8>(randomBelow(ChannelLimit));
    const float radius = static_cast<float>(randomReal() * MaxRadius);
    const float y = static_cast<float>(randomReal() * WindowHeight);
    const float x = static_cast<float>(randomReal() * WindowWidth);

    Disc disc;
    disc.colour = sfColor_fromRGBA(red, green, blue, alpha);
    disc.radius = radius;
    disc.centre = { x, y };
    return disc;
}
