// test_circleshader_window.cpp - circleshader on screen: the first disc
// shows where and in the colour the reference generator says, over what
// the never-cleared window held; frame after frame the window is the pile of
// the reference discs, each at its place, size, colour and edge ramp; the
// discs keep piling up; a close request ends it with status 0; keys and
// clicks neither end nor disturb it; without shader support it says so once
// and still closes.

#include "harness.h"
#include "mapped_window.h"
#include "reference.h"
#include "title.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace harness;

static const char* const TitlePrefix = "SFML Shader - ";
static const int Width = 800;
static const int Height = 600;
static const char* const NoShaderLine = "The shader could not be made (this system runs no shaders, or it does not "
                                        "compile): the window stays blank until it is closed.";

//------------------------------------------------------------------------------
// Where to look
//------------------------------------------------------------------------------

struct Probe
{
    int x, y;
    int coveredFrom;    // index of the first later disc that reaches the pixel
};

// Whether disc d reaches the pixel centre at all (its coverage is above 0
// inside its radius).
static bool reaches(const ReferenceDisc& d, int x, int y, double margin = 0.0)
{
    return std::hypot(x + 0.5 - d.x, y + 0.5 - d.y) < d.radius + margin;
}

// Of the pixels whose distance from the first disc's centre lies in the
// range, the one that the later discs leave alone the longest.
static Probe longestLastingProbe(const std::vector<ReferenceDisc>& discs, double nearest, double farthest)
{
    const ReferenceDisc& first = discs[0];
    Probe best = {0, 0, 0};
    for (int y = 0; y < Height; y += 2)
        for (int x = 0; x < Width; x += 2)
        {
            const double distance = std::hypot(x + 0.5 - first.x, y + 0.5 - first.y);
            if (distance < nearest || distance > farthest)
                continue;
            std::size_t next = 1;
            while (next < discs.size() && !reaches(discs[next], x, y, 1.0))
                ++next;
            if (int(next) > best.coveredFrom)
                best = {x, y, int(next)};
        }
    return best;
}

//------------------------------------------------------------------------------
// Tests
//------------------------------------------------------------------------------

// The window's back buffer is never cleared. Under the virtual display the
// software renderer hands out a zero-filled back buffer, so the first frame
// blends its disc over black (the frame before it shows nothing lit, and a
// pixel outside the disc stays black). The disc's colour over black is each
// channel times alpha / 255. The probes are the pixels inside and just
// outside the first disc that the following discs reach last (the 34th for
// the inside one), so a few frames more than one do not disturb them.
TEST(CircleShaderFirstFrame, ShowsTheFirstReferenceDiscOverBlack)
{
    const std::vector<ReferenceDisc> discs = referenceDiscs(200);
    const double radius = discs[0].radius;
    const Probe in = longestLastingProbe(discs, 0.0, radius - 10);        // full coverage, clear of the ramp
    const Probe out = longestLastingProbe(discs, radius + 10, radius + 30);
    ASSERT_GE(in.coveredFrom, 10);
    ASSERT_GE(out.coveredFrom, 10);
    const ReferenceDisc& first = discs[0];
    const Rgb overBlack = {int(std::lround(first.red * first.alpha / 255.0)),
                           int(std::lround(first.green * first.alpha / 255.0)),
                           int(std::lround(first.blue * first.alpha / 255.0))};

    // Two runs: the first disc is the same in every run.
    for (int run = 0; run < 2; ++run)
    {
        Program program("circleshader");
        const Window window = Window::fromId(waitForMappedWindow("circleshader", 15));
        kill(program.pid(), SIGSTOP);
        const Image picture = steppedFirstPicture(program, window, 30);
        kill(program.pid(), SIGCONT);

        expectPixel(picture, in.x, in.y, overBlack);
        expectPixel(picture, out.x, out.y, {0, 0, 0});
        window.requestClose();
        EXPECT_EQ(program.waitExit(10), 0);
    }
}

//------------------------------------------------------------------------------
// The pile of discs
//------------------------------------------------------------------------------

// The window after each frame, worked out here: over black, every frame
// blends the next reference disc, its colour's alpha times its coverage
// (full more than two pixels inside the edge, a linear ramp over the last
// two, none outside), rounded to the window's 8-bit channels.
class Pile
{
public:
    explicit Pile(const std::vector<ReferenceDisc>& discs) : discs_(&discs)
    {
        picture_.width = Width;
        picture_.height = Height;
        picture_.rgb.assign(std::size_t(Width) * Height * 3, 0);
    }

    int frames() const { return frames_; }
    const Image& picture() const { return picture_; }

    void addNextDisc()
    {
        const ReferenceDisc& d = discs_->at(std::size_t(frames_++));
        const int colour[3] = {d.red, d.green, d.blue};
        for (int y = std::max(0, int(d.y - d.radius) - 1); y < std::min(Height, int(d.y + d.radius) + 2); ++y)
            for (int x = std::max(0, int(d.x - d.radius) - 1); x < std::min(Width, int(d.x + d.radius) + 2); ++x)
            {
                const float inside = d.radius - std::hypot(x + 0.5f - d.x, y + 0.5f - d.y);
                const float coverage = inside > 2 ? 1.0f : inside > 0 ? 0.5f * inside : 0.0f;
                const float a = d.alpha / 255.0f * coverage;
                std::uint8_t* out = &picture_.rgb[(std::size_t(y) * Width + x) * 3];
                for (int c = 0; c < 3; ++c)
                    out[c] = std::uint8_t(std::lround(colour[c] * a + out[c] * (1 - a)));
            }
    }

private:
    const std::vector<ReferenceDisc>* discs_;
    Image picture_;
    int frames_ = 0;
};

// Lets the stopped program run short slices until the window shows a
// picture other than the one given; it is left stopped.
static Image nextPicture(Program& program, const Window& window, const Image& previous, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    Image picture = window.screenshot();
    while (picture.countDifferent(previous, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    {
        kill(program.pid(), SIGCONT);
        pause(0.0005);
        kill(program.pid(), SIGSTOP);
        picture = window.screenshot();
    }
    return picture;
}

// Every picture the window shows, frame after frame, is the pile of the
// first n reference discs for some n that only grows: each frame adds one
// disc at its centre (x across, y down), radius, colour and edge ramp, and
// nothing is cleared. A few pixels may differ by more than a couple of
// levels where many discs' roundings add up.
TEST(CircleShaderPile, EveryPictureIsThePileOfTheFirstReferenceDiscs)
{
    const int MostFrames = 300;
    const std::vector<ReferenceDisc> discs = referenceDiscs(MostFrames);
    Program program("circleshader");
    const Window window = Window::fromId(waitForMappedWindow("circleshader", 15));
    kill(program.pid(), SIGSTOP);
    std::vector<Image> pictures = {steppedFirstPicture(program, window, 30)};
    while (pictures.size() < 8)
        pictures.push_back(nextPicture(program, window, pictures.back(), 10));
    kill(program.pid(), SIGCONT);
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);

    Pile pile(discs);
    int frames = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        // The pile closest to the picture, from the last one matched on.
        long fewest = long(Width) * Height;
        int closest = 0;
        while (pile.frames() < frames)
            pile.addNextDisc();
        // A picture is taken at most a few frames after the one before.
        for (int n = std::max(frames, 1); n <= std::min(frames + 40, MostFrames) && fewest > 0; ++n)
        {
            while (pile.frames() < n)
                pile.addNextDisc();
            const long different = pictures[i].countDifferent(pile.picture(), 3);
            if (different < fewest)
            {
                fewest = different;
                closest = n;
            }
        }
        EXPECT_LE(fewest, 50) << "picture " << i << " is not a pile of reference discs; closest: "
                              << closest << " discs, " << fewest << " pixels off";
        EXPECT_GE(closest, frames) << "picture " << i << " shows fewer discs than the one before";
        frames = closest;
        pile = Pile(discs);
    }
    EXPECT_GE(frames, 3) << "the last picture shows fewer than three discs";
}

class CircleShader : public testing::Test
{
protected:
    Program program{"circleshader"};
    Window window = Window::find(program, 10, windowTitle(TitlePrefix));
};

TEST_F(CircleShader, TitleAndSize)
{
    EXPECT_EQ(window.title(), windowTitle(TitlePrefix));
    EXPECT_EQ(window.width(), Width);
    EXPECT_EQ(window.height(), Height);
}

TEST_F(CircleShader, DiscsKeepPilingUp)
{
    const Image first = window.waitForPicture();
    pause(0.5);
    EXPECT_GT(window.screenshot().countDifferent(first), Width * Height / 100) << "no new discs";
}

TEST_F(CircleShader, CloseRequestEndsWithStatusZero)
{
    window.waitForPicture();
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(CircleShader, KeysAndClicksNeitherEndNorDisturbIt)
{
    window.waitForPicture();
    for (const char* key : {"Escape", "space", "Return", "q", "Left"})
        window.key(key);
    for (auto [x, y] : {std::pair{100, 100}, {700, 500}})
    {
        window.click(x, y, 1);
        window.click(x, y, 3);
    }
    EXPECT_TRUE(program.running()) << "input ended the program";
    const Image before = window.screenshot();
    pause(0.5);
    EXPECT_GT(window.screenshot().countDifferent(before), Width * Height / 100) << "discs stopped after input";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

// Without shader support the stages cannot be made: the window opens blank
// and closable, and the program says so once.
TEST(CircleShaderWithoutShaders, SaysSoOnceAndStillCloses)
{
    expectSaidOnceWithoutShaders("circleshader", windowTitle(TitlePrefix), NoShaderLine);
}
