// GetAvailableTextureMem reports what the driver tells, less what the device holds, and 0 (with
// no source named) where the driver tells nothing. On llvmpipe a GLX context has the Mesa
// renderer query; an EGL context has no video-memory query at all.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "platform/sdl_window.h"

namespace {

HWND testHwnd() { return reinterpret_cast<HWND>(uintptr_t(0x7e58)); }

// Mesa's driver keeps a few blocks in statics it never frees; unloaded when SDL's video stops
// between the two cases, they would show as leaks under LeakSanitizer. Keep it loaded.
void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        const size_t n = name ? strlen(name) : 0;
        if (n > 7 && strcmp(name + n - 7, "_dri.so") == 0) dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

TEST(VideoMemory, DriverFigureLessTheDevicesOwnOrNothingInvented) {
  struct Case { const char* context; const char* forceEgl; const char* source; } cases[] = {
      {"GLX", "0", "GLX_MESA_query_renderer"},
      {"EGL", "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, c.forceEgl);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("video memory", 0, 0, 16, 16, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    platformSetSdlWindow(testHwnd(), window);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, testHwnd(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);

    const char* source = d3d9VideoMemorySource(dev);
    EXPECT_EQ(std::string(source ? source : "none"), std::string(c.source ? c.source : "none"));
    const uint64_t before = d3d9AvailableVideoMemory(dev);
    EXPECT_EQ(dev->GetAvailableTextureMem(), std::min<uint64_t>(before, 0xfff00000u));
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    const uint64_t after = d3d9AvailableVideoMemory(dev);
    t->Release();
    if (c.source) {
      EXPECT_GT(before, 64u << 20) << "a renderer with some memory";
      EXPECT_EQ(before % (1u << 20), 0u) << "whole megabytes";
      EXPECT_EQ(before - after, 16u << 20) << "the 16 MB texture is counted";
      EXPECT_EQ(d3d9AvailableVideoMemory(dev), before) << "and given back";
    } else {
      EXPECT_EQ(before, 0u);
      EXPECT_EQ(after, 0u);
    }

    keepGlDriversLoaded();
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    platformSetSdlWindow(nullptr, nullptr);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

}  // namespace
