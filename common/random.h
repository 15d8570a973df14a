// random.h - the program-wide pseudo-random source: one MT19937 seeded 0 on
// first use and never again, so every run draws the same sequence.
#pragma once

#include <cstdint>
#include <random>

// The generator itself, created on first use.
std::mt19937& randomEngine();

// Next output divided by 2^32: a double in [0, 1).
double randomReal();

// High 32 bits of n times the next output: an integer from 0 to n - 1.
std::uint32_t randomBelow(std::uint32_t n);
