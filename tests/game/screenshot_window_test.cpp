// Screenshots of a window partly off the desktop, in this process on a real window in Xvfb:
// only the visible part is captured, and a pure red screen gives red pixels in the PNG.
#include "game/screenshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "foundation/paths.h"
#include "game/window.h"
#include "platform/win32_window.h"
#include "tests/test_files.h"

namespace {

LRESULT proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(ScreenshotWindow, PartlyOffTheDesktopCapturesTheVisiblePart) {
  const std::string folder = makeTempDir("tess_shot_").string() + "/";
  std::filesystem::create_directory(folder + "shots");
  strcpy(baseDir, folder.c_str());
  WNDCLASSA wc = {};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "ShotTest";
  RegisterClassA(&wc);
  mainWindow = CreateWindowExA(0, "ShotTest", "shot test", WS_POPUP, -100, -50, 320, 240, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(mainWindow, nullptr);
  ShowWindow(mainWindow, SW_SHOW);
  ASSERT_TRUE(init_d3d(mainWindow, 320, 240));
  ASSERT_EQ(d3d->BeginScene(), D3D_OK);
  set_back_buffer();
  clear_color(0xffff0000);
  d3d->EndScene();
  present_frame();

  int w = 0, h = 0, pitch = 0;
  const uint8_t* p = static_cast<const uint8_t*>(capture_screen(&w, &h, &pitch));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w, 220);
  EXPECT_EQ(h, 190);
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, 0xff0000);  // bytes blue, green, red
  release_screen_capture();

  testing::internal::CaptureStdout();
  takeScreenshot();
  const std::string log = testing::internal::GetCapturedStdout();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex("screenshot captured to '([^']+)'"))) << log;
  int pw = 0, ph = 0, n = 0;
  unsigned char* png = stbi_load((folder + m[1].str()).c_str(), &pw, &ph, &n, 4);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(pw, 220);
  EXPECT_EQ(ph, 190);
  int red = 0;
  for (int i = 0; i < pw * ph; ++i) red += png[4 * i] == 255 && png[4 * i + 1] == 0 && png[4 * i + 2] == 0 && png[4 * i + 3] == 255;
  EXPECT_EQ(red, pw * ph);
  stbi_image_free(png);

  // Without the shots folder the write fails and says so.
  std::filesystem::remove_all(folder + "shots");
  testing::internal::CaptureStdout();
  takeScreenshot();
  EXPECT_TRUE(std::regex_search(testing::internal::GetCapturedStdout(),
                                std::regex("screenshot\\.\\.\\.\nfailed to save screenshot to 'shots/shot[0-9_]+\\.png'\n")));
  close_d3d();
  std::filesystem::remove_all(folder);
}

}  // namespace
