// shader.cpp - a gallery of five shader effects, one at a time, with a
// caption naming the effect and a hint over a translucent banner.
// Keys: Left and Right change the effect (wrapping at both ends); Escape or
// the close button end it. The pointer's position steers each effect.

#include <SFML/Graphics.h>

#include "effects.h"
#include "placement.h"
#include "title.h"

#include <string>
#include <vector>

// settings
static const unsigned WindowWidth = 800;
static const unsigned WindowHeight = 600;
static const unsigned BitsPerPixel = 32;
static const sfUint32 WindowStyle = sfTitlebar | sfClose;   // 5: no sfResize, the size stays fixed
static const char* const TitlePrefix = "SFML Shader - ";
static const char* const FontPath = "../resources/sansation.ttf";
static const char* const BannerPath = "../resources/text-background.png";
static const sfVector2f BannerPosition = {0.0f, 520.0f};
static const sfUint8 BannerAlpha = 200;     // lets the effect show through a little
static const char* const CaptionPrefix = "Current effect: ";
static const sfVector2f CaptionPosition = {10.0f, 530.0f};
static const char* const Hint = "Press left and right arrows to change the current shader";
static const sfVector2f HintPosition = {280.0f, 555.0f};
static const unsigned TextSize = 20;
static const sfUint8 TextGrey = 80;
static const sfUint8 BackgroundRed = 255, BackgroundGreen = 128, BackgroundBlue = 0;   // orange

static sfText* createLabel(const std::string& text, sfFont* font, sfVector2f position);
static void showCaption(sfText* caption, const TEffect* effect);

int main()
{
    // Start-up
    //--------------------------------------------------------------------------
    sfRenderStates DefaultStates;           // every effect draws with a copy of these
    DefaultStates.blendMode = sfBlendAlpha;
    DefaultStates.transform = sfTransform_Identity;
    DefaultStates.texture = nullptr;
    DefaultStates.shader = nullptr;

    const std::string title = windowTitle(TitlePrefix);
    const sfVideoMode mode = {WindowWidth, WindowHeight, BitsPerPixel};
    sfRenderWindow* window = sfRenderWindow_create(mode, title.c_str(), WindowStyle, nullptr);
    centreOnScreen(window);   // the library's own position can leave its lower part off screen
    sfRenderWindow_setVerticalSyncEnabled(window, sfTrue);   // paces the loop; no frame-rate limit

    sfFont* font = sfFont_createFromFile(FontPath);

    // The table of effects: position in this list is the order on screen.
    const std::vector<TEffect*> Effects = {new TPixelate, new TWaveBlur, new TStormBlink, new TEdge,
                                           new TGeometry};
    const int effectCount = static_cast<int>(Effects.size());
    int Current = 0;
    // NOTE: every file is read here, before the first frame, and in list
    // order: the storm cloud takes its random draws before the billboards.
    for (TEffect* effect : Effects)
    {
        effect->Font = font;
        effect->Load();
    }

    sfTexture* bannerTexture = sfTexture_createFromFile(BannerPath, nullptr);
    sfSprite* banner = sfSprite_create();
    sfSprite_setTexture(banner, bannerTexture, sfFalse);
    sfSprite_setPosition(banner, BannerPosition);
    sfSprite_setColor(banner, sfColor_fromRGBA(255, 255, 255, BannerAlpha));

    sfText* caption = createLabel(CaptionPrefix + Effects[0]->Name, font, CaptionPosition);
    sfText* hint = createLabel(Hint, font, HintPosition);

    sfClock* clock = sfClock_create();      // never restarted: an effect resumes at the running time
    sfEvent event;

    // Frame loop
    //--------------------------------------------------------------------------
    while (sfRenderWindow_isOpen(window) == sfTrue)
    {
        // Events
        // NOTE: closing only marks the window closed; this pass still runs
        // to its end, and the loop test ends the loop.
        while (sfRenderWindow_pollEvent(window, &event) == sfTrue)
        {
            if (event.type == sfEvtClosed)
                sfRenderWindow_close(window);
            if (event.type == sfEvtKeyPressed)
            {
                if (event.key.code == sfKeyEscape)
                    sfRenderWindow_close(window);
                if (event.key.code == sfKeyLeft)
                {
                    Current = Current == 0 ? effectCount - 1 : Current - 1;
                    showCaption(caption, Effects[static_cast<std::size_t>(Current)]);
                }
                if (event.key.code == sfKeyRight)
                {
                    Current = Current == effectCount - 1 ? 0 : Current + 1;
                    showCaption(caption, Effects[static_cast<std::size_t>(Current)]);
                }
            }
        }

        // Update
        // The pointer as fractions of the window's size, not clamped: outside
        // the window they fall below 0 or reach 1 and more.
        const sfVector2i pointer = sfMouse_getPositionRenderWindow(window);
        const sfVector2u size = sfRenderWindow_getSize(window);
        const float x = static_cast<float>(static_cast<double>(pointer.x) / static_cast<double>(size.x));
        const float y = static_cast<float>(static_cast<double>(pointer.y) / static_cast<double>(size.y));
        const float time = sfTime_asSeconds(sfClock_getElapsedTime(clock));
        TEffect* effect = Effects[static_cast<std::size_t>(Current)];
        effect->Update(time, x, y);

        // Draw
        sfRenderWindow_clear(window, sfColor_fromRGB(BackgroundRed, BackgroundGreen, BackgroundBlue));
        effect->Draw(window, DefaultStates);
        sfRenderWindow_drawSprite(window, banner, nullptr);
        sfRenderWindow_drawText(window, hint, nullptr);
        sfRenderWindow_drawText(window, caption, nullptr);

        // Display
        sfRenderWindow_display(window);
    }

    // Shutdown
    //--------------------------------------------------------------------------
    for (TEffect* effect : Effects)
        delete effect;
    sfClock_destroy(clock);
    sfText_destroy(hint);
    sfText_destroy(caption);
    sfSprite_destroy(banner);
    sfTexture_destroy(bannerTexture);
    sfFont_destroy(font);
    sfRenderWindow_destroy(window);
    return 0;
}

//------------------------------------------------------------------------------
// Procedures
//------------------------------------------------------------------------------

// A line of dark grey text in the shared font.
static sfText* createLabel(const std::string& text, sfFont* font, sfVector2f position)
{
    sfText* label = sfText_create();
    sfText_setString(label, text.c_str());
    if (font)                               // without its font file the text stays empty
        sfText_setFont(label, font);
    sfText_setCharacterSize(label, TextSize);
    sfText_setColor(label, sfColor_fromRGB(TextGrey, TextGrey, TextGrey));
    sfText_setPosition(label, position);
    return label;
}

// The caption names the effect on show.
static void showCaption(sfText* caption, const TEffect* effect)
{
    sfText_setString(caption, (CaptionPrefix + effect->Name).c_str());
}
