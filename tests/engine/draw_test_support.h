#pragma once
// A real device on a 320 x 240 window over a program folder holding the game's data files, the
// back buffer read back for pixel checks, and a small software model of the text batcher's
// blending that golden pictures are computed with.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/font.h"
#include "foundation/paths.h"
#include "platform/win32_window.h"
#include "tests/test_files.h"

namespace drawtest {

constexpr int kW = 320, kH = 240;

inline LRESULT proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

inline HWND window() {
  static HWND w = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "EngineDrawTest";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "EngineDrawTest", "draw test", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, nullptr,
                             nullptr);
    ShowWindow(h, SW_SHOW);
    return h;
  }();
  return w;
}

// A picture with rows counted from the bottom, as the font module places things.
struct Picture {
  int w = kW, h = kH;
  std::vector<uint32_t> px = std::vector<uint32_t>(size_t(kW) * kH);  // top row first
  uint32_t& at(int x, int yUp) { return px[size_t(h - 1 - yUp) * w + x]; }
  uint32_t at(int x, int yUp) const { return px[size_t(h - 1 - yUp) * w + x]; }
};

// The back buffer as it stands.
inline Picture readBackBuffer() {
  Picture p;
  IDirect3DSurface9 *back = nullptr, *sys = nullptr;
  EXPECT_EQ(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(d3d->CreateOffscreenPlainSurface(kW, kH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  EXPECT_EQ(d3d->GetRenderTargetData(back, sys), D3D_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < kH; ++y) memcpy(&p.px[size_t(y) * kW], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kW * 4);
  sys->UnlockRect();
  sys->Release();
  back->Release();
  return p;
}

// Source-alpha blending of colour c (alpha scaled by a texel's coverage) over d; the alpha test
// drops a zero alpha. Only red, green and blue are compared.
inline void blend(uint32_t& d, uint32_t c, int coverage = 255) {
  const int a = int(c >> 24) * coverage / 255;
  if (a < 1) return;
  uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    const int cs = int(c >> s) & 0xff, ds = int(d >> s) & 0xff;
    out |= uint32_t((cs * a + ds * (255 - a) + 127) / 255) << s;
  }
  d = out;
}

inline bool near(uint32_t a, uint32_t b, int tol) {
  for (int s = 0; s < 24; s += 8) {
    const int d = int((a >> s) & 0xff) - int((b >> s) & 0xff);
    if (d < -tol || d > tol) return false;
  }
  return true;
}

// Counts pixels that differ by more than tol and reports the first few.
inline int countDifferences(const Picture& got, const Picture& want, int tol, std::string* report) {
  int n = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (!near(got.at(x, y), want.at(x, y), tol) && n++ < 8)
        *report += "(" + std::to_string(x) + "," + std::to_string(y) + ") got " + std::to_string(got.at(x, y) & 0xffffff) +
                   " want " + std::to_string(want.at(x, y) & 0xffffff) + "\n";
  return n;
}

// Device and program folder for each test; subclasses start the modules they draw with.
class DrawTest : public ::testing::Test {
 protected:
  std::string folder;
  void SetUp() override {
    folder = makeProgramFolder("tess_draw_");
    ASSERT_LT(folder.size(), sizeof baseDir);
    strcpy(baseDir, folder.c_str());
    isFullscreen = 0;
    ASSERT_TRUE(init_d3d(window(), kW, kH));
    ASSERT_TRUE(d3d->BeginScene() == D3D_OK);
    set_back_buffer();
  }
  void TearDown() override {
    if (d3d) d3d->EndScene();
    close_d3d();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// The text tests' background colour.
constexpr uint32_t kTextBg = 0xff102030;

// With the font loaded over a target cleared to kTextBg; the font state a test changes is put back.
class FontDrawTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    if (HasFatalFailure()) return;
    initFont();
    clear_color(kTextBg);
  }
  void TearDown() override {
    fontScale = 1;
    lineSpacing = charSpacing = 0;
    shutdownFont();
    DrawTest::TearDown();
  }
};

}  // namespace drawtest
