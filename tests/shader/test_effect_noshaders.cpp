// test_effect_noshaders.cpp - the effect protocol on a system without shader
// support (removed by the test's environment): DoLoad never runs, nothing is
// loaded, and every effect draws the fallback text, the gallery's own included.

#include "effects.h"
#include "gallery_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace harness;

TEST(EffectWithoutShaders, SystemHasNoShaders)
{
    ASSERT_NE(sfShader_isAvailable(), sfTrue) << "MESA_EXTENSION_OVERRIDE did not remove shaders";
}

TEST(EffectWithoutShaders, LoadNeverCallsDoLoadAndUpdateNeverReachesTheHook)
{
    for (bool loads : {true, false})
    {
        TProbeEffect effect(loads);
        effect.Load();
        EXPECT_EQ(effect.loadCalls, 0) << "DoLoad ran without shader support";
        EXPECT_FALSE(effect.Loaded);
        effect.Update(1, 0.5f, 0.5f);
        EXPECT_EQ(effect.updateCalls, 0);
    }
}

TEST(EffectWithoutShaders, DrawShowsTheFallbackAt220By200)
{
    HiddenWindow window;
    TProbeEffect effect(true);
    effect.Font = galleryFont();
    effect.Load();
    window.clear();
    effect.Draw(window.get(), {sfBlendAlpha, sfTransform_Identity, nullptr, nullptr});
    EXPECT_EQ(effect.drawCalls, 0);
    EXPECT_TRUE(showsFallback(window.picture()));
}

// The gallery's effects read none of their files and build no cloud.
TEST(EffectWithoutShaders, GalleryEffectsReadNothing)
{
    ASSERT_EQ(chdir(binDir().c_str()), 0);  // where "../resources/" would be found
    TPixelate pixelate;
    TWaveBlur wave;
    TStormBlink storm;
    TEdge edge;
    TGeometry geometry;
    for (TEffect* effect : std::initializer_list<TEffect*>{&pixelate, &wave, &storm, &edge, &geometry})
    {
        effect->Load();
        EXPECT_FALSE(effect->Loaded) << effect->Name;
    }
    EXPECT_EQ(pixelate.Texture, nullptr) << "the picture was read";
    EXPECT_EQ(std::string(sfText_getString(wave.Text)), "") << "the paragraph was set";
    EXPECT_EQ(sfVertexArray_getVertexCount(storm.Cloud), 0u);
    EXPECT_EQ(edge.Canvas, nullptr);
    EXPECT_EQ(edge.Tiles.size(), 0u);
    EXPECT_EQ(sfVertexArray_getVertexCount(geometry.Cloud), 0u);
    EXPECT_EQ(geometry.BillboardTexture, nullptr);
}
