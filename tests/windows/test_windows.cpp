// test_windows.cpp - the eleven window programs as the window manager and
// the user meet them: the title (in every property that carries it), the
// size, a fixed size (equal minimum and maximum) or a resizable one, a close
// function on the caption, and the pointer shown or hidden over the window.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace harness;

struct WindowStyle
{
    const char* program;
    const char* titlePrefix;
    int width, height;
    bool resizable;
    bool minimiseBox;       // the library's title bar has one; winhost's caption none
    bool cursorHidden;
};

static void PrintTo(const WindowStyle& s, std::ostream* out) { *out << s.program; }

class WindowOf : public testing::TestWithParam<WindowStyle>
{
protected:
    Program program{GetParam().program};
    Window window = Window::find(program, 15, windowTitle(GetParam().titlePrefix));

    ~WindowOf() override
    {
        window.requestClose();
        EXPECT_EQ(program.waitExit(10), 0);
    }
};

TEST_P(WindowOf, TitleSizeAndWhetherItMayBeResized)
{
    const WindowStyle& style = GetParam();
    EXPECT_EQ(window.title(), windowTitle(style.titlePrefix));
    EXPECT_EQ(window.width(), style.width);
    EXPECT_EQ(window.height(), style.height);

    const SizeHints size = sizeHintsOf(window);
    if (style.resizable)
    {
        EXPECT_FALSE(size.fixed()) << "the window manager is told the size is fixed";
    }
    else
    {
        ASSERT_TRUE(size.fixed()) << "no equal minimum and maximum size: a window manager may resize it";
        EXPECT_EQ(*size.minimum, std::pair(style.width, style.height));
    }

    // The caption's functions: close always, resize and maximise only where
    // it may be resized, minimise where the caption has the box.
    const std::optional<MotifHints> motif = motifHintsOf(window);
    ASSERT_TRUE(motif) << "no _MOTIF_WM_HINTS";
    ASSERT_TRUE(motif->flags & MotifHints::FunctionsGiven);
    EXPECT_TRUE(motif->functions & MotifHints::FunctionClose) << "no close function on the caption";
    EXPECT_EQ(bool(motif->functions & MotifHints::FunctionResize), style.resizable) << "resize function";
    EXPECT_EQ(bool(motif->functions & MotifHints::FunctionMaximize), style.resizable) << "maximise function";
    EXPECT_EQ(bool(motif->functions & MotifHints::FunctionMinimize), style.minimiseBox) << "minimise function";
    if (motif->flags & MotifHints::DecorationsGiven)
    {
        EXPECT_TRUE(motif->decorations & MotifHints::DecorationTitle) << "no title bar";
    }
}

// What a window manager and a task bar show as the name: WM_NAME (Latin-1
// text) and _NET_WM_NAME (UTF-8), each the composed title by itself, and
// WM_CLASS naming the program.
TEST_P(WindowOf, EveryTitlePropertyIsTheComposedTitle)
{
    const WindowStyle& style = GetParam();
    const std::string title = windowTitle(style.titlePrefix);
    for (auto [property, type] : {std::pair{"WM_NAME", "STRING"}, {"_NET_WM_NAME", "UTF8_STRING"}})
    {
        const std::optional<TextProperty> text = textPropertyOf(window, property);
        ASSERT_TRUE(text) << "no " << property;
        EXPECT_EQ(text->type, type) << property;
        EXPECT_EQ(text->text, title) << property;
    }
    const auto [instance, className] = classOf(window);
    EXPECT_EQ(instance, style.program) << "WM_CLASS instance";
    EXPECT_FALSE(className.empty()) << "WM_CLASS class";
    if (std::string(style.program) == "winhost")
    {
        EXPECT_EQ(className, "Winhost") << "WM_CLASS class";
    }
}

TEST_P(WindowOf, PointerShownOrHiddenOverTheWindow)
{
    const WindowStyle& style = GetParam();
    window.movePointer(style.width / 2, style.height / 2);   // fire draws around the pointer
    window.waitForPicture(15);
    // The middle, and a point in each upper quarter (winhost's two views).
    for (auto [x, y] : {std::pair{style.width / 2, style.height / 2}, {style.width / 4, style.height / 4},
                        {3 * style.width / 4, style.height / 4}})
    {
        const std::optional<bool> visible = cursorVisibleAt(window, x, y);
        ASSERT_TRUE(visible) << "the display has no XFixes";
        EXPECT_EQ(*visible, !style.cursorHidden) << "the pointer at (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowOf, testing::Values(
    WindowStyle{"circle", "SFML Circle - ", 400, 400, true, true, false},
    WindowStyle{"glcube", "SFML window with OpenGL - ", 640, 480, true, true, false},
    WindowStyle{"shader", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"winhost", "SFML Win - ", 660, 520, false, false, false},
    WindowStyle{"circleshader", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"tunnel", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"balls", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"plasma", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"fire", "SFML Shader - ", 800, 600, false, true, true},
    WindowStyle{"voronoi", "SFML Shader - ", 800, 600, false, true, false},
    WindowStyle{"clouds", "SFML Shader - ", 800, 600, false, true, false}),
    [](const testing::TestParamInfo<WindowStyle>& info) { return std::string(info.param.program); });
