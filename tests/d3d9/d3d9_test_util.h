/*
 * Gives each test its own window, device, shader pair and vertex declaration, with helpers that
 * draw quads and read render targets back as 32-bit words. SetUp ties the SDL window to a made-up
 * window handle before it creates the device from that handle, and ends in the colour-only state
 * so that a test can draw at once. The usual path is renderTarget, bindTarget, drawPixelRect,
 * readBack. Tests release what they create, because TearDown expects its own device reference to
 * be the last.
 */
#pragma once
// A window, a device and hand-written GLSL shaders (wrapped in compiler blobs) for the layer's
// pixel tests.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/hlslc/hlsl_blob.h"
#include "platform/sdl_window.h"

namespace d3d9test {

inline HWND testHwnd() { return reinterpret_cast<HWND>(uintptr_t(0x7e57)); }

// Position (POSITION0), colour (COLOR0) and texture coordinate 0 passed through; c[0] scales
// the colour, c[1] the texture sample.
inline const char* kVs = R"(#version 430
layout(std140, binding = 0) uniform VsConst { vec4 c[256]; };
layout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };
layout(location = 0) in vec4 pos;
layout(location = 2) in vec4 col;
layout(location = 4) in vec4 uv;
layout(location = 12) out vec4 vcol;
layout(location = 0) out vec4 vuv;
void main() {
  gl_Position = vec4(pos.xyz, 1.0);
  vcol = col;
  vuv = uv;
  gl_Position.xy += tessPosFix.xy * gl_Position.w;
}
)";

// With pc[0] at 1 and pc[1] at 0 the output is the vertex colour; swapped, it is the texture
// sample. useColorOnly and useTextureOnly switch between the two.
inline const char* kPs = R"(#version 430
layout(std140, binding = 1) uniform PsConst { vec4 pc[256]; };
layout(binding = 0) uniform sampler2D s0;
layout(location = 12) in vec4 vcol;
layout(location = 0) in vec4 vuv;
layout(location = 0) out vec4 o;
void main() { o = vcol * pc[0] + texture(s0, vuv.xy) * pc[1]; }
)";

// The layout must match the declaration built in SetUp: position at byte 0, colour at 12, texture
// coordinate at 16, 24 bytes in all.
struct Vertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr UINT kW = 32, kH = 16;
  SDL_Window* window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  D3DPRESENT_PARAMETERS pp = {};

  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("d3d9 test", 10, 20, kW, kH, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    platformSetSdlWindow(testHwnd(), window);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The back buffer size stays 0, which in D3D9 means the client size of the window when
    // windowed.
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, testHwnd(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
    vs = makeVs(kVs);
    ps = makePs(kPs);
    // makeVs and makePs report a failure without stopping and may return null, so the set-up stops
    // here instead.
    ASSERT_TRUE(vs && ps);
    const D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                    {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
    ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl), D3D_OK);
    useColorOnly();
  }

  // GoogleTest calls this even after a fatal failure in SetUp, so any pointer may still be null.
  void TearDown() override {
    if (decl) decl->Release();
    if (vs) vs->Release();
    if (ps) ps->Release();
    if (dev) {
      // Release returns the references left; a test that forgets to release a resource holding the
      // device fails here.
      EXPECT_EQ(dev->Release(), 0u) << "objects still hold the device";
    }
    if (d3d) d3d->Release();
    platformSetSdlWindow(nullptr, nullptr);
    if (window) SDL_DestroyWindow(window);
  }

  IDirect3DVertexShader9* makeVs(const std::string& glsl, const std::vector<hlslblob::Binding>& b = {}) {
    std::vector<uint8_t> blob = hlslblob::build(hlslblob::kVertex, glsl, b);
    IDirect3DVertexShader9* s = nullptr;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
    // function returning void.
    EXPECT_EQ(dev->CreateVertexShader(reinterpret_cast<const DWORD*>(blob.data()), &s), D3D_OK);
    return s;
  }
  IDirect3DPixelShader9* makePs(const std::string& glsl) {
    std::vector<uint8_t> blob = hlslblob::build(hlslblob::kPixel, glsl);
    IDirect3DPixelShader9* s = nullptr;
    EXPECT_EQ(dev->CreatePixelShader(reinterpret_cast<const DWORD*>(blob.data()), &s), D3D_OK);
    return s;
  }

  void useColorOnly() {
    const float c[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    dev->SetPixelShaderConstantF(0, c, 2);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetVertexDeclaration(decl);
  }
  // Changes only the constants; the shaders and declaration bound by useColorOnly stay in place.
  void useTextureOnly() {
    const float c[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    dev->SetPixelShaderConstantF(0, c, 2);
  }

  // A D3D9-style quad over pixels [x0, x1) x [y0, y1) of a w x h target: edges half a pixel
  // before the pixel centres, as D3D9 code writes them.
  void drawPixelRect(float x0, float y0, float x1, float y1, D3DCOLOR color, UINT w, UINT h, float z = 0.5f,
                     float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    // For pixel 5 of 32 the edges 5 and 6 become 4.5 and 5.5 in pixel units, or -0.71875 and
    // -0.65625 in clip space, on either side of the D3D9 pixel centre at -0.6875.
    auto nx = [&](float x) { return (x - 0.5f) * 2.0f / w - 1.0f; };
    auto ny = [&](float y) { return 1.0f - (y - 0.5f) * 2.0f / h; };
    // Clockwise on screen: top-left, top-right, bottom-left, bottom-right as a strip.
    Vertex q[4] = {{nx(x0), ny(y0), z, color, u0, v0},
                   {nx(x1), ny(y0), z, color, u1, v0},
                   {nx(x0), ny(y1), z, color, u0, v1},
                   {nx(x1), ny(y1), z, color, u1, v1}};
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
  }

  IDirect3DTexture9* renderTarget(UINT w, UINT h, D3DFORMAT f = D3DFMT_A8R8G8B8) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT, &t, nullptr), D3D_OK);
    return t;
  }
  void bindTarget(IDirect3DTexture9* t, UINT index = 0) {
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(index, s), D3D_OK);
    // The device keeps its own reference to a bound target, so the one from GetSurfaceLevel can go
    // at once.
    s->Release();
  }
  // The target's pixels as 32-bit words in D3D row order (row 0 = top).
  std::vector<uint32_t> readBack(IDirect3DTexture9* t) {
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    IDirect3DSurface9 *level = nullptr, *sys = nullptr;
    t->GetSurfaceLevel(0, &level);
    // GetRenderTargetData needs a system-memory surface of the same size and format. The copy
    // below takes four bytes per pixel, so only 32-bit formats fit, and goes row by row because
    // Pitch may exceed the row's width.
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(d.Width, d.Height, d.Format, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    EXPECT_EQ(dev->GetRenderTargetData(level, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> out(d.Width * d.Height);
    for (UINT y = 0; y < d.Height; ++y)
      memcpy(&out[y * d.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, d.Width * 4);
    sys->UnlockRect();
    sys->Release();
    level->Release();
    return out;
  }
};

// Channel difference within a tolerance (texture filtering, DXT interpolation).
inline bool near(uint32_t a, uint32_t b, int tol) {
  // Channels are compared one at a time, so a borrow in one cannot leak into the next.
  for (int s = 0; s < 32; s += 8) {
    int d = int((a >> s) & 0xff) - int((b >> s) & 0xff);
    if (d < -tol || d > tol) return false;
  }
  return true;
}

}  // namespace d3d9test
