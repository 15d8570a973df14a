// formulas.h - the six showcase pictures worked out on the processor in
// 32-bit floats, pixel by pixel, from their formulas: what the tests compare
// the fragment stages' output with.
#pragma once

namespace formulas {

struct Vec2
{
    float x, y;
};

struct Vec3
{
    float x, y, z;
};

// The window every program draws into: "resolution".
constexpr float Width = 800.0f;
constexpr float Height = 600.0f;

// A pixel's colour before the framebuffer clamps it, from the fragment
// coordinate F (pixels, origin bottom-left), the "mouse" value M in the
// program's own encoding and "time" t.
using Picture = Vec3 (*)(Vec2 F, Vec2 M, float t);

Vec3 tunnel(Vec2 F, Vec2 M, float t);
Vec3 balls(Vec2 F, Vec2 M, float t);
Vec3 plasma(Vec2 F, Vec2 M, float t);
Vec3 fire(Vec2 F, Vec2 M, float t);
Vec3 voronoi(Vec2 F, Vec2 M, float t);
Vec3 clouds(Vec2 F, Vec2 M, float t);

}  // namespace formulas
