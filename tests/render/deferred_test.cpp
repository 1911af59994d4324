// The deferred scene pass of quality "high" on llvmpipe: the G-buffer, the object shadows, the
// light pass and the composition, read back from their targets.
#include <algorithm>
#include <cmath>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "game/camera.h"
#include "game/frame.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/update_step.h"
#include "render/hmRender.h"
#include "render/postfx.h"
#include "render/shaderConsts.h"
#include "render/shadows.h"
#include "render/sky.h"
#include "terrain/hmWorld.h"
#include "tests/render/renderTestSupport.h"

namespace {

class Deferred : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gfxQuality = 1;
    antiAliasing = 0;
    postEffectEnabled = 0;  // the post-effects then leave the G-buffer and light buffer alone
    objectShadows = 1;
    sceneTexture = new_screen_texture();
    finalShader = new_shader("dr_final.sh", nullptr);
    calcLightShader = new_shader("dr_calc_light.sh", nullptr);
    initSky();
    initLandRender();
    createPostEffects();
    initObjectShadows();
    screenTint = prevScreenTint = Vec4::zero();
  }
  void TearDown() override {
    releaseObjectShadows();
    releasePostEffects();
    releaseLandRender();
    releaseSky();
    free_shader(finalShader);
    free_shader(calcLightShader);
    finalShader = calcLightShader = nullptr;
    free_texture(sceneTexture);
    sceneTexture = nullptr;
    gfxQuality = 0;
  }
  static void look(Vec4 p, float pitch) {
    setCameraPos(p);
    cameraYaw = 0.0f;
    cameraPitch = pitch;
    cameraRoll = prevCameraRoll = 0.0f;
  }
  static void frame() {
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    renderFrame(0.05f);
    d3d->EndScene();
  }
  static std::vector<uint32_t> read(Texture* t) {
    int w, h;
    return readArgb(t, &w, &h);
  }
  static uint32_t centre(const std::vector<uint32_t>& px) {
    return px[(size_t)(backbuf_height / 2) * backbuf_width + backbuf_width / 2];
  }
};

float channel(uint32_t c, int shift) { return (float)((c >> shift) & 255) / 255.0f; }

TEST_F(Deferred, FlatLandGetsTheLightOfTheSunAndSky) {
  flatWorld(1.0f, 0xff808080u);
  look(Vec4(128.0f, 20.0f, 128.0f, 1.0f), -1.5707964f);
  setSunDir(false, Vec4(0.35f, 0.8f, 0.25f, 0.0f));
  d3d9ResetCounters(d3d);
  frame();
  EXPECT_EQ(d3d9GetCounters(d3d).targetsSampled, 0u) << "no pass reads its own target";

  const uint32_t albedo = centre(read(postFxTargets[3]));
  const uint32_t normal = centre(read(postFxTargets[0]));
  const uint32_t light = centre(read(postFxTargets[2]));
  const uint32_t scene = centre(read(sceneTexture));
  // The flat land's normal points up; the visible part of the sky is what the G-buffer holds.
  EXPECT_NEAR(channel(normal, 16), 0.5f, 0.01f);
  EXPECT_NEAR(channel(normal, 8), 0.5f, 0.01f);
  const float open = channel(albedo, 24);
  EXPECT_GT(open, 0.9f) << "flat land sees most of the sky";

  alignas(16) float sun[4];
  curSunDir.store(sun);
  const float sunUp = std::clamp(sun[1] * 4 + 0.2f, 0.0f, 1.0f);
  // The same surface in the forward pass: its light is that surface light with the whole sky
  // open; the aperture of the flat land is close to that.
  releaseLandRender();
  gfxQuality = 0;
  initLandRender();
  frame();
  const uint32_t forward = centre(read(sceneTexture));
  const int shifts[3] = {16, 8, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(channel(scene, shifts[k]), channel(forward, shifts[k]), (1 - open) * 0.5f + 4.0f / 255)
        << "channel " << k << std::hex << " deferred " << scene << " forward " << forward;
    // Composition: albedo times twice the light (the sun's highlight is faint looking down).
    EXPECT_NEAR(channel(scene, shifts[k]), channel(albedo, shifts[k]) * channel(light, shifts[k]) * 2,
                4.0f / 255 + channel(light, 24))
        << "channel " << k;
  }
  EXPECT_GT(sunUp, 0.9f);
}

TEST_F(Deferred, ASphereDarkensTheLandUnderItAndNothingFarAway) {
  flatWorld(1.0f, 0xff808080u);
  look(Vec4(128.0f, 20.0f, 128.0f, 1.0f), -1.5707964f);
  setSunDir(false, Vec4(0.0f, 1.0f, 0.0f, 0.0f));
  frame();  // fills the G-buffer and the stencil marks of the flat land

  auto shadowPass = [](int casters) {
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    set_render_texture(sceneTexture, 0, true);
    set_z_test(false);
    set_z_write(false);
    set_stencil_test(0xff, 0, D3DCMP_NOTEQUAL);
    setPsVec(0, select(maskXYZ(), curSunDir, Vec4::splat(sunConeCos)));
    // The frame's later passes took the screen registers; the deferred pass sets them so.
    setVsConst(16, 0.5f, -0.5f, 0.5f + 0.5f / (float)backbuf_width, 0.5f + 0.5f / (float)backbuf_height);
    setFarPlaneVectors(frameProjection(cameraZoom, (float)backbuf_width / (float)backbuf_height), FRAME_FAR);
    beginShadowFrame();
    for (int i = 0; i < casters; ++i) addShadowCaster(Vec4(128.0f, 5.0f, 128.0f, 1.0f), 1.0f);
    renderShadowPass();
    set_stencil_test(0, 0, D3DCMP_ALWAYS);
    set_z_test(true);
    set_z_write(true);
    d3d->EndScene();
  };

  shadowPass(0);
  std::vector<uint32_t> px = read(sceneTexture);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0xffffffffu), (long)px.size()) << "no casters: all white";

  shadowPass(1);
  px = read(sceneTexture);
  const int w = backbuf_width, h = backbuf_height;
  EXPECT_LT(red(centre(px)), 128) << std::hex << centre(px);
  int lit = 0, far = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The sphere is 19 units below the camera: its shadow (radius about 1.4) spans a few pixels.
      if (std::abs(x - w / 2) < w / 4 && std::abs(y - h / 2) < h / 4) continue;
      ++far;
      lit += px[(size_t)y * w + x] == 0xffffffffu ? 1 : 0;

    }
  EXPECT_EQ(lit, far) << "pixels away from the sphere stay unshadowed";

  // 13 spheres in every tile they touch: one instance of 8, one of 4 and one of 1 per tile.
  shadowPass(13);
  int tiles = 0;
  for (const ShadowTile& t : shadowTiles) tiles += t.lastChunk >= 0 ? 1 : 0;
  ASSERT_GT(tiles, 0);
  EXPECT_EQ(shadowPassStats.instances[0], tiles);
  EXPECT_EQ(shadowPassStats.instances[1], tiles);
  EXPECT_EQ(shadowPassStats.instances[2], 0);
  EXPECT_EQ(shadowPassStats.instances[3], tiles);
  EXPECT_EQ(shadowPassStats.draws, 3);
  EXPECT_LT(red(centre(read(sceneTexture))), red(centre(px))) << "more spheres, darker";
}

TEST_F(Deferred, ASkyOnlyViewLightsAndComposesNoPixel) {
  flatWorld(1.0f, 0xff808080u);
  look(Vec4(128.0f, 20.0f, 128.0f, 1.0f), 1.5f);
  setSunDir(false, Vec4(0.3f, 0.6f, 0.2f, 0.0f));
  const std::vector<uint32_t> marker((size_t)backbuf_width * backbuf_height, 0xff123456u);
  writeArgb(postFxTargets[2], marker);
  frame();
  EXPECT_EQ(read(postFxTargets[2]), marker) << "the light pass touched no pixel";
  const std::vector<uint32_t> deferred = read(sceneTexture);

  gfxQuality = 0;
  frame();
  EXPECT_EQ(read(sceneTexture), deferred) << "only the sky, as the forward pass draws it";
}

}  // namespace
