// test_install.cpp - a program run from an installed prefix behaves as from
// the build tree: cmake --install into a scratch prefix inside the build
// tree, then the shader gallery, which reads its pictures, font and stages
// from ../resources/, started from PREFIX/bin and from build/bin, shows the
// same picture. Without the resources beside bin/ it would show its bare
// orange background.

#include "harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace harness;

static const int GalleryWidth = 800, GalleryHeight = 600;

// The gallery's window once its first picture stands still, the pointer in
// the corner where the pixelation is finest.
static Image galleryPicture(const std::string& program, const std::string& workDir)
{
    Program gallery(program, {}, workDir);
    const Window window = Window::find(gallery, 15, "SFML Shader - ");
    window.movePointer(0, 0);
    Image last = window.waitForPicture(), picture;
    for (int i = 0; i < 50; ++i)        // until two pictures in a row agree
    {
        pause(0.2);
        picture = window.screenshot();
        if (picture.countDifferent(last, 8) == 0)
            break;
        last = picture;
    }
    window.requestClose();
    EXPECT_EQ(gallery.waitExit(10), 0) << program << " did not end at the close request";
    return picture;
}

TEST(Install, GalleryFromThePrefixShowsWhatItShowsFromTheBuildTree)
{
    // A prefix in the build tree, removed on every way out.
    const ScratchDir scratch(DEMO_BUILD_DIR "/install-check");
    ASSERT_FALSE(scratch.path().empty());
    const std::string& prefix = scratch.path();
    const std::string name = prefix.substr(prefix.rfind('/') + 1);
    const std::string install = "\"" CMAKE_COMMAND "\" --install \"" DEMO_BUILD_DIR "\" --prefix \"" + prefix + "\" >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;

    // binDir() is build/bin, so ../NAME/bin/shader is the installed one.
    const Image installed = galleryPicture("../" + name + "/bin/shader", prefix + "/bin");
    const Image built = galleryPicture("shader", "");

    ASSERT_EQ(installed.width, GalleryWidth);
    ASSERT_EQ(installed.height, GalleryHeight);
    EXPECT_LT(installed.countNear({255, 128, 0}, 3), long(GalleryWidth) * GalleryHeight / 2)
        << "the installed gallery shows its bare background: no resources beside its bin/";
    EXPECT_LT(installed.countDifferent(built, 8), 200) << "the installed gallery shows another picture";
}
