#pragma once
// The one window the engine tests draw into (a 64 x 32 pop-up through the window layer), and a
// fixture with a device and a fresh program folder (baseDir) for tests that load files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "foundation/paths.h"
#include "platform/win32_window.h"
#include "tests/test_files.h"

namespace enginetest {

inline LRESULT testProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

inline HWND testWindow() {
  static HWND window = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = testProc;
    wc.lpszClassName = "EngineTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "EngineTest", "engine test", WS_POPUP, 0, 0, 64, 32, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    return w;
  }();
  return window;
}

class DeviceFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    setenv("TESSARIL_NO_DIALOGS", "1", 1);
    dir = makeTempDir("tess_engine_");
    strcpy(baseDir, (dir.string() + "/").c_str());
    ASSERT_TRUE(init_d3d(testWindow(), 64, 32));
  }
  void TearDown() override {
    close_d3d();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  std::string path(const std::string& name) const { return dir.string() + "/" + name; }
};

}  // namespace enginetest
