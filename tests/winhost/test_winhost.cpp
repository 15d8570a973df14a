// test_winhost.cpp - winhost on screen: its fixed-size window with the Quit
// button and two views; view 1's picture turns clockwise about its
// bottom-right corner, view 2's swings sideways along the top edge; a click
// on Quit and a close request both end it with status 0, other clicks do not.
// Pictures: image1.jpg is four quadrants (yellow at the bottom right),
// image2.jpg eight stripes crossed by a white band; both 256 x 256.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// NOTE: after gtest, whose names Xlib's macros (None, Bool) would clobber.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace harness;

static const Rgb Background = {200, 200, 200};   // system colour 0, the class background
static const Rgb ButtonFace = {240, 240, 240};
static const Rgb ButtonBorder = {173, 173, 173};

// The layout in the main window's pixels.
static const int View1X = 20, View2X = 340, ViewY = 20, ViewWidth = 300, ViewHeight = 400;
static const int ImageSize = 256;
static const int PivotX = View1X + ImageSize, PivotY = ViewY + ImageSize;   // image 1's bottom-right corner
static const int ButtonX = 560, ButtonY = 440, ButtonWidth = 80, ButtonHeight = 40;
static const double Pi = 3.14159265358979323846;

static bool isBlack(Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; }
static bool isWhite(Rgb c) { return c.r > 215 && c.g > 215 && c.b > 215; }
static bool isYellow(Rgb c) { return c.r > 180 && c.g > 150 && c.b < 110; }

// The client's own connection, for what the harness does not read.
static Display* connection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// Until both views show their frames: image 2's white band, which always
// crosses the middle of view 2, and the black that clears view 1.
static Image waitForViews(const harness::Window& window)
{
    Image image = window.screenshot();
    for (int i = 0; i < 100; ++i)
    {
        if (isWhite(image.at(View2X + 128, ViewY + 127)) &&
            image.crop(View1X, ViewY, ViewWidth, ViewHeight).countNear({0, 0, 0}, 40) > 1000)
            break;
        pause(0.1);
        image = window.screenshot();
    }
    return image;
}

// Image 1's rotation in degrees (clockwise on screen, [0, 360)), read from
// the yellow quadrant beside the pivot: on a circle of radius 30 about it,
// yellow fills a quarter, centred 225 degrees plus the rotation. Fails the
// test when the quarter is not there.
static double rotationOfView1(const Image& image)
{
    const double radius = 30.0;
    int yellow = 0, other = 0;
    double sumX = 0.0, sumY = 0.0;
    for (int degree = 0; degree < 360; ++degree)
    {
        const double a = degree * Pi / 180.0;
        const Rgb c = image.at(PivotX + int(std::lround(radius * std::cos(a))),
                               PivotY + int(std::lround(radius * std::sin(a))));
        if (isYellow(c))
        {
            ++yellow;
            sumX += std::cos(a);
            sumY += std::sin(a);
        }
        else if (!isBlack(c))
            ++other;
    }
    EXPECT_NEAR(yellow, 90, 8) << "the yellow corner is not a quarter about the pivot";
    EXPECT_LE(other, 8) << "colours beside the pivot that the corner quadrant does not have";
    const double centre = std::atan2(sumY, sumX) * 180.0 / Pi;
    return std::fmod(centre - 225.0 + 720.0, 360.0);
}

// Image 2's left edge in view 2 (from -100 to 100), from the extent of the
// picture along a row through the stripes.
static int positionInView2(const Image& image)
{
    const int y = ViewY + 50;
    int left = -1, right = -1;
    for (int x = 0; x < ViewWidth; ++x)
        if (!isBlack(image.at(View2X + x, y)))
        {
            if (left < 0)
                left = x;
            right = x;
        }
    EXPECT_GE(left, 0) << "view 2 shows no picture";
    // Cut at the left edge, the picture ends 256 pixels after its hidden start.
    return left > 0 ? left : right + 1 - ImageSize;
}

class Winhost : public testing::Test
{
protected:
    Program program{"winhost"};
    harness::Window window = harness::Window::find(program, 10, windowTitle("SFML Win - "));
};

TEST_F(Winhost, FixedSizeWindowAtItsPlaceUnderTheTitle)
{
    EXPECT_EQ(window.title(), windowTitle("SFML Win - "));
    EXPECT_EQ(window.width(), 660);
    EXPECT_EQ(window.height(), 520);

    Display* dpy = connection();
    ASSERT_NE(dpy, nullptr);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(dpy, window.id(), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);

    XSizeHints hints = {};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(dpy, window.id(), &hints, &supplied), 0);
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "a window manager may resize it";
    EXPECT_EQ(hints.min_width, 660);
    EXPECT_EQ(hints.max_width, 660);
    EXPECT_EQ(hints.min_height, 520);
    EXPECT_EQ(hints.max_height, 520);
}

TEST_F(Winhost, ShowsTheQuitButtonAndBothViews)
{
    const Image picture = waitForViews(window);

    // The class background around the children.
    for (auto [x, y] : {std::pair{10, 10}, {330, 200}, {300, 470}, {650, 510}, {10, 430}})
        expectPixel(picture, x, y, Background, 6);

    // The button: its border, its face and dark text in the middle only.
    expectPixel(picture, ButtonX, ButtonY + 20, ButtonBorder, 6);
    expectPixel(picture, ButtonX + 40, ButtonY + ButtonHeight - 1, ButtonBorder, 6);
    expectPixel(picture, ButtonX + 5, ButtonY + 5, ButtonFace, 6);
    expectPixel(picture, ButtonX + 74, ButtonY + 34, ButtonFace, 6);
    const Image button = picture.crop(ButtonX, ButtonY, ButtonWidth, ButtonHeight);
    const long dark = ButtonWidth * ButtonHeight - button.countNear(ButtonFace, 40) - button.countNear(ButtonBorder, 40);
    EXPECT_GT(dark, 30) << "no text on the button";
    const Image middle = picture.crop(ButtonX + 20, ButtonY + 10, 40, 20);
    EXPECT_EQ(40 * 20 - middle.countNear(ButtonFace, 40), dark) << "the text is not in the button's middle";

    // View 1: the turning picture's corner quadrant about the pivot.
    rotationOfView1(picture);
    // View 2: the white band always crosses the middle; below the picture the view is black.
    EXPECT_TRUE(isWhite(picture.at(View2X + 128, ViewY + 127)));
    EXPECT_FALSE(isBlack(picture.at(View2X + 128, ViewY + 50))) << "no stripes above the band";
    EXPECT_EQ(picture.crop(View2X, ViewY + ImageSize + 4, ViewWidth, ViewHeight - ImageSize - 4).countNear({0, 0, 0}, 40),
              long(ViewWidth) * (ViewHeight - ImageSize - 4))
        << "view 2 is not black below the picture";
}

TEST_F(Winhost, View1TurnsClockwiseAboutTheImageCorner)
{
    waitForViews(window);
    double previous = rotationOfView1(window.screenshot());
    for (int i = 0; i < 3; ++i)
    {
        pause(0.4);     // some 40 degrees
        const double now = rotationOfView1(window.screenshot());
        const double turned = std::fmod(now - previous + 360.0, 360.0);
        EXPECT_GT(turned, 5.0) << "view 1 does not turn";
        EXPECT_LT(turned, 180.0) << "view 1 turns the wrong way";
        previous = now;
    }
}

TEST_F(Winhost, View2SwingsSidewaysAlongTheTop)
{
    waitForViews(window);
    int least = 1000, most = -1000;
    for (int i = 0; i < 8; ++i)
    {
        const Image picture = window.screenshot();
        const int x = positionInView2(picture);
        EXPECT_GE(x, -101);
        EXPECT_LE(x, 101);
        least = std::min(least, x);
        most = std::max(most, x);
        // Only sideways: the band stays at its height, the top row is the picture's.
        EXPECT_TRUE(isWhite(picture.at(View2X + 128, ViewY + 127)));
        EXPECT_FALSE(isBlack(picture.at(View2X + 128, ViewY)));
        EXPECT_TRUE(isBlack(picture.at(View2X + 128, ViewY + ImageSize + 2)));
        pause(0.25);
    }
    EXPECT_GT(most - least, 20) << "view 2's picture does not move";
}

// The two ways to end it, and the same end for both.
class Ending : public Winhost, public testing::WithParamInterface<std::string>
{
};

TEST_P(Ending, EndsWithStatusZero)
{
    waitForViews(window);
    if (GetParam() == "QuitButton")
        window.click(ButtonX + 40, ButtonY + 20);
    else
        window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Winhost, Ending, testing::Values("QuitButton", "CloseRequest"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(Winhost, OtherClicksAndKeysDoNotEndIt)
{
    waitForViews(window);
    for (auto [x, y] : {std::pair{ButtonX - 5, ButtonY + 20}, {ButtonX + 40, ButtonY - 5}, {170, 200}, {490, 200}})
        window.click(x, y);
    for (const char* key : {"Escape", "Return", "space"})
        window.key(key);
    pause(0.5);
    EXPECT_TRUE(program.running()) << "a click beside the button or a key ended the program";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}
