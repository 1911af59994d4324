/*
 * Gives the rendering tests one window for the whole process and a device that is created when a
 * test finds none and closed at the end of each suite. The helpers copy textures and the back
 * buffer into tightly packed arrays and back again, so tests can index a pixel as y * width + x
 * whatever the row pitch is. A failed read yields an empty array, with the sizes already set. The
 * terrain arrays are global, and flatWorld() puts them into a known state before a test shapes
 * them.
 */
#include "tests/render/renderTestSupport.h"

#include <cstring>
#include <string>

#include "engine/d3d_device.h"
#include "engine/d3d_vbuf.h"
#include "engine/debugVis.h"
#include "engine/font.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/window.h"
#include "terrain/hmWorld.h"
#include "tests/test_files.h"

void RenderTest::SetUpTestSuite() {
  // Every suite derived from this fixture runs this function again; the flag keeps the window
  // class and the window from being made twice.
  static bool once = false;
  if (once) return;
  once = true;
  setenv("TESSARIL_NO_DIALOGS", "1", 1);
  setenv("TESSARIL_GL_DEBUG", "1", 1);  // the layer's checks, among them no target sampled
  initTimer();
  connectGameHooks();
  strcpy(baseDir, (buildBinDir().string() + "/").c_str());
  registerWindowClass();
  windowWidth = 64;
  windowHeight = 48;
  mainWindow = createMainWindow();
}

// Text and debug drawing go before the device they were set up on. The window stays, so the next
// suite's first SetUp() can open a new device on it.
void RenderTest::TearDownTestSuite() {
  shutdownDebugVis();
  shutdownFont();
  close_d3d();
}

void RenderTest::SetUp() {
  if (!d3d) {
    ASSERT_TRUE(init_d3d(mainWindow, windowWidth, windowHeight));
    initFont();  // the frame ends with its text
    initDebugVis();
  }
}

std::vector<float> readFloats(Texture* t, int* width, int* height) {
  *width = t->width ? t->width : backbuf_width;
  *height = t->height ? t->height : backbuf_height;
  // A texture with a stored size of 0 takes that of the back buffer. Both supported formats use 4
  // bytes per texel.
  std::vector<float> out((size_t)*width * *height);
  int pitch = 0;
  const uint8_t* p = (const uint8_t*)begin_texture_readback(t, &pitch);
  if (!p) return {};
  for (int y = 0; y < *height; ++y) memcpy(&out[(size_t)y * *width], p + (size_t)y * pitch, (size_t)*width * 4);
  end_texture_readback(t);
  return out;
}

std::vector<uint32_t> readArgb(Texture* t, int* width, int* height) {
  std::vector<float> f = readFloats(t, width, height);
  std::vector<uint32_t> out(f.size());
  // Copies the bits; converting the floats to integers would change the colour words.
  if (!f.empty()) memcpy(out.data(), f.data(), f.size() * 4);
  return out;
}

std::vector<uint32_t> readBackBuffer(int* width, int* height) {
  *width = backbuf_width;
  *height = backbuf_height;
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* mem = nullptr;
  std::vector<uint32_t> out;
  // Each step needs the surface from the one before, so the chain stops at the first failure and
  // out stays empty.
  if (SUCCEEDED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
      SUCCEEDED(d3d->CreateOffscreenPlainSurface(*width, *height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &mem, nullptr)) &&
      SUCCEEDED(d3d->GetRenderTargetData(back, mem))) {
    D3DLOCKED_RECT r;
    if (SUCCEEDED(mem->LockRect(&r, nullptr, D3DLOCK_READONLY))) {
      out.resize((size_t)*width * *height);
      for (int y = 0; y < *height; ++y)
        memcpy(&out[(size_t)y * *width], (const uint8_t*)r.pBits + (size_t)y * r.Pitch, (size_t)*width * 4);
      mem->UnlockRect();
    }
  }
  releaseAndClear(mem);
  releaseAndClear(back);
  return out;
}

// pixels must hold at least width * height entries, as the rows are copied without a size check.
void writeArgb(Texture* t, const std::vector<uint32_t>& pixels) {
  const int w = t->width ? t->width : backbuf_width, h = t->height ? t->height : backbuf_height;
  int pitch = 0;
  uint8_t* p = (uint8_t*)begin_texture_upload(t, &pitch);
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < h; ++y) memcpy(p + (size_t)y * pitch, &pixels[(size_t)y * w], (size_t)w * 4);
  ASSERT_TRUE(end_texture_upload(t));
}

void flatWorld(float height, uint32_t color) {
  clearHeightmap();
  for (int i = 0; i < HMAP_CELLS; ++i) {
    // Current and target heights start equal, as do current and previous water, so neither pair
    // holds a difference.
    heightMap[i] = targetHeightMap[i] = height;
    waterMap[i] = prevWaterMap[i] = WaterCell{0, 0, 0, 0};
    tileMap[i].color = color;
    tileMap[i].overlay = 0;
  }
}
