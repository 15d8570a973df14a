// tunnel.cpp - the tunnel program's fragment stage: a ray-marched cylinder
// whose wall is tiled with patches of pseudo-random hue, drifting towards
// the eye while the camera sways and rolls.
#include "showcase.h"

static const char* const TunnelFragment = R"(#ifdef GL_ES
precision mediump float;
#endif
#extension GL_OES_standard_derivatives : enable

uniform float time;
uniform vec2 resolution;

const float PI = 3.14159;

vec3 hsv(float h, float s, float v)
{
    float k = s * v;
    float h6 = mod(h * 6.0, 6.0);
    float x = k * (1.0 - abs(mod(h6, 2.0) - 1.0));
    vec3 c;
    if (h6 < 1.0)
        c = vec3(k, x, 0.0);
    else if (h6 < 2.0)
        c = vec3(x, k, 0.0);
    else if (h6 < 3.0)
        c = vec3(0.0, k, x);
    else if (h6 < 4.0)
        c = vec3(0.0, x, k);
    else if (h6 < 5.0)
        c = vec3(x, 0.0, k);
    else
        c = vec3(k, 0.0, x);
    return c + vec3(v - k);
}

float map(vec3 q)
{
    return 2.0 - sqrt(q.x * q.x + q.z * q.z);
}

float noise(vec2 a)
{
    return fract(43758.5453 * sin(12.9898 * a.x + 78.233 * a.y));
}

void main()
{
    vec2 p = (2.0 * gl_FragCoord.xy - resolution) / resolution.y;

    vec3 e = 0.5 * vec3(cos(0.2 * time), 0.0, sin(0.45 * time));
    vec3 g = vec3(-sin(time), 10.0, cos(time));
    vec3 f = normalize(g - e);
    vec3 s = normalize(cross(f, vec3(sin(0.1 * time), 0.0, cos(0.1 * time))));
    vec3 u = normalize(cross(s, f));
    vec3 d = normalize(p.x * s + p.y * u + 0.5 * f);

    vec3 q = e;
    for (int i = 0; i < 64; i++)
    {
        float D = map(q);
        if (D < 0.001)
            break;
        q += D * d;
    }

    float a = atan(q.z, q.x) * 16.0 / PI;
    float ai = floor(a);
    float af = fract(a);
    float b = 10.0 * (q.y + 0.5 * time);
    float bi = floor(b);
    float bf = fract(b);

    float v = 32.0 * af * (1.0 - af) * bf * (1.0 - bf) * exp(-0.8 * q.y);
    gl_FragColor = vec4(hsv(noise(0.01 * vec2(ai, bi)), 1.0, v), 1.0);
}
)";

// The host feeds "mouse", but this stage does not declare it: the picture
// is the same wherever the cursor is.
const ShowcaseProgram Tunnel = {
    TunnelFragment, MouseEncoding::Normalised, UniformOrder::MouseFirst, false, StartupOrder::ShaderFirst,
};
