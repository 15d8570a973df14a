// test_wine_windows.cpp - the Windows build's window programs under Wine on
// the private display, as a Windows user meets them: the exact title with
// the Windows processor and system, the client size, a fixed or resizable
// frame as on Linux, the close request and Escape ending them with status 0;
// their pictures beside the native programs' where a picture does not
// depend on the time, and pictures that move where it does; winhost on the
// real Win32 API: its place, size, background, Quit button and close request,
// and its two views: on screen where this Wine shows OpenGL drawn into child
// windows (Wine 10), read back from where Wine renders them where it does
// not (Debian 12's Wine 8.0).
//
// NOTE: Wine's windows are unmanaged here (the prefix's X11 driver setting),
// so each top-level X window is the whole Windows frame, caption included,
// which Wine draws itself; the client area of a library window is a child X
// window of it (where OpenGL draws), and winhost's, which has no OpenGL of
// its own, is found by Wine's frame metrics.

#include "client_area.h"
#include "harness.h"
#include "monitor.h"
#include "title.h"
#include "view_model.h"

#include <SFML/Graphics/Image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include <memory>
#include <ostream>
#include <string>

using namespace harness;
using namespace view_model;

static const std::string WindowsBin = DEMO_WINDOWS_BIN;
static const double StartSeconds = 60;          // a program's first start under Wine on a busy machine
static const double EndSeconds = 10;
static const char* const WindowsProcessor = "x86_64";
static const char* const WindowsSystem = "Win64";

// winhost under Wine: a caption with a close box and a fixed frame.
static const int FixedFrameBorder = 3;          // Wine's SM_CXDLGFRAME, in 8.0 and 10

// The Windows copy of a program, started under wine from the installed bin/,
// where it finds ../resources/ as on Linux.
static std::unique_ptr<Program> underWine(const std::string& name, const std::map<std::string, std::string>& env = {})
{
    return std::make_unique<Program>(name + ".exe", std::vector<std::string>{"wine", WindowsBin + "/" + name + ".exe"},
                                     env, WindowsBin);
}

static std::string windowsTitle(const std::string& prefix)
{
    return composeTitle(prefix, WindowsProcessor, WindowsSystem);
}

// The client area of a library window under Wine: its one child X window,
// which Wine makes once the frame shows; waited for.
static std::optional<Area> clientArea(const Window& frame)
{
    const auto deadline = std::chrono::steady_clock::now() + Seconds(StartSeconds);
    std::optional<Area> area;
    while (!(area = onlyChildOf(frame.id())) && std::chrono::steady_clock::now() < deadline)
        pause(0.05);
    return area;
}

// What of a picture must stand still: all of it, unless the caller says.
using StillPart = std::function<Image(const Image&)>;
static Image whole(const Image& picture) { return picture; }

// Screenshots until two in a row agree in their still part (a picture at
// rest), or the last.
static Image pictureAtRest(const Window& window, int tolerance = 8, const StillPart& still = whole)
{
    Image last = window.waitForPicture(StartSeconds), picture;
    for (int i = 0; i < 50; ++i)
    {
        pause(0.2);
        picture = window.screenshot();
        if (still(picture).countDifferent(still(last), tolerance) == 0)
            break;
        last = picture;
    }
    return picture;
}

//------------------------------------------------------------------------------
// Every window program
//------------------------------------------------------------------------------

struct WindowStyle
{
    const char* program;
    const char* titlePrefix;
    int width, height;          // the client area
    bool resizable;
};

static void PrintTo(const WindowStyle& s, std::ostream* out) { *out << s.program; }

class WineWindowOf : public testing::TestWithParam<WindowStyle>
{
protected:
    std::unique_ptr<Program> program = underWine(GetParam().program);
    Window window = Window::find(*program, StartSeconds, windowsTitle(GetParam().titlePrefix));
};

TEST_P(WineWindowOf, TitleClientSizeFrameAndTheCloseRequest)
{
    const WindowStyle& style = GetParam();
    EXPECT_EQ(window.title(), windowsTitle(style.titlePrefix));
    const std::optional<Area> client = clientArea(window);
    ASSERT_TRUE(client) << "no client window inside the frame";
    EXPECT_EQ(client->width, style.width);
    EXPECT_EQ(client->height, style.height);

    // Wine gives the X window the functions of the Windows frame: a sizing
    // border and a maximise box only where the program may be resized.
    const std::optional<MotifHints> motif = motifHintsOf(window);
    ASSERT_TRUE(motif) << "no _MOTIF_WM_HINTS";
    EXPECT_TRUE(motif->functions & MotifHints::FunctionClose) << "no close box";
    EXPECT_EQ(bool(motif->functions & MotifHints::FunctionResize), style.resizable) << "sizing border";
    EXPECT_EQ(bool(motif->functions & MotifHints::FunctionMaximize), style.resizable) << "maximise box";

    window.waitForPicture(StartSeconds);
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0) << style.program << ".exe did not end at the close request";
}

INSTANTIATE_TEST_SUITE_P(Programs, WineWindowOf, testing::Values(
    WindowStyle{"circle", "SFML Circle - ", 400, 400, true},
    WindowStyle{"glcube", "SFML window with OpenGL - ", 640, 480, true},
    WindowStyle{"shader", "SFML Shader - ", 800, 600, false},
    WindowStyle{"circleshader", "SFML Shader - ", 800, 600, false},
    WindowStyle{"tunnel", "SFML Shader - ", 800, 600, false},
    WindowStyle{"balls", "SFML Shader - ", 800, 600, false},
    WindowStyle{"plasma", "SFML Shader - ", 800, 600, false},
    WindowStyle{"fire", "SFML Shader - ", 800, 600, false},
    WindowStyle{"voronoi", "SFML Shader - ", 800, 600, false},
    WindowStyle{"clouds", "SFML Shader - ", 800, 600, false}),
    [](const testing::TestParamInfo<WindowStyle>& info) { return std::string(info.param.program); });

class WineEscape : public testing::TestWithParam<WindowStyle>
{
};

TEST_P(WineEscape, EndsTheProgramWithStatusZero)
{
    const WindowStyle& style = GetParam();
    auto program = underWine(style.program);
    const Window window = Window::find(*program, StartSeconds, windowsTitle(style.titlePrefix));
    window.waitForPicture(StartSeconds);
    window.key("Escape");
    EXPECT_EQ(program->waitExit(EndSeconds), 0) << style.program << ".exe did not end at Escape";
}

INSTANTIATE_TEST_SUITE_P(Programs, WineEscape, testing::Values(
    WindowStyle{"glcube", "SFML window with OpenGL - ", 640, 480, true},
    WindowStyle{"shader", "SFML Shader - ", 800, 600, false}),
    [](const testing::TestParamInfo<WindowStyle>& info) { return std::string(info.param.program); });

//------------------------------------------------------------------------------
// Pictures
//------------------------------------------------------------------------------

// The client area's picture of a Windows program at rest, then closed.
static Image wineClientAtRest(const std::string& name, const std::string& titlePrefix, bool pointerInCorner = false)
{
    auto program = underWine(name);
    const Window window = Window::find(*program, StartSeconds, windowsTitle(titlePrefix));
    const std::optional<Area> client = clientArea(window);
    if (!client)
        return {};
    if (pointerInCorner)
        window.movePointer(client->x, client->y);
    const Image picture = pictureAtRest(window).crop(client->x, client->y, client->width, client->height);
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0) << name << ".exe did not end at the close request";
    return picture;
}

// The native program's picture at rest, then closed.
static Image nativeAtRest(const std::string& name, const std::string& titlePrefix, bool pointerInCorner = false)
{
    Program program(name);
    const Window window = Window::find(program, StartSeconds, windowTitle(titlePrefix));
    if (pointerInCorner)
        window.movePointer(0, 0);
    const Image picture = pictureAtRest(window);
    window.requestClose();
    EXPECT_EQ(program.waitExit(EndSeconds), 0) << name << " did not end at the close request";
    return picture;
}

TEST(WinePictures, CircleIsTheNativeCirclePixelForPixel)
{
    const Image native = nativeAtRest("circle", "SFML Circle - ");
    const Image windows = wineClientAtRest("circle", "SFML Circle - ");
    ASSERT_EQ(windows.width, native.width);
    ASSERT_EQ(windows.height, native.height);
    EXPECT_EQ(windows.countDifferent(native, 0), 0) << "circle.exe draws another picture";
}

// The gallery's first effect stands still with the pointer at rest; with the
// pointer in the corner its pixelation is finest. Its text, pictures and
// shaders come from ../resources/ beside the installed bin/.
TEST(WinePictures, GalleryAtRestIsTheNativeGallery)
{
    const Image native = nativeAtRest("shader", "SFML Shader - ", true);
    const Image windows = wineClientAtRest("shader", "SFML Shader - ", true);
    ASSERT_EQ(windows.width, native.width);
    ASSERT_EQ(windows.height, native.height);
    EXPECT_LT(windows.countNear({255, 128, 0}, 3), long(windows.width) * windows.height / 2)
        << "the gallery shows its bare background: no resources beside its bin/";
    EXPECT_LT(windows.countDifferent(native, 8), 200) << "shader.exe shows another picture";
}

// glcube's first frame, caught as it comes with the program stopped between
// short slices (the client's own X window is looked at, since Wine's caption
// around it is never black): the cube's yellow face square on in the
// middle, a square of about 160 pixels on black, as natively.
// NOTE: the clock runs on while the program is stopped, so the first frame's
// time varies by a tenth of a second or so from one run to the next, and
// the native and Windows first frames differ by that much: each is held to
// the cube at the start instead.
TEST(WinePictures, GlcubeFirstFrameIsTheCubeAtTheStart)
{
    auto program = underWine("glcube");
    const Window frame = Window::find(*program, StartSeconds, windowsTitle("SFML window with OpenGL - "));
    const std::optional<Area> client = clientArea(frame);
    ASSERT_TRUE(client);
    kill(program->pid(), SIGSTOP);
    const Image picture = steppedFirstPicture(*program, Window::fromId(client->window), StartSeconds, 8);
    kill(program->pid(), SIGCONT);
    frame.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);

    const Rgb Yellow = {255, 255, 0};
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    expectPixel(picture, 320, 240, Yellow, 8);
    EXPECT_GT(picture.countNear(Yellow, 8), 0.75 * 160 * 160) << "not mostly the yellow face";
    EXPECT_LT(picture.countNear(Yellow, 8), 1.3 * 1.3 * 160 * 160) << "the yellow face is too large";
    for (auto [x, y] : {std::pair{5, 5}, {634, 5}, {5, 474}, {634, 474}, {320, 100}, {150, 240}})
        expectPixel(picture, x, y, {0, 0, 0});
}

// The animated programs draw frame after frame under Wine.
class WinePictureMoves : public testing::TestWithParam<WindowStyle>
{
};

TEST_P(WinePictureMoves, TwoPicturesAHalfSecondApartDiffer)
{
    const WindowStyle& style = GetParam();
    auto program = underWine(style.program);
    const Window window = Window::find(*program, StartSeconds, windowsTitle(style.titlePrefix));
    const std::optional<Area> client = clientArea(window);
    ASSERT_TRUE(client);
    window.movePointer(client->x + client->width / 2, client->y + client->height / 2);
    const Image first = window.waitForPicture(StartSeconds).crop(client->x, client->y, client->width, client->height);
    pause(0.5);
    const Image later = window.screenshot().crop(client->x, client->y, client->width, client->height);
    EXPECT_GT(later.countDifferent(first, 8), long(client->width) * client->height / 100)
        << style.program << ".exe shows a still picture";
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, WinePictureMoves, testing::Values(
    WindowStyle{"glcube", "SFML window with OpenGL - ", 640, 480, true},
    WindowStyle{"plasma", "SFML Shader - ", 800, 600, false},
    WindowStyle{"circleshader", "SFML Shader - ", 800, 600, false}),
    [](const testing::TestParamInfo<WindowStyle>& info) { return std::string(info.param.program); });

//------------------------------------------------------------------------------
// winhost on the real Win32 API
//------------------------------------------------------------------------------

static const int WinhostX = 200, WinhostY = 200;          // screen position and outer size
static const int WinhostWidth = 660, WinhostHeight = 520;
static const int QuitX = 560, QuitY = 440, QuitWidth = 80, QuitHeight = 40;   // client coordinates
static const int ViewWidth = 300, ViewHeight = 400;
static const int View1X = 20, View2X = 340, ViewY = 20;   // client coordinates

// Whether this Wine shows on screen what OpenGL draws into a child window,
// as winhost's views are: Wine 10 does (measured: both views on screen,
// moving), Debian 12's Wine 8.0 does not (they render offscreen, and the
// screen keeps the window's background in their places). Told by Wine's
// major version, so that a Wine 10 that fails to show them fails here.
static const int FirstWineShowingChildViews = 10;

static bool wineShowsChildViews()
{
    static const int major = [] {
        const std::string version = commandOutput("wine --version 2>/dev/null");   // "wine-10.0 (Debian ...)"
        return version.rfind("wine-", 0) == 0 ? std::atoi(version.c_str() + 5) : 0;
    }();
    return major >= FirstWineShowingChildViews;
}

// The class brush is system colour index 0 (plus one): the scroll bar
// colour, 200 200 200 in Windows' default scheme (the prefix is set so).
static const Rgb Background = {200, 200, 200};
static const int MarginX = 10;                  // a client column of background only, left of view 1

// The first row of winhost's client area in its frame's pixels: below the
// caption (a row unlike the background, at least MinCaption rows down), the
// first of a run down the background column that is all background; the
// same in two screenshots in a row, so that a frame Wine has not finished
// drawing is not measured. Found in what Wine draws, since its caption's
// height differs between releases (19 pixels in 8.0; 25 and a line in 10);
// Wine 8.0's when none is found.
static int clientTopOf(const Window& window)
{
    const int Run = 20, MinCaption = 10;
    auto measure = [](const Image& picture) {
        const int x = FixedFrameBorder + MarginX;
        for (int top = FixedFrameBorder + MinCaption; top + Run < picture.height; ++top)
        {
            if (near(picture.at(x, top - 1), Background, 2))
                continue;
            int y = top;
            while (y < top + Run && near(picture.at(x, y), Background, 2))
                ++y;
            if (y == top + Run)
                return top;
        }
        return -1;
    };
    const auto deadline = std::chrono::steady_clock::now() + Seconds(StartSeconds);
    int last = -1;
    do
    {
        const int top = measure(window.screenshot());
        if (top >= 0 && top == last)
            return top;
        last = top;
        pause(0.1);
    } while (std::chrono::steady_clock::now() < deadline);
    return FixedFrameBorder + 19;
}

class WineWinhost : public testing::Test
{
protected:
    std::chrono::steady_clock::time_point launched = std::chrono::steady_clock::now();
    std::unique_ptr<Program> program = underWine("winhost");
    Window window = Window::find(*program, StartSeconds, windowsTitle("SFML Win - "));
    const int clientTop = clientTopOf(window);

    // A point of the client area in the frame's pixels.
    std::pair<int, int> inFrame(int x, int y) const { return {FixedFrameBorder + x, clientTop + y}; }

    // The frame at rest but for the views, which move where this Wine shows
    // them.
    Image pictureAtRest() const
    {
        return ::pictureAtRest(window, 8, [this](const Image& picture) {
            Image still = picture;
            for (int viewX : {View1X, View2X})
            {
                const auto [fx, fy] = inFrame(viewX, ViewY);
                for (int y = fy; y < std::min(fy + ViewHeight, still.height); ++y)
                    for (int x = fx; x < std::min(fx + ViewWidth, still.width); ++x)
                        for (int c = 0; c < 3; ++c)
                            still.rgb[3 * (std::size_t(y) * std::size_t(still.width) + std::size_t(x)) + std::size_t(c)] = 0;
            }
            return still;
        });
    }

    void expectEndWithinASecond(const char* how)
    {
        const auto asked = std::chrono::steady_clock::now();
        const std::optional<int> status = program->waitExit(EndSeconds);
        const double took = Seconds(std::chrono::steady_clock::now() - asked).count();
        ASSERT_TRUE(status) << "winhost.exe did not end at " << how;
        EXPECT_EQ(*status, 0);
        EXPECT_LT(took, 1.0) << "winhost.exe took " << took << " s to end at " << how;
    }
};

TEST_F(WineWinhost, FixedWindowAtItsPlaceWithTheQuitButton)
{
    EXPECT_EQ(window.title(), windowsTitle("SFML Win - "));
    EXPECT_EQ(screenPositionOf(window), std::pair(WinhostX, WinhostY));
    EXPECT_EQ(window.width(), WinhostWidth);
    EXPECT_EQ(window.height(), WinhostHeight);
    const std::optional<MotifHints> motif = motifHintsOf(window);
    ASSERT_TRUE(motif);
    EXPECT_TRUE(motif->functions & MotifHints::FunctionClose);
    EXPECT_FALSE(motif->functions & (MotifHints::FunctionResize | MotifHints::FunctionMaximize |
                                     MotifHints::FunctionMinimize)) << "a sizing border or a box besides close";

    // The button is drawn by Windows' own controls: its face in the button
    // colour, with a darker edge just inside its bottom-right corner.
    const Image picture = pictureAtRest();
    const auto [left, top] = inFrame(QuitX, QuitY);
    const Image button = picture.crop(left, top, QuitWidth, QuitHeight);
    const Rgb face = button.at(QuitWidth / 4, QuitHeight / 4);
    EXPECT_GT(button.countNear(face, 3), long(QuitWidth) * QuitHeight / 2) << "no button face at the Quit button's place";
    EXPECT_FALSE(near(button.at(QuitWidth - 2, QuitHeight - 2), face, 16)) << "no edge at the button's bottom-right";
    EXPECT_FALSE(near(picture.at(left - 4, top + QuitHeight / 2), face, 3) &&
                 near(picture.at(left + QuitWidth + 4, top + QuitHeight / 2), face, 3))
        << "the button's face goes on beyond its place";
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}

TEST_F(WineWinhost, BackgroundIsTheScrollBarColourAroundTheViews)
{
    const Image picture = pictureAtRest();
    for (auto [x, y] : {std::pair{10, 10}, {330, 200}, {650, 200}, {300, 460}, {10, 480}})
    {
        const auto [fx, fy] = inFrame(x, y);
        EXPECT_TRUE(near(picture.at(fx, fy), Background)) << "at (" << x << ", " << y << ") of the client area: "
                                                        << describe(picture.at(fx, fy));
    }
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}

TEST_F(WineWinhost, AClickOnQuitEndsItWithinASecond)
{
    pictureAtRest();
    const auto [x, y] = inFrame(QuitX + QuitWidth / 2, QuitY + QuitHeight / 2);
    window.click(x, y);
    expectEndWithinASecond("a click on Quit");
}

TEST_F(WineWinhost, TheCloseRequestEndsItWithinASecond)
{
    pictureAtRest();
    window.requestClose();
    expectEndWithinASecond("the close request");
}

//------------------------------------------------------------------------------
// winhost's views, on screen or read back
//------------------------------------------------------------------------------

// NOTE: where this Wine does not show OpenGL drawn into child windows
// (Debian 12's 8.0 gives a child window's device context no X drawable), it
// renders each view into an offscreen X window of its own (a 300 x 400
// child of a hidden 1 x 1 top-level window) and never copies it onto the
// screen. Those windows are read there, and the views on screen where Wine
// shows them; either way they are held to the model the native tests hold
// the views to: view 1's picture turned clockwise about its bottom-right
// corner by 100 degrees a second, view 2's moved along the top edge to
// 100 cos t, both on one clock that runs with the wall clock. Which
// offscreen window serves which view is told by what it shows; on screen
// each view must be at its place.

// The share of every step-th pixel of a view's picture unlike the model.
template <typename Model>
static double wrongShare(const Image& view, int step, Model model)
{
    long samples = 0, wrong = 0;
    for (int y = step / 2; y < ViewHeight; y += step)
        for (int x = step / 2; x < ViewWidth; x += step)
        {
            ++samples;
            wrong += !near(view.at(x, y), model(x, y), 40);
        }
    return double(wrong) / double(samples);
}

// How well a view's picture fits each model at its coarse steps: whole
// degrees of view 1's turn, whole pixels of view 2's place.
struct Fits
{
    static const int Coarse = 6;
    std::vector<double> byDegree = std::vector<double>(360), byLeft = std::vector<double>(221);

    explicit Fits(const Image& view)
    {
        for (int d = 0; d < 360; ++d)
            byDegree[std::size_t(d)] = wrongShare(view, Coarse, [&](int x, int y) { return view1At(d, x, y); });
        for (int l = -110; l <= 110; ++l)
            byLeft[std::size_t(l + 110)] = wrongShare(view, Coarse, [&](int x, int y) { return view2At(l, x, y); });
    }
    double bestAsView1() const { return *std::min_element(byDegree.begin(), byDegree.end()); }
    double bestAsView2() const { return *std::min_element(byLeft.begin(), byLeft.end()); }
};

struct ViewsRead
{
    Image view1, view2;
    double wall = 0.0;          // seconds since the program was started
    double t = 0.0;             // the model's time that fits both best
    double wrong1 = 1.0, wrong2 = 1.0;
    bool good() const { return wrong1 < 0.02 && wrong2 < 0.02; }
};

static void fitAt(ViewsRead& r, double t)
{
    const double degrees = TurnRate * t, left = double(float(std::cos(t) * SwingWidth));
    const double wrong1 = wrongShare(r.view1, 2, [&](int x, int y) { return view1At(degrees, x, y); });
    const double wrong2 = wrongShare(r.view2, 2, [&](int x, int y) { return view2At(left, x, y); });
    if (wrong1 + wrong2 < r.wrong1 + r.wrong2)
    {
        r.t = t;
        r.wrong1 = wrong1;
        r.wrong2 = wrong2;
    }
}

// Two pictures of the views, in either order (read back) or view 1's first
// (on screen), with the time since the start as the second was taken.
struct ViewPictures
{
    Image a, b;
    double wall = 0.0;
};

// The time in [0, latest] at which both pictures fit the model best:
// coarse by the tables, then fine around the best time. Read back, the two
// are told apart by the model each fits.
// NOTE: the pictures repeat: view 1's every 3.6 s, and at t = 1.34 s and
// 4.94 s view 2's swing is within a pixel of the same place too, so two
// times can fit alike. Of the times that fit as well as the best, the one
// nearest the expected time (the last read's advanced by the wall clock)
// is taken; with no expectation, the earliest.
static ViewsRead fitViews(const ViewPictures& p, bool ordered, double expected = -1.0)
{
    const Fits fa(p.a), fb(p.b);
    const bool aIsView1 = ordered || fa.bestAsView1() + fb.bestAsView2() <= fb.bestAsView1() + fa.bestAsView2();
    ViewsRead r{aIsView1 ? p.a : p.b, aIsView1 ? p.b : p.a, p.wall};
    const Fits& f1 = aIsView1 ? fa : fb;
    const Fits& f2 = aIsView1 ? fb : fa;
    std::vector<std::pair<double, double>> costs;      // (time, cost)
    double bestCost = 1e9;
    for (double t = 0.0; t <= p.wall + 0.5; t += 0.001)
    {
        const long d = std::lround(std::fmod(TurnRate * t, 360.0)) % 360;
        const long l = std::lround(std::cos(t) * SwingWidth);
        const double cost = f1.byDegree[std::size_t(d)] + f2.byLeft[std::size_t(l + 110)];
        costs.emplace_back(t, cost);
        bestCost = std::min(bestCost, cost);
    }
    const double FitsAlike = 0.005;
    double bestT = -1.0;
    for (const auto& [t, cost] : costs)
        if (cost <= bestCost + FitsAlike &&
            (bestT < 0.0 || (expected >= 0.0 && std::abs(t - expected) < std::abs(bestT - expected))))
            bestT = t;
    fitAt(r, bestT);
    for (double t = bestT - 0.01; t <= bestT + 0.01; t += 0.0005)
        fitAt(r, std::max(t, 0.0));
    return r;
}

using WallClock = std::chrono::steady_clock;

// The offscreen windows of the two views, once Wine has made both.
static std::vector<Area> offscreenViews()
{
    const auto deadline = WallClock::now() + Seconds(StartSeconds);
    std::vector<Area> views;
    while ((views = offscreenWindowsOfSize(ViewWidth, ViewHeight)).size() != 2 && WallClock::now() < deadline)
        pause(0.05);
    return views;
}

// Where the two views' pictures are taken from: the offscreen windows, or
// the screen.
struct ViewSource
{
    std::function<ViewPictures()> take;
    bool ordered = false;
};

// Reads until both pictures fit the model at one time (under load a view
// may not have drawn yet), or the last read when none does in time.
static ViewsRead readViews(const ViewSource& source, const ViewsRead* previous = nullptr, double timeoutSeconds = 20)
{
    const auto deadline = WallClock::now() + Seconds(timeoutSeconds);
    ViewsRead r;
    do
    {
        const ViewPictures pictures = source.take();
        r = fitViews(pictures, source.ordered, previous ? previous->t + (pictures.wall - previous->wall) : -1.0);
        if (r.good())
            break;
        pause(0.1);
    } while (WallClock::now() < deadline);
    return r;
}

static void expectTheModel(const ViewsRead& r, const std::string& what)
{
    EXPECT_TRUE(r.good()) << what << ": the views are not the model's at any time since the start (best t " << r.t
                          << " s: " << r.wrong1 * 100 << " % of view 1 and " << r.wrong2 * 100 << " % of view 2 differ)";
}

static double secondsSince(WallClock::time_point start) { return Seconds(WallClock::now() - start).count(); }

static ViewSource offscreen(const std::vector<Area>& views, WallClock::time_point launched)
{
    return {[views, launched] {
                const Image a = Window::fromId(views[0].window).screenshot();
                const Image b = Window::fromId(views[1].window).screenshot();
                return ViewPictures{a, b, secondsSince(launched)};
            },
            false};
}

// On screen, each view at its place in the frame (view1, view2).
static ViewSource onScreen(const Window& window, WallClock::time_point launched, std::pair<int, int> view1,
                           std::pair<int, int> view2)
{
    return {[&window, launched, view1, view2] {
                const Image picture = window.screenshot();
                const double wall = secondsSince(launched);
                return ViewPictures{picture.crop(view1.first, view1.second, ViewWidth, ViewHeight),
                                    picture.crop(view2.first, view2.second, ViewWidth, ViewHeight), wall};
            },
            true};
}

// Reads some 0.4 s apart: each is the model at the time that fits it best
// (a rate, a direction, a pivot, a swing, a view out of its place or the
// images swapped leave no time that fits), and that time grows with the
// wall clock.
static void expectTurnAndSwingOnTheClock(const ViewSource& source)
{
    ViewsRead previous = readViews(source);
    expectTheModel(previous, "the first read");
    for (int read = 1; read <= 4 && !testing::Test::HasFailure(); ++read)
    {
        pause(0.4);
        const ViewsRead r = readViews(source, &previous);
        const std::string what = "read " + std::to_string(read);
        expectTheModel(r, what);
        const double wallStep = r.wall - previous.wall, step = r.t - previous.t;
        EXPECT_NEAR(step, wallStep, 0.15 + 0.1 * wallStep) << what << ": the clock's step between reads";
        previous = r;
    }
}

// Where this Wine shows them: the views on screen, at their places, as
// natively.
TEST_F(WineWinhost, ViewsOnScreenTurnAndSwingAtTheirRatesOnTheClock)
{
    if (!wineShowsChildViews())
        GTEST_SKIP() << "this Wine (before " << FirstWineShowingChildViews
                     << ") does not show OpenGL drawn into child windows: the views are read back";
    expectTurnAndSwingOnTheClock(onScreen(window, launched, inFrame(View1X, ViewY), inFrame(View2X, ViewY)));
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}

TEST_F(WineWinhost, ViewsReadBackTurnAndSwingAtTheirRatesOnTheClock)
{
    if (wineShowsChildViews())
        GTEST_SKIP() << "this Wine shows the views on screen: they are checked there";
    const std::vector<Area> views = offscreenViews();
    ASSERT_EQ(views.size(), 2u) << "not two offscreen " << ViewWidth << " x " << ViewHeight
                                << " windows under Wine's hidden parent";
    expectTurnAndSwingOnTheClock(offscreen(views, launched));
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}

// While the views render (read back as the model has them), the screen
// shows the window's background in their places: the limit of a Wine before
// 10. One of those that shows them fails here, and then the views are to be
// checked on screen there too.
TEST_F(WineWinhost, ViewsOnScreenShowTheBackgroundWhileTheyRender)
{
    if (wineShowsChildViews())
        GTEST_SKIP() << "this Wine shows the views on screen: they are checked there";
    const std::vector<Area> views = offscreenViews();
    ASSERT_EQ(views.size(), 2u);
    expectTheModel(readViews(offscreen(views, launched)), "before the screen is looked at");
    const Image picture = window.screenshot();
    for (int viewX : {View1X, View2X})
    {
        const auto [fx, fy] = inFrame(viewX, ViewY);
        const Image view = picture.crop(fx, fy, ViewWidth, ViewHeight);
        EXPECT_GT(view.countNear(Background), long(ViewWidth) * ViewHeight * 99 / 100)
            << "the view at (" << viewX << ", " << ViewY << ") is not the background on screen (its middle "
            << describe(view.at(ViewWidth / 2, ViewHeight / 2)) << "); if it is the view's picture, this Wine shows "
            << "OpenGL in child windows: "
            << "run tools/wine-glchild.sh, and if it shows the child window's picture, lower "
            << "FirstWineShowingChildViews to this Wine's version";
    }
    window.requestClose();
    EXPECT_EQ(program->waitExit(EndSeconds), 0);
}
