// disc.h - the random disc that circleshader paints each frame.
#pragma once

#include <SFML/Graphics.h>

// The window the discs are drawn into.
const unsigned WindowWidth = 800;
const unsigned WindowHeight = 600;

struct Disc
{
    sfColor colour;         // each channel 0 to 254
    float radius;           // pixels, 0 to 200
    sfVector2f centre;      // pixels from the window's top-left corner, y downward
};

// The next disc from the program-wide generator. The draws come in a fixed
// order: alpha, blue, green, red (each below 255), radius, y, then x.
Disc nextDisc();
