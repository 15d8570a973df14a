// test_effect.cpp - the effect protocol on a system with shader support
// (geometry stages included, by the test's environment), and the gallery's
// effects loaded as the gallery loads them: their clouds follow the reference
// generator in the order of the table, their scenes start where they should,
// and each frame's uniforms follow the time and the pointer.

#include "effects.h"
#include "gallery_support.h"

#include <gtest/gtest.h>

#include <SFML/Window/Context.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace harness;

//------------------------------------------------------------------------------
// The protocol
//------------------------------------------------------------------------------

TEST(EffectProtocol, SystemHasShadersAndGeometryStages)
{
    // A failed assertion ends this case alone; the later cases still run and then fail for their
    // own reasons, so look here first.
    ASSERT_EQ(sfShader_isAvailable(), sfTrue) << "the cases below need shader support";
    ASSERT_EQ(sfShader_isGeometryAvailable(), sfTrue) << "MESA_EXTENSION_OVERRIDE did not take";
}

TEST(EffectProtocol, NewEffectIsNotLoadedAndHasNoFont)
{
    // The probe would answer true, so a false Loaded below means that nothing has asked it yet,
    // not that loading failed.
    TProbeEffect effect(true);
    EXPECT_EQ(effect.Name, "Probe");
    EXPECT_FALSE(effect.Loaded);
    EXPECT_EQ(effect.Font, nullptr);
    EXPECT_EQ(effect.loadCalls, 0) << "the constructor must not load";
}

// Loaded follows DoLoad's answer; the hooks run only for a loaded effect.
class EffectWithShaders : public testing::TestWithParam<bool>
{
protected:
    // The font has to be in place before Draw, which needs it for the fallback text when DoLoad
    // has answered false.
    void SetUp() override { effect.Font = galleryFont(); }

    HiddenWindow window;
    // GoogleTest sets the parameter before it constructs the fixture, so a member initialiser may
    // already read it. The window is declared first and therefore outlives the effect.
    TProbeEffect effect{GetParam()};
};

TEST_P(EffectWithShaders, LoadAsksDoLoadOnceAndKeepsItsAnswer)
{
    effect.Load();
    // One call is expected for either answer: a failed DoLoad must not be tried a second time.
    EXPECT_EQ(effect.loadCalls, 1);
    EXPECT_EQ(effect.Loaded, GetParam());
}

TEST_P(EffectWithShaders, UpdateReachesDoUpdateOnlyWhenLoaded)
{
    effect.Load();
    // All three values are exact in binary, so they can be compared for equality. They also differ
    // from each other and from the probe's initial 0, so a swapped or lost argument shows.
    effect.Update(2.5f, -0.25f, 1.5f);
    EXPECT_EQ(effect.updateCalls, GetParam() ? 1 : 0);
    if (GetParam())
    {
        EXPECT_EQ(effect.time, 2.5f);
        EXPECT_EQ(effect.x, -0.25f) << "fractions arrive unclamped";
        EXPECT_EQ(effect.y, 1.5f);
    }
}

TEST_P(EffectWithShaders, DrawReachesDoDrawWhenLoadedAndShowsTheFallbackOtherwise)
{
    effect.Load();
    sfRenderStates states = {};
    states.blendMode = sfBlendAlpha;
    states.transform = sfTransform_Identity;
    if (GetParam())
        sfTransform_translate(&states.transform, 7, 9);   // recognisable in the hook's copy
    // The picture is read back without a display call in between, so it holds this orange
    // background plus whatever Draw adds to it.
    window.clear();
    effect.Draw(window.get(), states);
    const Image picture = window.picture();

    EXPECT_EQ(effect.drawCalls, GetParam() ? 1 : 0);
    EXPECT_EQ(showsFallback(picture), !GetParam());
    if (GetParam())
    {
        // The matrix is stored row by row, three values a row, so the shift in x is element 2 and
        // the shift in y is element 5.
        const float* drawn = effect.drawnStates.transform.matrix;
        EXPECT_EQ(drawn[2], 7.0f);
        EXPECT_EQ(drawn[5], 9.0f);
        // The probe's DoDraw paints nothing, so all 480000 pixels must still be orange; a fallback
        // text drawn in addition to the hook would lower the count.
        EXPECT_EQ(picture.countNear({255, 128, 0}), long(GalleryWidth) * GalleryHeight)
            << "a loaded effect draws only what its hook draws";
    }
}

INSTANTIATE_TEST_SUITE_P(DoLoadAnswers, EffectWithShaders, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "DoLoadSucceeds" : "DoLoadFails";
                         });

TEST(EffectProtocol, DeletingThroughTheBaseRunsTheEffectsDestructor)
{
    bool destroyed = false;
    TProbeEffect* probe = new TProbeEffect(true);
    probe->destroyed = &destroyed;
    // The delete goes through a TEffect pointer, so the probe's destructor runs only if the base
    // declares its own virtual. The flag is a local of the test because the probe itself can't be
    // read afterwards.
    TEffect* effect = probe;
    delete effect;
    EXPECT_TRUE(destroyed);
}

//------------------------------------------------------------------------------
// The gallery's effects, loaded in table order from the gallery's resources
//------------------------------------------------------------------------------

class GalleryEffects : public testing::Test
{
protected:
    // Loaded once for the suite, so that the program-wide generator starts
    // fresh for them as it does in the gallery.
    static void SetUpTestSuite()
    {
        // The effects open "../resources/...", as the gallery does from bin/.
        if (chdir(binDir().c_str()) != 0)
            throw std::runtime_error("no " + binDir());
        // The relative path works only after the change of directory above, which stays in force
        // for the rest of the process; the cases below open their own resources the same way.
        font = sfFont_createFromFile("../resources/sansation.ttf");
        // Creating the context also makes it current on this thread, which the direct OpenGL calls
        // in uniformOf depend on.
        context = sfContext_create();       // for reading uniforms back
        // The order is part of the test: effect<T>() and the case tables address the effects by
        // position, and the storm at 2 must take its random numbers before the billboards at 4.
        // Moving an entry, or adding one that draws numbers, changes the clouds that are expected.
        effects = {new TPixelate, new TWaveBlur, new TStormBlink, new TEdge, new TGeometry};
        for (TEffect* effect : effects)
        {
            effect->Font = font;
            effect->Load();
        }
    }
    static void TearDownTestSuite()
    {
        // The effects go first because they still point at the font.
        for (TEffect* effect : effects)
            delete effect;
        sfFont_destroy(font);
        sfContext_destroy(context);
    }
    // Position and type must agree with the list built in SetUpTestSuite, for example TEdge with
    // 3; the cast gives null for any other type. A position outside the list throws.
    template <class T>
    static T& effect(int position)
    {
        return *dynamic_cast<T*>(effects.at(std::size_t(position)));
    }

    // Static, because each case runs on a new fixture object while the effects live as long as the
    // suite. What one case sets with Update is still there in the next, so a case that depends on
    // time or pointer calls Update itself.
    static sfFont* font;
    static std::vector<TEffect*> effects;
    static sfContext* context;
};
sfFont* GalleryEffects::font = nullptr;
std::vector<TEffect*> GalleryEffects::effects;
sfContext* GalleryEffects::context = nullptr;

// A uniform's components as the shader program holds them.
static std::vector<float> uniformOf(const sfShader* shader, const char* name, int components)
{
    const GLuint program = sfShader_getNativeHandle(shader);
    const GLint location = glGetUniformLocation(program, name);
    // Starts as NaN so that a name the program does not know, or one the linker removed as unused,
    // fails every EXPECT_NEAR instead of passing as 0. Four floats are room for the largest
    // vector, so components may be 1 to 4.
    std::vector<float> values(4, NAN);
    if (location >= 0)
        glGetUniformfv(program, location, values.data());
    values.resize(std::size_t(components));
    return values;
}

static const sfShader* shaderOf(const TEffect* effect)
{
    // Each effect type is asked for its own Shader member. A new effect needs a line here, or the
    // uniform cases get null for it.
    if (auto e = dynamic_cast<const TPixelate*>(effect)) return e->Shader;
    if (auto e = dynamic_cast<const TWaveBlur*>(effect)) return e->Shader;
    if (auto e = dynamic_cast<const TStormBlink*>(effect)) return e->Shader;
    if (auto e = dynamic_cast<const TEdge*>(effect)) return e->Shader;
    if (auto e = dynamic_cast<const TGeometry*>(effect)) return e->Shader;
    return nullptr;
}

TEST_F(GalleryEffects, AllFiveLoadWithFullSupport)
{
    const char* names[] = {"Pixelate", "Wave + Blur", "Storm + Blink", "Edge Post-Effect",
                           "Geometry Shader Billboards"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(effects[std::size_t(i)]->Name, names[i]);
        EXPECT_TRUE(effects[std::size_t(i)]->Loaded) << names[i] << " did not load: a stage fails?";
    }
}

// Both clouds come from one MT19937 seeded 0: the storm takes five draws
// a point (x, y, red, green, blue), the billboards the next two a point.
TEST_F(GalleryEffects, CloudsFollowTheReferenceGeneratorInTableOrder)
{
    std::mt19937 reference(0);
    // Divides a 32-bit draw by 2 to the 32nd, giving a value from 0 up to but not including 1. A
    // draw of 2147483648 gives 0.5, which puts a storm point at x 400.
    auto real = [&] { return reference() / 4294967296.0; };
    // Scales the draw to 0 to 255 by keeping its top eight bits: 2147483648 gives 128. The product
    // needs more than 32 bits, hence the 64-bit factor.
    auto below256 = [&] { return sfUint8((std::uint64_t(256) * reference()) >> 32); };

    sfVertexArray* storm = effect<TStormBlink>(2).Cloud;
    ASSERT_EQ(sfVertexArray_getVertexCount(storm), 40000u);
    EXPECT_EQ(sfVertexArray_getPrimitiveType(storm), sfPoints);
    for (std::size_t i = 0; i < 40000; ++i)
    {
        const sfVertex* v = sfVertexArray_getVertex(storm, i);
        // Declarators are evaluated from left to right, so x surely takes its draw before y.
        // Arguments of one function call would have no such fixed order.
        const float x = float(real() * 800), y = float(real() * 600);
        const sfUint8 r = below256(), g = below256(), b = below256();
        // The draws above stay outside this condition: all 200000 must be used up for the
        // generator to stand where the billboards begin.
        if (i < 1000 || i == 39999)          // every draw is taken; the first points are compared
        {
            ASSERT_EQ(v->position.x, x) << "storm point " << i;
            ASSERT_EQ(v->position.y, y) << "storm point " << i;
            ASSERT_EQ(v->color.r, r) << "storm point " << i;
            ASSERT_EQ(v->color.g, g) << "storm point " << i;
            ASSERT_EQ(v->color.b, b) << "storm point " << i;
        }
    }

    sfVertexArray* billboards = effect<TGeometry>(4).Cloud;
    ASSERT_EQ(sfVertexArray_getVertexCount(billboards), 10000u);
    EXPECT_EQ(sfVertexArray_getPrimitiveType(billboards), sfPoints);
    for (std::size_t i = 0; i < 10000; ++i)
    {
        const sfVertex* v = sfVertexArray_getVertex(billboards, i);
        // Spreads the points around the origin rather than over the window: a fraction of 0.5
        // gives 0, one of 0.75 gives 240. The sum is done in double and rounded once, which the
        // exact comparison relies on.
        const float x = float(real() * 960 - 480), y = float(real() * 960 - 480);
        ASSERT_EQ(v->position.x, x) << "billboard point " << i;
        ASSERT_EQ(v->position.y, y) << "billboard point " << i;
    }
}

TEST_F(GalleryEffects, EdgeTilesStartOnTheirCurvesAndTileZeroNeverMovesAcross)
{
    TEdge& edge = effect<TEdge>(3);
    ASSERT_EQ(edge.Tiles.size(), 6u);
    for (float time : {0.0f, 1.0f, 7.5f})
    {
        edge.Update(time, 0, 0);
        for (int i = 0; i < 6; ++i)
        {
            const sfVector2f at = sfSprite_getPosition(edge.Tiles[std::size_t(i)]);
            // For tile 0 the time drops out of x: cos(6 * 0.25) * 300 + 350 is about 371.2 at
            // every time, the value checked after this loop. Its y still moves.
            EXPECT_NEAR(at.x, std::cos(((6 - i) + i * time) * 0.25) * 300 + 350, 1e-3) << "tile " << i;
            EXPECT_NEAR(at.y, std::sin((i + (6 - i) * time) * 0.25) * 200 + 250, 1e-3) << "tile " << i;
            const sfIntRect cell = sfSprite_getTextureRect(edge.Tiles[std::size_t(i)]);
            // The tiles are cells of 96 pixels side by side in one texture, so tile 3 starts at
            // 288.
            EXPECT_EQ(cell.left, 96 * i);
            EXPECT_EQ(cell.width, 96);
            EXPECT_EQ(cell.height, 96);
        }
        EXPECT_NEAR(sfSprite_getPosition(edge.Tiles[0]).x, 371.2, 0.05);
    }
    // Relies on the loop's last Update, at 7.5 s. Tile 5 has the largest time factor in x and has
    // moved to about 56 by then.
    EXPECT_NEAR(sfSprite_getPosition(edge.Tiles[5]).x, std::cos((1 + 5 * 7.5) * 0.25) * 300 + 350, 1e-3);
}

TEST_F(GalleryEffects, WaveParagraphHasItsEighteenLines)
{
    const std::string text = sfText_getString(effect<TWaveBlur>(1).Text);
    // The 18 lengths below add up to 1117, and one line feed for each line makes 1135. A changed
    // paragraph needs both numbers updated.
    EXPECT_EQ(text.size(), 1135u);
    const std::size_t lengths[] = {73, 90, 62, 46, 62, 93, 60, 63, 49, 44, 52, 42, 72, 37, 48, 71, 55, 98};
    std::istringstream lines(text);
    std::string line;
    for (std::size_t expected : lengths)
    {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.size(), expected) << line;
    }
    // After the final line feed nothing is left, so this read fails; an extra empty line would
    // make it succeed. It can't tell whether the last line feed exists, which the next check does.
    EXPECT_FALSE(std::getline(lines, line)) << "more than 18 lines";
    EXPECT_EQ(text.back(), '\n') << "the last line ends in a line feed too";
    EXPECT_EQ(text.substr(0, 73), "Praesent suscipit augue in velit pulvinar hendrerit varius purus aliquam.");
    EXPECT_EQ(sfText_getCharacterSize(effect<TWaveBlur>(1).Text), 22u);
}

TEST_F(GalleryEffects, BillboardTransformTurnsWithThePointerAndCentresTheCloud)
{
    TGeometry& geometry = effect<TGeometry>(4);
    struct Case { float x; sfVector2f origin, unitX; };
    const Case cases[] = {
        {0.0f, {400, 300}, {401, 300}},     // pointer at the left edge: no turn
        {0.25f, {400, 300}, {400, 301}},    // a quarter of the width: a quarter turn
        {-0.5f, {400, 300}, {399, 300}},    // left of the window: turned back half a turn
    };
    for (const Case& c : cases)
    {
        geometry.Update(0, c.x, 0);
        // The image of (0, 0) gives the shift alone, and that of (1, 0) shows the turn around it.
        // At x 0.25 the angle is 90 degrees and, with y pointing down, the unit step leads to
        // (400, 301).
        const sfVector2f origin = sfTransform_transformPoint(&geometry.Transform, {0, 0});
        const sfVector2f unitX = sfTransform_transformPoint(&geometry.Transform, {1, 0});
        EXPECT_NEAR(origin.x, c.origin.x, 1e-3);
        EXPECT_NEAR(origin.y, c.origin.y, 1e-3);
        EXPECT_NEAR(unitX.x, c.unitX.x, 1e-3) << "x fraction " << c.x;
        EXPECT_NEAR(unitX.y, c.unitX.y, 1e-3) << "x fraction " << c.x;
    }
}

// One frame's uniforms for a given time and pointer, with the pointer at the
// corners and outside the window (the fractions arrive unclamped).
TEST_F(GalleryEffects, UpdateSetsTheFramesUniforms)
{
    struct Case { int position; float time, x, y; const char* uniform; std::vector<float> expected; };
    // The expected values follow from the formulas by hand. The pixel threshold is (x + y) / 30,
    // so 0.75 twice gives 0.05. The storm radius is cos(t) * 150 + 200, running from 350 at 0 to
    // 50 at pi. The blink is cos(3t) * 0.25 + 0.5, so pi / 3 gives 0.25. The size grows with the
    // distance of y from 0: both 0.5 and -0.5 give 0.5 * 50 + 25 = 50.
    const Case cases[] = {
        {0, 0, 0, 0, "pixel_threshold", {0}},
        {0, 3, 0.75f, 0.75f, "pixel_threshold", {0.05f}},
        {0, 0, -0.6f, 0, "pixel_threshold", {-0.02f}},
        {1, 12.5f, 0, 0, "wave_phase", {12.5f}},
        {1, 0, 0, 0, "wave_amplitude", {0, 0}},
        {1, 0, 0.5f, 1.25f, "wave_amplitude", {20, 50}},
        {1, 0, 0, 0, "blur_radius", {0}},
        {1, 0, 0.999f, 0.999f, "blur_radius", {0.015984f}},
        {2, 0, 0, 0, "storm_total_radius", {350}},
        {2, 0, 0, 0, "storm_inner_radius", {350.0f / 3}},
        {2, 0, 0, 0, "blink_alpha", {0.75f}},
        {2, float(M_PI), 0, 0, "storm_total_radius", {50}},
        {2, float(M_PI / 3), 0, 0, "blink_alpha", {0.25f}},
        {2, 0, 0.5f, -0.25f, "storm_position", {400, -150}},
        {3, 0, 0, 0, "edge_threshold", {1}},
        {3, 0, 1, 1, "edge_threshold", {0}},
        {3, 0, -0.5f, -0.5f, "edge_threshold", {1.5f}},
        {4, 0, 0, 0, "size", {25, 25}},
        {4, 0, 0.3f, 0.5f, "size", {50, 50}},
        {4, 0, 0, -0.5f, "size", {50, 50}},
        {4, 0, 0, 0, "resolution", {800, 600}},
    };
    for (const Case& c : cases)
    {
        TEffect* effect = effects.at(std::size_t(c.position));
        // Uniforms keep their value in the program until they are set again, so every row runs its
        // own Update before reading.
        effect->Update(c.time, c.x, c.y);
        const std::vector<float> seen = uniformOf(shaderOf(effect), c.uniform, int(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(seen[i], c.expected[i], 1e-4f)
                << effect->Name << " " << c.uniform << "[" << i << "] at time " << c.time
                << ", pointer (" << c.x << ", " << c.y << ")";
    }
}

// The edge scene as the canvas holds it, against the same scene put
// together here: white, the backdrop at (135, 100), then the six tiles at
// their places in list order, each a later one covering an earlier one. The
// time is one at which two tiles overlap widely, so the order shows.
TEST_F(GalleryEffects, EdgeCanvasStacksTheTilesInListOrderOverTheBackdrop)
{
    // Repeats the tile formulas in double and rounds at the end, so the reference scene does not
    // take its positions from the effect under test.
    auto corner = [](int i, double t) {
        return sfVector2f{float(std::cos(((6 - i) + i * t) * 0.25) * 300 + 350),
                          float(std::sin((i + (6 - i) * t) * 0.25) * 200 + 250)};
    };
    // The first time, in steps of 0.1 s, at which the overlap of some pair
    // of tiles covers most of a tile.
    float time = 0;
    for (double t = 0; t < 60 && time == 0; t += 0.1)
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j)
            {
                const sfVector2f a = corner(i, t), b = corner(j, t);
                // With 96-pixel tiles, offsets below 30 in both directions leave more than 66 by
                // 66 pixels shared, enough for a wrong stacking order to exceed the 100 pixels
                // allowed at the end.
                if (std::fabs(a.x - b.x) < 30 && std::fabs(a.y - b.y) < 30)
                    time = float(t);
            }
    ASSERT_GT(time, 0) << "no two tiles overlap in the first minute";

    TEdge& edge = effect<TEdge>(3);
    edge.Update(time, 0, 0);
    // Read after Update without any Draw: Update has to leave the finished scene in the canvas.
    sfImage* canvas = sfTexture_copyToImage(sfRenderTexture_getTexture(edge.Canvas));
    const Image seen = toImage(canvas);
    sfImage_destroy(canvas);

    sfRenderTexture* scene = sfRenderTexture_create(800, 600, sfFalse);
    sfTexture* backdropTexture = sfTexture_createFromFile("../resources/sfml.png", nullptr);
    sfTexture* tileTexture = sfTexture_createFromFile("../resources/devices.png", nullptr);
    // Tiles land on fractional positions, where smoothing changes the pixels, so the reference
    // must filter its textures as the effect does.
    sfTexture_setSmooth(backdropTexture, sfTrue);
    sfTexture_setSmooth(tileTexture, sfTrue);
    sfSprite* sprite = sfSprite_create();
    sfRenderTexture_clear(scene, sfWhite);
    sfSprite_setTexture(sprite, backdropTexture, sfTrue);
    sfSprite_setPosition(sprite, {135, 100});
    sfRenderTexture_drawSprite(scene, sprite, nullptr);
    // Unlike the backdrop, which takes its whole texture, the tiles keep the sprite's rectangle,
    // because the loop sets a cell for each of them.
    sfSprite_setTexture(sprite, tileTexture, sfFalse);
    for (int i = 0; i < 6; ++i)
    {
        sfSprite_setTextureRect(sprite, {96 * i, 0, 96, 96});
        sfSprite_setPosition(sprite, corner(i, time));
        sfRenderTexture_drawSprite(scene, sprite, nullptr);
    }
    // The texture is only ready to be read once display has been called.
    sfRenderTexture_display(scene);
    sfImage* drawn = sfTexture_copyToImage(sfRenderTexture_getTexture(scene));
    const Image expected = toImage(drawn);
    sfImage_destroy(drawn);
    sfSprite_destroy(sprite);
    sfTexture_destroy(tileTexture);
    sfTexture_destroy(backdropTexture);
    sfRenderTexture_destroy(scene);

    EXPECT_LE(seen.countDifferent(expected, 8), 100) << "the scene at " << time << " s differs";
}

// With the pointer at the top-left corner the wave and the blur are 0: the
// paragraph shows as plain text, white in the gallery's font at size 22,
// from (30, 20).
TEST_F(GalleryEffects, WaveParagraphAtRestIsPlainTextAtItsPlace)
{
    HiddenWindow window;
    TWaveBlur& wave = effect<TWaveBlur>(1);
    // The time is deliberately not 0: with no amplitude the phase must make no difference.
    wave.Update(4.2f, 0, 0);
    window.clear();
    sfRenderStates states = {};
    states.blendMode = sfBlendAlpha;
    states.transform = sfTransform_Identity;
    wave.Draw(window.get(), states);
    const Image seen = window.picture();

    sfText* text = sfText_create();
    // Takes the effect's own string, so this case judges place, size, font and colour; the wording
    // is checked in the case on the eighteen lines.
    sfText_setString(text, sfText_getString(wave.Text));
    sfText_setFont(text, font);
    sfText_setCharacterSize(text, 22);
    sfText_setPosition(text, {30, 20});
    window.clear();
    sfRenderWindow_drawText(window.get(), text, nullptr);
    const Image expected = window.picture();
    sfText_destroy(text);

    // Without this, two empty orange windows would count as a match.
    EXPECT_GT(expected.countNear({255, 255, 255}, 8), 5000) << "the reference shows no text";
    EXPECT_LE(seen.countDifferent(expected, 8), 100) << "the paragraph at rest is not where it belongs";
}

// Each effect's frame against its object drawn here through a shader
// program made here from the effect's stage files, with the uniforms worked
// out from the time and the pointer: the effect draws its own object,
// through its own stages, with nothing else changed. The clouds, the
// paragraph and the edge canvas are the effect's own, checked above.
TEST_F(GalleryEffects, EachEffectDrawsItsObjectThroughItsStages)
{
    // Unequal and not 0, so a swapped or ignored coordinate shows wherever x and y are used
    // separately. They give, for example, a storm at (240, 360), an edge threshold of 0.55, a
    // billboard size of 55 and a turn of 108 degrees.
    const float t = 1.3f, x = 0.3f, y = 0.6f;
    HiddenWindow window;
    sfRenderStates plain = {};
    plain.blendMode = sfBlendAlpha;
    plain.transform = sfTransform_Identity;
    auto stage = [](const char* name) { return std::string("../resources/") + name; };

    struct Case
    {
        // Position in the effects list. A null stage name means that the effect has no such stage
        // and SFML's default is used.
        int position;
        const char *vertex, *geometry, *fragment;
        std::function<void(sfShader*)> uniforms;
        std::function<void(sfRenderStates)> draw;   // the object, with the states given
    };
    sfTexture* ladybug = sfTexture_createFromFile("../resources/ladybug.jpg", nullptr);
    // A sprite points at its texture without copying it, so the texture has to stay alive until
    // the last draw; the clean-up at the end destroys the sprite first.
    sfSprite* picture = sfSprite_create();
    sfSprite_setTexture(picture, ladybug, sfTrue);
    sfText* paragraph = sfText_create();
    sfText_setString(paragraph, sfText_getString(effect<TWaveBlur>(1).Text));
    sfText_setFont(paragraph, font);
    sfText_setCharacterSize(paragraph, 22);
    sfText_setPosition(paragraph, {30, 20});
    sfSprite* canvas = sfSprite_create();
    sfTexture* logo = sfTexture_createFromFile("../resources/logo.png", nullptr);
    // Worked out once and used for both storm radii: cos(1.3) * 150 + 200 is about 240, with a
    // third of it inside.
    const float radius = float(std::cos(double(t)) * 150 + 200);

    const Case cases[] = {
        {0, nullptr, nullptr, "pixelate.frag",
         [&](sfShader* s) { sfShader_setFloatParameter(s, "pixel_threshold", (x + y) / 30); },
         [&](sfRenderStates states) { sfRenderWindow_drawSprite(window.get(), picture, &states); }},
        {1, "wave.vert", nullptr, "blur.frag",
         [&](sfShader* s) {
             sfShader_setFloatParameter(s, "wave_phase", t);
             sfShader_setFloat2Parameter(s, "wave_amplitude", x * 40, y * 40);
             sfShader_setFloatParameter(s, "blur_radius", float((x + y) * 0.008));
         },
         [&](sfRenderStates states) { sfRenderWindow_drawText(window.get(), paragraph, &states); }},
        {2, "storm.vert", nullptr, "blink.frag",
         [&](sfShader* s) {
             sfShader_setFloat2Parameter(s, "storm_position", x * 800, y * 600);
             sfShader_setFloatParameter(s, "storm_inner_radius", radius / 3);
             sfShader_setFloatParameter(s, "storm_total_radius", radius);
             sfShader_setFloatParameter(s, "blink_alpha", float(std::cos(double(t * 3)) * 0.25 + 0.5));
         },
         [&](sfRenderStates states) {
             sfRenderWindow_drawVertexArray(window.get(), effect<TStormBlink>(2).Cloud, &states);
         }},
        {3, nullptr, nullptr, "edge.frag",
         [&](sfShader* s) { sfShader_setFloatParameter(s, "edge_threshold", 1 - (x + y) / 2); },
         [&](sfRenderStates states) {
             // Set here rather than before the loop, so that the canvas is taken after this row's
             // Update has drawn into it. The texture remains the effect's own and is not destroyed
             // below.
             sfSprite_setTexture(canvas, sfRenderTexture_getTexture(effect<TEdge>(3).Canvas), sfTrue);
             sfRenderWindow_drawSprite(window.get(), canvas, &states);
         }},
        {4, "billboard.vert", "billboard.geom", "billboard.frag",
         [&](sfShader* s) {
             sfShader_setFloat2Parameter(s, "resolution", 800, 600);
             const float size = y * 50 + 25;
             sfShader_setFloat2Parameter(s, "size", size, size);
         },
         [&](sfRenderStates states) {
             // The states arrive as a copy, so the logo and the turn stay within this row.
             states.texture = logo;
             // Later calls act on the points first: the cloud is turned around its own origin and
             // then moved to the window's centre. The other way round it would swing around the
             // top-left corner.
             sfTransform_translate(&states.transform, 400, 300);
             sfTransform_rotate(&states.transform, x * 360);
             sfRenderWindow_drawVertexArray(window.get(), effect<TGeometry>(4).Cloud, &states);
         }},
    };
    for (const Case& c : cases)
    {
        TEffect* drawn = effects.at(std::size_t(c.position));
        drawn->Update(t, x, y);
        window.clear();
        drawn->Draw(window.get(), plain);
        // Copied before the same window is cleared for the reference, so both frames come from one
        // render target.
        const Image seen = window.picture();

        // The strings made by stage() last until the end of this full expression, long enough for
        // SFML to read the files; keeping a c_str() pointer in a variable would leave it dangling.
        sfShader* shader = sfShader_createFromFile(c.vertex ? stage(c.vertex).c_str() : nullptr,
                                                   c.geometry ? stage(c.geometry).c_str() : nullptr,
                                                   stage(c.fragment).c_str());
        ASSERT_NE(shader, nullptr) << drawn->Name;
        // Uniforms belong to this new program and start at 0, so they must be set before the draw.
        c.uniforms(shader);
        sfRenderStates states = plain;
        states.shader = shader;
        window.clear();
        c.draw(states);
        const Image expected = window.picture();
        sfShader_destroy(shader);

        // At least one pixel must differ from the background; otherwise a stage that outputs
        // nothing would match an effect that draws nothing.
        EXPECT_LT(expected.countNear({255, 128, 0}, 8), long(GalleryWidth) * GalleryHeight)
            << drawn->Name << ": the reference drew nothing";
        EXPECT_LE(seen.countDifferent(expected, 8), 100) << drawn->Name << " does not draw as its stages do";
    }
    sfTexture_destroy(logo);
    sfSprite_destroy(canvas);
    sfText_destroy(paragraph);
    sfSprite_destroy(picture);
    sfTexture_destroy(ladybug);
}
