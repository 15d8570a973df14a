// test_circle.cpp - the circle window on screen: green inside radius 200 of
// the top-left corner, white out to 400, red beyond; only a close request
// ends it.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

using namespace harness;

static const Rgb Green = {0, 255, 0};
static const Rgb White = {255, 255, 255};
static const Rgb Red = {255, 0, 0};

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
    // Probes keep clear of the polygon edges at radius 200 and 400.
    struct Probe { int x, y; Rgb colour; };
    const Probe probes[] = {
        {5, 5, Green}, {100, 100, Green}, {180, 30, Green}, {30, 180, Green},
        {250, 150, White}, {220, 10, White}, {10, 380, White}, {260, 260, White},
        {300, 300, Red}, {398, 398, Red}, {390, 320, Red}, {320, 390, Red},
    };
    for (const Probe& p : probes)
        expectPixel(picture, p.x, p.y, p.colour);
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
