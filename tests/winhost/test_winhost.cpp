// test_winhost.cpp - winhost on screen: its window at its place with the
// Quit button, labelled "Quit", and two views; every picture is the test's
// own model of the two views at the time the clock shows: view 1's picture
// turned clockwise about its bottom-right corner by 100 degrees a second,
// view 2's picture moved along the top edge to 100 cos t; that time runs
// with the wall clock, also across input; a click on Quit and a close
// request both end it with status 0, other clicks and keys do not; held
// down, Quit looks pressed, and only a release on it ends the program.
// Pictures: image1.jpg is four quadrants (yellow at the bottom right),
// image2.jpg eight stripes crossed by a white band; both 256 x 256.

#include "harness.h"
#include "title.h"
#include "view_model.h"

#include <SFML/Graphics/Image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// NOTE: after gtest, whose names Xlib's macros (None, Bool) would clobber.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace harness;
using namespace view_model;

static const Rgb Background = {200, 200, 200};   // system colour 0, the class background
static const Rgb ButtonFace = {240, 240, 240};
static const Rgb PressedFace = {204, 228, 247};  // while the mouse button is held on it
static const Rgb ButtonBorder = {173, 173, 173};
static const Rgb Black = {0, 0, 0};

// The layout in the main window's pixels.
static const int View1X = 20, View2X = 340, ViewY = 20, ViewWidth = 300, ViewHeight = 400;
static const int ButtonX = 560, ButtonY = 440, ButtonWidth = 80, ButtonHeight = 40;

// The client's own connection, for what the harness does not read.
static Display* connection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

//------------------------------------------------------------------------------
// The two views as they must look at time t (view_model.h)
//------------------------------------------------------------------------------

// The share of every step-th pixel of a view that differs from the model.
template <typename Model>
static double wrongShare(const Image& shot, int viewX, int step, Model model)
{
    long samples = 0, wrong = 0;
    for (int y = step / 2; y < ViewHeight; y += step)
        for (int x = step / 2; x < ViewWidth; x += step)
        {
            ++samples;
            wrong += !near(shot.at(viewX + x, ViewY + y), model(x, y), 40);
        }
    return double(wrong) / double(samples);
}

struct ViewsMatch
{
    double t = 0.0;
    double wrong1 = 1.0, wrong2 = 1.0;    // shares of each view's pixels unlike the model
    bool good() const { return wrong1 < 0.02 && wrong2 < 0.02; }
};

static ViewsMatch compare(const Image& shot, double t, int step)
{
    ViewsMatch m;
    m.t = t;
    const double degrees = TurnRate * t;
    const double left = double(float(std::cos(t) * SwingWidth));
    m.wrong1 = wrongShare(shot, View1X, step, [&](int x, int y) { return view1At(degrees, x, y); });
    m.wrong2 = wrongShare(shot, View2X, step, [&](int x, int y) { return view2At(left, x, y); });
    return m;
}

// Each view's share of pixels unlike the model, against a table of whole
// degrees and one of whole pixels: the coarse search's costs for one shot.
struct CoarseCosts
{
    std::vector<double> byDegree = std::vector<double>(360), byLeft = std::vector<double>(221);
};

static CoarseCosts coarseCosts(const Image& shot)
{
    const int coarse = 6;
    CoarseCosts costs;
    for (int d = 0; d < 360; ++d)
        costs.byDegree[std::size_t(d)] =
            wrongShare(shot, View1X, coarse, [&](int x, int y) { return view1At(d, x, y); });
    for (int l = -110; l <= 110; ++l)
        costs.byLeft[std::size_t(l + 110)] =
            wrongShare(shot, View2X, coarse, [&](int x, int y) { return view2At(l, x, y); });
    return costs;
}

// The time in [earliest, latest] at which the model of both views matches
// the shot best: coarse against the tables, then fine around the best time.
static ViewsMatch bestMatchIn(const Image& shot, const CoarseCosts& costs, double earliest, double latest)
{
    double bestT = earliest, bestCost = 1e9;
    for (double t = earliest; t <= latest; t += 0.001)
    {
        const long d = std::lround(std::fmod(TurnRate * t, 360.0)) % 360;
        const long l = std::lround(std::cos(t) * SwingWidth);
        const double cost = costs.byDegree[std::size_t(d)] + costs.byLeft[std::size_t(l + 110)];
        if (cost < bestCost)
        {
            bestCost = cost;
            bestT = t;
        }
    }
    ViewsMatch best = compare(shot, bestT, 2);
    for (double t = bestT - 0.01; t <= bestT + 0.01; t += 0.0005)
    {
        const ViewsMatch m = compare(shot, std::clamp(t, earliest, latest), 2);
        if (m.wrong1 + m.wrong2 < best.wrong1 + best.wrong2)
            best = m;
    }
    return best;
}

// Every time in [0, latest] at which the model of both views matches the
// shot, the best first; when none does, only the best time, which does not.
// NOTE: one picture can fit more than one time. The turn repeats every
// 3.6 s, and where cos t and cos (t + 3.6) meet (t = 1.34, 4.48, 7.62 ...,
// every pi seconds) the swing is the same to within a pixel as well: the
// views at 4.94 s look as they did at 1.34 s.
static std::vector<ViewsMatch> matches(const Image& shot, double latest)
{
    const double apart = 0.05;     // two fits closer than this are one
    const CoarseCosts costs = coarseCosts(shot);
    std::vector<ViewsMatch> found;
    std::vector<std::pair<double, double>> spans = {{0.0, latest}};
    while (!spans.empty())
    {
        const auto [earliest, end] = spans.back();
        spans.pop_back();
        if (end < earliest)
            continue;
        const ViewsMatch m = bestMatchIn(shot, costs, earliest, end);
        if (found.empty() || m.good())
            found.push_back(m);
        if (!m.good())
            continue;
        spans.push_back({earliest, m.t - apart});
        spans.push_back({m.t + apart, end});
    }
    return found;
}

using WallClock = std::chrono::steady_clock;

static double secondsSince(WallClock::time_point start)
{
    return std::chrono::duration<double>(WallClock::now() - start).count();
}

struct Frame
{
    Image shot;
    double before = 0.0;    // seconds since the program was started, as the shot began
    double wall = 0.0;      // and as it ended
    ViewsMatch match;       // the best fit
    std::vector<ViewsMatch> fits;   // every time that fits, the best first
};

// Shots until one shows both views as the model has them at some time,
// which a frame does once both views have drawn (under load, a view may
// still show its background); the last shot when none does in time.
static Frame waitForViews(const harness::Window& window, WallClock::time_point launched, double timeoutSeconds = 20)
{
    const auto deadline = WallClock::now() + std::chrono::duration<double>(timeoutSeconds);
    Frame frame;
    do
    {
        frame.before = secondsSince(launched);
        frame.shot = window.screenshot();
        frame.wall = secondsSince(launched);
        frame.fits = matches(frame.shot, frame.wall + 0.5);
        frame.match = frame.fits.front();
        if (frame.match.good())
            break;
        pause(0.1);
    } while (WallClock::now() < deadline);
    return frame;
}

static void expectTheModel(const Frame& frame, const std::string& what)
{
    EXPECT_TRUE(frame.match.good()) << what << ": the views are not the model's at any time since the start (best t "
                                    << frame.match.t << " s: " << frame.match.wrong1 * 100 << " % of view 1 and "
                                    << frame.match.wrong2 * 100 << " % of view 2 differ)";
}

//------------------------------------------------------------------------------
// The button's label
//------------------------------------------------------------------------------

// The dark pixels of a picture, cut to the box around them: the shape of a
// text drawn in black.
static std::vector<std::vector<bool>> ink(const Image& picture)
{
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    auto dark = [&](int x, int y) { const Rgb c = picture.at(x, y); return c.r + c.g + c.b < 3 * 80; };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (dark(x, y))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    std::vector<std::vector<bool>> shape;
    for (int y = top; y <= bottom; ++y)
    {
        shape.emplace_back();
        for (int x = left; x <= right; ++x)
            shape.back().push_back(dark(x, y));
    }
    return shape;
}

// The text as the X server draws it in black on white in the font; empty
// when the server has no such font.
static Image drawnText(const char* fontName, const std::string& text)
{
    Display* dpy = connection();
    Image picture;
    XFontStruct* font = XLoadQueryFont(dpy, fontName);
    if (!font)
        return picture;
    const int width = XTextWidth(font, text.c_str(), int(text.size())) + 8;
    const int height = font->ascent + font->descent + 8;
    const int screen = DefaultScreen(dpy);
    const Pixmap pixmap = XCreatePixmap(dpy, DefaultRootWindow(dpy), unsigned(width), unsigned(height),
                                        unsigned(DefaultDepth(dpy, screen)));
    const GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
    XSetForeground(dpy, gc, WhitePixel(dpy, screen));
    XFillRectangle(dpy, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
    XSetForeground(dpy, gc, BlackPixel(dpy, screen));
    XSetFont(dpy, gc, font->fid);
    XDrawString(dpy, pixmap, gc, 4, 4 + font->ascent, text.c_str(), int(text.size()));
    XImage* drawn = XGetImage(dpy, pixmap, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (drawn)
    {
        picture.width = width;
        picture.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::uint8_t v = XGetPixel(drawn, x, y) == BlackPixel(dpy, screen) ? 0 : 255;
                picture.rgb.insert(picture.rgb.end(), {v, v, v});
            }
        XDestroyImage(drawn);
    }
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pixmap);
    XFreeFont(dpy, font);
    return picture;
}

// The button's font, named in full: the 6 x 13 "fixed" that every X server
// has built in, whatever other fonts the machine has installed, so that the
// button looks the same on every machine (and in the README's pictures).
static const char* const ButtonFont = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1";

// Whether the shape is the label drawn in the button's font.
static bool isLabel(const std::vector<std::vector<bool>>& shape, const std::string& label)
{
    const Image drawn = drawnText(ButtonFont, label);
    return !drawn.empty() && ink(drawn) == shape;
}

class Winhost : public testing::Test
{
protected:
    const WallClock::time_point launched = WallClock::now();   // the program's clock starts later
    Program program{"winhost"};
    harness::Window window = harness::Window::find(program, 10, windowTitle("SFML Win - "));
};

// The size and its fixed hints are checked with the other window programs'
// (tests/windows); here the place.
TEST_F(Winhost, WindowAtItsPlaceUnderTheTitle)
{
    EXPECT_EQ(window.title(), windowTitle("SFML Win - "));
    EXPECT_EQ(screenPositionOf(window), std::pair(200, 200));
}

TEST_F(Winhost, ShowsTheQuitButtonAndBothViews)
{
    const Frame frame = waitForViews(window, launched);
    expectTheModel(frame, "the first frame found");
    const Image& picture = frame.shot;

    // The class background around the children, just outside each of them.
    for (auto [x, y] : {std::pair{10, 10}, {View1X - 1, 200}, {View1X + ViewWidth, 200}, {View2X - 1, 200},
                        {View2X + ViewWidth, 200}, {200, ViewY - 1}, {200, ViewY + ViewHeight}, {500, ViewY - 1},
                        {500, ViewY + ViewHeight}, {ButtonX - 1, ButtonY + 20}, {ButtonX + 40, ButtonY - 1},
                        {650, 510}, {10, 430}})
        expectPixel(picture, x, y, Background, 6);

    // The button: its border all round, its face inside.
    for (int x = ButtonX; x < ButtonX + ButtonWidth; ++x)
    {
        expectPixel(picture, x, ButtonY, ButtonBorder, 6);
        expectPixel(picture, x, ButtonY + ButtonHeight - 1, ButtonBorder, 6);
    }
    for (int y = ButtonY; y < ButtonY + ButtonHeight; ++y)
    {
        expectPixel(picture, ButtonX, y, ButtonBorder, 6);
        expectPixel(picture, ButtonX + ButtonWidth - 1, y, ButtonBorder, 6);
    }
    expectPixel(picture, ButtonX + 5, ButtonY + 5, ButtonFace, 6);
    expectPixel(picture, ButtonX + 74, ButtonY + 34, ButtonFace, 6);

    // Its label reads "Quit", in the middle.
    const Image button = picture.crop(ButtonX + 1, ButtonY + 1, ButtonWidth - 2, ButtonHeight - 2);
    const std::vector<std::vector<bool>> label = ink(button);
    ASSERT_FALSE(label.empty()) << "no text on the button";
    EXPECT_TRUE(isLabel(label, "Quit")) << "the button's text is not \"Quit\" in " << ButtonFont;
    const Image middle = picture.crop(ButtonX + 15, ButtonY + 8, 50, 24);
    EXPECT_EQ(ink(middle), label) << "the text is not in the button's middle";
}

// Shots some 0.4 s apart over three seconds, with input in between: each is
// the model at some time t, and t grows with the wall clock. A rate, a
// direction, a pivot, a swing's width, a view's place gone wrong leaves no t
// that fits; a clock that runs fast or slow, or restarts on input, breaks
// the step in t, from one shot to the next and from the first to the last.
// Where a picture fits more than one time, every reading is followed, and
// one must keep with the wall clock throughout.
TEST_F(Winhost, ViewsTurnAndSwingAtTheirRatesOnTheClock)
{
    struct Reading
    {
        double t = 0.0;         // the time the last shot shows
        double first = 0.0;     // and the first
    };
    const Frame first = waitForViews(window, launched);
    expectTheModel(first, "the first frame found");
    std::vector<Reading> readings;
    for (const ViewsMatch& fit : first.fits)
        if (fit.good())
            readings.push_back({fit.t, fit.t});
    Frame previous = first;
    for (int shot = 1; shot <= 8 && !HasFailure(); ++shot)
    {
        if (shot == 3)
        {
            // What reaches the message loop without ending it: the window
            // uncovered (exposed) again, as a window manager may do; and
            // input, which the views take and the loop never sees.
            XClearArea(connection(), window.id(), 0, 0, 0, 0, True);
            XFlush(connection());
            window.click(300, 470);
            window.click(View1X + 150, ViewY + 350);
            window.key("space");
        }
        pause(0.4);
        const Frame frame = waitForViews(window, launched);
        const std::string what = "shot " + std::to_string(shot);
        expectTheModel(frame, what);

        // Between two pictures the program's clock ran for at least the wall
        // time from the end of the one shot to the start of the other, and
        // at most from the start of the one to the end of the other; the
        // picture on screen may be a frame or so older than the shot.
        const double slack = 0.15 + 0.1 * (frame.wall - previous.wall);
        auto fits = [&](const Frame& from, double step) {
            return step >= frame.before - from.wall - slack && step <= frame.wall - from.before + slack;
        };
        std::vector<Reading> next;
        double stepNearest = 0.0, spanNearest = 0.0, miss = 1e9;   // the reading nearest to fitting, for the message
        for (const Reading& reading : readings)
            for (const ViewsMatch& fit : frame.fits)
            {
                if (!fit.good())
                    continue;
                const double step = fit.t - reading.t, span = fit.t - reading.first;
                const double off =
                    std::abs(step - (frame.wall - previous.wall)) + std::abs(span - (frame.wall - first.wall));
                if (fits(previous, step) && fits(first, span))
                    next.push_back({fit.t, reading.first});
                else if (off < miss)
                {
                    miss = off;
                    stepNearest = step;
                    spanNearest = span;
                }
            }
        // Readings that came to the same time from the same start are one.
        auto order = [](const Reading& a, const Reading& b) {
            return std::pair(a.first, a.t) < std::pair(b.first, b.t);
        };
        auto same = [](const Reading& a, const Reading& b) { return a.first == b.first && a.t == b.t; };
        std::sort(next.begin(), next.end(), order);
        next.erase(std::unique(next.begin(), next.end(), same), next.end());
        EXPECT_FALSE(next.empty()) << what << ": the clock ran " << stepNearest << " s since the last shot and "
                                   << spanNearest << " s since the first, where the wall clock ran "
                                   << frame.wall - previous.wall << " s and " << frame.wall - first.wall << " s";
        readings = next;
        previous = frame;
    }
}

//------------------------------------------------------------------------------
// The button held down
//------------------------------------------------------------------------------

// The left mouse button held down on the window, let go at the end of the
// scope at the latest, so that a failed test leaves no button held on the
// display.
class HeldButton
{
public:
    HeldButton(const harness::Window& window, int x, int y) : window_(window) { window_.pressButton(x, y); }
    ~HeldButton() { release(); }
    HeldButton(const HeldButton&) = delete;
    HeldButton& operator=(const HeldButton&) = delete;
    void release()
    {
        if (held_)
            window_.releaseButton();
        held_ = false;
    }

private:
    const harness::Window& window_;
    bool held_ = true;
};

// Shots until the button's face shows the colour; the last shot when it
// does not in time, an empty one when the window has gone.
static Image waitForFace(const harness::Window& window, Rgb face, double timeoutSeconds = 10)
{
    const auto deadline = WallClock::now() + std::chrono::duration<double>(timeoutSeconds);
    Image shot;
    do
    {
        shot = window.screenshot();
        if (shot.empty())
            break;
        if (near(shot.at(ButtonX + 5, ButtonY + 5), face, 6) && near(shot.at(ButtonX + 74, ButtonY + 34), face, 6))
            break;
        pause(0.05);
    } while (WallClock::now() < deadline);
    return shot;
}

// Held down on Quit, the button looks pressed: its whole face in the pressed
// colour, its border and its label where they were; the program runs on
// until the button is let go on it, and then ends with status 0.
TEST_F(Winhost, QuitLooksPressedWhileTheMouseButtonIsHeldOnIt)
{
    waitForViews(window, launched);
    const Image before = waitForFace(window, ButtonFace);
    const Image inside = before.crop(ButtonX + 1, ButtonY + 1, ButtonWidth - 2, ButtonHeight - 2);
    const std::vector<std::vector<bool>> label = ink(inside);
    ASSERT_FALSE(label.empty()) << "no text on the button before the press";

    HeldButton held(window, ButtonX + 40, ButtonY + 20);
    const Image pressed = waitForFace(window, PressedFace);
    ASSERT_FALSE(pressed.empty()) << "the window went away while Quit was held down, before the release";
    const Image face = pressed.crop(ButtonX + 1, ButtonY + 1, ButtonWidth - 2, ButtonHeight - 2);
    const long labelPixels = face.countNear(Black, 100);
    EXPECT_EQ(face.countNear(PressedFace, 6) + labelPixels, long(face.width) * face.height)
        << "while the mouse button is held on Quit its face is not all in the pressed colour "
        << describe(PressedFace) << " (at its top-left " << describe(pressed.at(ButtonX + 5, ButtonY + 5)) << ")";
    EXPECT_EQ(ink(face), label) << "the label is not as it was before the press";
    for (auto [x, y] : {std::pair{ButtonX, ButtonY}, {ButtonX + ButtonWidth - 1, ButtonY + ButtonHeight - 1},
                        {ButtonX + 40, ButtonY}, {ButtonX, ButtonY + 20}})
        expectPixel(pressed, x, y, ButtonBorder, 6);
    pause(0.3);
    EXPECT_TRUE(program.running()) << "pressing Quit, before the release, ended the program";

    held.release();
    EXPECT_EQ(program.waitExit(10), 0) << "letting go on Quit did not end the program with status 0";
}

// Held on Quit and let go beside it, the press is given up: the face comes
// back and the program runs on.
TEST_F(Winhost, QuitLetGoBesideItComesBackAndDoesNotEndIt)
{
    waitForViews(window, launched);
    {
        HeldButton held(window, ButtonX + 40, ButtonY + 20);
        waitForFace(window, PressedFace);
        window.movePointer(ButtonX - 30, ButtonY + 20);
    }
    ASSERT_FALSE(program.waitExit(1.5)) << "letting go beside Quit ended the program";
    const Image after = waitForFace(window, ButtonFace);
    expectPixel(after, ButtonX + 5, ButtonY + 5, ButtonFace, 6);
    expectPixel(after, ButtonX + 74, ButtonY + 34, ButtonFace, 6);
}

// The two ways to end it, and the same end for both.
class Ending : public Winhost, public testing::WithParamInterface<std::string>
{
};

TEST_P(Ending, EndsWithStatusZero)
{
    waitForViews(window, launched);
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
    waitForViews(window, launched);
    for (auto [x, y] : {std::pair{ButtonX - 5, ButtonY + 20}, {ButtonX + 40, ButtonY - 5}, {170, 200}, {490, 200}})
        window.click(x, y);
    for (const char* key : {"Escape", "Return", "space"})
        window.key(key);
    pause(0.5);
    EXPECT_TRUE(program.running()) << "a click beside the button or a key ended the program";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}
