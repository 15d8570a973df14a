// test_shader.cpp - the gallery on screen: it starts on the first effect,
// the arrows step through five different pictures and wrap at both ends,
// Escape and the close button end it with status 0 and other keys do
// nothing; each support level shows the fallback text where it must; the
// billboard cloud is the same on every run; it asks for vertical sync;
// without its resources it still runs and ends cleanly.

#include "gallery_support.h"
#include "title.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace harness;

// The support levels, set through Mesa's overrides. The library counts
// geometry shaders as there when the extension is (SFML 2.5 and later) or
// when the context is OpenGL 3.2 or later (SFML 2.6), so taking them away
// takes both: the extension, and every version from 3.2 on (3.0 is the last
// before the core profiles, with everything the other effects use).
static const char* const FullSupport = "GL_ARB_geometry_shader4";
static const char* const NoGeometry = "-GL_ARB_geometry_shader4";
static const char* const BeforeGeometry = "3.0";
static const int Positions = 5;

// The environment of a support level; an empty value is the system's own.
static std::map<std::string, std::string> withSupport(const std::string& extensions, const std::string& version = "")
{
    std::map<std::string, std::string> environment;
    if (!extensions.empty())
        environment["MESA_EXTENSION_OVERRIDE"] = extensions;
    if (!version.empty())
        environment["MESA_GL_VERSION_OVERRIDE"] = version;
    return environment;
}

// The gallery under one support level, its first picture on screen and the
// pointer in the middle of the window, where key presses leave it too.
class Gallery
{
public:
    explicit Gallery(const std::map<std::string, std::string>& support, const std::string& workDir = "")
        : program("shader", support, workDir),
          window(Window::find(program, 15, windowTitle("SFML Shader - ")))
    {
        window.waitForPicture(15);
        window.movePointer(GalleryWidth / 2, GalleryHeight / 2);
    }

    // A picture a few frames after the last input.
    Image settled() const
    {
        pause(0.4);
        return window.screenshot();
    }
    void press(const char* key) const { window.key(key); }

    Program program;
    Window window;
};

static Image effectArea(const Image& picture) { return picture.crop(0, 0, GalleryWidth, BannerTop); }
static Image captionArea(const Image& picture) { return picture.crop(0, 525, 330, 28); }

// Pictures of effects that do not move with time (0 and 4) compare as equal.
static void expectSamePicture(const Image& a, const Image& b, const std::string& what)
{
    EXPECT_LT(effectArea(a).countDifferent(effectArea(b), 8), 200) << what;
    EXPECT_EQ(captionArea(a).countDifferent(captionArea(b), 8), 0) << what << ": the caption";
}

class GalleryOnScreen : public testing::Test
{
protected:
    Gallery gallery{withSupport(FullSupport)};
};

TEST_F(GalleryOnScreen, WindowIsTheGallerysOwn)
{
    EXPECT_EQ(gallery.window.title(), windowTitle("SFML Shader - "));
    EXPECT_EQ(gallery.window.width(), GalleryWidth);
    EXPECT_EQ(gallery.window.height(), GalleryHeight);
}

// With the pointer at the top-left corner the pixelation has a block size
// of 0: the picture shows as it is, at its own size, from the corner.
TEST_F(GalleryOnScreen, FirstEffectIsThePixelatedPicture)
{
    gallery.window.movePointer(0, 0);
    const Image picture = gallery.settled();
    sfImage* ladybug = sfImage_createFromFile((resourcesDir() + "/ladybug.jpg").c_str());
    ASSERT_NE(ladybug, nullptr);
    const Image expected = toImage(ladybug);
    sfImage_destroy(ladybug);
    for (auto [x, y] : {std::pair{5, 5}, {150, 300}, {460, 340}, {400, 160}, {700, 60}, {372, 160}})
        expectPixel(picture, x, y, expected.at(x, y), 8);

    // Towards the bottom right the blocks grow: the picture changes.
    gallery.window.movePointer(GalleryWidth - 1, GalleryHeight - 1);
    EXPECT_GT(effectArea(gallery.settled()).countDifferent(effectArea(picture), 8), 20000)
        << "the pixelation does not follow the pointer";
}

TEST_F(GalleryOnScreen, ArrowsStepThroughFiveDifferentPicturesAndWrapAround)
{
    std::vector<Image> shown = {gallery.settled()};
    for (int i = 1; i <= Positions; ++i)
    {
        gallery.press("Right");
        shown.push_back(gallery.settled());
        EXPECT_GT(captionArea(shown[std::size_t(i)]).countDifferent(captionArea(shown[std::size_t(i - 1)]), 8), 50)
            << "Right press " << i << " did not change the caption";
    }
    for (int i = 0; i < Positions; ++i)
        for (int j = i + 1; j < Positions; ++j)
            EXPECT_GT(effectArea(shown[std::size_t(i)]).countDifferent(effectArea(shown[std::size_t(j)]), 8),
                      GalleryWidth * BannerTop / 10)
                << "effects " << i << " and " << j << " look alike";
    expectSamePicture(shown[5], shown[0], "five Right presses come back to the first effect");

    // From the first effect Left wraps to the last.
    gallery.press("Left");
    const Image last = gallery.settled();
    expectSamePicture(last, shown[4], "Left on the first effect shows the last");
    for (int i = 1; i < Positions; ++i)
    {
        gallery.press("Left");
        EXPECT_GT(captionArea(gallery.settled()).countDifferent(captionArea(last), 8), 50)
            << "Left press " << i << " after the wrap still shows the last caption";
    }
    gallery.press("Left");
    expectSamePicture(gallery.settled(), last, "five Left presses come back to the last effect");
}

// The banner's two texts, read back by drawing them in the gallery's font.
TEST_F(GalleryOnScreen, CaptionNamesTheCurrentEffectAndTheHintStays)
{
    const char* const names[Positions] = {"Pixelate", "Wave + Blur", "Storm + Blink", "Edge Post-Effect",
                                          "Geometry Shader Billboards"};
    const sfColor grey = {80, 80, 80, 255};
    for (int position = 0; position < Positions; ++position)
    {
        // Under load the press may take a while to show: wait for the caption.
        const std::string caption = std::string("Current effect: ") + names[position];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        Image picture = gallery.settled();
        while (!showsText(picture, caption.c_str(), {10, 530}, 20, grey) && std::chrono::steady_clock::now() < deadline)
            picture = gallery.window.screenshot();
        EXPECT_TRUE(showsText(picture, caption.c_str(), {10, 530}, 20, grey)) << "caption " << caption;
        EXPECT_TRUE(showsText(picture, "Press left and right arrows to change the current shader", {280, 555}, 20, grey))
            << "hint at position " << position;
        EXPECT_FALSE(showsText(picture, "Current effect: Pixelat", {10, 530}, 20, grey))
            << "a shorter caption must not match";
        gallery.press("Right");
    }
}

TEST_F(GalleryOnScreen, OtherKeysChangeNothing)
{
    const Image before = gallery.settled();
    for (const char* key : {"space", "Return", "a", "Up", "Down", "F1", "Tab"})
        gallery.press(key);
    expectSamePicture(gallery.settled(), before, "a key other than the arrows changed the gallery");
    EXPECT_TRUE(gallery.program.running());
}

TEST_F(GalleryOnScreen, EscapeEndsItWithStatusZero)
{
    gallery.press("Escape");
    EXPECT_EQ(gallery.program.waitExit(10), 0);
}

TEST_F(GalleryOnScreen, CloseRequestEndsItWithStatusZero)
{
    gallery.window.requestClose();
    EXPECT_EQ(gallery.program.waitExit(10), 0);
}

// The billboard cloud does not move with time: two runs with the pointer at
// the same place show the same picture.
TEST(GalleryRuns, BillboardCloudIsTheSameOnEveryRun)
{
    Image pictures[2];
    for (Image& picture : pictures)
    {
        Gallery gallery(withSupport(FullSupport));
        gallery.press("Left");
        gallery.window.movePointer(200, 150);
        picture = effectArea(gallery.settled());
        gallery.window.requestClose();
        EXPECT_EQ(gallery.program.waitExit(10), 0);
    }
    EXPECT_LT(pictures[0].countNear({255, 128, 0}, 8), pictures[0].width * pictures[0].height / 2)
        << "the billboards do not cover the background";
    EXPECT_LT(pictures[0].countDifferent(pictures[1], 8), 200) << "the two runs drew different clouds";
}

// The gallery asks the library for vertical sync, and leaves it asked for,
// whether or not the display can honour it (this virtual display cannot).
// A recorder preloaded into the program sees every request.
TEST(GalleryRuns, AsksForVerticalSync)
{
    const ScratchDir dir("/tmp/gallery-vsync");
    ASSERT_FALSE(dir.path().empty());
    const std::string record = dir.path() + "/requests";
    {
        Program program("shader", {{"LD_PRELOAD", VSYNC_RECORDER}, {"VSYNC_RECORD", record}});
        const Window window = Window::find(program, 15, windowTitle("SFML Shader - "));
        window.waitForPicture(15);      // start-up is over once it draws
        std::ifstream file(record);
        std::vector<std::string> requests;
        for (std::string line; std::getline(file, line);)
            requests.push_back(line);
        ASSERT_FALSE(requests.empty()) << "the gallery never asked for vertical sync "
                                          "(sfRenderWindow_setVerticalSyncEnabled) before its first frames";
        EXPECT_EQ(requests.back(), "1") << "the gallery's last request turned vertical sync off ("
                                        << requests.size() << " requests)";
        window.requestClose();
        EXPECT_EQ(program.waitExit(10), 0);
    }
}

//------------------------------------------------------------------------------
// Support levels
//------------------------------------------------------------------------------

struct SupportLevel
{
    const char* name;
    const char* extensions;             // MESA_EXTENSION_OVERRIDE; empty: the system's own
    const char* version;                // MESA_GL_VERSION_OVERRIDE; empty: the system's own
    std::set<int> fallbackPositions;
};

void PrintTo(const SupportLevel& level, std::ostream* out)
{
    *out << level.name;
}

class GallerySupport : public testing::TestWithParam<SupportLevel>
{
};

TEST_P(GallerySupport, FallbackShowsExactlyWhereAnEffectCannotRun)
{
    const SupportLevel& level = GetParam();
    Gallery gallery(withSupport(level.extensions, level.version));
    sfImage* bannerFile = sfImage_createFromFile((resourcesDir() + "/text-background.png").c_str());
    ASSERT_NE(bannerFile, nullptr);
    const sfColor bannerPixel = sfImage_getPixel(bannerFile, 790, 75);
    sfImage_destroy(bannerFile);

    for (int position = 0; position < Positions; ++position)
    {
        const Image picture = gallery.settled();
        const bool expected = level.fallbackPositions.count(position) == 1;
        EXPECT_EQ(showsFallback(picture), expected) << "position " << position;
        if (expected && level.fallbackPositions.size() == Positions)
        {
            // Over the plain background the banner shows at its alpha of 200.
            auto over = [](int banner, int below) { return (banner * 200 + below * 55 + 127) / 255; };
            expectPixel(picture, 790, 595, {over(bannerPixel.r, 255), over(bannerPixel.g, 128), over(bannerPixel.b, 0)}, 4);
        }
        gallery.press("Right");
    }
    gallery.press("Escape");
    EXPECT_EQ(gallery.program.waitExit(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, GallerySupport,
                         testing::Values(SupportLevel{"Full", FullSupport, "", {}},
                                         SupportLevel{"NoGeometry", NoGeometry, BeforeGeometry, {4}},
                                         SupportLevel{"NoShaders", NoShaderExtensions, "", {0, 1, 2, 3, 4}}),
                         [](const testing::TestParamInfo<SupportLevel>& info) { return info.param.name; });

//------------------------------------------------------------------------------
// Missing resources
//------------------------------------------------------------------------------

// Started where "../resources/" does not exist, the gallery has no font,
// pictures or stages: it shows the background alone, steps through the
// effects and ends as usual.
TEST(GalleryWithoutResources, RunsAndEndsCleanly)
{
    const ScratchDir root("/tmp/gallery-noresources");
    ASSERT_FALSE(root.path().empty());
    const std::string workDir = root.path() + "/bin";
    ASSERT_EQ(system(("mkdir -p " + workDir).c_str()), 0);
    {
        Gallery gallery(withSupport(FullSupport), workDir);
        for (int i = 0; i <= Positions; ++i)
        {
            const Image picture = effectArea(gallery.settled());
            EXPECT_EQ(picture.countNear({255, 128, 0}, 3), long(picture.width) * picture.height)
                << "position " << i % Positions << " drew more than the background";
            gallery.press("Right");
        }
        EXPECT_TRUE(gallery.program.running());
        gallery.press("Escape");
        EXPECT_EQ(gallery.program.waitExit(10), 0);
    }
}
