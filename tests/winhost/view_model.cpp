// view_model.cpp - winhost's views as they must look (view_model.h).

#include "view_model.h"

#include <SFML/Graphics.h>

#include <cmath>

using harness::Image;
using harness::Rgb;

namespace view_model {

static const double Pi = 3.14159265358979323846;
static const Rgb Black = {0, 0, 0};

static Image loadPicture(const std::string& name)
{
    Image picture;
    sfImage* image = sfImage_createFromFile((harness::resourcesDir() + "/" + name).c_str());
    if (!image)
        return picture;
    const sfVector2u size = sfImage_getSize(image);
    const sfUint8* rgba = sfImage_getPixelsPtr(image);
    picture.width = int(size.x);
    picture.height = int(size.y);
    // SFML gives four bytes a pixel, RGBA; the first three are kept, alpha is dropped.
    for (std::size_t i = 0; i < std::size_t(size.x) * size.y; ++i)
        picture.rgb.insert(picture.rgb.end(), rgba + i * 4, rgba + i * 4 + 3);
    sfImage_destroy(image);
    return picture;
}

const Image& image1()
{
    // Loaded on the first call only; later calls return the same picture.
    static const Image picture = loadPicture("image1.jpg");
    return picture;
}

const Image& image2()
{
    static const Image picture = loadPicture("image2.jpg");
    return picture;
}

// Black outside the picture, as the view's clear colour.
static Rgb texel(const Image& picture, double u, double v)
{
    // Tested before the cast to int, which rounds towards zero: u = -0.5 would otherwise read
    // column 0.
    if (u < 0 || v < 0 || u >= picture.width || v >= picture.height)
        return Black;
    return picture.at(int(u), int(v));
}

Rgb view1At(double degrees, int x, int y)
{
    const Image& picture = image1();
    const double a = degrees * Pi / 180.0, c = std::cos(a), s = std::sin(a);
    const double px = x + 0.5 - picture.width, py = y + 0.5 - picture.height;
    // Turns the pixel's offset from the corner back by the angle to find its source: at 90
    // degrees, offset (10, -20) reads the picture at offset (-20, -10).
    return texel(picture, c * px + s * py + picture.width, -s * px + c * py + picture.height);
}

Rgb view2At(double left, int x, int y)
{
    // With left = 100, x = 100 gives u = 0.5, the first column; x = 99 gives -0.5, so black.
    return texel(image2(), x + 0.5 - left, y + 0.5);
}

}   // namespace view_model
