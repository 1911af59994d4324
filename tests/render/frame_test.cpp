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
#include "render/hmRender.h"
#include "render/postfx.h"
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
    initLandRender();
    createPostEffects();
    screenTint = prevScreenTint = Vec4::zero();
  }
  void TearDown() override {
    releasePostEffects();
    releaseLandRender();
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
  lookDown(Vec4(128.0f, 30.0f, 100.0f, 1.0f));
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
  EXPECT_EQ(water, h / 2) << std::hex << px[(size_t)(h / 2) * w + w / 8];
  EXPECT_EQ(land, h / 2) << std::hex << px[(size_t)(h / 2) * w + 7 * w / 8];
}

}  // namespace
