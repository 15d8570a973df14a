// plasma.cpp - the plasma program's fragment stage: six sine waves whose
// frequencies drift with time, the sum swelling and fading over a minute.
#include "showcase.h"

static const char* const PlasmaFragment = R"(#ifdef GL_ES
precision mediump float;
#endif
#extension GL_OES_standard_derivatives : enable

uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;

void main()
{
    vec2 p = gl_FragCoord.xy / resolution + mouse / 4.0;

    float w = sin(4.0 * p.x * cos(time / 15.0))
            + cos(10.0 * p.y * cos(time / 15.0))
            + sin(40.0 * p.y * sin(time / 10.0))
            + cos(40.0 * p.x * sin(time / 25.0))
            + sin(10.0 * p.x * sin(time / 5.0))
            + sin(80.0 * p.y * sin(time / 35.0));
    w = w * 0.5 * sin(time / 10.0);

    gl_FragColor = vec4(w, 0.8 * w, 0.75 * sin(w + time / 3.0), 1.0);
}
)";

// Normalised mouse: a quarter of it shifts the whole pattern.
const ShowcaseProgram Plasma = {
    PlasmaFragment, MouseEncoding::Normalised, UniformOrder::MouseFirst, false, StartupOrder::ShaderFirst,
};
