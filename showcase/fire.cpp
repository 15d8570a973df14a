// fire.cpp - the fire program's fragment stage: a burning ring centred on
// the (hidden) cursor, seven octaves of periodic value noise in polar
// coordinates streaming outwards.
#include "showcase.h"

static const char* const FireFragment = R"(#ifdef GL_ES
precision mediump float;
#endif

uniform float time;
uniform vec2 mouse;
uniform vec2 resolution;

// Value noise from -1 to 1 that repeats every n cells along each axis.
float snoise(vec3 u, float n)
{
    const vec3 s = vec3(1.0, 100.0, 1000.0);
    u *= n;
    vec3 a = floor(mod(u, n));
    vec3 b = floor(mod(u + 1.0, n));
    vec3 f = fract(u);
    f = f * f * (3.0 - 2.0 * f);

    vec4 k = vec4(dot(vec3(a.x, a.y, a.z), s), dot(vec3(b.x, a.y, a.z), s),
                  dot(vec3(a.x, b.y, a.z), s), dot(vec3(b.x, b.y, a.z), s));
    vec4 r = fract(1000.0 * sin(0.1 * k));
    float r0 = mix(mix(r.x, r.y, f.x), mix(r.z, r.w, f.x), f.y);
    r = fract(1000.0 * sin(0.1 * (k + 1000.0 * (b.z - a.z))));
    float r1 = mix(mix(r.x, r.y, f.x), mix(r.z, r.w, f.x), f.y);
    return 2.0 * mix(r0, r1, f.z) - 1.0;
}

void main()
{
    vec2 p = gl_FragCoord.xy / resolution;
    p.x = p.x - mouse.x / resolution.x;
    p.y = p.y + mouse.y / resolution.y - 1.0;
    p.x = p.x * resolution.x / resolution.y;

    float h = 3.0 - 6.0 * length(p);
    vec3 w = vec3(atan(p.x, p.y) / 6.2832, 0.4 * length(p), 0.5);
    float e = 1.0;
    for (int i = 1; i <= 7; i++)
    {
        e *= 2.0;
        h += (1.5 / e) * snoise(w + vec3(0.0, -0.05 * time, 0.01 * time), 16.0 * e);
    }

    float m = max(h, 0.0);
    gl_FragColor = vec4(h, 0.4 * m * m, 0.15 * m * m * m, 1.0);
}
)";

// Pixel mouse (y downward): the stage centres the ring on the cursor by
// itself. The system cursor is hidden, and the window comes first.
const ShowcaseProgram Fire = {
    FireFragment, MouseEncoding::Pixel, UniformOrder::TimeFirst, true, StartupOrder::WindowFirst,
};
