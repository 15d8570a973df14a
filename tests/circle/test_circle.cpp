// test_circle.cpp - the circle window on screen: every pixel as the test's
// own model of the shape has it (the library's 30-sided polygon centred on
// the top-left corner, green inside radius 200, a white outline out to 400,
// red beyond), also stretched over a resized window, since nothing in the
// program reacts to a size change; only a close request ends it.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace harness;

static const Rgb Green = {0, 255, 0};
static const Rgb White = {255, 255, 255};
static const Rgb Red = {255, 0, 0};

// The circle shape as the library draws it: a polygon of 30 points, the
// first straight above the centre, at radius 200; its outline's outer points
// lie on the same rays, each moved out by the thickness along the mean of
// its two edges' normals (so 200 / cos 6 degrees). The centre is the
// window's top-left corner.
static const double Pi = 3.14159265358979323846;
static const int Points = 30;
static const double Radius = 200.0, Thickness = 200.0;

// The polygon's distance from its centre along the direction angle
// (radians, clockwise from +x on screen) for a polygon whose points are at
// the given radius.
static double polygonReach(double pointRadius, double angle)
{
    const double step = 2.0 * Pi / Points;
    const double first = -Pi / 2.0;
    const double k = std::floor((angle - first) / step);
    const double middle = first + (k + 0.5) * step;     // the direction of the edge's middle
    return pointRadius * std::cos(step / 2.0) / std::cos(angle - middle);
}

// The colour at (x, y) of the 400 x 400 drawing; the distance to the
// nearest edge of the colours, so that a probe can keep clear of them.
static Rgb circleAt(double x, double y, double* clearance)
{
    const double d = std::hypot(x, y), angle = std::atan2(y, x);
    const double inner = polygonReach(Radius, angle);
    const double outer = polygonReach(Radius + Thickness / std::cos(Pi / Points), angle);
    *clearance = std::min(std::fabs(d - inner), std::fabs(d - outer));
    return d < inner ? Green : d < outer ? White : Red;
}

// Compares every pixel of the picture, stretched from the 400 x 400
// drawing, with the model; pixels within a pixel of a colour's edge may go
// either way.
static void expectTheCircle(const Image& picture, const std::string& what)
{
    const double sx = 400.0 / picture.width, sy = 400.0 / picture.height;
    long wrong = 0, checked = 0;
    std::string first;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            double clearance = 0.0;
            const Rgb expected = circleAt((x + 0.5) * sx, (y + 0.5) * sy, &clearance);
            if (clearance < 1.5 * std::max(sx, sy))
                continue;
            ++checked;
            if (!near(picture.at(x, y), expected, 3))
            {
                if (!wrong++)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                            describe(picture.at(x, y)) + ", expected " + describe(expected);
            }
        }
    EXPECT_GT(checked, long(picture.width) * picture.height * 9 / 10);
    EXPECT_EQ(wrong, 0) << what << ": " << wrong << " pixels differ from the model, the first " << first;
}

class Circle : public testing::Test
{
protected:
    Program program{"circle"};
    Window window = Window::find(program, 10, windowTitle("SFML Circle - "));
};

TEST_F(Circle, TitleFollowsTheTitleRule)
{
    EXPECT_EQ(window.title(), windowTitle("SFML Circle - "));
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(window.height(), 400);
}

TEST_F(Circle, DrawsGreenDiscWhiteBandRedCorner)
{
    const Image picture = window.waitForPicture();
    ASSERT_EQ(picture.width, 400);
    expectTheCircle(picture, "the first picture");
}

// The style lets the user resize it; the drawing keeps its 400 x 400
// coordinates and so stretches over the new size.
TEST_F(Circle, ResizedWindowStretchesTheSameDrawing)
{
    window.waitForPicture();
    window.resize(600, 300);
    Image picture = window.screenshot();
    for (int i = 0; i < 200 && !(picture.width == 600 && near(picture.at(590, 290), Red) &&
                                 near(picture.at(290, 10), Green) && near(picture.at(310, 10), White));
         ++i)
    {
        pause(0.02);
        picture = window.screenshot();
    }
    ASSERT_EQ(picture.width, 600);
    ASSERT_EQ(picture.height, 300);
    expectTheCircle(picture, "after the resize to 600 x 300");
}

TEST_F(Circle, CloseRequestEndsWithStatusZero)
{
    window.waitForPicture();
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(Circle, KeysDoNotEndIt)
{
    const Image before = window.waitForPicture();
    for (const char* key : {"Escape", "space", "a", "Return", "Left"})
        window.key(key);
    pause(0.5);
    EXPECT_TRUE(program.running()) << "a key ended the program";
    EXPECT_EQ(window.screenshot().countDifferent(before), 0) << "a key changed the picture";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}
