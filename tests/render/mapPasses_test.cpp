// The terrain renderer's map passes on the graphics card: uploads by points, normals, aperture
// and the old/new blend, read back texel by texel.
#include <cmath>

#include "engine/d3d_device.h"
#include "engine/d3d_vbuf.h"
#include "game/settings.h"
#include "render/hmRender.h"
#include "terrain/hmWorld.h"
#include "tests/render/renderTestSupport.h"

namespace {

class MapPasses : public RenderTest {
 protected:
  // Each test calls start() itself, so the land renderer is built and released once per test and
  // no map carries over to the next one.
  void TearDown() override { releaseLandRender(); }
  // The two settings are assigned before initLandRender(), so the renderer starts up with the
  // quality the test asked for.
  void start(int quality) {
    gfxQuality = quality;
    landShadows = 2;
    initLandRender();
    ASSERT_NE(heightTexture, nullptr);
  }
  bool beginScene() { return d3d->BeginScene() == D3D_OK; }
};

// Undoes the packing of a normal into bytes: 0 becomes -1 and 255 becomes 1. One byte step is
// about 0.008, so the 0.02 tolerances below allow for rounding.
Vec4 normalAt(const std::vector<uint32_t>& map, int w, int x, int z) {
  const uint32_t c = map[(size_t)z * w + x];
  return Vec4(red(c) / 127.5f - 1, green(c) / 127.5f - 1, blue(c) / 127.5f - 1, 0);
}

TEST_F(MapPasses, HeightsAndColoursLandOnTheirTexels) {
  start(0);
  flatWorld(0.0f, 0xff000000u);
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) {
      const int i = z * 256 + x;
      // x stays below 1000, so no two cells share a height. The largest value, 255255, still
      // leaves a float room for the extra 0.25 of water, which is why the comparison can be exact:
      // cell (7, 200) must read 200007.25.
      heightMap[i] = (float)x + 1000.0f * (float)z;
      waterMap[i].depth = (x == 7 && z == 200) ? 0.25f : 0.0f;
      // x and z sit in different channels, so swapped axes or channels show: cell (7, 200) has
      // colour 0xff0700c8 and overlay 0x8000f800.
      tileMap[i].color = 0xff000000u | (uint32_t)x << 16 | (uint32_t)z;
      tileMap[i].overlay = 0x80000000u | (uint32_t)(255 - x) << 8;
    }
  ASSERT_TRUE(beginScene());
  uploadHeights(0, 0, 256, 256);
  uploadColors(0, 0, 256, 256);
  d3d->EndScene();

  int w, h;
  const std::vector<float> heights = readFloats(heightTexture, &w, &h);
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 256);
  const std::vector<uint32_t> colors = readArgb(colorTexture, &w, &h);
  const std::vector<uint32_t> overlays = readArgb(overlayTexture, &w, &h);
  const struct { int x, z; } cells[] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}, {7, 200}, {100, 63}, {63, 64}};
  for (auto c : cells) {
    const int i = c.z * 256 + c.x;
    EXPECT_EQ(heights[i], heightMap[i] + waterMap[i].depth) << c.x << "," << c.z;
    EXPECT_EQ(colors[i], tileMap[i].color) << c.x << "," << c.z;
    EXPECT_EQ(overlays[i], tileMap[i].overlay) << c.x << "," << c.z;
  }
}

TEST_F(MapPasses, NormalsFollowTheSlopeAndBlendFromOldToNew) {
  start(0);
  flatWorld(0.0f, 0xff808080u);
  ASSERT_TRUE(beginScene());
  uploadHeights(0, 0, 256, 256);
  calcNormals(0, 0, 256, 256);  // the flat map becomes the old one below
  // A ramp rising by 0.5 per cell along x (interior cells; the map wraps at its edges).
  for (int z = 0; z < 256; ++z)
    for (int x = 0; x < 256; ++x) heightMap[z * 256 + x] = 0.5f * (float)x;
  uploadHeights(0, 0, 256, 256);
  calcNormals(0, 0, 256, 256);
  interpTexture(normalMapCur, normalMapOld, normalMapNew, 0.5f, 1024);
  d3d->EndScene();

  int w, h;
  const std::vector<uint32_t> fresh = readArgb(normalMapNew, &w, &h);
  ASSERT_EQ(w, 1024);
  // A rise of 0.5 per cell gives the normal (-0.5, 1, 0), here doubled before normalising: about
  // (-0.447, 0.894, 0). The map has four texels per cell, so texel 400 lies in cell 100, and all
  // three samples keep clear of the wrapping edge where the ramp drops back to 0.
  const Vec4 expect = normalize3(Vec4(-1.0f, 2.0f, 0.0f, 0.0f));
  for (auto [x, z] : {std::pair{400, 400}, {40, 900}, {1000, 12}}) {
    const Vec4 n = normalAt(fresh, w, x, z);
    EXPECT_NEAR(n.x(), expect.x(), 0.02f) << x << "," << z;
    EXPECT_NEAR(n.y(), expect.y(), 0.02f);
    EXPECT_NEAR(n.z(), 0.0f, 0.02f);
  }
  // Halfway between the flat (0, 1, 0) and the slope's normal, unnormalised.
  const std::vector<uint32_t> cur = readArgb(normalMapCur, &w, &h);
  // The expected blend is about (-0.224, 0.947). Normalised it would have y near 0.973, which the
  // tolerance of 0.02 rejects.
  const Vec4 mid = normalAt(cur, w, 400, 400);
  EXPECT_NEAR(mid.x(), expect.x() * 0.5f, 0.02f);
  EXPECT_NEAR(mid.y(), (expect.y() + 1.0f) * 0.5f, 0.02f);
}

TEST_F(MapPasses, ApertureOfAPitIsBelowThatOfTheFlatInEveryQuality) {
  start(1);
  flatWorld(0.0f, 0xff808080u);
  for (int z = -3; z <= 3; ++z)
    for (int x = -3; x <= 3; ++x)
      if (x * x + z * z <= 9) heightMap[cellIndex(128 + x, 100 + z)] = -4.0f;
  // Only landShadows changes between rounds, without a new initLandRender(), so calcAperture() has
  // to follow the current value.
  for (int q = 0; q < 3; ++q) {
    landShadows = q;
    ASSERT_TRUE(beginScene());
    uploadHeights(0, 0, 256, 256);
    calcAperture(0, 0, 256, 256);
    d3d->EndScene();
    int w, h;
    const std::vector<uint32_t> aper = readArgb(apertureMapNew, &w, &h);
    ASSERT_EQ(w, 256);
    // Cell (20, 20) is far from the pit, and (128, 100) is its centre.
    const int flat = red(aper[20 * 256 + 20]), pit = red(aper[100 * 256 + 128]);
    EXPECT_GE(flat, 250) << "quality " << q;
    EXPECT_LT(pit, flat - 40) << "quality " << q;
  }
  // A value from the registry outside 0..2 still picks one of the three shaders.
  landShadows = 7;
  ASSERT_TRUE(beginScene());
  calcAperture(0, 0, 256, 256);
  d3d->EndScene();
}

}  // namespace
