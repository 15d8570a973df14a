// test_showcase_uniforms.cpp - the uniforms each showcase program's frame
// sets, in their order, with their values: the host's procedures run with
// the two uniform setters replaced by recorders (the linker's --wrap), so
// no shader is needed.

#include "showcase.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct Call
{
    std::string name;
    std::vector<float> values;
    bool operator==(const Call& other) const { return name == other.name && values == other.values; }
};

static void PrintTo(const Call& call, std::ostream* out)
{
    *out << call.name << "(";
    for (std::size_t i = 0; i < call.values.size(); ++i)
        *out << (i ? ", " : "") << call.values[i];
    *out << ")";
}

static std::vector<Call> calls;

extern "C" void __wrap_sfShader_setFloatParameter(sfShader*, const char* name, float x)
{
    calls.push_back({name, {x}});
}

extern "C" void __wrap_sfShader_setFloat2Parameter(sfShader*, const char* name, float x, float y)
{
    calls.push_back({name, {x, y}});
}

static const sfVideoMode Mode = {800, 600, 32};

TEST(ShowcaseResolution, IsTheVideoModesSize)
{
    calls.clear();
    setResolution(nullptr, Mode);
    EXPECT_EQ(calls, (std::vector<Call>{{"resolution", {800, 600}}}));
}

struct FrameCase
{
    const char* name;
    const ShowcaseProgram& program;
    std::vector<Call> expected;
};

static void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }

class ShowcaseFrameUniforms : public testing::TestWithParam<FrameCase> {};

// The cursor at (200, 150) in window pixels, 2.5 s after start.
TEST_P(ShowcaseFrameUniforms, AreSetInTheProgramsOrderAndEncoding)
{
    calls.clear();
    setFrameUniforms(GetParam().program, nullptr, 2.5f, {200, 150}, Mode);
    EXPECT_EQ(calls, GetParam().expected);
}

static const Call Time = {"time", {2.5f}};
static const Call Normalised = {"mouse", {0.25f, 0.75f}};
static const Call Pixels = {"mouse", {200, 150}};

INSTANTIATE_TEST_SUITE_P(Programs, ShowcaseFrameUniforms, testing::Values(
    FrameCase{"tunnel", Tunnel, {Normalised, Time}},
    FrameCase{"balls", Balls, {Normalised, Time}},
    FrameCase{"plasma", Plasma, {Normalised, Time}},
    FrameCase{"fire", Fire, {Time, Pixels}},
    FrameCase{"voronoi", Voronoi, {Time}},
    FrameCase{"clouds", Clouds, {Time}}),
    [](const testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });
