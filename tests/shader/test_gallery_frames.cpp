// test_gallery_frames.cpp - the gallery's frames on screen against the same
// frames drawn in process: the gallery's own effects, loaded as it loads
// them, with the banner, the hint and the caption placed where they belong.
// A frame whose effect does not move with time must match as soon as the
// pointer has moved; a frame of an effect that moves with time must match
// at a time the clock can show, and in the edge scene that time must run
// with the wall clock, also across Left and Right.

#include "effects.h"
#include "gallery_support.h"
#include "title.h"

#include <gtest/gtest.h>

#include <SFML/Window/Context.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace harness;
using Clock = std::chrono::steady_clock;

static const char* const FullSupport = "GL_ARB_geometry_shader4";
static const char* const Names[] = {"Pixelate", "Wave + Blur", "Storm + Blink", "Edge Post-Effect",
                                    "Geometry Shader Billboards"};

// Pixels allowed to differ by more than a few levels between the gallery's
// frame and the one drawn here: a few smoothed edges. A banner or a text
// moved by a few pixels, or an effect drawn elsewhere, changes thousands.
static const long FrameSlack = 400;

static double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

//------------------------------------------------------------------------------
// The frames as the gallery must draw them
//------------------------------------------------------------------------------

class ExpectedFrames
{
public:
    ExpectedFrames()
    {
        // The effects open "../resources/...", as the gallery does from bin/.
        if (chdir(binDir().c_str()) != 0)
            throw std::runtime_error("no " + binDir());
        font_ = sfFont_createFromFile("../resources/sansation.ttf");
        // Loaded in table order, so that the clouds take the generator's
        // draws as they do in the gallery.
        effects_ = {new TPixelate, new TWaveBlur, new TStormBlink, new TEdge, new TGeometry};
        for (TEffect* effect : effects_)
        {
            effect->Font = font_;
            effect->Load();
        }
        states_.blendMode = sfBlendAlpha;
        states_.transform = sfTransform_Identity;
        states_.texture = nullptr;
        states_.shader = nullptr;

        bannerTexture_ = sfTexture_createFromFile("../resources/text-background.png", nullptr);
        banner_ = sfSprite_create();
        sfSprite_setTexture(banner_, bannerTexture_, sfFalse);
        sfSprite_setPosition(banner_, {0, 520});
        sfSprite_setColor(banner_, sfColor_fromRGBA(255, 255, 255, 200));
        hint_ = label("Press left and right arrows to change the current shader", {280, 555});
        caption_ = label("", {10, 530});
    }
    ~ExpectedFrames()
    {
        for (TEffect* effect : effects_)
            delete effect;
        sfText_destroy(caption_);
        sfText_destroy(hint_);
        sfSprite_destroy(banner_);
        sfTexture_destroy(bannerTexture_);
        sfFont_destroy(font_);
    }

    bool loaded() const
    {
        for (TEffect* effect : effects_)
            if (!effect->Loaded)
                return false;
        return true;
    }

    // The frame of the effect at the position for the time and the pointer
    // fractions: background, effect, banner, hint, caption.
    Image frame(int position, float time, float x, float y)
    {
        TEffect* effect = effects_.at(std::size_t(position));
        effect->Update(time, x, y);
        window_.clear();
        effect->Draw(window_.get(), states_);
        sfText_setString(caption_, (std::string("Current effect: ") + Names[position]).c_str());
        sfRenderWindow_drawSprite(window_.get(), banner_, nullptr);
        sfRenderWindow_drawText(window_.get(), hint_, nullptr);
        sfRenderWindow_drawText(window_.get(), caption_, nullptr);
        return window_.picture();
    }

private:
    sfText* label(const char* text, sfVector2f position) const
    {
        sfText* label = sfText_create();
        sfText_setString(label, text);
        sfText_setFont(label, font_);
        sfText_setCharacterSize(label, 20);
        sfText_setColor(label, sfColor_fromRGB(80, 80, 80));
        sfText_setPosition(label, position);
        return label;
    }

    HiddenWindow window_;
    sfFont* font_ = nullptr;
    std::vector<TEffect*> effects_;
    sfRenderStates states_;
    sfTexture* bannerTexture_ = nullptr;
    sfSprite* banner_ = nullptr;
    sfText* hint_ = nullptr;
    sfText* caption_ = nullptr;
};

// The pointer's fractions as the gallery forms them.
static float fraction(int pixels, int size)
{
    return static_cast<float>(static_cast<double>(pixels) / size);
}

// Of the times from lo to hi, the one whose frame is closest to the picture,
// and how many pixels still differ there. A coarse pass, then finer ones
// around the best time so far.
struct Match
{
    double time;
    long different;
};

static Match closestTime(const std::function<Image(float)>& frameAt, const Image& picture, double lo, double hi)
{
    Match best = {lo, picture.width * long(picture.height)};
    auto consider = [&](double t) {
        const long different = frameAt(static_cast<float>(t)).countDifferent(picture, 8);
        if (different < best.different)
            best = {t, different};
    };
    // The fastest tile moves 375 pixels a second: a coarse step of 0.03 s
    // leaves the true time within 6 pixels of a tested one.
    for (double t = lo; t <= hi + 0.015; t += 0.03)
        consider(t);
    for (double step : {0.003, 0.0005})
    {
        const double centre = best.time;
        for (double t = centre - step * 6; t <= centre + step * 6; t += step)
            if (t >= lo - 0.015 && t <= hi + 0.015)
                consider(t);
    }
    return best;
}

//------------------------------------------------------------------------------
// The gallery on screen
//------------------------------------------------------------------------------

class GalleryFrames : public testing::Test
{
protected:
    static void SetUpTestSuite() { expected = new ExpectedFrames; }
    static void TearDownTestSuite()
    {
        delete expected;
        expected = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(expected->loaded()) << "an effect did not load in process";
        window.waitForPicture(15);
        litAt = Clock::now();
    }

    // Presses the key and waits until the caption names the effect.
    void select(const char* key, int position)
    {
        window.key(key);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const std::string caption = std::string("Current effect: ") + Names[position];
        while (!showsText(window.screenshot(), caption.c_str(), {10, 530}, 20, {80, 80, 80, 255}) &&
               Clock::now() < deadline)
            pause(0.02);
    }

    // The gallery stopped, so that the picture on screen is one whole frame.
    Image stoppedPicture()
    {
        kill(program.pid(), SIGSTOP);
        const Image picture = window.screenshot();
        kill(program.pid(), SIGCONT);
        return picture;
    }

    // Waits until the gallery shows the frame; the fewest differing pixels seen.
    long waitForFrame(const Image& frame)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        long fewest = frame.width * long(frame.height);
        do
        {
            fewest = std::min(fewest, stoppedPicture().countDifferent(frame, 8));
            if (fewest <= FrameSlack)
                break;
            pause(0.02);
        } while (Clock::now() < deadline);
        return fewest;
    }

    static ExpectedFrames* expected;
    const Clock::time_point started = Clock::now();
    Program program{"shader", {{"MESA_EXTENSION_OVERRIDE", FullSupport}}};
    Window window = Window::find(program, 15, windowTitle("SFML Shader - "));
    Clock::time_point litAt;
};
ExpectedFrames* GalleryFrames::expected = nullptr;

// Effects that do not move with time, for pointers inside and outside the
// window: outside, the fractions reach the effects unclamped, and a frame
// is drawn for every pointer position. (The window stands in the middle of
// the screen, with room for the pointer on every side.)
TEST_F(GalleryFrames, FramesWithoutTimeMatchForEveryPointer)
{
    struct Case { int position; const char* key; int x, y; };
    const Case cases[] = {
        {0, nullptr, 200, 150},             // the picture in small blocks
        {0, nullptr, 640, 500},             // larger blocks
        {4, "Left", 600, 150},              // from the first effect, Left shows the billboards
        {4, nullptr, 100, 450},
        {4, nullptr, -120, -90},            // left of and above the window: turned back, larger
        {4, nullptr, 1000, 650},            // right of and below it: more than a turn, larger still
        {4, nullptr, 400, -200},
        {0, "Right", -200, 650},            // from the last effect, Right shows the first again
        {1, "Right", 0, 0},                 // the paragraph unwaved and sharp
    };
    int position = 0;
    for (const Case& c : cases)
    {
        if (c.key)
        {
            select(c.key, c.position);
            position = c.position;
        }
        ASSERT_EQ(position, c.position);
        window.movePointer(c.x, c.y);
        const Image frame = expected->frame(c.position, 0, fraction(c.x, GalleryWidth), fraction(c.y, GalleryHeight));
        const long different = waitForFrame(frame);
        EXPECT_LE(different, FrameSlack) << Names[c.position] << " with the pointer at (" << c.x << ", " << c.y
                                         << "): the frame differs in " << different << " pixels";
        if (different > FrameSlack)
        {
            stoppedPicture().save("/tmp/gallery-frame-seen.png");
            frame.save("/tmp/gallery-frame-expected.png");
        }
    }
}

// The edge scene moves with time. A frame taken a second or more after
// the first picture must be the scene at a time the clock can have shown;
// one taken at least 1.5 s later, after Left and Right have left the scene
// and come back to it, must be the scene that much later: the time runs
// at the wall clock's rate and the keys do not restart it.
TEST_F(GalleryFrames, EdgeSceneRunsOnTheWallClockAcrossKeyPresses)
{
    select("Left", 4);
    select("Left", 3);                      // the pointer rests in the middle after a key
    const float x = fraction(GalleryWidth / 2, GalleryWidth), y = fraction(GalleryHeight / 2, GalleryHeight);
    auto frameAt = [&](float t) { return expected->frame(3, t, x, y); };
    while (secondsSince(litAt) < 1.0)
        pause(0.05);

    const double firstWall = secondsSince(started), sinceLit = secondsSince(litAt);
    const Image first = stoppedPicture();
    // The clock starts after the program does and before the first picture
    // was seen, some 0.3 s before litAt.
    const Match a = closestTime(frameAt, first, sinceLit, firstWall);
    EXPECT_LE(a.different, FrameSlack * 3) << "no time up to " << firstWall
                                           << " s after start shows the edge scene seen; closest " << a.time << " s";

    select("Left", 2);
    select("Right", 3);
    while (secondsSince(started) < firstWall + 1.5)
        pause(0.05);
    const double secondWall = secondsSince(started);
    const Image second = stoppedPicture();
    // Each picture is the last frame drawn before the program stopped,
    // a frame or so behind the clock.
    const double elapsed = secondWall - firstWall, slack = 0.25 + 0.1 * elapsed;
    const Match b = closestTime(frameAt, second, a.time + elapsed - slack, a.time + elapsed + slack);
    EXPECT_LE(b.different, FrameSlack * 3)
        << "the scene " << elapsed << " s of wall clock after " << a.time << " s is not the scene of "
        << a.time + elapsed << " s (+-" << slack << "); closest " << b.time << " s";
    if (b.different > FrameSlack * 3)
        second.save("/tmp/gallery-edge-seen.png");
}

// The other two effects that move with time, with the pointer in the
// middle: the paragraph rides its wave, the storm's radius and blink pulse.
// Each frame must be the effect at a time the clock can show.
TEST_F(GalleryFrames, WaveAndStormShowTheirFramesAtTheRunningTime)
{
    const float x = fraction(GalleryWidth / 2, GalleryWidth), y = fraction(GalleryHeight / 2, GalleryHeight);
    for (int position : {1, 2})
    {
        select("Right", position);          // the pointer rests in the middle after a key
        const double wall = secondsSince(started), sinceLit = secondsSince(litAt);
        const Image seen = stoppedPicture();
        const Match match = closestTime([&](float t) { return expected->frame(position, t, x, y); }, seen,
                                        sinceLit, wall);
        EXPECT_LE(match.different, FrameSlack * 3)
            << Names[position] << ": no time from " << sinceLit << " to " << wall
            << " s shows the frame seen; closest " << match.time << " s, " << match.different << " pixels off";
    }
}
