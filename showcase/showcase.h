// showcase.h - what the shader showcase host needs from each of its six
// programs, and the host's drawing procedures that the tests drive too.
#pragma once

#include <SFML/Graphics.h>

// How the host feeds the "mouse" uniform.
enum class MouseEncoding
{
    None,           // not set at all
    Normalised,     // (0, 0) at the bottom-left corner, (1, 1) at the top-right
    Pixel,          // window pixels as the library reports them, y downward
};

// Which uniform a frame sets first.
enum class UniformOrder
{
    MouseFirst,     // "mouse", then "time"
    TimeFirst,      // "time", then "mouse" (if the program takes one)
};

// What the host creates first.
enum class StartupOrder
{
    ShaderFirst,    // shader, carrier, then the window
    WindowFirst,    // window, carrier, then the shader
};

// One program of the showcase: its fragment stage and how the host runs it.
struct ShowcaseProgram
{
    const char* fragmentText;
    MouseEncoding mouse;
    UniformOrder order;
    bool cursorHidden;
    StartupOrder startup;
};

// One record per program, each in the program's own source file.
extern const ShowcaseProgram Tunnel;
extern const ShowcaseProgram Balls;
extern const ShowcaseProgram Plasma;
extern const ShowcaseProgram Fire;
extern const ShowcaseProgram Voronoi;
extern const ShowcaseProgram Clouds;

// The carrier: a render texture that is never drawn into; its texture only
// gives the sprite the window's size, so the sprite covers the window.
struct Carrier
{
    sfRenderTexture* texture;
    sfSprite* sprite;
};

// Alpha blending, identity transform, no texture and, for now, no shader.
sfRenderStates showcaseRenderStates();

// The program's fragment stage alone (no vertex or geometry stage), stored
// in the render states.
sfShader* createShowcaseShader(const ShowcaseProgram& program, sfRenderStates& states);

// A carrier of the video mode's width and height.
Carrier createCarrier(sfVideoMode mode);

// "resolution": the video mode's size, set once.
void setResolution(sfShader* shader, sfVideoMode mode);

// The "mouse" value for a mouse position in window pixels (y downward).
// Nothing is clamped: outside the window the values leave 0 to 1 (or the
// window's size).
sfVector2f mouseUniform(MouseEncoding encoding, sfVector2i position, sfVideoMode mode);

// One frame's uniforms, in the program's order: "time" (seconds) and,
// unless the program takes no mouse, "mouse" from the position.
void setFrameUniforms(const ShowcaseProgram& program, sfShader* shader, float seconds,
                      sfVector2i mousePosition, sfVideoMode mode);
