// gallery_support.cpp - see gallery_support.h.
#include "gallery_support.h"

#include <algorithm>
#include <stdexcept>

// The area around the fallback text: it starts at (220, 200) in size 36.
static const int AreaLeft = 200, AreaTop = 190, AreaWidth = 420, AreaHeight = 70;

// Drops the alpha channel: SFML keeps four bytes a pixel, the result three. Pixel 2 is read from
// bytes 8 to 10 and written to bytes 6 to 8. The image is only read, so the caller still has to
// destroy it.
harness::Image toImage(const sfImage* image)
{
    harness::Image result;
    const sfVector2u size = sfImage_getSize(image);
    result.width = int(size.x);
    result.height = int(size.y);
    const sfUint8* pixels = sfImage_getPixelsPtr(image);
    result.rgb.resize(std::size_t(size.x) * size.y * 3);
    for (std::size_t i = 0; i < std::size_t(size.x) * size.y; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            result.rgb[i * 3 + c] = pixels[i * 4 + c];
    return result;
}

sfFont* galleryFont()
{
    // Set on the first call and kept for the rest of the program, because texts go on pointing at
    // the font; callers must not destroy it. A failed load gives null, which is kept as well: the
    // file is not tried again.
    static sfFont* const font = sfFont_createFromFile((harness::resourcesDir() + "/sansation.ttf").c_str());
    return font;
}

HiddenWindow::HiddenWindow()
{
    const sfVideoMode mode = {GalleryWidth, GalleryHeight, 32};
    window_ = sfRenderWindow_create(mode, "gallery test", sfTitlebar | sfClose, nullptr);
    sfRenderWindow_setVisible(window_, sfFalse);
}

HiddenWindow::~HiddenWindow()
{
    sfRenderWindow_destroy(window_);
}

harness::Image HiddenWindow::picture() const
{
    sfTexture* texture = sfTexture_create(GalleryWidth, GalleryHeight);
    // Copies what the window holds at this moment, so the picture has to be taken before any
    // display call swaps the buffers.
    sfTexture_updateFromRenderWindow(texture, window_, 0, 0);
    sfImage* image = sfTexture_copyToImage(texture);
    harness::Image result = toImage(image);
    sfImage_destroy(image);
    sfTexture_destroy(texture);
    return result;
}

const harness::Image& fallbackReference()
{
    // The lambda runs on the first call. If it throws, the static stays unset and the next call
    // draws the reference again.
    static const harness::Image reference = [] {
        sfRenderTexture* canvas = sfRenderTexture_create(GalleryWidth, GalleryHeight, sfFalse);
        sfText* text = sfText_create();
        sfText_setString(text, "Shader not supported");
        sfText_setFont(text, galleryFont());
        sfText_setPosition(text, {220, 200});
        sfText_setCharacterSize(text, 36);
        sfRenderTexture_clear(canvas, Orange);
        sfRenderTexture_drawText(canvas, text, nullptr);
        sfRenderTexture_display(canvas);
        // The texture belongs to the canvas, so its pixels are copied out before the canvas is
        // destroyed.
        sfImage* image = sfTexture_copyToImage(sfRenderTexture_getTexture(canvas));
        harness::Image picture = toImage(image);
        sfImage_destroy(image);
        sfText_destroy(text);
        sfRenderTexture_destroy(canvas);
        // Without its glyphs the reference would match a plain orange window.
        if (picture.countNear({255, 255, 255}, 8) < 500)
            throw std::runtime_error("the fallback reference shows no text: is the font in " + harness::resourcesDir() + "?");
        return picture;
    }();
    return reference;
}

bool showsFallback(const harness::Image& picture)
{
    // Both pictures are cut to the same 420 by 70 area, 29400 pixels, of which fewer than 147 may
    // differ.
    const harness::Image expected = fallbackReference().crop(AreaLeft, AreaTop, AreaWidth, AreaHeight);
    const harness::Image seen = picture.crop(AreaLeft, AreaTop, AreaWidth, AreaHeight);
    // A few pixels of the glyphs' smoothed edges may differ by a level or two.
    return seen.width == AreaWidth && seen.height == AreaHeight &&
           seen.countDifferent(expected, 24) < AreaWidth * AreaHeight / 200;
}

bool showsText(const harness::Image& picture, const char* text, sfVector2f position, unsigned size, sfColor colour)
{
    // The text alone, white on black: white pixels are the glyphs' insides,
    // which on screen must be the text's own colour.
    sfRenderTexture* canvas = sfRenderTexture_create(GalleryWidth, GalleryHeight, sfFalse);
    sfText* drawn = sfText_create();
    sfText_setString(drawn, text);
    sfText_setFont(drawn, galleryFont());
    sfText_setCharacterSize(drawn, size);
    sfText_setPosition(drawn, position);
    sfRenderTexture_clear(canvas, sfBlack);
    sfRenderTexture_drawText(canvas, drawn, nullptr);
    sfRenderTexture_display(canvas);
    sfImage* image = sfTexture_copyToImage(sfRenderTexture_getTexture(canvas));
    const harness::Image reference = toImage(image);
    sfImage_destroy(image);
    sfText_destroy(drawn);
    sfRenderTexture_destroy(canvas);

    const harness::Rgb ink = {colour.r, colour.g, colour.b};
    // The strip is one and a half times the character size high and is cut at the window's bottom:
    // size 22 at y 20 gives rows 20 to 52. The top is not clamped, so the position must not be
    // negative.
    const int top = int(position.y), bottom = std::min(GalleryHeight, top + int(size) * 3 / 2);
    long glyphs = 0, missing = 0, stray = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < GalleryWidth; ++x)
        {
            const harness::Rgb covered = reference.at(x, y);
            // Smoothed edge pixels are neither inside nor blank, so they count neither as missing
            // nor as stray.
            const bool inside = harness::near(covered, {255, 255, 255}, 2);
            const bool blank = harness::near(covered, {0, 0, 0}, 2);
            const bool inked = harness::near(picture.at(x, y), ink, 6);
            glyphs += inside;
            missing += inside && !inked;
            stray += blank && inked;
        }
    // A text without a single solid pixel fails instead of matching trivially. The division rounds
    // down: 500 glyph pixels allow 10 missing and 10 stray, fewer than 50 allow none.
    return glyphs > 0 && missing <= glyphs / 50 && stray <= glyphs / 50;
}
