// effects.h - the gallery's five effects, in the order the gallery shows them.
// Each one creates its first library object in its constructor and
// everything else in DoLoad; it owns them all and releases them when deleted.
#pragma once

#include "effect.h"

#include <vector>

// A picture drawn in blocks that grow as the pointer moves down and right.
class TPixelate : public TEffect
{
public:
    TPixelate();
    ~TPixelate() override;

    sfTexture* Texture = nullptr;
    sfSprite* Sprite = nullptr;
    sfShader* Shader = nullptr;

protected:
    bool DoLoad() override;
    void DoUpdate(float time, float x, float y) override;
    void DoDraw(sfRenderWindow* target, sfRenderStates states) override;
};

// A paragraph whose vertices ride a wave, blurred more towards the bottom right.
class TWaveBlur : public TEffect
{
public:
    TWaveBlur();
    ~TWaveBlur() override;

    sfText* Text = nullptr;
    sfShader* Shader = nullptr;

protected:
    bool DoLoad() override;
    void DoUpdate(float time, float x, float y) override;
    void DoDraw(sfRenderWindow* target, sfRenderStates states) override;
};

// 40,000 coloured points that flee the pointer and blink.
class TStormBlink : public TEffect
{
public:
    TStormBlink();
    ~TStormBlink() override;

    sfVertexArray* Cloud = nullptr;
    sfShader* Shader = nullptr;

protected:
    bool DoLoad() override;
    void DoUpdate(float time, float x, float y) override;
    void DoDraw(sfRenderWindow* target, sfRenderStates states) override;
};

// A small scene rendered off screen, then drawn through an edge filter.
class TEdge : public TEffect
{
public:
    TEdge();
    ~TEdge() override;

    sfRenderTexture* Canvas = nullptr;
    sfTexture* BackdropTexture = nullptr;
    sfTexture* TileTexture = nullptr;
    sfSprite* BackdropSprite = nullptr;
    std::vector<sfSprite*> Tiles;
    sfShader* Shader = nullptr;

protected:
    bool DoLoad() override;
    void DoUpdate(float time, float x, float y) override;
    void DoDraw(sfRenderWindow* target, sfRenderStates states) override;
};

// 10,000 points that a geometry stage turns into textured squares.
class TGeometry : public TEffect
{
public:
    TGeometry();
    ~TGeometry() override;

    sfTexture* BillboardTexture = nullptr;
    sfTransform Transform = sfTransform_Identity;
    sfVertexArray* Cloud = nullptr;
    sfShader* Shader = nullptr;

protected:
    bool DoLoad() override;
    void DoUpdate(float time, float x, float y) override;
    void DoDraw(sfRenderWindow* target, sfRenderStates states) override;
};
