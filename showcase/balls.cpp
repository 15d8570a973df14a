// balls.cpp - the balls program's fragment stage: two glowing balls on
// ellipses about the window's middle and a third one under the cursor.
#include "showcase.h"

static const char* const BallsFragment = R"(#ifdef GL_ES
precision mediump float;
#endif

uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;

const vec3 red = vec3(2.0, 1.0, 1.0);
const vec3 green = vec3(1.0, 2.0, 1.0);
const vec3 blue = vec3(2.0, 2.0, 3.0);
const float ballSize = 0.01;

// The pixel, in units of the window's width.
vec2 p;

vec3 ball(vec3 colour, float size, float cx, float cy)
{
    return colour * size / length(p - vec2(cx, cy));
}

void main()
{
    p = gl_FragCoord.xy / resolution;
    p.y = p.y * resolution.y / resolution.x + 0.25;
    vec2 q = vec2(mouse.x, mouse.y * resolution.y / resolution.x + 0.25);

    vec3 c = ball(red, ballSize, sin(4.0 * time) / 12.0 + 0.5, cos(4.0 * time) / 6.0 + 0.5)
           + ball(green, ballSize, sin(4.0 * time) / 6.0 + 0.5, cos(4.0 * time) / 12.0 + 0.5)
           + ball(blue, ballSize, q.x, q.y);
    gl_FragColor = vec4(c, 1.0);
}
)";

// Normalised mouse: the stage maps it into its own frame, so the third
// ball sits exactly under the cursor.
const ShowcaseProgram Balls = {
    BallsFragment, MouseEncoding::Normalised, UniformOrder::MouseFirst, false, StartupOrder::ShaderFirst,
};
