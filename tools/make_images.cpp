// make_images.cpp - draws every picture under resources/ that the gallery and
// the native host open, so that each one is our own and can be made again.
// Usage: make_images DIRECTORY   (writes the pictures into DIRECTORY)

#include <SFML/Graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// settings
static const float Pi = 3.14159265f;
static const int Samples = 4;   // per pixel and axis: 16 samples smooth the edges

// A shape is a test "is this point inside?", in pixel coordinates.
using Shape = std::function<bool(float x, float y)>;

// An RGBA picture in memory, painted shape by shape.
struct Canvas
{
    int width;
    int height;
    std::vector<sfUint8> pixels;

    Canvas(int w, int h, sfColor background) : width(w), height(h), pixels(std::size_t(w) * h * 4)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                put(x, y, background);
    }

    void put(int x, int y, sfColor c)
    {
        sfUint8* p = &pixels[(std::size_t(y) * width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
    sfColor get(int x, int y) const
    {
        const sfUint8* p = &pixels[(std::size_t(y) * width + x) * 4];
        return sfColor_fromRGBA(p[0], p[1], p[2], p[3]);
    }
};

static void paint(Canvas& canvas, const Shape& inside, sfColor colour);
static void paintGradient(Canvas& canvas, sfColor top, sfColor bottom);
static Shape disc(float cx, float cy, float r);
static Shape ellipse(float cx, float cy, float rx, float ry);
static Shape box(float left, float top, float w, float h);
static Shape triangle(float ax, float ay, float bx, float by, float cx, float cy);
static Shape ring(float cx, float cy, float outer, float inner);
static Shape star(float cx, float cy, float outer, float inner, int points);
static bool save(const Canvas& canvas, const std::string& path);

static Canvas hostPictureOne();
static Canvas hostPictureTwo();
static Canvas banner();
static Canvas ladybug();
static Canvas backdrop();
static Canvas tiles();
static Canvas logo();

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_images DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    ok = save(hostPictureOne(), dir + "image1.jpg") && ok;
    ok = save(hostPictureTwo(), dir + "image2.jpg") && ok;
    ok = save(banner(), dir + "text-background.png") && ok;
    ok = save(ladybug(), dir + "ladybug.jpg") && ok;
    ok = save(backdrop(), dir + "sfml.png") && ok;
    ok = save(tiles(), dir + "devices.png") && ok;
    ok = save(logo(), dir + "logo.png") && ok;
    return ok ? 0 : 1;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// Blends the colour over every pixel in proportion to how much of the pixel
// the shape covers; the colour's own alpha scales it further.
static void paint(Canvas& canvas, const Shape& inside, sfColor colour)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
        {
            int hits = 0;
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx)
                    if (inside(x + (sx + 0.5f) / Samples, y + (sy + 0.5f) / Samples))
                        ++hits;
            if (hits == 0)
                continue;
            // "Over" compositing, so that shapes on a transparent canvas keep
            // their own colour and make it opaque where they cover it.
            const float a = hits / float(Samples * Samples) * colour.a / 255.0f;
            const sfColor old = canvas.get(x, y);
            const float under = old.a / 255.0f * (1.0f - a);
            const float total = a + under;
            auto blend = [a, under, total](sfUint8 below, sfUint8 above) {
                return sfUint8(std::lround((above * a + below * under) / total));
            };
            canvas.put(x, y, sfColor_fromRGBA(blend(old.r, colour.r), blend(old.g, colour.g),
                                              blend(old.b, colour.b), sfUint8(std::lround(total * 255))));
        }
}

// A vertical blend from the top row's colour to the bottom row's.
static void paintGradient(Canvas& canvas, sfColor top, sfColor bottom)
{
    for (int y = 0; y < canvas.height; ++y)
    {
        const float t = canvas.height > 1 ? y / float(canvas.height - 1) : 0.0f;
        auto lerp = [t](sfUint8 a, sfUint8 b) { return sfUint8(std::lround(a + (b - a) * t)); };
        const sfColor c = sfColor_fromRGBA(lerp(top.r, bottom.r), lerp(top.g, bottom.g),
                                           lerp(top.b, bottom.b), lerp(top.a, bottom.a));
        for (int x = 0; x < canvas.width; ++x)
            canvas.put(x, y, c);
    }
}

static Shape disc(float cx, float cy, float r)
{
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

static Shape ellipse(float cx, float cy, float rx, float ry)
{
    return [=](float x, float y) {
        const float u = (x - cx) / rx, v = (y - cy) / ry;
        return u * u + v * v <= 1.0f;
    };
}

static Shape box(float left, float top, float w, float h)
{
    return [=](float x, float y) { return x >= left && x < left + w && y >= top && y < top + h; };
}

static Shape triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
    return [=](float x, float y) {
        // The point is inside when it lies on the same side of all three edges.
        const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
        const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
        return !(negative && positive);
    };
}

static Shape ring(float cx, float cy, float outer, float inner)
{
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

// A star whose radius swings between outer and inner around the centre.
static Shape star(float cx, float cy, float outer, float inner, int points)
{
    return [=](float x, float y) {
        const float angle = std::atan2(y - cy, x - cx) + Pi / 2;
        const float sector = 2 * Pi / points;
        const float t = std::fabs(std::fmod(angle + 2 * Pi + sector / 2, sector) - sector / 2) / (sector / 2);
        const float radius = outer + (inner - outer) * t;
        return std::hypot(x - cx, y - cy) <= radius;
    };
}

static bool save(const Canvas& canvas, const std::string& path)
{
    sfImage* image = sfImage_createFromPixels(unsigned(canvas.width), unsigned(canvas.height), canvas.pixels.data());
    const bool saved = image && sfImage_saveToFile(image, path.c_str()) == sfTrue;
    if (image)
        sfImage_destroy(image);
    if (!saved)
        std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
    return saved;
}

// The native host's first view turns its picture about the top-left corner:
// four coloured quarters and a white disc in the red one show which way is up.
static Canvas hostPictureOne()
{
    Canvas c(256, 256, sfColor_fromRGB(0, 0, 0));
    paint(c, box(0, 0, 128, 128), sfColor_fromRGB(220, 30, 30));
    paint(c, box(128, 0, 128, 128), sfColor_fromRGB(30, 180, 60));
    paint(c, box(0, 128, 128, 128), sfColor_fromRGB(40, 70, 220));
    paint(c, box(128, 128, 128, 128), sfColor_fromRGB(240, 210, 30));
    paint(c, disc(64, 64, 36), sfColor_fromRGB(255, 255, 255));
    return c;
}

// The second view slides its picture sideways: eight vertical bands of
// different hues make a horizontal shift easy to see, a white bar crosses them.
static Canvas hostPictureTwo()
{
    static const sfUint8 bands[8][3] = {
        {200, 30, 30}, {230, 120, 20}, {230, 210, 30}, {40, 170, 60},
        {30, 170, 190}, {40, 70, 210}, {130, 50, 190}, {210, 60, 150}};
    Canvas c(256, 256, sfColor_fromRGB(0, 0, 0));
    for (int i = 0; i < 8; ++i)
        paint(c, box(i * 32.0f, 0, 32, 256), sfColor_fromRGB(bands[i][0], bands[i][1], bands[i][2]));
    paint(c, box(0, 112, 256, 32), sfColor_fromRGB(255, 255, 255));
    return c;
}

// The gallery's banner under the caption and the hint: 800 x 80, light so
// that dark grey text reads on it, with a thin darker rule along the top.
static Canvas banner()
{
    Canvas c(800, 80, sfColor_fromRGB(0, 0, 0));
    paintGradient(c, sfColor_fromRGB(250, 250, 252), sfColor_fromRGB(205, 215, 230));
    paint(c, box(0, 0, 800, 3), sfColor_fromRGB(120, 130, 150));
    return c;
}

// The picture the pixelation works on: a ladybug on a leaf, 800 x 600.
static Canvas ladybug()
{
    Canvas c(800, 600, sfColor_fromRGB(0, 0, 0));
    paintGradient(c, sfColor_fromRGB(150, 200, 240), sfColor_fromRGB(225, 240, 250));
    paint(c, ellipse(400, 330, 370, 190), sfColor_fromRGB(60, 140, 40));           // leaf
    paint(c, box(30, 325, 740, 10), sfColor_fromRGB(110, 180, 70));                // its vein
    paint(c, disc(400, 190, 70), sfColor_fromRGB(20, 20, 20));                     // head
    paint(c, disc(372, 160, 14), sfColor_fromRGB(255, 255, 255));                  // eyes
    paint(c, disc(428, 160, 14), sfColor_fromRGB(255, 255, 255));
    paint(c, ellipse(400, 340, 170, 150), sfColor_fromRGB(210, 25, 25));           // wings
    paint(c, box(396, 190, 8, 300), sfColor_fromRGB(20, 20, 20));                  // their seam
    const float spots[][3] = {{330, 280, 30}, {470, 280, 30}, {310, 380, 26}, {490, 380, 26},
                              {360, 450, 20}, {440, 450, 20}, {400, 230, 22}};
    for (const auto& s : spots)
        paint(c, disc(s[0], s[1], s[2]), sfColor_fromRGB(20, 20, 20));
    paint(c, ellipse(350, 270, 40, 18), sfColor_fromRGBA(255, 255, 255, 90));      // shine
    return c;
}

// The edge effect's backdrop, 530 x 400 (drawn at (135, 100), so it sits in
// the middle of the 800 x 600 canvas): bold shapes with clear outlines.
static Canvas backdrop()
{
    Canvas c(530, 400, sfColor_fromRGB(0, 0, 0));
    paintGradient(c, sfColor_fromRGB(235, 240, 245), sfColor_fromRGB(190, 200, 215));
    paint(c, disc(150, 170, 110), sfColor_fromRGB(40, 160, 60));
    paint(c, disc(150, 170, 60), sfColor_fromRGB(235, 240, 245));
    paint(c, box(280, 70, 190, 190), sfColor_fromRGB(40, 90, 200));
    paint(c, triangle(300, 360, 510, 360, 405, 200), sfColor_fromRGB(230, 150, 30));
    paint(c, box(30, 320, 240, 40), sfColor_fromRGB(60, 60, 70));
    return c;
}

// Six 96 x 96 tiles side by side, each with its own colour and shape.
static Canvas tiles()
{
    Canvas c(6 * 96, 96, sfColor_fromRGB(0, 0, 0));
    static const sfUint8 colours[6][3] = {
        {200, 40, 40}, {40, 150, 60}, {40, 80, 200}, {220, 180, 30}, {140, 50, 170}, {30, 160, 170}};
    for (int i = 0; i < 6; ++i)
    {
        const float left = i * 96.0f, cx = left + 48, cy = 48;
        paint(c, box(left, 0, 96, 96), sfColor_fromRGB(colours[i][0], colours[i][1], colours[i][2]));
        paint(c, box(left + 4, 4, 88, 88), sfColor_fromRGB(245, 245, 245));
        const sfColor ink = sfColor_fromRGB(colours[i][0], colours[i][1], colours[i][2]);
        switch (i)
        {
        case 0: paint(c, disc(cx, cy, 30), ink); break;
        case 1: paint(c, box(cx - 28, cy - 28, 56, 56), ink); break;
        case 2: paint(c, triangle(cx, cy - 32, cx + 32, cy + 28, cx - 32, cy + 28), ink); break;
        case 3: paint(c, star(cx, cy, 34, 14, 5), ink); break;
        case 4: paint(c, ring(cx, cy, 32, 18), ink); break;
        case 5:
            paint(c, box(cx - 32, cy - 9, 64, 18), ink);
            paint(c, box(cx - 9, cy - 32, 18, 64), ink);
            break;
        }
    }
    return c;
}

// The billboards' picture: a yellow star with a red rim on a transparent
// square, so that every billboard shows a star and not a box.
static Canvas logo()
{
    Canvas c(128, 128, sfColor_fromRGBA(0, 0, 0, 0));
    paint(c, star(64, 64, 62, 28, 5), sfColor_fromRGB(200, 40, 30));
    paint(c, star(64, 64, 52, 22, 5), sfColor_fromRGB(250, 210, 40));
    return c;
}
