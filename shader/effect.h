// effect.h - the protocol every gallery effect follows: load once, then in
// every frame update and draw; an effect that cannot run draws a fallback
// text in place of its picture.
#pragma once

#include <SFML/Graphics.h>

#include <string>

class TEffect
{
public:
    explicit TEffect(const std::string& name);
    virtual ~TEffect() = default;
    TEffect(const TEffect&) = delete;
    TEffect& operator=(const TEffect&) = delete;

    // Loaded becomes true when the system has shaders and DoLoad succeeds;
    // without shaders DoLoad is not called at all. Called once.
    void Load();
    // Reach the hooks only when loaded; otherwise Draw shows the fallback text.
    void Update(float time, float x, float y);
    void Draw(sfRenderWindow* target, sfRenderStates states);

    std::string Name;       // shown in the caption
    bool Loaded = false;
    sfFont* Font = nullptr; // the driver's shared font, set before Load

protected:
    // Reads the effect's files and creates its shader; true when the shader exists.
    virtual bool DoLoad() = 0;
    // time in seconds, x and y the pointer as fractions of the window's size.
    virtual void DoUpdate(float time, float x, float y) = 0;
    // states is the effect's own copy, free to change.
    virtual void DoDraw(sfRenderWindow* target, sfRenderStates states) = 0;
};
