// test_wm_placement.cpp - every window opens whole on the screen of the
// desktop the test runs on (DESKTOP_WIDTH x DESKTOP_HEIGHT, under openbox,
// which keeps the position a program asks for): the frame inside the
// screen and centred on it; winhost's at its own place.

#include "programs.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace harness;

// winhost places its frame itself (its outer window's position).
static const int WinhostX = 200, WinhostY = 200;

using Placement = OnDesktop;

TEST_P(Placement, WindowAndFrameOpenWholeOnTheScreen)
{
    const Rect screen = screenRect();
    ASSERT_EQ(screen.width, DESKTOP_WIDTH);
    ASSERT_EQ(screen.height, DESKTOP_HEIGHT);
    const Window frame = frameOf(window);
    auto inside = [&] {
        const Rect f = screenRectOf(frame);
        return f.x >= 0 && f.y >= 0 && f.right() <= screen.width && f.bottom() <= screen.height;
    };
    // The program moves its window once after the manager has mapped it.
    auto placed = [&] {
        const Rect f = screenRectOf(frame);
        if (std::string(p.program) == "winhost")
            return f.x == WinhostX && f.y == WinhostY;
        // The frame is centred, title bar and borders included.
        return std::abs(f.x - (screen.width - f.width) / 2) <= 1 && std::abs(f.y - (screen.height - f.height) / 2) <= 1;
    };
    eventually([&] { return inside() && placed(); }, 10);
    const Rect f = screenRectOf(frame), c = screenRectOf(window);
    EXPECT_TRUE(inside()) << "the frame at (" << f.x << ", " << f.y << ") " << f.width << " x " << f.height
                          << " is not whole on the " << screen.width << " x " << screen.height << " screen";
    EXPECT_TRUE(placed()) << "the frame at (" << f.x << ", " << f.y << ") " << f.width << " x " << f.height
                          << " around the " << c.width << " x " << c.height << " window is not where it belongs";
    EXPECT_EQ(c.width, p.width);
    EXPECT_EQ(c.height, p.height);
}

INSTANTIATE_TEST_SUITE_P(DESKTOP_NAME, Placement, DesktopPrograms, programName);
