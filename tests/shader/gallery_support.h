// gallery_support.h - what the gallery's tests share: an effect that records
// which hooks ran, pictures of what a render window shows, and the fallback
// text as the gallery must draw it, to recognise it on screen.
#pragma once

#include "effect.h"
#include "harness.h"

#include <SFML/Graphics.h>

// The gallery's window size and background.
constexpr int GalleryWidth = 800;
constexpr int GalleryHeight = 600;
constexpr int BannerTop = 520;              // the effects' picture lies above it
const sfColor Orange = {255, 128, 0, 255};

// An effect whose hooks only count their calls and keep their arguments.
class TProbeEffect : public TEffect
{
public:
    explicit TProbeEffect(bool loads) : TEffect("Probe"), loads_(loads) {}

    int loadCalls = 0, updateCalls = 0, drawCalls = 0;
    float time = 0, x = 0, y = 0;
    sfRenderStates drawnStates = {};
    bool* destroyed = nullptr;              // set true by the destructor

    ~TProbeEffect() override
    {
        if (destroyed)
            *destroyed = true;
    }

protected:
    bool DoLoad() override
    {
        ++loadCalls;
        return loads_;
    }
    void DoUpdate(float t, float px, float py) override
    {
        ++updateCalls;
        time = t;
        x = px;
        y = py;
    }
    void DoDraw(sfRenderWindow*, sfRenderStates states) override
    {
        ++drawCalls;
        drawnStates = states;
    }

private:
    bool loads_;
};

harness::Image toImage(const sfImage* image);

// The gallery's font, loaded once from the built resources.
sfFont* galleryFont();

// A gallery-sized window that is never shown, to draw into and read back.
class HiddenWindow
{
public:
    HiddenWindow();
    ~HiddenWindow();
    sfRenderWindow* get() const { return window_; }
    void clear() const { sfRenderWindow_clear(window_, Orange); }
    // What has been drawn since clear().
    harness::Image picture() const;

private:
    sfRenderWindow* window_;
};

// The fallback text alone on the orange background, drawn off screen with
// the gallery's font.
const harness::Image& fallbackReference();

// Whether the picture shows the fallback text where the gallery puts it,
// on the orange background.
bool showsFallback(const harness::Image& picture);

// Whether the picture shows the text drawn in the gallery's font at the
// position, size and colour given, and no other glyphs of that colour in the
// strip of the window rows it occupies: a wrong, missing or extra character
// shows. Meant for the banner's texts, whose background is far lighter.
bool showsText(const harness::Image& picture, const char* text, sfVector2f position, unsigned size, sfColor colour);
