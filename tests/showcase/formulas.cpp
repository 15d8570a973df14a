// formulas.cpp - see formulas.h. Every operation is in float, as the
// fragment stages compute; the built-ins follow their GLSL definitions.
#include "formulas.h"

#include <algorithm>
#include <cmath>

namespace formulas {

//------------------------------------------------------------------------------
// The GLSL built-ins the pictures use
//------------------------------------------------------------------------------

static Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
static Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
static Vec2 operator*(float s, Vec2 a) { return {s * a.x, s * a.y}; }
static Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
static Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

static float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
static float length(Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// The argument must have length: a zero vector gives 1/0 times 0, which is NaN in every component.
static Vec3 normalize(Vec3 a) { return (1.0f / length(a)) * a; }
static Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static float fract(float x) { return x - std::floor(x); }
// Floors the quotient, so for a positive y the result is never negative, unlike std::fmod:
// mod(-0.5, 6) is 5.5. The lattice wrap in snoise depends on this, as fire passes it negative
// angles.
static float mod(float x, float y) { return x - y * std::floor(x / y); }
static float mix(float a, float b, float s) { return a + (b - a) * s; }
static Vec3 mix(Vec3 a, Vec3 b, float s) { return a + s * (b - a); }

//------------------------------------------------------------------------------
// tunnel: a marched cylinder tiled with patches of hashed hue
//------------------------------------------------------------------------------

static Vec3 hsv(float h, float s, float v)
{
    // k is the spread between the largest and smallest channel, and x the channel in between. With
    // h = 0.25 and s = v = 1, h6 is 1.5 and x is 0.5, so the second case gives (0.5, 1, 0).
    const float k = s * v;
    const float h6 = mod(6.0f * h, 6.0f);
    const float x = k * (1.0f - std::fabs(mod(h6, 2.0f) - 1.0f));
    Vec3 c;
    if (h6 < 1.0f)
        c = {k, x, 0.0f};
    else if (h6 < 2.0f)
        c = {x, k, 0.0f};
    else if (h6 < 3.0f)
        c = {0.0f, k, x};
    else if (h6 < 4.0f)
        c = {0.0f, x, k};
    else if (h6 < 5.0f)
        c = {x, 0.0f, k};
    else
        c = {k, 0.0f, x};
    // Raises all channels so that the largest equals v. At full saturation, as tunnel asks,
    // nothing is added and the smallest stays 0.
    return c + Vec3{v - k, v - k, v - k};
}

Vec3 tunnel(Vec2 F, Vec2, float t)
{
    const float Pi = 3.14159f;
    // Both axes are divided by the height to keep pixels square: y runs from -1 to 1, x from -4/3
    // to 4/3.
    const Vec2 p = {(2.0f * F.x - Width) / Height, (2.0f * F.y - Height) / Height};

    // The eye stays at most about 0.71 from the y axis, well inside the wall at radius 2, so the
    // march starts with a positive distance.
    const Vec3 e = 0.5f * Vec3{std::cos(0.2f * t), 0.0f, std::sin(0.45f * t)};
    const Vec3 g = {-std::sin(t), 10.0f, std::cos(t)};
    const Vec3 f = normalize(g - e);
    const Vec3 s = normalize(cross(f, {std::sin(0.1f * t), 0.0f, std::cos(0.1f * t)}));
    const Vec3 u = normalize(cross(s, f));
    const Vec3 d = normalize(p.x * s + p.y * u + 0.5f * f);

    Vec3 q = e;
    // Each step goes as far as the nearest wall, so it cannot pass through. A ray almost along the
    // axis may use up all 64 steps; q is then used where it stands.
    for (int i = 0; i < 64; ++i)
    {
        const float D = 2.0f - std::sqrt(q.x * q.x + q.z * q.z);   // distance to the wall
        if (D < 0.001f)
            break;
        q = q + D * d;
    }

    const float a = std::atan2(q.z, q.x) * 16.0f / Pi;
    const float b = 10.0f * (q.y + 0.5f * t);
    const float af = fract(a), bf = fract(b);
    // Whole-numbered indices are the same all over a patch, which gives it a single hue.
    const Vec2 cell = 0.01f * Vec2{std::floor(a), std::floor(b)};
    const float hue = fract(43758.5453f * std::sin(12.9898f * cell.x + 78.233f * cell.y));
    // The product is 0 on a patch's edges and peaks at 32 / 16 = 2 in its middle, before the fade
    // along y. Values above 1 are left for the framebuffer to clamp.
    const float v = 32.0f * af * (1.0f - af) * bf * (1.0f - bf) * std::exp(-0.8f * q.y);
    return hsv(hue, 1.0f, v);
}

//------------------------------------------------------------------------------
// balls: three inverse-distance glows
//------------------------------------------------------------------------------

Vec3 balls(Vec2 F, Vec2 M, float t)
{
    const Vec2 P = {F.x / Width, (F.y / Height) * Height / Width + 0.25f};
    // Must map the mouse exactly as P maps the pixel, or the third ball leaves the cursor: M =
    // (0.75, 0.75) and F = (600, 450) both give (0.75, 0.8125).
    const Vec2 Q = {M.x, M.y * Height / Width + 0.25f};
    auto ball = [P](Vec3 colour, float size, Vec2 centre) { return (size / length(P - centre)) * colour; };

    return ball({2, 1, 1}, 0.01f, {std::sin(4 * t) / 12 + 0.5f, std::cos(4 * t) / 6 + 0.5f})
         + ball({1, 2, 1}, 0.01f, {std::sin(4 * t) / 6 + 0.5f, std::cos(4 * t) / 12 + 0.5f})
         + ball({2, 2, 3}, 0.01f, Q);
}

//------------------------------------------------------------------------------
// plasma: six sine waves, pulsing
//------------------------------------------------------------------------------

Vec3 plasma(Vec2 F, Vec2 M, float t)
{
    const Vec2 P = {F.x / Width + M.x / 4, F.y / Height + M.y / 4};
    float w = std::sin(4 * P.x * std::cos(t / 15)) + std::cos(10 * P.y * std::cos(t / 15))
            + std::sin(40 * P.y * std::sin(t / 10)) + std::cos(40 * P.x * std::sin(t / 25))
            + std::sin(10 * P.x * std::sin(t / 5)) + std::sin(80 * P.y * std::sin(t / 35));
    w = w * 0.5f * std::sin(t / 10);
    return {w, 0.8f * w, 0.75f * std::sin(w + t / 3)};
}

//------------------------------------------------------------------------------
// fire: periodic value noise in polar coordinates about the cursor
//------------------------------------------------------------------------------

static float fireHash(float key) { return fract(1000.0f * std::sin(0.1f * key)); }

// Value noise that repeats whenever a coordinate of u grows by 1. fire passes the angle as -0.5 to
// 0.5 of a turn, so the two ends meet without a seam.
static float snoise(Vec3 u, float n)
{
    u = n * u;
    const Vec3 a = {std::floor(mod(u.x, n)), std::floor(mod(u.y, n)), std::floor(mod(u.z, n))};
    // The far corner is wrapped on its own: with n = 32 and u.x = 31.5, a.x is 31 and b.x is 0.
    const Vec3 b = {std::floor(mod(u.x + 1, n)), std::floor(mod(u.y + 1, n)), std::floor(mod(u.z + 1, n))};
    Vec3 f = {fract(u.x), fract(u.y), fract(u.z)};
    f = f * f * (Vec3{3, 3, 3} - 2.0f * f);

    auto key = [](float x, float y, float z) { return x + 100 * y + 1000 * z; };
    const float k[4] = {key(a.x, a.y, a.z), key(b.x, a.y, a.z), key(a.x, b.y, a.z), key(b.x, b.y, a.z)};
    auto layer = [&](float raise) {
        return mix(mix(fireHash(k[0] + raise), fireHash(k[1] + raise), f.x),
                   mix(fireHash(k[2] + raise), fireHash(k[3] + raise), f.x), f.y);
    };
    const float lower = layer(0.0f);
    // Usually 1000, but where z wraps it is negative, which takes the keys back to layer 0.
    const float upper = layer(1000 * (b.z - a.z));
    return 2 * mix(lower, upper, f.z) - 1;
}

Vec3 fire(Vec2 F, Vec2 M, float t)
{
    Vec2 p = {F.x / Width, F.y / Height};
    p.x = p.x - M.x / Width;
    // M.y counts down from the top and F.y up from the bottom, hence the sum less 1: for M.y = 420
    // the origin lies at F.y = 180.
    p.y = p.y + M.y / Height - 1;
    p.x = p.x * Width / Height;

    float h = 3 - 6 * length(p);
    const Vec3 w = {std::atan2(p.x, p.y) / 6.2832f, 0.4f * length(p), 0.5f};
    // Each octave doubles the frequency, from 32 to 2048 cells a unit, and halves the weight.
    for (int i = 1; i <= 7; ++i)
    {
        const float e = std::exp2(static_cast<float>(i));
        h = h + (1.5f / e) * snoise(w + Vec3{0, -0.05f * t, 0.01f * t}, 16 * e);
    }
    // Without the floor at 0 the square would light cold pixels: h = -2 would give green 1.6.
    const float m = std::max(h, 0.0f);
    return {h, 0.4f * m * m, 0.15f * m * m * m};
}

//------------------------------------------------------------------------------
// voronoi: cell distances bend a line and tint the window
//------------------------------------------------------------------------------

static Vec2 cellHash(Vec2 p)
{
    const Vec2 m = {13.85f * p.x + 99.41f * p.y, 47.77f * p.x + 88.48f * p.y};
    const Vec2 q = {m.x * p.x * p.x * p.x * p.x * p.x, m.y * p.y * p.y * p.y * p.y * p.y};
    return {fract(46727.29f * std::tan(q.x)), fract(46727.29f * std::tan(q.y))};
}

static float cellDistance(Vec2 p)
{
    const Vec2 g = {std::floor(p.x), std::floor(p.y)};
    const Vec2 f = {fract(p.x), fract(p.y)};
    // Starting at 1 caps the distance and makes the 3 x 3 search sufficient, as any point beyond
    // those cells is more than 1 away.
    float d = 1;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
        {
            const Vec2 o = {static_cast<float>(x), static_cast<float>(y)};
            d = std::min(d, length(o + cellHash(g + o) - f));
        }
    return d;
}

Vec3 voronoi(Vec2 F, Vec2, float t)
{
    Vec2 uv = {2 * F.x / Width - 1, 2 * F.y / Height - 1};
    uv.x = uv.x * Width / Height;
    const float o = cellDistance(10.0f * uv + Vec2{t, t});
    // Brightness is the inverse of the distance in x to a swaying curve, which the fine, drifting
    // cells make ragged.
    const float L = 1 / std::fabs(30 * (uv.x + std::sin(uv.y + t) + o));
    const float r = 10 * cellDistance(uv);
    return L * Vec3{10 * uv.y, 2, r};
}

//------------------------------------------------------------------------------
// clouds: two layers of value noise on a plane in perspective
//------------------------------------------------------------------------------

static float ha(float n) { return fract(758.5453f * std::sin(n)); }

static float valueNoise(Vec3 x)
{
    const Vec3 g = {std::floor(x.x), std::floor(x.y), std::floor(x.z)};
    const Vec3 f = {fract(x.x), fract(x.y), fract(x.z)};
    // Neighbours in x, y and z differ by 1, 57 and 800 in the key; the offsets in layer and in the
    // return must match these weights.
    const float n = g.x + 57 * g.y + 800 * g.z;
    auto layer = [&](float base) {
        return mix(mix(ha(base), ha(base + 1), f.x), mix(ha(base + 57), ha(base + 58), f.x), f.y);
    };
    return mix(layer(n), layer(n + 800), f.z);
}

static float fbm(Vec3 p, float t)
{
    float v = 0.3f * std::cos(0.03f * t);
    v = v + 0.5f * valueNoise(p);
    p = 2.02f * p;
    v = v - 0.25f * valueNoise(p);
    p = 2.03f * p;
    v = v + 0.125f * valueNoise(p);
    p = 2.01f * p;
    v = v + 0.0625f * valueNoise(p);
    p = 2.04f * p;
    v = v - 0.03125f * valueNoise(p);
    // The five weights add up to 0.96875, not to this divisor; the clouds test is tight enough to
    // tell the two apart.
    return v / 0.984375f;
}

static float cloud(Vec3 p, float t)
{
    // Coarse noise displaces the point at which the finer noise is read, which bends the cloud
    // shapes.
    const float shift = 2.25f * fbm(0.5f * Vec3{p.x, p.y, 0}, t);
    p = p - Vec3{shift, shift, shift};
    // Low noise makes cloud: 0.25 gives 0.55 squared, about 0.3, and from 0.5 upwards the sky is
    // clear.
    const float a = std::max(1.1f - 2.2f * fbm(3.0f * p, t), 0.0f);
    return a * a;
}

Vec3 clouds(Vec2 F, Vec2, float t)
{
    Vec2 P = {F.x / Width, F.y / Height};
    // Keeps the divisor below at 0.2 or more, so the bottom row does not divide by nearly zero.
    P.y = P.y + 0.2f;
    Vec2 u = {(P.x - 0.5f) / P.y, 1 / (P.y + 0.2f)};
    u = u + Vec2{0.1f * t, 0.1f * t};
    const float q = cloud({u.x, u.y, 0.222f}, t);
    Vec3 col = Vec3{0.2f, 0.4f, 0.5f} + q * Vec3{0.2f, 0.4f, 0.1f};

    // The finish: grain, vignette, tone.
    const float grain = 0.01f * ha(F.x + 0.9f * F.y);
    col = col + Vec3{grain, grain, grain};
    // The factor falls from 0.7 in the middle to about 0.2 in the corners, and dims the grain too,
    // as that is already added.
    col = (0.7f - 0.7f * length(Vec2{F.x / Width, F.y / Height} - Vec2{0.5f, 0.5f})) * col;
    const float s = length(col);
    // The weight is not clamped: s = 0.5 gives 0.35, while below about 0.18 it turns negative and
    // pushes the colour away from the warm tone.
    return mix(col * Vec3{1, 1, 1.6f}, s * Vec3{1.4f, 1.2f, 1.0f}, 1.1f * s - 0.2f);
}

}  // namespace formulas
