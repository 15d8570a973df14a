// random.cpp - see random.h.
#include "random.h"

// Each draw takes one output from a shared engine, so call order matters.
std::mt19937& randomEngine()
{
    static std::mt19937 engine(0);   // reference single-seed initialisation
    return engine;
}

double randomReal()
{
    return static_cast<double>(randomEngine()()) / 4294967296.0;
}

std::uint32_t randomBelow(std::uint32_t n)
{
    // 64 bits hold the whole product; n = 255 gives at most 254.
    const std::uint64_t product = static_cast<std::uint64_t>(n) * randomEngine()();
    return static_cast<std::uint32_t>(product >> 32);
}
