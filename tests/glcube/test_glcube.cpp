// test_glcube.cpp - the OpenGL cube on screen: at first the yellow front face
// as a square of about 160 x 160 in the middle; Escape and a close request
// end it, other keys do not; a wider window stretches the picture.

#include "harness.h"
#include "title.h"

#include <gtest/gtest.h>

using namespace harness;

static const Rgb Yellow = {255, 255, 0};

// Bounding box of the pixels that are not black.
struct Box
{
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

static Box litBox(const Image& image)
{
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (!near(image.at(x, y), {0, 0, 0}, 8))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// The first picture that is not all black, taken as early as possible.
static Image firstPicture(const Window& window)
{
    for (int i = 0; i < 400; ++i)
    {
        Image image = window.screenshot();
        if (!image.allBlack(8))
            return image;
        pause(0.005);
    }
    return window.screenshot();
}

class GlCube : public testing::Test
{
protected:
    Program program{"glcube"};
    Window window = Window::find(program, 10, windowTitle("SFML window with OpenGL - "));
};

TEST_F(GlCube, FirstFramesShowTheYellowFaceAsACentredSquare)
{
    const Image picture = firstPicture(window);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    expectPixel(picture, 320, 240, Yellow, 8);
    const Box box = litBox(picture);
    EXPECT_NEAR(box.width(), 160, 30) << "width of the lit area";
    EXPECT_NEAR(box.height(), 160, 30) << "height of the lit area";
    EXPECT_NEAR((box.left + box.right) / 2.0, 320, 8) << "the square is centred";
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 240, 8);
    EXPECT_GT(picture.countNear(Yellow, 8), 0.75 * 160 * 160) << "mostly the yellow face";
    for (auto [x, y] : {std::pair{5, 5}, {634, 5}, {5, 474}, {634, 474}, {320, 100}, {150, 240}})
        expectPixel(picture, x, y, {0, 0, 0});
}

TEST_F(GlCube, PictureTumblesOverTime)
{
    const Image first = firstPicture(window);
    pause(1.0);
    EXPECT_GT(window.screenshot().countDifferent(first, 8), 2000) << "the cube did not turn";
}

TEST_F(GlCube, EscapeEndsIt)
{
    firstPicture(window);
    window.key("Escape");
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, CloseRequestEndsIt)
{
    firstPicture(window);
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, OtherKeysDoNotEndIt)
{
    firstPicture(window);
    for (const char* key : {"space", "Return", "q", "Left", "F1"})
        window.key(key);
    pause(0.5);
    EXPECT_TRUE(program.running()) << "a key other than Escape ended the program";
    window.requestClose();
    EXPECT_EQ(program.waitExit(10), 0);
}

TEST_F(GlCube, WiderWindowStretchesThePictureHorizontally)
{
    firstPicture(window);
    const Box before = litBox(window.screenshot());
    window.resize(960, 480);
    // The first frame drawn with the new viewport has its centre at x = 480.
    Image after;
    Box stretched;
    for (int i = 0; i < 100; ++i)
    {
        after = window.screenshot();
        stretched = litBox(after);
        if (after.width == 960 && (stretched.left + stretched.right) / 2 > 440)
            break;
        pause(0.01);
    }
    ASSERT_EQ(after.width, 960);
    EXPECT_NEAR((stretched.left + stretched.right) / 2.0, 480, 20) << "the picture fills the new width";
    // The viewport follows the new size while the projection keeps 4 : 3:
    // the lit area's width-to-height ratio grows by 960 / 640. The cube turns
    // a little between the two pictures, hence the margin.
    const double aspectBefore = double(before.width()) / before.height();
    const double aspectAfter = double(stretched.width()) / stretched.height();
    EXPECT_NEAR(aspectAfter / aspectBefore, 1.5, 0.15);
    EXPECT_NEAR(double(stretched.height()) / before.height(), 1.0, 0.2) << "heights stay";
}
