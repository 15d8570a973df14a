// test_glcube.cpp - the OpenGL cube on screen: at first the yellow front face
// as a square of about 160 x 160 in the middle; later every picture is the
// cube of the test's own model (its face colours, its projection, its turns
// of 50, 30 and 90 degrees per second about x, y and z) at the time the clock
// shows, and that time runs with the wall clock, keys or not; Escape and a
// close request end it, other keys do not; a wider window stretches the
// picture, since the projection keeps the first 4 : 3.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

using namespace harness;

static const Rgb Yellow = {255, 255, 0};

// Bounding box of the pixels that are not black.
struct Box
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

static Box litBox(const Image& image)
{
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!near(image.at(x, y), {0, 0, 0}, 8))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The first picture that is not all black: the program is stopped and let
// run in slices until it has drawn, so that a busy machine cannot make the
// picture frames late. Its clock ran on meanwhile, so it goes on until it
// has drawn a newer frame: from then on the picture on screen is the clock's
// time again.
static Image firstPicture(const Program& program, const Window& window)
{
    kill(program.pid(), SIGSTOP);
    const Image picture = steppedFirstPicture(program, window, 10, 8);
    kill(program.pid(), SIGCONT);
    for (int i = 0; i < 500 && window.screenshot().countDifferent(picture, 8) == 0; ++i)
        pause(0.01);
    return picture;
}

//------------------------------------------------------------------------------
// The cube as it must look at time t
//------------------------------------------------------------------------------

static const double Pi = 3.14159265358979323846;
static const Rgb Black = {0, 0, 0};

// Faces by the axis and side they sit on: x-, x+, y-, y+, z-, z+.
static const std::array<Rgb, 6> FaceColours = {{
    {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
}};
static const char* const FaceNames[6] = {"x- (blue)", "x+ (green)", "y- (red)", "y+ (cyan)", "z- (magenta)",
                                         "z+ (yellow)"};

struct Vec
{
    double v[3];
};

// A turn by the angle (degrees, counter-clockwise seen from the axis's tip,
// as glRotatef turns) about one axis.
static Vec turn(Vec p, int axis, double degrees)
{
    const double c = std::cos(degrees * Pi / 180.0), s = std::sin(degrees * Pi / 180.0);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    Vec q = p;
    q.v[i] = c * p.v[i] - s * p.v[j];
    q.v[j] = s * p.v[i] + c * p.v[j];
    return q;
}

// The cube at time t on a viewport of width x height pixels, whose
// projection has the horizontal half-extent ratio at the near plane 1
// (vertical half-extent 1, so 90 degrees vertically): the eye at the origin
// looking down -z, the cube's centre 200 in front of it, turned about z by
// 90 t, then about y by 30 t, then about x by 50 t. The face of the
// pixel (x, y), counted from the top-left, or -1 for the black background.
class CubeModel
{
public:
    CubeModel(double t, int width, int height, double ratio) : width_(width), height_(height), ratio_(ratio)
    {
        angles_ = {50.0 * t, 30.0 * t, 90.0 * t};
        eye_ = toCube({{0.0, 0.0, 200.0}});
    }

    int faceAt(int x, int y) const
    {
        const Vec d = toCube({{((x + 0.5) / width_ * 2.0 - 1.0) * ratio_, 1.0 - (y + 0.5) / height_ * 2.0, -1.0}});
        double enter = -1e300, leave = 1e300;
        int face = -1;
        for (int axis = 0; axis < 3; ++axis)
        {
            if (std::fabs(d.v[axis]) < 1e-12)
            {
                if (std::fabs(eye_.v[axis]) > 50.0)
                    return -1;
                continue;
            }
            const double a = (-50.0 - eye_.v[axis]) / d.v[axis], b = (50.0 - eye_.v[axis]) / d.v[axis];
            if (std::min(a, b) > enter)
            {
                enter = std::min(a, b);
                face = 2 * axis + (d.v[axis] > 0 ? 0 : 1);   // a ray going up an axis enters at its - side
            }
            leave = std::min(leave, std::max(a, b));
        }
        return enter <= leave && leave > 0 ? face : -1;
    }

    Rgb colourAt(int x, int y) const
    {
        const int face = faceAt(x, y);
        return face < 0 ? Black : FaceColours[std::size_t(face)];
    }

private:
    // From the eye's space into the cube's own: undo the move, then the
    // turns about x, y and z, last applied first.
    Vec toCube(Vec p) const
    {
        for (int axis = 0; axis < 3; ++axis)
            p = turn(p, axis, -angles_[std::size_t(axis)]);
        return p;
    }

    int width_, height_;
    double ratio_;
    std::array<double, 3> angles_;
    Vec eye_;
};

// How well a picture matches the model at t, over every step-th pixel.
struct Match
{
    double t = 0.0;
    long samples = 0, wrong = 0;
    std::array<long, 6> facePixels = {}, faceWrong = {};
    double wrongShare() const { return samples ? double(wrong) / samples : 1.0; }
};

static Match compare(const Image& picture, double t, double ratio, int step)
{
    const CubeModel model(t, picture.width, picture.height, ratio);
    Match m;
    m.t = t;
    for (int y = step / 2; y < picture.height; y += step)
        for (int x = step / 2; x < picture.width; x += step)
        {
            const int face = model.faceAt(x, y);
            const bool right = near(picture.at(x, y), face < 0 ? Black : FaceColours[std::size_t(face)], 40);
            ++m.samples;
            m.wrong += !right;
            if (face >= 0)
            {
                ++m.facePixels[std::size_t(face)];
                m.faceWrong[std::size_t(face)] += !right;
            }
        }
    return m;
}

// The time in [0, latest] at which the model matches the picture best:
// coarse over the whole range, then fine around the best.
static Match bestMatch(const Image& picture, double latest, double ratio)
{
    Match best;
    best.wrong = best.samples = 1;
    for (double t = 0.0; t <= latest; t += 0.005)
    {
        const Match m = compare(picture, t, ratio, 10);
        if (m.wrongShare() < best.wrongShare())
            best = m;
    }
    const double around = best.t;
    best = compare(picture, around, ratio, 2);
    for (double t = around - 0.006; t <= around + 0.006; t += 0.0005)
    {
        const Match m = compare(picture, t, ratio, 2);
        if (m.wrongShare() < best.wrongShare())
            best = m;
    }
    return best;
}

// Fails the test unless the picture is the model at some time: all but the
// pixels along the edges match, and every face in sight has its colour.
static void expectTheModel(const Match& m, const std::string& what)
{
    EXPECT_LT(m.wrongShare(), 0.01) << what << ": the picture is not the cube at any time since the start (best t "
                                    << m.t << " s, " << m.wrong << " of " << m.samples << " pixels differ)";
    for (std::size_t f = 0; f < 6; ++f)
    {
        if (m.facePixels[f] >= 50)
        {
            EXPECT_LT(double(m.faceWrong[f]) / m.facePixels[f], 0.1)
                << what << ": face " << FaceNames[f] << " at t " << m.t << " s";
        }
    }
}

using WallClock = std::chrono::steady_clock;

static double secondsSince(WallClock::time_point start)
{
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

class GlCube : public testing::Test
{
protected:
    const WallClock::time_point launched = WallClock::now();   // the program's clock starts later
    Program program{"glcube"};
    Window window = Window::find(program, 10, windowTitle("SFML window with OpenGL - "));
};

TEST_F(GlCube, FirstFramesShowTheYellowFaceAsACentredSquare)
{
    const Image picture = firstPicture(program, window);
    const double wall = secondsSince(launched);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    expectPixel(picture, 320, 240, Yellow, 8);
    // The program's clock runs on while the stepping holds the program
    // stopped, and on a busy machine the first frame's own work (the
    // renderer's first clear) comes after the clock is read: so the picture
    // is the cube at its start, at some time no later than now, and not
    // necessarily at 0 (it was 0.2 s on 2 busy cores). At 0 the model is
    // the yellow face alone, a centred square of 160 pixels.
    const Match m = bestMatch(picture, wall, 4.0 / 3.0);
    expectTheModel(m, "the first picture");
    EXPECT_GT(picture.countNear(Yellow, 8), 0.75 * 160 * 160) << "mostly the yellow face (best t " << m.t << " s)";
}

// Pictures half a second apart until every face has shown: each is the
// model at the time t that fits it best, and t grows with the wall clock,
// also across keys that are not Escape. A rate, a direction, the order of
// the turns, a face colour, the projection, the distance or the depth test
// gone wrong leaves no t that fits; a clock that runs fast or slow, or
// restarts on a key, breaks the step in t.
TEST_F(GlCube, EveryPictureIsTheTurningCubeAtTheClocksTime)
{
    firstPicture(program, window);
    std::array<bool, 6> seen = {};
    std::optional<std::pair<double, double>> previous;   // wall time, t
    for (int shot = 0; shot < 40 && std::count(seen.begin(), seen.end(), true) < 6; ++shot)
    {
        if (shot == 4)
            for (const char* key : {"space", "r", "Return"})
                window.key(key);
        // The program is stopped for the shot, so the picture is the last
        // frame drawn before the moment read here, however long the shot
        // takes on a busy machine.
        kill(program.pid(), SIGSTOP);
        const double wall = secondsSince(launched);
        const Image picture = window.screenshot();
        kill(program.pid(), SIGCONT);
        const Match m = bestMatch(picture, wall + 0.5, 4.0 / 3.0);
        const std::string what = "picture " + std::to_string(shot);
        expectTheModel(m, what);
        if (testing::Test::HasFailure())
            return;
        for (std::size_t f = 0; f < 6; ++f)
            seen[f] = seen[f] || m.facePixels[f] >= 500;
        if (previous)
        {
            // The picture on screen may be a frame or so older than the stop.
            const double wallStep = wall - previous->first, step = m.t - previous->second;
            EXPECT_NEAR(step, wallStep, 0.15 + 0.1 * wallStep) << what << ": the clock's step between pictures";
        }
        previous = std::pair{wall, m.t};
        pause(0.5);
    }
    for (std::size_t f = 0; f < 6; ++f)
        EXPECT_TRUE(seen[f]) << "face " << FaceNames[f] << " never showed";
}

TEST_F(GlCube, EscapeEndsIt)
{
    firstPicture(program, window);
    window.key("Escape");
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, CloseRequestEndsIt)
{
    firstPicture(program, window);
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, OtherKeysDoNotEndIt)
{
    firstPicture(program, window);
    for (const char* key : {"space", "Return", "q", "Left", "F1"})
        window.key(key);
    pause(0.5);
    EXPECT_TRUE(program.running()) << "a key other than Escape ended the program";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, WiderWindowStretchesThePictureHorizontally)
{
    firstPicture(program, window);
    window.resize(960, 480);
    // A frame drawn with the new viewport has the cube about x = 480, one
    // drawn with the old about x = 320 (the tumbling cube's outline is not
    // quite centred, hence the threshold halfway).
    Image after;
    Box stretched;
    for (int i = 0; i < 100; ++i)
    {
        after = window.screenshot();
        stretched = litBox(after);
        if (after.width == 960 && (stretched.left + stretched.right) / 2 > 400)
            break;
        pause(0.01);
    }
    ASSERT_EQ(after.width, 960);
    EXPECT_NEAR((stretched.left + stretched.right) / 2.0, 480, 60) << "the picture fills the new width";
    // The viewport follows the new size while the projection keeps 4 : 3, so
    // the cube is stretched by 960 / 640 across and not at all down: exactly
    // the cube of the first ratio on the whole new viewport. (The cube turns
    // between any two pictures, so the picture is matched against the model,
    // not against an earlier picture.)
    expectTheModel(bestMatch(after, secondsSince(launched) + 0.5, 4.0 / 3.0), "after the resize");
}
