// test_showcase_clock.cpp - the showcase host's "time" and "mouse" as the
// running programs feed them: a picture on screen, with the cursor resting
// off the window's middle, must be the formulas' picture for that cursor at
// a time the clock can show, and a picture taken 1.5 s or more later the
// formulas' picture that much later.

#include "formulas.h"
#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

using namespace harness;
using Clock = std::chrono::steady_clock;

static const int Width = 800;
static const int Height = 600;
static const int Spacing = 20;          // between the sampled pixels, both ways

static double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ClockCase
{
    const char* program;
    formulas::Picture formula;
    struct { int x, y; } cursor;    // window pixels, y downward
    formulas::Vec2 M;       // the "mouse" value the program's encoding makes of it
    int levels;             // how far a sampled pixel may lie from the formulas
};

static void PrintTo(const ClockCase& c, std::ostream* out) { *out << c.program; }

// A channel as the framebuffer stores it: clamped to 0..1, to the nearest level.
static int level(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// How many of the sampled pixels of the picture lie more than the case's
// levels from the formulas' picture at time t.
static int samplesOff(const ClockCase& c, const Image& picture, float t)
{
    int off = 0;
    for (int y = Spacing / 2; y < Height; y += Spacing)
        for (int x = Spacing / 2; x < Width; x += Spacing)
        {
            const formulas::Vec3 f = c.formula({x + 0.5f, Height - y - 0.5f}, c.M, t);
            const Rgb seen = picture.at(x, y);
            if (std::abs(seen.r - level(f.x)) > c.levels || std::abs(seen.g - level(f.y)) > c.levels ||
                std::abs(seen.b - level(f.z)) > c.levels)
                ++off;
        }
    return off;
}

struct Match
{
    double time;
    int off;
};

// Of the times from lo to hi, the one whose formulas' picture is closest:
// steps of 0.01 s, then finer ones around the best.
static Match closestTime(const ClockCase& c, const Image& picture, double lo, double hi)
{
    Match best = {lo, 1 << 30};
    auto consider = [&](double t) {
        const int off = samplesOff(c, picture, float(t));
        if (off < best.off)
            best = {t, off};
    };
    for (double t = lo; t <= hi + 0.005; t += 0.01)
        consider(t);
    const double centre = best.time;
    for (double t = centre - 0.01; t <= centre + 0.01; t += 0.001)
        consider(t);
    return best;
}

class ShowcaseClock : public testing::TestWithParam<ClockCase>
{
protected:
    // The cursor rests before the first picture: fire draws nothing while
    // it is far away.
    ShowcaseClock()
    {
        window.movePointer(GetParam().cursor.x, GetParam().cursor.y);
        window.waitForPicture();
        litAt = Clock::now();
    }
    ~ShowcaseClock() override
    {
        window.requestClose();
        program.waitExit(10);
    }

    // The program stopped, so that the picture on screen is one whole frame.
    Image stoppedPicture()
    {
        kill(program.pid(), SIGSTOP);
        const Image picture = window.screenshot();
        kill(program.pid(), SIGCONT);
        return picture;
    }

    const Clock::time_point started = Clock::now();
    Program program{GetParam().program};
    Window window = Window::find(program, 10, windowTitle("SFML Shader - "));
    Clock::time_point litAt;
};

// A few sampled pixels may fall on the other side of a hash's step.
static const int SamplesAllowedOff = (Width / Spacing) * (Height / Spacing) / 50;

TEST_P(ShowcaseClock, PicturesFollowTheCursorAndTheWallClock)
{
    const ClockCase& c = GetParam();
    while (secondsSince(litAt) < 0.5)
        pause(0.05);
    const double firstWall = secondsSince(started), sinceLit = secondsSince(litAt);
    const Image first = stoppedPicture();
    // The clock restarts just before the first frame: after the program
    // started and before the first lit picture, some 0.3 s before litAt.
    const Match a = closestTime(c, first, sinceLit, firstWall);
    EXPECT_LE(a.off, SamplesAllowedOff) << "no time from " << sinceLit << " to " << firstWall
                                        << " s shows the picture seen; closest " << a.time << " s";

    while (secondsSince(started) < firstWall + 1.5)
        pause(0.05);
    const double secondWall = secondsSince(started);
    const Image second = stoppedPicture();
    // Each picture is the last frame drawn before the program stopped, a
    // frame or so behind the clock.
    const double elapsed = secondWall - firstWall, slack = 0.25 + 0.1 * elapsed;
    const Match b = closestTime(c, second, a.time + elapsed - slack, a.time + elapsed + slack);
    EXPECT_LE(b.off, SamplesAllowedOff) << "the picture " << elapsed << " s of wall clock after " << a.time
                                        << " s is not the one of " << a.time + elapsed << " s (+-" << slack
                                        << "); closest " << b.time << " s";
}

// plasma takes the normalised encoding, (0, 0) at the bottom-left corner;
// fire the window's pixels, y downward. Neither cursor is on a diagonal or
// axis of the window, so a mouse value from the wrong axis or without its
// flip (or with one) shows. Outside the window the value is not clamped.
INSTANTIATE_TEST_SUITE_P(Programs, ShowcaseClock, testing::Values(
    ClockCase{"plasma", formulas::plasma, {600, 150}, {0.75f, 0.75f}, 3},
    ClockCase{"plasma", formulas::plasma, {-100, 650}, {-0.125f, float(1.0 - 650.0 / 600.0)}, 3},
    ClockCase{"fire", formulas::fire, {250, 420}, {250.0f, 420.0f}, 3}),
    [](const testing::TestParamInfo<ClockCase>& info) {
        return std::string(info.param.program) + (info.param.cursor.x < 0 ? "_CursorOutside" : "");
    });
