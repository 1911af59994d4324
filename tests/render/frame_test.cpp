// Whole frames of a small generated world on llvmpipe: the forward scene pass, the post-effects
// and MLAA, read back from the back buffer and the scene image.
#include <cmath>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_vbuf.h"
#include "game/camera.h"
#include "game/frame.h"
#include "game/settings.h"
#include "game/update_step.h"
#include "gameplay/projectiles.h"
#include "render/hmRender.h"
#include "render/postfx.h"
#include "render/sky.h"
#include "terrain/hmWorld.h"
#include "tests/render/renderTestSupport.h"

namespace {

class Frame : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gfxQuality = 0;
    antiAliasing = 0;
    postEffectEnabled = 0;
    sceneTexture = new_screen_texture();
    initSky();
    initLandRender();
    createPostEffects();
    screenTint = prevScreenTint = Vec4::zero();
  }
  void TearDown() override {
    releasePostEffects();
    releaseLandRender();
    releaseSky();
    free_texture(sceneTexture);
    sceneTexture = nullptr;
  }
  // The camera at p looking straight down.
  void lookDown(Vec4 p) {
    setCameraPos(p);
    cameraYaw = 0.0f;
    cameraPitch = -1.5707964f;
    cameraRoll = prevCameraRoll = 0.0f;
  }
  std::vector<uint32_t> frame(int* w, int* h) {
    EXPECT_EQ(d3d->BeginScene(), D3D_OK);
    renderFrame(0.05f);  // the blend of the maps at the latest computation
    d3d->EndScene();
    return readBackBuffer(w, h);
  }
};

TEST_F(Frame, WaterWhereTheWaterIsAndLandWhereItIsNot) {
  flatWorld(0.0f, 0xffc03020u);
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 128; ++x) waterMap[z * 256 + x].depth = prevWaterMap[z * 256 + x].depth = 2.0f;
  // The free camera is never wrapped: far out (beyond the 16-bit cell coordinates) it sees the
  // copy of the world around it.
  for (float x : {128.0f, 128.0f + 256.0f * 150.0f, 128.0f - 256.0f * 200.0f}) {
    lookDown(Vec4(x, 30.0f, 100.0f, 1.0f));
    int w, h;
    const std::vector<uint32_t> px = frame(&w, &h);
    ASSERT_EQ(px.size(), (size_t)w * h);
    ASSERT_LT(calcCameraMatrix(0.0f).rows[2].y(), -0.99f) << "the camera looks down";
    // Right (+x) of the screen centre is land, left of it water.
    int water = 0, land = 0;
    for (int y = h / 4; y < 3 * h / 4; ++y) {
      const uint32_t l = px[(size_t)y * w + w / 8], r = px[(size_t)y * w + 7 * w / 8];
      water += blue(l) > red(l) ? 1 : 0;
      land += red(r) > blue(r) + 30 ? 1 : 0;
    }
    EXPECT_EQ(water, h / 2) << "camera x " << x << std::hex << " " << px[(size_t)(h / 2) * w + w / 8];
    EXPECT_EQ(land, h / 2) << "camera x " << x << std::hex << " " << px[(size_t)(h / 2) * w + 7 * w / 8];
  }
}

// The land grid leaves out triangles that face away from the camera; the rasteriser culls them
// anyway, so the picture is the same to the bit.
TEST_F(Frame, LandLeavesOutBackFacesWithoutChangingThePicture) {
  flatWorld(0.0f, 0xff60a040u);
  lookDown(Vec4(128.0f, 60.0f, 128.0f, 1.0f));
  int w, h;
  frame(&w, &h);
  EXPECT_GT(landQuadCount, 1000);
  EXPECT_EQ(landTriangleCount, 2 * landQuadCount) << "flat land seen from above faces the camera";

  // Steep bumps seen from low down: their far sides face away.
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) {
      const int i = z * 256 + x;
      heightMap[i] = targetHeightMap[i] = 9.0f * std::sin(x * 0.9f) * std::sin(z * 0.8f);
      tileMap[i].color = 0xff000000u | (uint32_t)(x * 0x010203 + z * 0x030201);
    }
  markTerrainDirty();
  setCameraPos(Vec4(128.0f, 14.0f, 100.0f, 1.0f));
  cameraYaw = 0.4f;
  cameraPitch = -0.35f;
  std::vector<uint32_t> with[2];
  int triangles[2], quads[2];
  for (int cut = 0; cut < 2; ++cut) {
    cutLandBackFaces = cut == 1;
    markTerrainDirty();
    frame(&w, &h);
    triangles[cut] = landTriangleCount;
    quads[cut] = landQuadCount;
    with[cut] = readArgb(sceneTexture, &w, &h);
  }
  cutLandBackFaces = true;
  EXPECT_EQ(triangles[0], 2 * quads[0]);
  EXPECT_LT(triangles[1], triangles[0] * 4 / 5) << "a good part of the bumps faces away";
  ASSERT_EQ(with[0].size(), with[1].size());
  int differ = 0, colours = 0;
  for (size_t i = 0; i < with[0].size(); ++i) {
    differ += with[0][i] != with[1][i];
    colours += i > 0 && with[0][i] != with[0][i - 1];
  }
  EXPECT_GT(colours, (int)with[0].size() / 4) << "the bumps fill the view";
  EXPECT_EQ(differ, 0);
}

TEST_F(Frame, NoPassSamplesItsOwnTarget) {
  flatWorld(1.0f, 0xff708050u);
  lookDown(Vec4(10.0f, 20.0f, 10.0f, 1.0f));
  antiAliasing = 1;
  postEffectEnabled = 1;
  d3d9ResetCounters(d3d);
  int w, h;
  frame(&w, &h);
  EXPECT_EQ(d3d9GetCounters(d3d).targetsSampled, 0u);
  // The layer's check itself: a blend into the map it reads.
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);
  interpTexture(normalMapCur, normalMapCur, normalMapNew, 0.5f, 1024);
  d3d->EndScene();
  EXPECT_EQ(d3d9GetCounters(d3d).targetsSampled, 1u);
}

}  // namespace

namespace {

class PostEffects : public Frame {};

std::vector<uint32_t> image(int w, int h, uint32_t (*pixel)(int x, int y)) {
  std::vector<uint32_t> p((size_t)w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[(size_t)y * w + x] = pixel(x, y);
  return p;
}

bool isIntermediate(uint32_t c) { return green(c) > 8 && green(c) < 247; }

TEST_F(PostEffects, MlaaSoftensAHardDiagonalAndLeavesAFlatImageAlone) {
  const int w = backbuf_width, h = backbuf_height;
  struct Case {
    const char* what;
    uint32_t (*pixel)(int, int);
    bool softened;
  } cases[] = {
      {"flat grey", [](int, int) { return 0xff808080u; }, false},
      {"diagonal", [](int x, int y) { return 2 * x > 3 * y ? 0xffffffffu : 0xff000000u; }, true},
      {"vertical line", [](int x, int) { return x < 20 ? 0xffffffffu : 0xff000000u; }, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> in = image(w, h, c.pixel);
    writeArgb(sceneTexture, in);
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    applyMlaa();
    d3d->EndScene();
    int ow, oh;
    const std::vector<uint32_t> out = readArgb(sceneTexture, &ow, &oh);
    ASSERT_EQ(out.size(), in.size());
    int changed = 0, between = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      changed += out[i] != in[i] ? 1 : 0;
      between += isIntermediate(out[i]) && !isIntermediate(in[i]) ? 1 : 0;
    }
    if (c.softened) {
      EXPECT_GT(between, h / 2) << c.what;
    } else {
      EXPECT_EQ(changed, 0) << c.what;
    }
  }
}

TEST_F(PostEffects, FinalPassTintsAndClampsAnExtrapolatedTint) {
  const int w = backbuf_width, h = backbuf_height;
  struct Case {
    Vec4 tint;
    int r, g, b;
  } cases[] = {
      {Vec4(0, 0, 0, 0), 0x40, 0x80, 0xc0},
      {Vec4(1, 0, 0, 0.5f), 0xa0, 0x40, 0x60},
      {Vec4(2, -1, 0.5f, 1.7f), 0xff, 0x00, 0x80},  // a late frame's extrapolation, clamped
  };
  for (int effect = 0; effect < 2; ++effect) {
    for (const Case& c : cases) {
      writeArgb(sceneTexture, std::vector<uint32_t>((size_t)w * h, 0xff4080c0u));
      postEffectEnabled = (uint8_t)effect;
      postFxTint = c.tint;
      ASSERT_EQ(d3d->BeginScene(), D3D_OK);
      applyPostEffects();
      d3d->EndScene();
      int ow, oh;
      const std::vector<uint32_t> out = readBackBuffer(&ow, &oh);
      ASSERT_FALSE(out.empty());
      const uint32_t px = out[(size_t)(h / 2) * w + w / 2];
      // The post-effect changes the picture itself a little; the tint rules it the same way.
      const int tol = effect ? 40 : 2;
      EXPECT_NEAR(red(px), c.r, tol) << "effect " << effect << " tint " << c.tint.x();
      EXPECT_NEAR(green(px), c.g, tol) << "effect " << effect << " tint " << c.tint.x();
      EXPECT_NEAR(blue(px), c.b, tol) << "effect " << effect << " tint " << c.tint.x();
    }
  }
}

}  // namespace

namespace {

// A frame drawn with a backlog of steps extrapolates the maps, but the water stays between the
// last two steps: fast-changing depths must not throw the surface far from the land.
TEST_F(Frame, LateFrameKeepsTheWaterBetweenTheLastTwoSteps) {
  flatWorld(0.0f, 0xffc03020u);
  for (int i = 0; i < HMAP_CELLS; ++i) {
    prevWaterMap[i].depth = (i & 1) ? 3.0f : 0.0f;
    waterMap[i].depth = (i & 1) ? 0.0f : 3.0f;
  }
  lookDown(Vec4(128.0f, 30.0f, 128.0f, 1.0f));
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);
  renderFrame(0.3f);  // 20 t = 6
  d3d->EndScene();
  for (int i = 0; i < HMAP_CELLS; ++i) {
    ASSERT_GE(displayDepthMap[i], 0.0f) << i;
    ASSERT_LE(displayDepthMap[i], 3.0f) << i;
  }
}

// Projectiles have no models: they show as debug boxes in their class colour.
TEST_F(Frame, ProjectilesShowAsDebugBoxes) {
  flatWorld(0.0f, 0xff808080u);
  lookDown(Vec4(10.0f, 30.0f, 10.0f, 1.0f));
  new Fireball(Vec4(10.0f, 20.0f, 10.0f, 1.0f), Vec4(0.0f, 0.0f, 0.0f, 0.0f), nullptr);
  int w, h;
  const std::vector<uint32_t> px = frame(&w, &h);
  destroyAllObjects();
  const uint32_t centre = px[(size_t)(h / 2) * w + w / 2], corner = px[(size_t)2 * w + 2];
  EXPECT_EQ(centre & 0xffffff, Fireball::COLOR.argb & 0xffffff) << std::hex << centre;
  EXPECT_NE(corner & 0xffffff, centre & 0xffffff) << "the box covers only the middle";
}

}  // namespace
