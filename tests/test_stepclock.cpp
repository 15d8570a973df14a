// test_stepclock.cpp - the README's pictures are taken at fixed times of the
// program's clock (xharness with stepclock preloaded). winhost shows it
// plainly: its left view turns a full circle every 3.6 s (100 degrees per
// second) and its right view swings as cos(t), so pictures at times a turn
// apart, or mirrored about pi, agree in one view and not in the other.

#include "harness.h"

#include <gtest/gtest.h>

#include <SFML/Graphics.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace harness;

static const char* const Title = "SFML Win - ";
static const int ViewY = 20;                // winhost's two views, client coordinates
static const int View1X = 20;
static const int View2X = 340;
static const int ViewWidth = 300;
static const int ViewHeight = 400;
static const double TurnSeconds = 3.6;      // 360 degrees at 100 degrees per second
static const double Pi = 3.14159265358979323846;

// A view's pixels that differ by more than a rounding of the rotated picture.
static const long Same = ViewWidth * ViewHeight / 200;
static const long Different = ViewWidth * ViewHeight / 20;

static Image load(const std::string& path)
{
    Image image;
    sfImage* file = sfImage_createFromFile(path.c_str());
    if (!file)
        return image;
    const sfVector2u size = sfImage_getSize(file);
    const sfUint8* pixels = sfImage_getPixelsPtr(file);
    image.width = int(size.x);
    image.height = int(size.y);
    image.rgb.resize(std::size_t(size.x) * size.y * 3);
    for (std::size_t i = 0; i < std::size_t(size.x) * size.y; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            image.rgb[i * 3 + c] = pixels[i * 4 + c];
    sfImage_destroy(file);
    return image;
}

static Image leftView(const Image& picture) { return picture.crop(View1X, ViewY, ViewWidth, ViewHeight); }
static Image rightView(const Image& picture) { return picture.crop(View2X, ViewY, ViewWidth, ViewHeight); }

// Runs xharness with the arguments (already quoted for the shell).
static int xharness(const std::string& arguments)
{
    const std::string command = std::string("'") + XHARNESS_PATH + "' " + arguments + " >/dev/null";
    return std::system(command.c_str());
}

class SteppedClock : public testing::Test
{
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()) << "could not make a scratch folder"; }

    // The pictures at start, start + interval, ...
    std::vector<Image> frames(int count, double interval, double start)
    {
        const std::string arguments = "frames winhost '" + std::string(Title) + "' '" + dir + "' " + std::to_string(count)
                                    + " " + std::to_string(interval) + " " + std::to_string(start);
        EXPECT_EQ(xharness(arguments), 0);
        std::vector<Image> pictures;
        for (int i = 0; i < count; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%03d.png", i);
            pictures.push_back(load(dir + name));
            EXPECT_FALSE(pictures.back().empty()) << "no picture " << name;
        }
        return pictures;
    }

    const ScratchDir scratch{"/tmp/test_stepclock"};
    const std::string& dir = scratch.path();
};

// 0.5, 2.3 and 4.1 s: a half turn, then a full turn after the first. The
// right view's cos(t) repeats neither.
TEST_F(SteppedClock, PicturesAFullTurnApartShowTheLeftViewAlike)
{
    const std::vector<Image> p = frames(3, TurnSeconds / 2, 0.5);
    ASSERT_EQ(p.size(), 3u);
    ASSERT_FALSE(p[2].empty());
    EXPECT_LT(leftView(p[2]).countDifferent(leftView(p[0]), 8), Same) << "not a full turn after 3.6 s";
    EXPECT_GT(leftView(p[1]).countDifferent(leftView(p[0]), 8), Different) << "no half turn after 1.8 s";
    EXPECT_GT(rightView(p[2]).countDifferent(rightView(p[0]), 8), Different) << "the right view stood still";
}

// 1 s and 2 pi - 1 s: the same swing, and a turn of 428 degrees apart.
TEST_F(SteppedClock, PicturesMirroredAboutPiShowTheRightViewAlike)
{
    const std::vector<Image> p = frames(2, 2 * Pi - 2, 1.0);
    ASSERT_EQ(p.size(), 2u);
    ASSERT_FALSE(p[1].empty());
    EXPECT_LT(rightView(p[1]).countDifferent(rightView(p[0]), 8), Same) << "cos(t) differs at t and 2 pi - t";
    EXPECT_GT(leftView(p[1]).countDifferent(leftView(p[0]), 8), Different) << "the left view stood still";
}

// A picture shows its time whatever the steps that led there: a snap at
// 2.3 s, reached in tenths of a second, is the frame taken at 2.3 s after
// one step of 1.8 s.
TEST_F(SteppedClock, APictureDependsOnTheTimeNotOnTheSteps)
{
    const std::vector<Image> p = frames(2, 1.8, 0.5);
    ASSERT_EQ(p.size(), 2u);
    const std::string snap = dir + "/snap.png";
    ASSERT_EQ(xharness("snap winhost '" + std::string(Title) + "' '" + snap + "' 2.3"), 0);
    const Image still = load(snap);
    ASSERT_FALSE(still.empty());
    EXPECT_LT(still.countDifferent(p[1], 8), Same);
}
