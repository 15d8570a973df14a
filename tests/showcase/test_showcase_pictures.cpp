// test_showcase_pictures.cpp - each showcase program's fragment stage, drawn
// by the host's own procedures (render states, shader, carrier sprite,
// uniforms) into an off-screen 800 x 600 target at a fixed time and mouse,
// against its formulas worked out on the processor; the "mouse" encodings;
// the pictures' edge cases. Needs $DISPLAY for a GL context, no window.

#include "formulas.h"
#include "harness.h"
#include "showcase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

using namespace harness;
using formulas::Vec2;

static const sfVideoMode Mode = { 800, 600, 32 };

static void PrintTo(const sfVector2i& v, std::ostream* out) { *out << "(" << v.x << ", " << v.y << ")"; }

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

// The off-screen target every frame is drawn into, made on first use and
// kept to the end of the test program.
// NOTE: keeping it also keeps the library's connection to the display
// open. Were every context released between two frames, the library would
// close that connection, the virtual display would reset as its last
// client left, and the next connection, opened during the reset, fails.
static sfRenderTexture* offscreenTarget()
{
    static sfRenderTexture* target = sfRenderTexture_create(Mode.width, Mode.height, sfFalse);
    return target;
}

// One frame of the program at the time and mouse position, drawn as the
// host draws it, but into the off-screen target. It is cleared to magenta
// first, so that a pixel the sprite misses shows.
static Image drawFrame(const ShowcaseProgram& program, float seconds, sfVector2i mouse)
{
    sfRenderStates states = showcaseRenderStates();
    sfShader* shader = createShowcaseShader(program, states);
    const Carrier carrier = createCarrier(Mode);
    setResolution(shader, Mode);
    setFrameUniforms(program, shader, seconds, mouse, Mode);

    sfRenderTexture* target = offscreenTarget();
    sfRenderTexture_clear(target, sfMagenta);
    sfRenderTexture_drawSprite(target, carrier.sprite, &states);
    sfRenderTexture_display(target);

    // NOTE: the library flips a render texture's rows when it copies them
    // out, so row 0 is the top of the picture, as on screen; gl_FragCoord
    // still has its origin at the bottom-left.
    sfImage* copy = sfTexture_copyToImage(sfRenderTexture_getTexture(target));
    const sfUint8* pixels = sfImage_getPixelsPtr(copy);
    Image image;
    image.width = static_cast<int>(Mode.width);
    image.height = static_cast<int>(Mode.height);
    image.rgb.resize(std::size_t(image.width) * image.height * 3);
    for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            image.rgb[i * 3 + c] = pixels[i * 4 + c];

    sfImage_destroy(copy);
    sfSprite_destroy(carrier.sprite);
    sfRenderTexture_destroy(carrier.texture);
    sfShader_destroy(shader);
    return image;
}

// A channel as the framebuffer stores it: clamped to 0..1, to the nearest level.
static std::uint8_t level(float value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// The fragment coordinate of the pixel in column x, row y (row 0 on top).
static Vec2 fragCoord(int x, int y)
{
    return { x + 0.5f, static_cast<float>(Mode.height) - y - 0.5f };
}

// The formulas' picture for mouse value M ("mouse" as the stage receives it).
static Image formulaPicture(formulas::Picture picture, Vec2 M, float seconds)
{
    Image image;
    image.width = static_cast<int>(Mode.width);
    image.height = static_cast<int>(Mode.height);
    image.rgb.resize(std::size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const formulas::Vec3 c = picture(fragCoord(x, y), M, seconds);
            std::uint8_t* out = &image.rgb[(std::size_t(y) * image.width + x) * 3];
            out[0] = level(c.x);
            out[1] = level(c.y);
            out[2] = level(c.z);
        }
    return image;
}

static int difference(Rgb a, Rgb b)
{
    return std::max({ std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b) });
}

// Share of the pixels (of those the filter accepts) that lie within the
// levels of the expected picture in every channel.
template <typename Filter>
static double shareWithin(const Image& drawn, const Image& expected, int levels, Filter accept)
{
    long accepted = 0, close = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
            if (accept(x, y))
            {
                ++accepted;
                if (difference(drawn.at(x, y), expected.at(x, y)) <= levels)
                    ++close;
            }
    return accepted ? double(close) / accepted : 0.0;
}

static double shareWithin(const Image& drawn, const Image& expected, int levels)
{
    return shareWithin(drawn, expected, levels, [](int, int) { return true; });
}

//------------------------------------------------------------------------------
// The pictures against their formulas
//------------------------------------------------------------------------------

struct PictureCase
{
    const char* name;
    const ShowcaseProgram& program;
    formulas::Picture formula;
    float seconds;
    sfVector2i mouse;        // cursor in window pixels, y downward
    Vec2 M;                  // the "mouse" value that stands for it in the program's encoding
    int levels;
    double share;            // of the pixels that must lie within the levels
};

static void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PictureMatchesFormulas : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureMatchesFormulas, NearlyEveryPixel)
{
    const PictureCase& c = GetParam();
    const Image drawn = drawFrame(c.program, c.seconds, c.mouse);
    const Image expected = formulaPicture(c.formula, c.M, c.seconds);
    EXPECT_GE(shareWithin(drawn, expected, c.levels), c.share)
        << c.name << ": too many pixels more than " << c.levels << " levels from the formulas";
}

// balls and plasma are smooth: their sines take small arguments, so the
// drawing and the formulas agree to rounding nearly everywhere.
// fire and clouds hash with sines of arguments up to about 10^5, amplified
// 1000 and 758 times; on this GPU stack the sines round alike, and the two
// pictures agree to a level everywhere. The 2 % leave room for pixels
// where a hash lands on the other side of a step. The bound is tight on
// purpose: clouds is low in contrast, and its octave normaliser taken as
// 0.96875 moves 9 % of the pixels by two levels or more; a key weight,
// hash factor, octave scale or axis that is wrong in fire moves over half.
INSTANTIATE_TEST_SUITE_P(Smooth, PictureMatchesFormulas, testing::Values(
    PictureCase{"balls", Balls, formulas::balls, 0.7f, {600, 150}, {0.75f, 0.75f}, 3, 0.999},
    PictureCase{"plasma", Plasma, formulas::plasma, 12.0f, {200, 300}, {0.25f, 0.5f}, 3, 0.999}));
INSTANTIATE_TEST_SUITE_P(Hashed, PictureMatchesFormulas, testing::Values(
    PictureCase{"fire", Fire, formulas::fire, 1.3f, {400, 300}, {400.0f, 300.0f}, 3, 0.98},
    PictureCase{"clouds", Clouds, formulas::clouds, 3.0f, {0, 0}, {0.0f, 0.0f}, 1, 0.98}));

// tunnel: with full saturation the brightest channel of a patch is its
// value, which does not go through the hash; it must agree everywhere. The
// hue is fract(43758.5453 * sin(x)) with x up to about 70, where one step
// of a float is 8e-6: a sine that rounds one step apart moves the hue by a
// third, so only about half of the bright pixels keep their colour on this
// GPU. A hash constant off in its sixth digit leaves 13 % of them, a
// swapped axis 2 %: hence the 35 %.
TEST(TunnelPicture, MatchesFormulasInValueAndMostlyInHue)
{
    const float seconds = 1.5f;
    const Image drawn = drawFrame(Tunnel, seconds, {100, 100});
    const Image expected = formulaPicture(formulas::tunnel, {0.0f, 0.0f}, seconds);

    long valueClose = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
        {
            const Rgb a = drawn.at(x, y), b = expected.at(x, y);
            if (std::abs(std::max({a.r, a.g, a.b}) - std::max({b.r, b.g, b.b})) <= 3)
                ++valueClose;
        }
    EXPECT_GE(valueClose, 0.999 * drawn.width * drawn.height) << "the patches' brightness differs";

    const double hueShare = shareWithin(drawn, expected, 8, [&](int x, int y) {
        const Rgb b = expected.at(x, y);
        return std::max({b.r, b.g, b.b}) > 80;
    });
    EXPECT_GE(hueShare, 0.35) << "too few bright pixels have the formulas' hue";
}

// voronoi: the fine cells hash lattice points through tan(m * p^5), whose
// argument reaches 10^9 a few cells from the origin; there the GPU's
// tangent is another number altogether, and near the line any change of
// the cell distance is amplified by 1 / |30 x|. Where every lattice point
// of a pixel's nine fine cells is at most 5 from the origin the hash is
// well conditioned, and the pictures must agree there (about 15 % of the
// window, with the coarse tint and the fine cells). Over the whole window
// about three quarters of the pixels agree; a line that sways the wrong
// way leaves 2 %.
TEST(VoronoiPicture, MatchesFormulasWhereTheCellHashIsWellConditioned)
{
    const float seconds = 2.0f;
    const Image drawn = drawFrame(Voronoi, seconds, {0, 0});
    const Image expected = formulaPicture(formulas::voronoi, {0.0f, 0.0f}, seconds);

    auto wellConditioned = [&](int x, int y) {
        const Vec2 F = fragCoord(x, y);
        const float uvx = (2 * F.x / formulas::Width - 1) * formulas::Width / formulas::Height;
        const float uvy = 2 * F.y / formulas::Height - 1;
        const float cellX = std::floor(10 * uvx + seconds), cellY = std::floor(10 * uvy + seconds);
        return std::max(std::fabs(cellX), std::fabs(cellY)) + 1 <= 5;
    };
    EXPECT_GE(shareWithin(drawn, expected, 3, wellConditioned), 0.995)
        << "the picture differs where the cell hash is well conditioned";
    EXPECT_GE(shareWithin(drawn, expected, 3), 0.6) << "the picture differs over the window";
}

//------------------------------------------------------------------------------
// The "mouse" encodings
//------------------------------------------------------------------------------

struct MouseCase
{
    MouseEncoding encoding;
    sfVector2i position;
    sfVector2f expected;
};

static void PrintTo(const MouseCase& c, std::ostream* out)
{
    *out << (c.encoding == MouseEncoding::Pixel ? "pixel " : "normalised ");
    PrintTo(c.position, out);
}

class MouseValue : public testing::TestWithParam<MouseCase> {};

TEST_P(MouseValue, FollowsTheEncodingUnclamped)
{
    const MouseCase& c = GetParam();
    const sfVector2f value = mouseUniform(c.encoding, c.position, Mode);
    EXPECT_EQ(value.x, c.expected.x) << "at (" << c.position.x << ", " << c.position.y << ")";
    EXPECT_EQ(value.y, c.expected.y) << "at (" << c.position.x << ", " << c.position.y << ")";
}

// Normalised values are worked out in double precision and only then
// rounded to float, as the expected values here are.
INSTANTIATE_TEST_SUITE_P(Encodings, MouseValue, testing::Values(
    MouseCase{MouseEncoding::Normalised, {0, 0}, {0.0f, 1.0f}},
    MouseCase{MouseEncoding::Normalised, {0, 600}, {0.0f, 0.0f}},
    MouseCase{MouseEncoding::Normalised, {800, 0}, {1.0f, 1.0f}},
    MouseCase{MouseEncoding::Normalised, {400, 300}, {0.5f, 0.5f}},
    MouseCase{MouseEncoding::Normalised, {-80, 660}, {-0.1f, static_cast<float>(1.0 - 660.0 / 600.0)}},
    MouseCase{MouseEncoding::Normalised, {880, -60}, {1.1f, 1.1f}},
    MouseCase{MouseEncoding::Normalised, {1, 599}, {static_cast<float>(1.0 / 800.0), static_cast<float>(1.0 - 599.0 / 600.0)}},
    MouseCase{MouseEncoding::Pixel, {0, 0}, {0.0f, 0.0f}},
    MouseCase{MouseEncoding::Pixel, {-5, 700}, {-5.0f, 700.0f}},
    MouseCase{MouseEncoding::Pixel, {812, 3}, {812.0f, 3.0f}}));

//------------------------------------------------------------------------------
// Edge cases
//------------------------------------------------------------------------------

TEST(PlasmaPicture, IsBlackAtTimeZero)
{
    const Image drawn = drawFrame(Plasma, 0.0f, {250, 120});
    EXPECT_TRUE(drawn.allBlack(0)) << "the pulse factor and the blue term are 0 at time 0";
}

// The stages that take no mouse (or, in tunnel, do not declare it) draw the
// same picture wherever the cursor is.
class MouseBlind : public testing::TestWithParam<const ShowcaseProgram*> {};

TEST_P(MouseBlind, SamePictureWhereverTheMouseIs)
{
    const Image reference = drawFrame(*GetParam(), 2.5f, {400, 300});
    for (const sfVector2i mouse : {sfVector2i{0, 0}, sfVector2i{799, 599}, sfVector2i{-300, 900}})
        EXPECT_EQ(drawFrame(*GetParam(), 2.5f, mouse).countDifferent(reference, 0), 0)
            << "the picture changed with the mouse at (" << mouse.x << ", " << mouse.y << ")";
}

INSTANTIATE_TEST_SUITE_P(Programs, MouseBlind, testing::Values(&Tunnel, &Voronoi, &Clouds),
                         [](const testing::TestParamInfo<const ShowcaseProgram*>& info) {
                             return std::string(info.index == 0 ? "tunnel" : info.index == 1 ? "voronoi" : "clouds");
                         });

// balls: the third ball sits under the cursor. Its blue channel (3 x 0.01
// width units) is full up to 24 pixels from its centre and the two other
// balls are far away, so the pixel under the cursor is white and the
// pixels 40 pixels away on all four sides are not.
class BallsThirdBall : public testing::TestWithParam<sfVector2i> {};

TEST_P(BallsThirdBall, SitsUnderTheCursor)
{
    const sfVector2i cursor = GetParam();
    const Image drawn = drawFrame(Balls, 0.0f, cursor);
    expectPixel(drawn, cursor.x, cursor.y, {255, 255, 255}, 0);
    for (auto [dx, dy] : {std::pair{40, 0}, {-40, 0}, {0, 40}, {0, -40}})
        EXPECT_LT(drawn.at(cursor.x + dx, cursor.y + dy).b, 250)
            << "the glow is not centred on (" << cursor.x << ", " << cursor.y << ")";
}

// At time 0 the red and green balls stand above the middle, at pixels
// (400, 267) and (400, 333); the cursor positions keep clear of them.
INSTANTIATE_TEST_SUITE_P(Cursors, BallsThirdBall,
                         testing::Values(sfVector2i{600, 150}, sfVector2i{120, 500}, sfVector2i{700, 450}));

// fire: the ring is centred on the cursor (pixel encoding, y downward).
// Within 50 pixels of it the heat is at least 3 - 6 * 50 / 600 - 1.49 > 1,
// so red is full; beyond 450 pixels the heat is negative, so black; with
// the cursor far outside the window the whole window is black.
class FireRing : public testing::TestWithParam<sfVector2i> {};

TEST_P(FireRing, FollowsTheCursor)
{
    const sfVector2i cursor = GetParam();
    const Image drawn = drawFrame(Fire, 1.3f, cursor);
    long hotMissing = 0, coldLit = 0, hot = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < drawn.width; ++x)
        {
            const double distance = std::hypot(x + 0.5 - cursor.x, y + 0.5 - cursor.y);
            const Rgb c = drawn.at(x, y);
            if (distance < 50)
            {
                ++hot;
                if (c.r != 255)
                    ++hotMissing;
            }
            if (distance > 450 && !near(c, {0, 0, 0}, 0))
                ++coldLit;
        }
    EXPECT_EQ(hotMissing, 0) << "pixels near the cursor at (" << cursor.x << ", " << cursor.y << ") are not hot";
    EXPECT_EQ(coldLit, 0) << "pixels far from the cursor are lit";
    if (hot == 0)
    {
        EXPECT_TRUE(drawn.allBlack(0)) << "cursor far outside, yet the window is not black";
    }
}

INSTANTIATE_TEST_SUITE_P(Cursors, FireRing,
                         testing::Values(sfVector2i{400, 300}, sfVector2i{150, 450}, sfVector2i{700, 80},
                                         sfVector2i{-500, 300}, sfVector2i{400, -500}));
