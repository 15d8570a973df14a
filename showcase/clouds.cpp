// clouds.cpp - the clouds program's fragment stage: a layer of clouds on a
// plane seen in perspective, sliding diagonally, with grain and vignette.
#include "showcase.h"

static const char* const CloudsFragment = R"(#ifdef GL_ES
precision mediump float;
#endif

uniform float time;
uniform vec2 resolution;

float ha(float n)
{
    return fract(758.5453 * sin(n));
}

// Value noise with plain trilinear blending (no fade curve).
float no(vec3 x)
{
    vec3 g = floor(x);
    vec3 f = fract(x);
    float n = g.x + 57.0 * g.y + 800.0 * g.z;
    float lower = mix(mix(ha(n), ha(n + 1.0), f.x), mix(ha(n + 57.0), ha(n + 58.0), f.x), f.y);
    float upper = mix(mix(ha(n + 800.0), ha(n + 801.0), f.x), mix(ha(n + 857.0), ha(n + 858.0), f.x), f.y);
    return mix(lower, upper, f.z);
}

float fbm(vec3 p)
{
    float v = 0.3 * cos(0.03 * time);
    v += 0.5 * no(p);
    p *= 2.02;
    v -= 0.25 * no(p);
    p *= 2.03;
    v += 0.125 * no(p);
    p *= 2.01;
    v += 0.0625 * no(p);
    p *= 2.04;
    v -= 0.03125 * no(p);
    return v / 0.984375;
}

float cloud(vec3 p)
{
    p -= 2.25 * fbm(0.5 * vec3(p.x, p.y, 0.0));
    float a = 1.1 - 2.2 * fbm(3.0 * p);
    a = max(a, 0.0);
    return a * a;
}

// Grain, vignette and the final tone.
vec3 f2(vec3 col)
{
    col += 0.01 * ha(gl_FragCoord.x + 0.9 * gl_FragCoord.y);
    col *= 0.7 - 0.7 * length(gl_FragCoord.xy / resolution - vec2(0.5, 0.5));
    float s = length(col);
    return mix(col * vec3(1.0, 1.0, 1.6), s * vec3(1.4, 1.2, 1.0), 1.1 * s - 0.2);
}

void main()
{
    vec2 p = gl_FragCoord.xy / resolution;
    p.y += 0.2;
    vec2 u = vec2((p.x - 0.5) / p.y, 1.0 / (p.y + 0.2));
    u += 0.1 * time;

    float q = cloud(vec3(u.x, u.y, 0.222));
    vec3 col = vec3(0.2, 0.4, 0.5) + q * vec3(0.2, 0.4, 0.1);
    gl_FragColor = vec4(f2(col), 1.0);
}
)";

// No mouse: only "time" changes from frame to frame.
const ShowcaseProgram Clouds = {
    CloudsFragment, MouseEncoding::None, UniformOrder::TimeFirst, false, StartupOrder::ShaderFirst,
};
