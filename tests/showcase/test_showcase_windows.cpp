// test_showcase_windows.cpp - the six showcase programs on screen: each
// shows a plausible, moving picture in its 800 x 600 window, ends with
// status 0 on a close request, and ignores keys and mouse clicks; without
// shader support each says so once and still closes.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace harness;

static const char* const TitlePrefix = "SFML Shader - ";
static const int Width = 800;
static const int Height = 600;
static const char* const NoShaderLine = "The shader could not be made (this system runs no shaders, or it does not "
                                        "compile): the window stays blank until it is closed.";

// What every picture must be: lit, and not one flat colour (a stage that
// failed to compile leaves the bare carrier sprite).
static void expectPlausible(const Image& picture)
{
    ASSERT_EQ(picture.width, Width);
    ASSERT_EQ(picture.height, Height);
    EXPECT_FALSE(picture.allBlack(8)) << "the picture is black";
    EXPECT_LT(picture.countNear(picture.at(0, 0), 8), 0.9 * Width * Height) << "the picture is flat";
}

// With the cursor in the middle: balls draws its third ball there.
static void ballUnderTheCursor(const Image& picture)
{
    expectPixel(picture, Width / 2, Height / 2, {255, 255, 255});
}

// With the cursor in the middle: fire's core there is hot (full red), and
// the corners, 500 pixels away, lie beyond the heat's reach.
static void fireAroundTheCursor(const Image& picture)
{
    EXPECT_EQ(picture.at(Width / 2, Height / 2).r, 255) << "no fire under the cursor";
    for (auto [x, y] : {std::pair{0, 0}, {Width - 1, 0}, {0, Height - 1}, {Width - 1, Height - 1}})
        expectPixel(picture, x, y, {0, 0, 0});
}

struct WindowCase
{
    const char* program;
    void (*expectOwnMark)(const Image&);    // nullptr: nothing beyond plausible
};

static void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.program; }

class ShowcaseWindow : public testing::TestWithParam<WindowCase>
{
protected:
    // The pointer is put in the window's middle before the first picture:
    // fire draws nothing while the cursor is far away.
    ShowcaseWindow() { window.movePointer(Width / 2, Height / 2); }

    void expectLivePicture()
    {
        const Image first = window.waitForPicture();
        expectPlausible(first);
        if (GetParam().expectOwnMark)
            GetParam().expectOwnMark(first);
        pause(1.0);
        const Image later = window.screenshot();
        expectPlausible(later);
        EXPECT_GT(later.countDifferent(first), Width * Height / 100) << "the picture does not change over time";
    }

    Program program{GetParam().program};
    Window window = Window::find(program, 10, windowTitle(TitlePrefix));
};

TEST_P(ShowcaseWindow, ShowsAPlausiblePictureThatMoves)
{
    EXPECT_EQ(window.title(), windowTitle(TitlePrefix));
    EXPECT_EQ(window.width(), Width);
    EXPECT_EQ(window.height(), Height);
    expectLivePicture();
}

TEST_P(ShowcaseWindow, CloseRequestEndsWithStatusZero)
{
    window.waitForPicture();
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_P(ShowcaseWindow, KeysAndClicksNeitherEndNorDisturbIt)
{
    window.waitForPicture();
    for (const char* key : {"Escape", "space", "Return", "q", "Left", "F1"})
        window.key(key);
    for (auto [x, y] : {std::pair{100, 100}, {700, 500}, {400, 300}})
    {
        window.click(x, y, 1);
        window.click(x, y, 3);
    }
    window.movePointer(Width / 2, Height / 2);
    EXPECT_TRUE(program.running()) << "input ended the program";
    expectLivePicture();
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShowcaseWindow, testing::Values(
    WindowCase{"tunnel", nullptr},
    WindowCase{"balls", ballUnderTheCursor},
    WindowCase{"plasma", nullptr},
    WindowCase{"fire", fireAroundTheCursor},
    WindowCase{"voronoi", nullptr},
    WindowCase{"clouds", nullptr}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.program); });

// Without shader support the fragment stage cannot be made: the window
// opens blank and closable, and the program says so once.
class ShowcaseWithoutShaders : public testing::TestWithParam<const char*> {};

TEST_P(ShowcaseWithoutShaders, SaysSoOnceAndStillCloses)
{
    expectSaidOnceWithoutShaders(GetParam(), windowTitle(TitlePrefix), NoShaderLine);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShowcaseWithoutShaders,
                         testing::Values("tunnel", "balls", "plasma", "fire", "voronoi", "clouds"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
