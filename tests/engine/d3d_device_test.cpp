// The engine's device layer, resource tables and draw vocabulary on a real device (llvmpipe in
// Xvfb): paced frames, the reset path with its failures, lost devices, and the tables' rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_vbuf.h"
#include "platform/hlslc/hlsl_blob.h"
#include "platform/win32_window.h"
#include "tests/engine/engine_test_support.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The game's hooks, counted.
int renderFrames = 0, deviceResets = 0;
// Starts at -1, which no test passes as a frame time, so a hook that never ran can be told from a
// frame of 0 seconds.
float lastFrameSeconds = -1;
// The hooks stay outside the unnamed namespace, because the engine must find them by name when
// linking. draw_paced_frame passes its seconds through to this one.
void renderFrame(float seconds) {
  ++renderFrames;
  lastFrameSeconds = seconds;
}
// Counts completed resets: a reset that fails, or whose scene depth surface can't be made again,
// must leave it unchanged.
void onDeviceReset() { ++deviceResets; }
int loadingScreens = 0;
void drawLoadingScreen() { ++loadingScreens; }

namespace {

// The position is already in clip space, with w = 1 and a fixed depth of 0.5. Register 16 turns it
// into a texture coordinate by a scale in xy and an offset in zw. The tessPosFix shift is
// multiplied by w so that it stays the same size on screen after the divide.
const char* kCopyVs = R"(#version 430
layout(std140, binding = 0) uniform VsConst { vec4 c[256]; };
layout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };
layout(location = 0) in vec4 pos;
layout(location = 0) out vec4 uv;
void main() {
  gl_Position = vec4(pos.xy, 0.5, 1.0);
  uv = vec4(pos.xy * c[16].xy + c[16].zw, 0.0, 0.0);
  gl_Position.xy += tessPosFix.xy * gl_Position.w;
}
)";
// The input at location 0 has to match the vertex shader's output there. It returns the texel
// unchanged, which lets the tests compare pixels exactly.
const char* kCopyPs = R"(#version 430
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) in vec4 uv;
layout(location = 0) out vec4 o;
void main() { o = texture(s0, uv.xy); }
)";

using enginetest::testWindow;

// Gives each test its own windowed 64 x 32 device on the shared test window, and helpers that
// write a known picture, copy it with a draw and read it back. The helpers use ASSERT, which
// leaves the helper but not the test that called it.
class Device : public ::testing::Test {
 protected:
  // Both shaders are made by the first copyTexture and stay null in tests that draw nothing.
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;

  void SetUp() override {
    // These globals outlive a test, so a fullscreen or vsync setting from an earlier one is put
    // back before the device is created.
    isFullscreen = 0;
    vsync = 1;
    ASSERT_TRUE(init_d3d(testWindow(), 64, 32));
    // Cleared after init_d3d, so hooks called during creation would not count.
    renderFrames = deviceResets = 0;
  }
  // The shaders belong to the device, so they are released before close_d3d gives it up.
  void TearDown() override {
    if (vs) vs->Release();
    if (ps) ps->Release();
    close_d3d();
    EXPECT_EQ(d3d, nullptr);
  }

  // Copies src 1:1 into dst (a render texture) with point sampling, D3D9 style.
  void copyTexture(Texture* src, Texture* dst, int w, int h) {
    if (!vs) {
      auto v = hlslblob::build(hlslblob::kVertex, kCopyVs), p = hlslblob::build(hlslblob::kPixel, kCopyPs);
      ASSERT_EQ(d3d->CreateVertexShader(reinterpret_cast<const DWORD*>(v.data()), &vs), D3D_OK);
      ASSERT_EQ(d3d->CreatePixelShader(reinterpret_cast<const DWORD*>(p.data()), &ps), D3D_OK);
    }
    // Maps clip space to texel centres. D3D9 puts the centre of pixel 0 at x = -1, so for w = 8
    // the result is -0.5 + 0.5 + 0.5/8 = 0.0625, the middle of texel 0. The y scale is negative
    // because clip space points up and texture rows run down: y = 1 with h = 4 gives 0.125.
    const float c16[4] = {0.5f, -0.5f, 0.5f + 0.5f / w, 0.5f + 0.5f / h};
    d3d->SetVertexShaderConstantF(16, c16, 1);
    d3d->SetVertexShader(vs);
    d3d->SetPixelShader(ps);
    set_render_texture(dst, 0, false);
    set_texture(0, src);
    set_sampler_filter(0, false);
    set_culling(false);
    draw_fullscreen_quad();
    // Leaves sampler 0 empty, so src can later be a render target without also being bound for
    // reading.
    set_texture(0, nullptr);
  }

  // Returns an empty vector when the readback can't be opened; expectPattern then fails on the
  // size before it indexes anything.
  std::vector<uint32_t> readBack(Texture* t, int w, int h) {
    int pitch = 0;
    uint8_t* p = static_cast<uint8_t*>(begin_texture_readback(t, &pitch));
    std::vector<uint32_t> out;
    if (!p) return out;
    // The pitch is in bytes and may exceed w * 4, so the row offset is added to the byte pointer
    // before the cast.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(reinterpret_cast<uint32_t*>(p + y * pitch)[x]);
    EXPECT_TRUE(end_texture_readback(t));
    return out;
  }

  // Red holds the column and green the row, so swapped axes, rows or channels show up. Pixel (3,
  // 2) is 0xff302040. Values are distinct while x and y stay below 16.
  static uint32_t pattern(int x, int y) { return 0xff000000u | (uint32_t)(x * 16) << 16 | (uint32_t)(y * 16) << 8 | 0x40; }

  // Managed textures are locked directly, the others go through the staging upload. Both paths
  // write the same pattern, and each must be closed by its own end call.
  void fill(Texture* t, int w, int h, bool managed) {
    int pitch = 0;
    uint8_t* p = static_cast<uint8_t*>(managed ? lock_texture(t, &pitch, true) : begin_texture_upload(t, &pitch));
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(p + y * pitch)[x] = pattern(x, y);
    if (managed)
      unlock_texture(t);
    else
      ASSERT_TRUE(end_texture_upload(t));
  }

  void expectPattern(const std::vector<uint32_t>& px, int w, int h) {
    ASSERT_EQ(px.size(), size_t(w * h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(px[y * w + x], pattern(x, y)) << x << "," << y;
  }

  // An empty entry gives a description of zeros, so a size check fails instead of following a null
  // pointer. Call it again after a reset, since the texture behind the entry may be a new one.
  static D3DSURFACE_DESC desc(Texture* t) {
    D3DSURFACE_DESC d = {};
    if (t && t->tex) t->tex->GetLevelDesc(0, &d);
    return d;
  }
};

TEST_F(Device, PacedFrameCallsTheFrameAndPresentShowsIt) {
  EXPECT_EQ(backbuf_width, 64);
  EXPECT_EQ(backbuf_height, 32);
  ASSERT_NE(scene_zbuffer, nullptr);
  ASSERT_TRUE(draw_paced_frame(0.025f));
  EXPECT_EQ(renderFrames, 1);
  EXPECT_EQ(lastFrameSeconds, 0.025f);
  // One frame moves the index on to the second slot.
  EXPECT_EQ(frame_query_index, 1);
  present_frame();
  flush_gpu();
  // Once the card has caught up, both frame slots are free again.
  EXPECT_TRUE(draw_paced_frame(0.0f));
  EXPECT_TRUE(check_device());
  EXPECT_GT(get_free_video_memory(), 0u);
}

TEST_F(Device, NoDeviceAtAllIsReportedWithItsCause) {
  close_d3d();
  // Two failures are needed, one for the hardware attempt and one for the software fallback; a
  // single one is absorbed, as the end of this test shows.
  d3d9FailNextDeviceCreations(2);
  CaptureStdout();
  EXPECT_FALSE(init_d3d(testWindow(), 64, 32));
  const std::string log = GetCapturedStdout();
  EXPECT_NE(log.find("failed HARDWARE_VERTEXPROCESSING, trying software one"), std::string::npos) << log;
  EXPECT_NE(log.find("can't create the device (code 0x8876086A)"), std::string::npos) << log;
  EXPECT_EQ(d3d, nullptr);
  EXPECT_EQ(d3d_object, nullptr);
  // Without a device these calls must return false and leave the null pointers alone.
  EXPECT_FALSE(draw_paced_frame(0));
  EXPECT_FALSE(check_device());
  EXPECT_FALSE(resize_d3d(10, 10, false, true));
  show_single_frame();  // nothing without a device
  EXPECT_EQ(loadingScreens, 0);
  // One failure only: the software fallback gets the device.
  d3d9FailNextDeviceCreations(1);
  ASSERT_TRUE(init_d3d(testWindow(), 64, 32));
  show_single_frame();
  EXPECT_EQ(loadingScreens, 1);
}

TEST_F(Device, PresentParametersFollowVsyncAndFullscreen) {
  D3DPRESENT_PARAMETERS pp;
  int w = 10, h = 20;
  vsync = 0;
  // Fills the structure from the two globals and may rewrite the size passed in. The device itself
  // is not reset.
  fill_present_params(&pp, &w, &h);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_TRUE(pp.Windowed);
  // A zero size in windowed mode tells D3D9 to use the window's client area, while the caller's 10
  // x 20 stays as it was.
  EXPECT_EQ(pp.BackBufferWidth, 0u);
  EXPECT_EQ(w, 10);
  vsync = 1;
  isFullscreen = 1;
  fill_present_params(&pp, &w, &h);
  EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  EXPECT_FALSE(pp.Windowed);
  EXPECT_EQ(w, 1920);  // the Xvfb screen: the desktop mode, whatever was asked
  EXPECT_EQ(h, 1080);
  isFullscreen = 0;
}

TEST_F(Device, ResizeToTheSameSizeDoesNothingAndForceResets) {
  CaptureStdout();
  // A request of 0 x 0 comes out as 64 x 32 here, the size already in use, so without force there
  // is no log line and no reset.
  EXPECT_TRUE(resize_d3d(0, 0, false, false));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(deviceResets, 0);
  CaptureStdout();
  EXPECT_TRUE(resize_d3d(0, 0, false, true));
  const std::string log = GetCapturedStdout();
  EXPECT_NE(log.find("=== resizing d3d to 64x32 windowed"), std::string::npos) << log;
  EXPECT_NE(log.find("resized d3d to 64x32 windowed"), std::string::npos) << log;
  EXPECT_EQ(deviceResets, 1);
  // Switching to fullscreen always takes the display's size.
  EXPECT_TRUE(resize_d3d(100, 100, true, false));
  EXPECT_EQ(backbuf_width, 1920);
  EXPECT_EQ(backbuf_height, 1080);
  EXPECT_TRUE(isFullscreen);
  EXPECT_TRUE(resize_d3d(64, 32, false, false));
  EXPECT_FALSE(isFullscreen);
  // The test window is shared between tests and the fullscreen switch may have changed it, so its
  // size is put back.
  SetWindowPos(testWindow(), nullptr, 0, 0, 64, 32, SWP_NOZORDER);
}

// Default-pool resources must be released before a D3D9 Reset and made again afterwards, while
// managed ones live through it. The test holds one of each sort across a real change of size.
TEST_F(Device, ResetRecreatesDefaultResourcesAndKeepsManagedOnes) {
  Texture* screen = new_screen_texture();
  Texture* fixed = new_render_texture(16, 8, 1);
  Texture* managed = new_managed_texture(8, 4);
  VertexBuf* dyn = new_vb(240, 0);
  VertexBuf* stat = new_vb(96, VB_STATIC);
  ASSERT_TRUE(screen && fixed && managed && dyn && stat);
  EXPECT_EQ(desc(screen).Width, 64u);
  EXPECT_EQ(desc(screen).Height, 32u);
  fill(managed, 8, 4, true);

  ASSERT_TRUE(resize_d3d(96, 48, false, false));
  EXPECT_EQ(backbuf_width, 96);
  EXPECT_EQ(desc(screen).Width, 96u);  // 0 x 0 follows the back buffer
  EXPECT_EQ(desc(screen).Height, 48u);
  // A texture made with a size of its own keeps it, unlike the screen texture.
  EXPECT_EQ(desc(fixed).Width, 16u);
  ASSERT_FALSE(dyn->empty());
  D3DVERTEXBUFFER_DESC vd;
  dyn->vb->GetDesc(&vd);
  EXPECT_EQ(vd.Size, 240u);
  // The managed texture's picture survived on the card: draw it and read it back.
  Texture* target = new_render_texture(8, 4, 1);
  copyTexture(managed, target, 8, 4);
  expectPattern(readBack(target, 8, 4), 8, 4);
}

TEST_F(Device, LeakedDefaultResourceMakesResetFailUntilReleased) {
  Texture* screen = new_screen_texture();
  IDirect3DTexture9* leak = nullptr;
  // Created straight on the device, so the engine's tables don't know it and can't release it
  // before the reset.
  ASSERT_EQ(d3d->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &leak, nullptr), D3D_OK);
  CaptureStdout();
  EXPECT_FALSE(resize_d3d(80, 40, false, false));
  EXPECT_NE(GetCapturedStdout().find("Reset failed (code 0x8876086C)"), std::string::npos);
  EXPECT_EQ(backbuf_width, 64);  // unchanged
  // The entry still belongs to its owner, but its texture was released for the reset and not made
  // again.
  EXPECT_TRUE(screen->used);
  EXPECT_TRUE(screen->empty());
  EXPECT_EQ(d3d->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_FALSE(draw_paced_frame(0));  // no frames until the reset is done...
  EXPECT_FALSE(check_device());       // ...and the retry fails while the leak lives
  // Nothing released twice, nothing stale: the tables hold no interface of a released resource.
  EXPECT_EQ(d3d9DefaultPoolCount(d3d), 1);
  leak->Release();
  // With the leak gone, check_device does the reset itself. The screen texture returns at 64 x 32,
  // not at the 80 x 40 of the failed attempt, and the hook runs once for the reset that worked.
  EXPECT_TRUE(check_device());
  EXPECT_EQ(desc(screen).Width, 64u);
  EXPECT_EQ(deviceResets, 1);
}

TEST_F(Device, LostDeviceRecoversThroughTheForcedReset) {
  Texture* screen = new_screen_texture();
  VertexBuf* dyn = new_vb(64, 0);
  d3d9LoseDevice(d3d);
  EXPECT_FALSE(draw_paced_frame(0));  // the frame query reports the loss
  EXPECT_FALSE(check_device());
  // The loss is noticed before the game's frame hook is called.
  EXPECT_EQ(renderFrames, 0);
  d3d9RegainDevice(d3d);
  EXPECT_TRUE(check_device());
  EXPECT_EQ(deviceResets, 1);
  EXPECT_FALSE(screen->empty());
  EXPECT_FALSE(dyn->empty());
  EXPECT_TRUE(draw_paced_frame(0));
  // Shutdown after the recovery releases every resource once (the device's count drops to 0).
  free_all_textures();
  free_all_buffers();
  EXPECT_EQ(d3d9DefaultPoolCount(d3d), 1);  // the scene depth surface only
}

TEST_F(Device, FailedDepthSurfaceRecreationIsRetriedByTheNextCheck) {
  // The reset itself goes through and the scene depth surface made after it fails, so resize_d3d
  // must report failure and leave the hook uncalled. The one injected failure is then used up, and
  // the next check_device succeeds.
  d3d9FailNextCreations(d3d, D3D9_FAIL_DEPTHSTENCIL, 1);
  CaptureStdout();
  EXPECT_FALSE(resize_d3d(0, 0, false, true));
  EXPECT_NE(GetCapturedStdout().find("failed to recreate scene RT"), std::string::npos);
  EXPECT_EQ(scene_zbuffer, nullptr);
  EXPECT_EQ(deviceResets, 0);
  EXPECT_FALSE(draw_paced_frame(0));  // not usable yet: the loop calls check_device
  EXPECT_TRUE(check_device());
  EXPECT_NE(scene_zbuffer, nullptr);
  // The frame queries must be back as well, since draw_paced_frame needs them for pacing.
  EXPECT_NE(frame_queries[0], nullptr);
  EXPECT_EQ(deviceResets, 1);
  EXPECT_TRUE(draw_paced_frame(0));
}

// Losing a texture is milder than losing the depth surface: resize_d3d still returns true, and the
// entry stays taken but empty until a later reset fills it.
TEST_F(Device, FailedTextureRecreationKeepsTheEntryForItsOwner) {
  Texture* a = new_screen_texture();
  d3d9FailNextCreations(d3d, D3D9_FAIL_TEXTURE, 1);
  CaptureStdout();
  EXPECT_TRUE(resize_d3d(0, 0, false, true));  // the reset itself succeeds
  EXPECT_NE(GetCapturedStdout().find("error recreating texture (code 0x8876017C)"), std::string::npos);
  EXPECT_TRUE(a->empty());
  lock_texture(a, nullptr, false);  // an empty entry locks nothing and does not crash
  // Binding an empty entry must be accepted too, because its owner goes on using the pointer.
  set_texture(0, a);
  Texture* b = new_managed_texture(4, 4);
  EXPECT_NE(a, b);  // no second owner for a's entry
  EXPECT_TRUE(resize_d3d(0, 0, false, true));
  EXPECT_FALSE(a->empty());  // the next reset tries again
}

TEST_F(Device, BufferTableFullAndFreedEntryReused) {
  std::vector<VertexBuf*> all;
  for (int i = 0; i < MAX_BUFFERS; ++i) {
    VertexBuf* b = new_vb(16, VB_STATIC);
    ASSERT_NE(b, nullptr) << i;
    all.push_back(b);
  }
  CaptureStdout();
  EXPECT_EQ(new_vb(16, VB_STATIC), nullptr);
  EXPECT_NE(GetCapturedStdout().find("reached MAX_BUFFERS for VB"), std::string::npos);
  // Opens a hole in the middle of the full table. The next allocation returns the same address, so
  // a pointer kept after free_vb would refer to another owner's buffer.
  free_vb(all[500]);
  EXPECT_EQ(new_vb(16, VB_STATIC), all[500]);
  free_vb(nullptr);
  unlock_vb(nullptr);
  EXPECT_EQ(lock_vb(nullptr, 0, 0), nullptr);
  // The vertex table is full again at this point, so this also shows that index buffers don't
  // count against it.
  IndexBuf* ib = new_ib(30, 0);
  ASSERT_NE(ib, nullptr);
  // The size is kept in bytes: 30 indices of 2 bytes each. new_vb, by contrast, is given bytes.
  EXPECT_EQ(ib->size, 60);
  void* p = lock_ib(ib, 0, 0);
  ASSERT_NE(p, nullptr);
  unlock_ib(ib);
}

TEST_F(Device, UploadThroughStagingAndReadBackInRowOrder) {
  Texture* t = new_render_texture(8, 4, 1);
  int pitch = 0;
  ASSERT_NE(begin_texture_upload(t, &pitch), nullptr);
  // Uploads and readbacks share the one staging surface, so both are refused until
  // end_texture_upload frees it.
  EXPECT_EQ(begin_texture_upload(t, &pitch), nullptr);  // one staging surface at a time
  EXPECT_EQ(begin_texture_readback(t, &pitch), nullptr);
  end_texture_upload(t);
  fill(t, 8, 4, false);
  expectPattern(readBack(t, 8, 4), 8, 4);
  // readBack has already closed its own readback, so a second end must report failure.
  EXPECT_FALSE(end_texture_readback(t));  // nothing open
}

TEST_F(Device, VertexDeclarationsAreSharedAndConvertedByTheTables) {
  // The fields are offset, stream, type, usage and usage index; stream 255 marks the end. Types
  // and usages are the engine's own codes, which make_vertex_decl converts to D3D9 ones.
  const VertexElem font[] = {{0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {8, 0, 6, 3, 0}, {0, 255, 0, 0, 0}};
  IDirect3DVertexDeclaration9* a = make_vertex_decl(font);
  CaptureStdout();
  IDirect3DVertexDeclaration9* b = make_vertex_decl(font);
  EXPECT_EQ(GetCapturedStdout(), "found matching vdecl!\n");
  EXPECT_EQ(a, b);
  // Unknown type and usage codes: UNUSED and TANGENT.
  const VertexElem odd[] = {{0, 0, 9, 7, 0}, {0, 255, 0, 0, 0}};
  D3DVERTEXELEMENT9 el[4];
  // Goes in as the room in el and comes back as 2: the one element and the end record.
  UINT n = 4;
  make_vertex_decl(odd)->GetDeclaration(el, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(el[0].Type, D3DDECLTYPE_UNUSED);
  EXPECT_EQ(el[0].Usage, D3DDECLUSAGE_TANGENT);
  EXPECT_EQ(el[1].Stream, 0xFF);
  // 31 elements and the end record fit.
  std::vector<VertexElem> longList;
  // A usage and index pair may not occur twice. Elements 0 to 15 take usage 3 with indices 0 to
  // 15, 16 to 29 take usage 0 with 0 to 13, and element 30 takes usage 1 with 14.
  for (int i = 0; i < 31; ++i) longList.push_back({uint16_t(i * 4), 0, 1, 3, uint8_t(i % 16)});
  longList[30].usage = 1;  // keep the semantics distinct
  for (int i = 16; i < 30; ++i) longList[i].usage = 0, longList[i].usageIndex = uint8_t(i - 16);
  longList.push_back({0, 255, 0, 0, 0});
  EXPECT_NE(make_vertex_decl(longList.data()), nullptr);
}

TEST_F(Device, ThirtyTwoElementsWithoutAnEndAreFatal) {
  // The threadsafe style starts the test program afresh for the child instead of carrying on from
  // a fork, which matters when the graphics driver may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 33 entries, so a reader that stops at the limit of 32 stays inside the vector.
  std::vector<VertexElem> list(33, VertexElem{0, 0, 1, 3, 0});
  EXPECT_EXIT(make_vertex_decl(list.data()), testing::ExitedWithCode(100), "failed ASSERT\\(i<MAX_VDECL_LEN\\)");
}

TEST_F(Device, PresetsAndBindingsSetExactlyTheirStates) {
  // Reads the state back from the device, so the checks cover what was really set and not what a
  // helper remembers.
  auto rs = [](D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    d3d->GetRenderState(s, &v);
    return v;
  };
  auto ss = [](D3DSAMPLERSTATETYPE t) {
    DWORD v = 0;
    d3d->GetSamplerState(3, t, &v);
    return v;
  };
  set_sampler_address(3, 0, -1, -1);
  EXPECT_EQ(ss(D3DSAMP_ADDRESSU), (DWORD)D3DTADDRESS_WRAP);
  EXPECT_EQ(ss(D3DSAMP_ADDRESSW), (DWORD)D3DTADDRESS_WRAP);
  // -1 means "as the axis before". Here W follows V and becomes CLAMP, not the BORDER of U; in the
  // call above, V and W both follow U.
  set_sampler_address(3, 2, 1, -1);
  EXPECT_EQ(ss(D3DSAMP_ADDRESSU), (DWORD)D3DTADDRESS_BORDER);
  EXPECT_EQ(ss(D3DSAMP_ADDRESSV), (DWORD)D3DTADDRESS_CLAMP);
  EXPECT_EQ(ss(D3DSAMP_ADDRESSW), (DWORD)D3DTADDRESS_CLAMP);
  set_alpha_test(1);
  EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE), (DWORD)TRUE);
  EXPECT_EQ(rs(D3DRS_ALPHAFUNC), (DWORD)D3DCMP_GREATEREQUAL);
  // With GREATEREQUAL a reference of 1 drops just the pixels whose alpha is 0.
  EXPECT_EQ(rs(D3DRS_ALPHAREF), 1u);
  set_alpha_test(0);
  EXPECT_EQ(rs(D3DRS_ALPHATESTENABLE), (DWORD)FALSE);
  blend_mul();
  EXPECT_EQ(rs(D3DRS_SRCBLEND), (DWORD)D3DBLEND_DESTCOLOR);
  blend_off();
  EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
  EXPECT_EQ(rs(D3DRS_SRCBLEND), (DWORD)D3DBLEND_DESTCOLOR);  // blend_off touches only the enable
  set_stencil_write(0);
  EXPECT_EQ(rs(D3DRS_STENCILPASS), (DWORD)D3DSTENCILOP_KEEP);
  set_stencil_write(0xff);
  EXPECT_EQ(rs(D3DRS_STENCILPASS), (DWORD)D3DSTENCILOP_REPLACE);

  // Unbinding target 1 leaves target 0 and the depth surface alone.
  Texture* t0 = new_screen_texture();
  Texture* t1 = new_screen_texture();
  // The last argument asks for the scene depth surface as well, which the check on ds confirms.
  set_render_texture(t0, 0, true);
  set_render_texture(t1, 1, false);
  set_render_texture(nullptr, 1, false);
  IDirect3DSurface9 *rt0 = nullptr, *rt1 = nullptr, *ds = nullptr, *level = nullptr;
  EXPECT_EQ(d3d->GetRenderTarget(1, &rt1), D3DERR_NOTFOUND);
  ASSERT_EQ(d3d->GetRenderTarget(0, &rt0), D3D_OK);
  ASSERT_EQ(d3d->GetDepthStencilSurface(&ds), D3D_OK);
  t0->tex->GetSurfaceLevel(0, &level);
  EXPECT_EQ(rt0, level);
  EXPECT_EQ(ds, scene_zbuffer);
  // Each Get call added a reference. Left unreleased, they would keep default-pool surfaces alive
  // and block a later reset.
  rt0->Release();
  ds->Release();
  level->Release();
  set_back_buffer();
  EXPECT_EQ(d3d->GetDepthStencilSurface(&ds), D3DERR_NOTFOUND);
}

// The view shifts z by 5; the projection has a 90 degree angle, aspect 2, near 1 and far 101. The
// y scale is 1 / tan(45) = 1, the x scale is half of that, and q = 101 / (101 - 1) = 1.01. With
// row vectors the translation sits in the last row, so r[3][2] = 5 * 1.01 - 1 * 1.01 = 4.04.
TEST_F(Device, PerspectiveAndViewProjection) {
  set_view_matrix(Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 5, 1)));
  set_perspective(1.5707964f, 2.0f, 1.0f, 101.0f);
  Mat4 vp;
  get_view_proj(&vp);
  alignas(16) float r[4][4];
  for (int i = 0; i < 4; ++i) vp.rows[i].store(r[i]);
  EXPECT_NEAR(r[0][0], 0.5f, 1e-6);
  EXPECT_NEAR(r[1][1], 1.0f, 1e-6);
  EXPECT_NEAR(r[2][2], 1.01f, 1e-6);
  EXPECT_NEAR(r[2][3], 1.0f, 1e-6);
  EXPECT_NEAR(r[3][2], 5 * 1.01f - 1.01f, 1e-5);  // translation z times q, minus near q
  EXPECT_NEAR(r[3][3], 5.0f, 1e-6);
}

}  // namespace
