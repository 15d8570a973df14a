// test_wm.cpp - the eleven window programs on a desktop (a 1366 x 768
// virtual screen with openbox managing it), used as a user uses them: the
// close button on the manager's frame ends a program with status 0 and takes
// its window away; a fixed-size window keeps its size through the manager's
// resize actions (a resizable one follows them); a click gives a window the
// focus and the keys then reach it; the programs that follow the pointer
// read it in their window's own coordinates, not the frame's or the
// screen's; winhost's views and Quit button move with its frame.

#include "formulas.h"
#include "programs.h"

#include <SFML/Graphics/Image.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace harness;

// Whether the program's window still shows on the desktop.
static bool shows(const Window& window)
{
    for (const Window& w : mappedTopLevelWindows())
        if (w.id() == window.id())
            return true;
    return false;
}

//------------------------------------------------------------------------------
// The frame's close button
//------------------------------------------------------------------------------

// The close button is the rightmost button of the title bar (openbox's
// stock layout ends with it): of the small windows in the strip of the frame
// above the program's window, the one reaching furthest right.
static std::optional<Rect> closeButtonOf(const Window& window)
{
    const Rect frame = screenRectOf(frameOf(window)), client = screenRectOf(window);
    std::optional<Rect> rightmost;
    for (const Window& w : viewableDescendantsOf(frameOf(window)))
    {
        const Rect r = screenRectOf(w);
        const bool inTitleBar = r.y >= frame.y && r.bottom() <= client.y;
        const bool buttonSized = r.width >= 6 && r.width <= 40 && r.height >= 6 && r.height <= 40;
        if (inTitleBar && buttonSized && (!rightmost || r.right() > rightmost->right()))
            rightmost = r;
    }
    return rightmost;
}

using CloseButton = OnDesktop;

TEST_P(CloseButton, ClickOnTheFrameEndsItWithStatusZero)
{
    const std::optional<Rect> button = closeButtonOf(window);
    ASSERT_TRUE(button) << "no buttons on the frame's title bar";
    clickAt(button->x + button->width / 2, button->y + button->height / 2);
    EXPECT_EQ(program.waitExit(15), 0) << "the close button did not end it with status 0";
    EXPECT_TRUE(eventually([&] { return !shows(window); }, 10)) << "its window is still on the desktop";
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseButton, DesktopPrograms, programName);

//------------------------------------------------------------------------------
// Resizing through the manager
//------------------------------------------------------------------------------

using Resize = OnDesktop;

// Two of the manager's ways: a drag on the frame's bottom-right corner, and
// Alt with the right button dragged inside the window (openbox's stock
// binding for its resize action). A resizable window grows by each.
TEST_P(Resize, FixedSizeKeepsItsSizeResizableFollows)
{
    const std::pair<int, int> first{window.width(), window.height()};
    ASSERT_EQ(first, std::pair(p.width, p.height));
    auto size = [&] { return std::pair{window.width(), window.height()}; };

    const Rect frame = screenRectOf(frameOf(window));
    drag(frame.right() - 2, frame.bottom() - 2, frame.right() + 60, frame.bottom() + 40);
    if (p.resizable)
    {
        EXPECT_TRUE(eventually([&] { return size() != first; }, 5)) << "the corner drag did not resize it";
    }
    else
    {
        pause(0.5);
        EXPECT_EQ(size(), first) << "the corner drag resized a fixed-size window";
    }

    const std::pair<int, int> second = size();
    const Rect client = screenRectOf(window);
    drag(client.x + client.width - 20, client.y + client.height - 20, client.x + client.width + 60,
         client.y + client.height + 40, 3, "Alt_L");
    if (p.resizable)
    {
        EXPECT_TRUE(eventually([&] { return size() != second; }, 5)) << "the manager's resize did not resize it";
    }
    else
    {
        pause(0.5);
        EXPECT_EQ(size(), first) << "the manager's resize action resized a fixed-size window";
    }
    EXPECT_TRUE(program.running());
}

INSTANTIATE_TEST_SUITE_P(Programs, Resize, DesktopPrograms, programName);

//------------------------------------------------------------------------------
// Focus and keys
//------------------------------------------------------------------------------

using Focus = OnDesktop;

static bool holdsFocus(const Window& window)
{
    const unsigned long focus = focusedWindowId();
    if (focus == window.id())
        return true;
    for (const Window& w : viewableDescendantsOf(window))
        if (w.id() == focus)
            return true;
    return false;
}

// Another application's window takes the focus (the manager gives a new
// window the focus); a click on the program's window takes it back, and a
// key typed then goes to the program: Escape ends glcube, Right steps the
// gallery's caption. The other programs ignore keys: for them the focus is
// what shows.
TEST_P(Focus, ClickGivesItTheFocusAndKeysReachIt)
{
    const OwnWindow other(0, 0, 120, 90);
    ASSERT_TRUE(eventually([&] { return holdsFocus(other.window()); }, 10)) << "the other window never had the focus";
    ASSERT_FALSE(holdsFocus(window));

    // Away from winhost's views and Quit button; anywhere in the others.
    const Rect client = screenRectOf(window);
    const int x = client.x + 10, y = client.bottom() - 10;
    window.waitForPicture(15);
    clickAt(x, y);
    ASSERT_TRUE(eventually([&] { return holdsFocus(window); }, 10)) << "the click did not give it the focus";

    const std::string name = p.program;
    if (name == "glcube")
    {
        pressKey("Escape");
        EXPECT_EQ(program.waitExit(15), 0) << "Escape did not reach glcube";
    }
    else if (name == "shader")
    {
        auto caption = [&] { return window.screenshot().crop(0, 525, 330, 28); };
        const Image before = caption();
        pressKey("Right");
        EXPECT_TRUE(eventually([&] { return caption().countDifferent(before, 8) > 50; }, 10))
            << "Right did not reach the gallery: its caption stays";
    }
    else
    {
        pressKey("space");
        pause(0.3);
        EXPECT_TRUE(program.running()) << "a key ended it";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Focus, DesktopPrograms, programName);

//------------------------------------------------------------------------------
// The pointer in the window's own coordinates
//------------------------------------------------------------------------------

// A picture that follows the pointer, as the test works it out for a
// pointer position in window pixels (x right, y down) at the program's
// clock time t (ignored where the picture does not move with time); the
// colour 0..255 of pixel (px, py).
using Expected = harness::Rgb (*)(int px, int py, double mx, double my, double t);

static int level(float value) { return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

static Rgb fromFormula(formulas::Picture picture, formulas::Vec2 M, int px, int py, float t)
{
    const formulas::Vec3 f = picture({px + 0.5f, float(formulas::Height) - py - 0.5f}, M, t);
    return {level(f.x), level(f.y), level(f.z)};
}

// balls: "mouse" normalised, (0, 0) at the bottom-left corner.
static Rgb balls(int px, int py, double mx, double my, double t)
{
    const formulas::Vec2 M{float(mx / 800.0), float(1.0 - my / 600.0)};
    return fromFormula(formulas::balls, M, px, py, float(t));
}

// fire: "mouse" in the window's pixels, y downward.
static Rgb fire(int px, int py, double mx, double my, double t)
{
    return fromFormula(formulas::fire, {float(mx), float(my)}, px, py, float(t));
}

// The gallery's first effect: the picture in blocks whose side, a fraction
// of the picture, is (x + y) / 30 with x and y the pointer's fractions of
// the window; each pixel takes the colour at its block's centre.
static Rgb pixelate(int px, int py, double mx, double my, double)
{
    static sfImage* const picture = sfImage_createFromFile((resourcesDir() + "/ladybug.jpg").c_str());
    const sfVector2u size = sfImage_getSize(picture);
    const float block = std::abs((float(mx / 800.0) + float(my / 600.0)) / 30.0f);
    float u = (px + 0.5f) / float(size.x), v = (py + 0.5f) / float(size.y);
    if (block > 0)
    {
        u = (std::floor(u / block) + 0.5f) * block;
        v = (std::floor(v / block) + 0.5f) * block;
    }
    const unsigned tx = std::min(unsigned(u * float(size.x)), size.x - 1);
    const unsigned ty = std::min(unsigned(v * float(size.y)), size.y - 1);
    const sfColor c = sfImage_getPixel(picture, tx, ty);
    return {c.r, c.g, c.b};
}

struct PointerCase
{
    const char* program;
    const char* titlePrefix;
    Expected expected;
    bool moves;             // with time
    int top, bottom;        // the rows that show the picture
    int levels;             // how far a sampled pixel may lie from the expected one
};

static void PrintTo(const PointerCase& c, std::ostream* out) { *out << c.program; }

class Pointer : public testing::TestWithParam<PointerCase>
{
protected:
    ~Pointer() override
    {
        kill(program.pid(), SIGCONT);
        window.requestClose();
        EXPECT_EQ(program.waitExit(10), 0);
    }

    // How many sampled pixels of the picture lie off the expected picture
    // for the pointer at (mx, my), at the best of the times from 0 to
    // latest (steps of 0.01 s, then 0.001 s around the best).
    int samplesOff(const Image& picture, double mx, double my, double latest) const
    {
        const PointerCase& c = GetParam();
        auto off = [&](double t) {
            int count = 0;
            for (int y = c.top + Spacing / 2; y < c.bottom; y += Spacing)
                for (int x = Spacing / 2; x < picture.width; x += Spacing)
                {
                    const Rgb e = c.expected(x, y, mx, my, t), seen = picture.at(x, y);
                    if (std::abs(seen.r - e.r) > c.levels || std::abs(seen.g - e.g) > c.levels ||
                        std::abs(seen.b - e.b) > c.levels)
                        ++count;
                }
            return count;
        };
        if (!c.moves)
            return off(0);
        double bestTime = 0;
        int best = off(0);
        for (double t = 0.01; t <= latest; t += 0.01)
            if (const int o = off(t); o < best)
                best = o, bestTime = t;
        for (double t = bestTime - 0.01; t <= bestTime + 0.01; t += 0.001)
            best = std::min(best, off(t));
        return best;
    }

    static const int Spacing = 20;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    Program program{GetParam().program};
    Window window = Window::find(program, 20, windowTitle(GetParam().titlePrefix));
};

// The pointer rests at a point off the window's middle and diagonals; the
// program, stopped, shows the picture for that point in its window's own
// pixels, and not the one for the same point counted from the frame's
// corner or the screen's.
TEST_P(Pointer, FollowsItInTheWindowsOwnCoordinates)
{
    const int mx = 250, my = 170;
    ASSERT_TRUE(framedAndSettled(window)) << "no frame, or it does not come to rest";
    window.waitForPicture(15);
    window.movePointer(mx, my);
    pause(0.5);
    kill(program.pid(), SIGSTOP);
    const double latest = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Image picture = window.screenshot();

    const Rect client = screenRectOf(window), frame = screenRectOf(frameOf(window));
    ASSERT_GT(client.y - frame.y, 5) << "the frame has no title bar above the window";
    const int samples = ((GetParam().bottom - GetParam().top) / Spacing) * (picture.width / Spacing);
    const int allowed = samples / 50;
    const int own = samplesOff(picture, mx, my, latest);
    EXPECT_LE(own, allowed) << "the picture is not the one for the pointer at (" << mx << ", " << my
                            << ") of the window: " << own << " of " << samples << " samples off";
    // The same test must tell the other readings apart.
    EXPECT_GT(samplesOff(picture, mx + client.x - frame.x, my + client.y - frame.y, latest), allowed)
        << "the picture cannot tell the frame's coordinates from the window's";
    EXPECT_GT(samplesOff(picture, mx + client.x, my + client.y, latest), allowed)
        << "the picture cannot tell the screen's coordinates from the window's";
}

INSTANTIATE_TEST_SUITE_P(Programs, Pointer, testing::Values(
    PointerCase{"balls", "SFML Shader - ", balls, true, 0, 600, 3},
    PointerCase{"fire", "SFML Shader - ", fire, true, 0, 600, 3},
    PointerCase{"shader", "SFML Shader - ", pixelate, false, 0, 520, 8}),
    [](const testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.program); });

//------------------------------------------------------------------------------
// winhost's frame moved
//------------------------------------------------------------------------------

// winhost's children, in its window's own coordinates.
static const Rect WinhostViews[] = {{20, 20, 300, 400}, {340, 20, 300, 400}};
static const Rect WinhostQuit = {560, 440, 80, 40};

// The child windows of the given size, in the window's own coordinates,
// left to right.
static std::vector<Rect> childrenSized(const Window& window, int width, int height)
{
    const Rect outer = screenRectOf(window);
    std::vector<Rect> found;
    for (const Window& w : viewableDescendantsOf(window))
    {
        const Rect r = screenRectOf(w);
        if (r.width == width && r.height == height)
            found.push_back({r.x - outer.x, r.y - outer.y, r.width, r.height});
    }
    std::sort(found.begin(), found.end(), [](const Rect& a, const Rect& b) { return a.x < b.x; });
    return found;
}

TEST(WinhostMoved, ViewsAndQuitMoveWithTheFrameAndQuitEndsIt)
{
    Program program{"winhost"};
    const Window window = Window::find(program, 20, windowTitle("SFML Win - "));
    ASSERT_TRUE(framedAndSettled(window)) << "no frame, or it does not come to rest";
    window.waitForPicture(15);

    // The title bar dragged, as a user moves a window: up and to the left,
    // so that it stays whole on the screen (a screenshot takes only what the
    // screen shows).
    const Rect frame = screenRectOf(frameOf(window)), before = screenRectOf(window);
    const int titleY = frame.y + (before.y - frame.y) / 2;
    drag(frame.x + frame.width / 2, titleY, frame.x + frame.width / 2 - 150, titleY - 100);
    ASSERT_TRUE(eventually([&] { return screenRectOf(window).x <= before.x - 100; }, 10))
        << "the drag on the title bar did not move the window";
    const Rect after = screenRectOf(window);

    // Each view where it belongs in the window, and drawing there: its part
    // of two screenshots differs (both pictures move).
    const std::vector<Rect> views = childrenSized(window, WinhostViews[0].width, WinhostViews[0].height);
    ASSERT_EQ(views.size(), 2u) << "winhost's two views";
    const Image first = window.screenshot();
    pause(0.5);
    const Image second = window.screenshot();
    ASSERT_FALSE(first.empty() || second.empty()) << "no screenshot of the moved window";
    for (int i = 0; i < 2; ++i)
    {
        const Rect& expected = WinhostViews[i];
        EXPECT_EQ(views[std::size_t(i)].x, expected.x) << "view " << i + 1;
        EXPECT_EQ(views[std::size_t(i)].y, expected.y) << "view " << i + 1;
        const Image a = first.crop(expected.x, expected.y, expected.width, expected.height);
        const Image b = second.crop(expected.x, expected.y, expected.width, expected.height);
        EXPECT_GT(a.countDifferent(b, 8), 500) << "view " << i + 1 << " does not draw after the move";
    }

    // Quit in its place, clicked where it now shows on the screen.
    const std::vector<Rect> quit = childrenSized(window, WinhostQuit.width, WinhostQuit.height);
    ASSERT_EQ(quit.size(), 1u) << "winhost's Quit button";
    EXPECT_EQ(std::pair(quit[0].x, quit[0].y), std::pair(WinhostQuit.x, WinhostQuit.y)) << "the Quit button";
    clickAt(after.x + WinhostQuit.x + WinhostQuit.width / 2, after.y + WinhostQuit.y + WinhostQuit.height / 2);
    EXPECT_EQ(program.waitExit(15), 0) << "Quit did not end it with status 0";
    EXPECT_TRUE(eventually([&] { return !shows(window); }, 10)) << "its window is still on the desktop";
}
