// reference.h - the discs circleshader must draw, straight from the
// reference generator (MT19937 seeded 0) in the order of draws: alpha,
// blue, green, red (integers below 255), radius, y, x.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

struct ReferenceDisc
{
    int red, green, blue, alpha;
    float radius, x, y;
};

inline std::vector<ReferenceDisc> referenceDiscs(std::size_t count)
{
    std::mt19937 engine(0);
    auto below255 = [&] { return static_cast<int>((std::uint64_t(255) * engine()) >> 32); };
    auto real = [&] { return engine() / 4294967296.0; };
    std::vector<ReferenceDisc> discs;
    for (std::size_t i = 0; i < count; ++i)
    {
        ReferenceDisc d;
        d.alpha = below255();
        d.blue = below255();
        d.green = below255();
        d.red = below255();
        d.radius = static_cast<float>(real() * 200.0);
        d.y = static_cast<float>(real() * 600.0);
        d.x = static_cast<float>(real() * 800.0);
        discs.push_back(d);
    }
    return discs;
}
