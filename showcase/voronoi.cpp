// voronoi.cpp - the voronoi program's fragment stage: a swaying line of
// light roughened by fine cell noise, tinted by coarse cells.
#include "showcase.h"

static const char* const VoronoiFragment = R"(#ifdef GL_ES
precision mediump float;
#endif

uniform float time;
uniform vec2 resolution;

// Two pseudo-random numbers for a lattice point.
vec2 hash(vec2 p)
{
    vec2 m = mat2(13.85, 47.77, 99.41, 88.48) * p;
    vec2 q = m * p * p * p * p * p;
    return fract(46727.29 * tan(q));
}

// Distance to the nearest feature point of the nine surrounding cells.
float voronoi(vec2 p)
{
    vec2 g = floor(p);
    vec2 f = fract(p);
    float d = 1.0;
    for (int y = -1; y <= 1; y++)
    {
        for (int x = -1; x <= 1; x++)
        {
            vec2 o = vec2(float(x), float(y));
            d = min(d, length(o + hash(g + o) - f));
        }
    }
    return d;
}

void main()
{
    vec2 uv = 2.0 * gl_FragCoord.xy / resolution - 1.0;
    uv.x = uv.x * resolution.x / resolution.y;

    float o = voronoi(10.0 * uv + vec2(time, time));
    float l = 1.0 / abs(30.0 * (uv.x + sin(uv.y + time) + o));
    float r = 10.0 * voronoi(uv);

    gl_FragColor = vec4(l * vec3(10.0 * uv.y, 2.0, r), 1.0);
}
)";

// No mouse: only "time" changes from frame to frame.
const ShowcaseProgram Voronoi = {
    VoronoiFragment, MouseEncoding::None, UniformOrder::TimeFirst, false, StartupOrder::ShaderFirst,
};
