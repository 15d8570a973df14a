// effects.cpp - see effects.h.
#include "effects.h"

#include "random.h"

#include <cmath>

// settings
static const float CanvasWidth = 800.0f;    // the window's size, in which the effects place things
static const float CanvasHeight = 600.0f;

static const char* const PixelatePicture = "../resources/ladybug.jpg";
static const char* const PixelateFragment = "../resources/pixelate.frag";

static const char* const WaveVertex = "../resources/wave.vert";
static const char* const BlurFragment = "../resources/blur.frag";
static const unsigned ParagraphSize = 22;
static const sfVector2f ParagraphPosition = {30.0f, 20.0f};
// Eighteen lines of filler text, each ending in a line feed.
static const char* const Paragraph =
    "Praesent suscipit augue in velit pulvinar hendrerit varius purus aliquam.\n"
    "Non arcu facilisi malesuada sit elementum nisl vel massa sagittis eget semper vitae massa.\n"
    "Porta facilisi elementum sagittis amet in a mi semper egestas.\n"
    "Erat pretium tristique pretium sagittis nam a.\n"
    "Ligula blandit phasellus netus euismod tristique non habitant.\n"
    "Dapibus quis aenean turpis felis orci eget dictum phasellus pellentesque egestas donec massa.\n"
    "Facilisi mauris senectus id egestas mi porta massa id netus.\n"
    "Orci sed quam ultrices ligula curabitur gravida nam netus nisl.\n"
    "Senectus odio egestas tristique integer quis vel.\n"
    "Tempor erat phasellus commodo quam sagittis.\n"
    "Malesuada tincidunt enim ultrices amet sit odio vel.\n"
    "Turpis ligula a tristique magna tristique.\n"
    "Donec ligula blandit euismod porta metus arcu tincidunt porta consequat.\n"
    "Nisl tempor justo pellentesque netus.\n"
    "At mi tellus senectus commodo consequat euismod.\n"
    "Consequat quam nam amet magna blandit fermentum massa et justo gravida.\n"
    "Eu magna morbi amet non mauris nam commodo nam pretium.\n"
    "Ligula semper aenean sit pellentesque non odio facilisi nam vel lectus leo turpis tristique metus.\n";

static const char* const StormVertex = "../resources/storm.vert";
static const char* const BlinkFragment = "../resources/blink.frag";
static const int StormPoints = 40000;

static const char* const EdgeBackdrop = "../resources/sfml.png";
static const char* const EdgeTiles = "../resources/devices.png";
static const char* const EdgeFragment = "../resources/edge.frag";
static const sfVector2f BackdropPosition = {135.0f, 100.0f};
static const int TileCount = 6;
static const int TileSide = 96;             // the tile image holds six such squares side by side

static const char* const BillboardPicture = "../resources/logo.png";
static const char* const BillboardVertex = "../resources/billboard.vert";
static const char* const BillboardGeometry = "../resources/billboard.geom";
static const char* const BillboardFragment = "../resources/billboard.frag";
static const int BillboardPoints = 10000;
static const double BillboardSpread = 960.0;   // the cloud fills a square this wide around the origin

//------------------------------------------------------------------------------
// Pixelate
//------------------------------------------------------------------------------

TPixelate::TPixelate() : TEffect("Pixelate")
{
    Sprite = sfSprite_create();
}

TPixelate::~TPixelate()
{
    sfShader_destroy(Shader);
    sfSprite_destroy(Sprite);
    sfTexture_destroy(Texture);
}

bool TPixelate::DoLoad()
{
    Texture = sfTexture_createFromFile(PixelatePicture, nullptr);
    // The sprite keeps position (0, 0) and the whole picture at its own size.
    sfSprite_setTexture(Sprite, Texture, sfFalse);
    Shader = sfShader_createFromFile(nullptr, nullptr, PixelateFragment);
    return Shader != nullptr;
}

void TPixelate::DoUpdate(float, float x, float y)
{
    sfShader_setFloatParameter(Shader, "pixel_threshold", (x + y) / 30.0f);
}

void TPixelate::DoDraw(sfRenderWindow* target, sfRenderStates states)
{
    states.shader = Shader;
    sfRenderWindow_drawSprite(target, Sprite, &states);
}

//------------------------------------------------------------------------------
// Wave + Blur
//------------------------------------------------------------------------------

TWaveBlur::TWaveBlur() : TEffect("Wave + Blur")
{
    Text = sfText_create();
}

TWaveBlur::~TWaveBlur()
{
    sfShader_destroy(Shader);
    sfText_destroy(Text);
}

bool TWaveBlur::DoLoad()
{
    // The text is set up first, so it is ready even if the shader fails
    // (it is then never drawn). Its colour stays the library's white.
    sfText_setString(Text, Paragraph);
    if (Font)                               // without its font file the text stays empty
        sfText_setFont(Text, Font);
    sfText_setCharacterSize(Text, ParagraphSize);
    sfText_setPosition(Text, ParagraphPosition);
    Shader = sfShader_createFromFile(WaveVertex, nullptr, BlurFragment);
    return Shader != nullptr;
}

void TWaveBlur::DoUpdate(float time, float x, float y)
{
    sfShader_setFloatParameter(Shader, "wave_phase", time);
    sfShader_setFloat2Parameter(Shader, "wave_amplitude", x * 40.0f, y * 40.0f);
    sfShader_setFloatParameter(Shader, "blur_radius", static_cast<float>((x + y) * 0.008));
}

void TWaveBlur::DoDraw(sfRenderWindow* target, sfRenderStates states)
{
    states.shader = Shader;
    sfRenderWindow_drawText(target, Text, &states);
}

//------------------------------------------------------------------------------
// Storm + Blink
//------------------------------------------------------------------------------

TStormBlink::TStormBlink() : TEffect("Storm + Blink")
{
    Cloud = sfVertexArray_create();
}

TStormBlink::~TStormBlink()
{
    sfShader_destroy(Shader);
    sfVertexArray_destroy(Cloud);
}

bool TStormBlink::DoLoad()
{
    sfVertexArray_setPrimitiveType(Cloud, sfPoints);
    // NOTE: the draws are taken one statement at a time, in the order x, y,
    // red, green, blue: the order of arguments in one call is unspecified.
    for (int i = 0; i < StormPoints; ++i)
    {
        sfVertex point = {};
        point.position.x = static_cast<float>(randomReal() * CanvasWidth);
        point.position.y = static_cast<float>(randomReal() * CanvasHeight);
        const sfUint8 red = static_cast<sfUint8>(randomBelow(256));
        const sfUint8 green = static_cast<sfUint8>(randomBelow(256));
        const sfUint8 blue = static_cast<sfUint8>(randomBelow(256));
        point.color = sfColor_fromRGB(red, green, blue);   // opaque: blink.frag sets the alpha
        sfVertexArray_append(Cloud, point);
    }
    Shader = sfShader_createFromFile(StormVertex, nullptr, BlinkFragment);
    return Shader != nullptr;
}

void TStormBlink::DoUpdate(float time, float x, float y)
{
    // The radius swings between 50 and 350; the blink is three times as fast.
    const float radius = static_cast<float>(std::cos(static_cast<double>(time)) * 150.0 + 200.0);
    sfShader_setFloat2Parameter(Shader, "storm_position", x * CanvasWidth, y * CanvasHeight);
    sfShader_setFloatParameter(Shader, "storm_inner_radius", radius / 3.0f);
    sfShader_setFloatParameter(Shader, "storm_total_radius", radius);
    sfShader_setFloatParameter(Shader, "blink_alpha",
                               static_cast<float>(std::cos(static_cast<double>(time * 3.0f)) * 0.25 + 0.5));
}

void TStormBlink::DoDraw(sfRenderWindow* target, sfRenderStates states)
{
    states.shader = Shader;
    sfRenderWindow_drawVertexArray(target, Cloud, &states);
}

//------------------------------------------------------------------------------
// Edge Post-Effect
//------------------------------------------------------------------------------

TEdge::TEdge() : TEffect("Edge Post-Effect")
{
    BackdropSprite = sfSprite_create();
}

TEdge::~TEdge()
{
    sfShader_destroy(Shader);
    for (sfSprite* tile : Tiles)
        sfSprite_destroy(tile);
    sfSprite_destroy(BackdropSprite);
    sfTexture_destroy(TileTexture);
    sfTexture_destroy(BackdropTexture);
    // NOTE: unlike the other destroy calls, this one does not accept a null
    // handle, and the canvas exists only once DoLoad has run.
    if (Canvas)
        sfRenderTexture_destroy(Canvas);
}

bool TEdge::DoLoad()
{
    Canvas = sfRenderTexture_create(static_cast<unsigned>(CanvasWidth), static_cast<unsigned>(CanvasHeight), sfFalse);
    sfRenderTexture_setSmooth(Canvas, sfTrue);
    BackdropTexture = sfTexture_createFromFile(EdgeBackdrop, nullptr);
    sfTexture_setSmooth(BackdropTexture, sfTrue);
    TileTexture = sfTexture_createFromFile(EdgeTiles, nullptr);
    sfTexture_setSmooth(TileTexture, sfTrue);

    sfSprite_setTexture(BackdropSprite, BackdropTexture, sfFalse);
    sfSprite_setPosition(BackdropSprite, BackdropPosition);
    for (int i = 0; i < TileCount; ++i)
    {
        sfSprite* tile = sfSprite_create();
        sfSprite_setTexture(tile, TileTexture, sfFalse);
        sfSprite_setTextureRect(tile, sfIntRect{TileSide * i, 0, TileSide, TileSide});
        Tiles.push_back(tile);
    }
    Shader = sfShader_createFromFile(nullptr, nullptr, EdgeFragment);
    return Shader != nullptr;
}

void TEdge::DoUpdate(float time, float x, float y)
{
    sfShader_setFloatParameter(Shader, "edge_threshold", 1.0f - (x + y) * 0.5f);

    // Tile i swings across at i / 4 and up and down at (n - i) / 4 radians
    // per second, so tile 0 only moves up and down.
    const int n = static_cast<int>(Tiles.size());
    for (int i = 0; i < n; ++i)
    {
        const float across = (static_cast<float>(n - i) + static_cast<float>(i) * time) * 0.25f;
        const float down = (static_cast<float>(i) + static_cast<float>(n - i) * time) * 0.25f;
        const sfVector2f corner = {static_cast<float>(std::cos(static_cast<double>(across)) * 300.0 + 350.0),
                                   static_cast<float>(std::sin(static_cast<double>(down)) * 200.0 + 250.0)};
        sfSprite_setPosition(Tiles[static_cast<std::size_t>(i)], corner);
    }

    // The scene of this frame, ready for DoDraw; later tiles cover earlier ones.
    sfRenderTexture_clear(Canvas, sfWhite);
    sfRenderTexture_drawSprite(Canvas, BackdropSprite, nullptr);
    for (sfSprite* tile : Tiles)
        sfRenderTexture_drawSprite(Canvas, tile, nullptr);
    sfRenderTexture_display(Canvas);
}

void TEdge::DoDraw(sfRenderWindow* target, sfRenderStates states)
{
    states.shader = Shader;
    sfSprite* canvasSprite = sfSprite_create();
    sfSprite_setTexture(canvasSprite, sfRenderTexture_getTexture(Canvas), sfFalse);
    sfRenderWindow_drawSprite(target, canvasSprite, &states);
    sfSprite_destroy(canvasSprite);
}

//------------------------------------------------------------------------------
// Geometry Shader Billboards
//------------------------------------------------------------------------------

TGeometry::TGeometry() : TEffect("Geometry Shader Billboards")
{
    Cloud = sfVertexArray_create();         // the primitive type stays the default, points
}

TGeometry::~TGeometry()
{
    sfShader_destroy(Shader);
    sfVertexArray_destroy(Cloud);
    sfTexture_destroy(BillboardTexture);
}

bool TGeometry::DoLoad()
{
    // Without geometry stages nothing is built and no file is read.
    if (sfShader_isGeometryAvailable() != sfTrue)
        return false;
    // The points get positions only; billboard.frag colours them from the picture.
    for (int i = 0; i < BillboardPoints; ++i)
    {
        sfVertex point = {};
        point.position.x = static_cast<float>(randomReal() * BillboardSpread - BillboardSpread / 2);
        point.position.y = static_cast<float>(randomReal() * BillboardSpread - BillboardSpread / 2);
        sfVertexArray_append(Cloud, point);
    }
    BillboardTexture = sfTexture_createFromFile(BillboardPicture, nullptr);
    Shader = sfShader_createFromFile(BillboardVertex, BillboardGeometry, BillboardFragment);
    if (Shader)
        sfShader_setFloat2Parameter(Shader, "resolution", CanvasWidth, CanvasHeight);
    return Shader != nullptr;
}

void TGeometry::DoUpdate(float, float x, float y)
{
    // Turned about the origin first, then moved to the window's centre:
    // one full turn across the window's width.
    Transform = sfTransform_Identity;
    sfTransform_translate(&Transform, CanvasWidth / 2, CanvasHeight / 2);
    sfTransform_rotate(&Transform, x * 360.0f);

    const float size = std::fabs(y) * 50.0f + 25.0f;
    sfShader_setFloat2Parameter(Shader, "size", size, size);
}

void TGeometry::DoDraw(sfRenderWindow* target, sfRenderStates states)
{
    states.shader = Shader;
    states.texture = BillboardTexture;
    states.transform = Transform;           // replaces the caller's transform
    sfRenderWindow_drawVertexArray(target, Cloud, &states);
}
