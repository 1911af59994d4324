// HLSL through the compiler module, the shader system and the Direct3D 9 layer to pixels on
// llvmpipe: includes, defines, constants by register, and a hot reload that changes the picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/d3d_shaders.h"
#include "engine/errorMessage.h"
#include "foundation/paths.h"
#include "platform/d3d9/d3d9.h"
#include "platform/sdl_window.h"
#include "tests/test_files.h"

// The global device of the engine. SetUp points it at the fixture's own device and TearDown sets
// it back to null, so it is valid only while a test runs.
extern IDirect3DDevice9* d3d;

namespace {

namespace fs = std::filesystem;

// BASE has no definition here and must come from the defines given to new_shader, while combine
// comes from the include file. The registers have gaps, and no entry point reads the array at c10,
// so a value reaches its constant only if the register number is respected.
const char* kShader = R"(#include "pixinc.h"
float4 offset : register(c6);
float4 colorA : register(c3);
float4 unused[2] : register(c10);
struct V { float4 pos : SV_Position; float4 col : COLOR0; };
V vsh(float3 p : POSITION) {
  V o; o.pos = float4(p.xy + offset.xy, p.z, 1); o.col = BASE; return o;
}
float4 psh(V i) : SV_Target0 { return combine(i.col, colorA); }
)";

// Gives each test its own directory, window, device and small render target. A test writes shader
// files, loads them with new_shader, sets constants and draws; the draw functions return the
// target's pixels row by row. SetUp leaves the target bound, so a test that binds another one must
// restore it before drawing again.
class ShaderPixels : public ::testing::Test {
 protected:
  // With 8 columns, the middle of clip space falls between columns 3 and 4, so a half-width quad
  // covers whole pixels and leaves no partly covered column.
  static constexpr UINT kW = 8, kH = 4;
  fs::path dir;
  SDL_Window* window = nullptr;
  IDirect3D9* d3d9 = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DTexture9* target = nullptr;

  // The number is just a key: platformSetSdlWindow ties it to the SDL window, and CreateDevice is
  // then given the same value.
  static HWND hwnd() { return reinterpret_cast<HWND>(uintptr_t(0x5a5a)); }

  void SetUp() override {
    setenv("TESSARIL_NO_DIALOGS", "1", 1);
    dir = makeTempDir("tess_pixels_");
    // The base directory moves to the temporary one, with its trailing slash, before any shader is
    // loaded, so the relative names in the tests refer to the files written here.
    strcpy(baseDir, (dir.string() + "/").c_str());
    const fs::path module = buildBinDir() / HLSL_COMPILER_MODULE;
    ASSERT_TRUE(fs::exists(module)) << module;
    // A link puts the built module into the new base directory without copying it. It has to be
    // there before load_shader_compiler is called below.
    fs::create_symlink(module, dir / HLSL_COMPILER_MODULE);
    write("pix.sh", kShader);
    write("pixinc.h", "float4 combine(float4 a, float4 b) { return a + b; }\n");

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window = SDL_CreateWindow("shader pixels", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    platformSetSdlWindow(hwnd(), window);
    d3d9 = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d9, nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d9->CreateDevice(0, D3DDEVTYPE_HAL, hwnd(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
    d3d = dev;
    load_shader_compiler();
    ASSERT_NE(shader_compiler, nullptr);

    // One float3 position at offset 0, which makes a vertex 12 bytes; draw passes that number as
    // its stride.
    const D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                    D3DDECL_END()};
    ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl), D3D_OK);
    // Direct3D 9 accepts the render target usage in the default pool only. This is also why
    // readBack needs a second surface.
    ASSERT_EQ(dev->CreateTexture(kW, kH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                 &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &s), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(0, s), D3D_OK);
    // GetSurfaceLevel added a reference for the caller. The device keeps its own while the surface
    // is bound, so this one is given back at once.
    s->Release();
    // Without culling, the winding of the triangles does not matter, so the quads in the tests can
    // list their corners in either direction.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Clears whatever the setup left behind, so a message read in a test comes from that test.
    setErrorMessage(nullptr);
  }

  // Runs even when an ASSERT stopped SetUp halfway, hence the null checks. The order matters:
  // shaders go while the device still exists, then the objects made from the device, then the
  // device, and the window last.
  void TearDown() override {
    free_all_shaders();
    if (dev) dev->SetRenderTarget(0, nullptr);
    if (target) target->Release();
    if (decl) decl->Release();
    if (dev) dev->Release();
    if (d3d9) d3d9->Release();
    d3d = nullptr;
    platformSetSdlWindow(nullptr, nullptr);
    if (window) SDL_DestroyWindow(window);
    std::error_code ec;
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // fail the test.
    fs::remove_all(dir, ec);
  }

  // The stream is a temporary, so the file is closed and complete when the statement ends and can
  // be compiled on the next line.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // A new modification time, different from every one the file had before.
  int bumps = 0;
  // Two edits in one test can fall within the same clock tick, so the time is set by hand: 10
  // seconds ahead for the first call, 20 for the second, and so on. The growing steps make sure a
  // reload sees a change.
  void bumpTime(const std::string& name) {
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() + std::chrono::seconds(10 * ++bumps));
  }

  // The left half of the target in clip space (x in [-1, 0]), drawn with the shader.
  std::vector<uint32_t> draw(Shader* s) {
    // Two triangles with a depth of 0.5, in the middle of the 0 to 1 range, so neither the near
    // nor the far plane clips them.
    const float quad[18] = {-1, -1, 0.5f, 0, -1, 0.5f, -1, 1, 0.5f, -1, 1, 0.5f, 0, -1, 0.5f, 0, 1, 0.5f};
    return drawWith(s, decl, quad, 12);
  }
  // Two triangles of `stride`-byte vertices through `vertexDecl`.
  std::vector<uint32_t> drawWith(Shader* s, IDirect3DVertexDeclaration9* vertexDecl,
                                 const void* vertices, UINT stride) {
    // The target is cleared to 0, transparent black, so a pixel that was not drawn reads exactly 0
    // and the tests can compare it without a tolerance.
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    set_shader(s);
    dev->SetVertexDeclaration(vertexDecl);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, stride), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    return readBack();
  }

  // A render target texture in the default pool cannot be locked, so its content is copied to a
  // system memory surface. GetRenderTargetData needs both to have the same size and format.
  std::vector<uint32_t> readBack() {
    IDirect3DSurface9 *level = nullptr, *sys = nullptr;
    target->GetSurfaceLevel(0, &level);
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(kW, kH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    EXPECT_EQ(dev->GetRenderTargetData(level, sys), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> out(kW * kH);
    // Copied row by row because the pitch of the locked surface can be larger than the 32 bytes of
    // a row.
    for (UINT y = 0; y < kH; ++y) memcpy(&out[y * kW], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kW * 4);
    sys->UnlockRect();
    sys->Release();
    level->Release();
    return out;
  }
};

// Allows a difference of one step in each 8-bit channel, since 0.5 * 255 is 127.5 and may come out
// as 0x7f or 0x80.
bool near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 32; s += 8) {
    int d = int((a >> s) & 0xff) - int((b >> s) & 0xff);
    if (d < -1 || d > 1) return false;
  }
  return true;
}

std::string hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

TEST_F(ShaderPixels, IncludeDefineAndRegistersReachThePixels) {
  // The defines are name and value strings, each ended by a zero byte. The literal's own
  // terminator adds one more zero, which marks the end of the list.
  Shader* s = new_shader("pix.sh", "BASE\0 float4(0.25, 0, 0, 1)\0");
  ASSERT_FALSE(s->empty());
  const float green[4] = {0, 0.5f, 0, 0};
  set_ps_consts(3, green, 1);
  const float none[4] = {0, 0, 0, 0};
  set_vs_consts(6, none, 1);
  std::vector<uint32_t> px = draw(s);
  // BASE (the define) + colorA (c3) through combine() (the include): red 0.25, green 0.5.
  EXPECT_TRUE(near(px[0], 0xff408000)) << hex(px[0]);
  // Index 32 - 4 - 1 = 27 is row 3, column 3: the last covered pixel of the bottom row. Together
  // with pixel 0 it checks opposite corners of the left half.
  EXPECT_TRUE(near(px[kW * kH - kW / 2 - 1], 0xff408000)) << "whole left half";
  EXPECT_EQ(px[kW - 1], 0u) << "right half untouched";

  // c6 moves the quad into the right half.
  const float right[4] = {1, 0, 0, 0};
  // Adding 1 to x moves the quad from -1..0 to 0..1. The shader is not reloaded, so the change
  // comes from the constant alone.
  set_vs_consts(6, right, 1);
  px = draw(s);
  EXPECT_EQ(px[0], 0u);
  EXPECT_TRUE(near(px[kW - 1], 0xff408000)) << hex(px[kW - 1]);
}

TEST_F(ShaderPixels, ReloadChangesThePictureAndABrokenEditKeepsIt) {
  Shader* s = new_shader("pix.sh", "BASE\0 float4(0.25, 0, 0, 1)\0");
  const float blue[4] = {0, 0, 1, 0};
  set_ps_consts(3, blue, 1);
  const float none[4] = {0, 0, 0, 0};
  set_vs_consts(6, none, 1);
  // Red 0.25 from BASE plus blue 1 from c3, with BASE's alpha of 1, gives ff4000ff.
  EXPECT_TRUE(near(draw(s)[0], 0xff4000ff));

  // The new combine ignores its first argument, so the red from BASE must vanish. Only the include
  // file changes and pix.sh does not, so the reload has to watch included files too.
  write("pixinc.h", "float4 combine(float4 a, float4 b) { return b + float4(0, 0, 0, 1); }\n");
  bumpTime("pixinc.h");
  reload_shaders(false);
  EXPECT_STREQ(getErrorMessage(), "");
  EXPECT_TRUE(near(draw(s)[0], 0xff0000ff)) << hex(draw(s)[0]);

  write("pixinc.h", "float4 combine(float4 a, float4 b) { return b +; }\n");
  bumpTime("pixinc.h");
  reload_shaders(false);
  // Copied into a string at once, so the checks do not depend on the message buffer staying
  // unchanged.
  std::string msg = getErrorMessage();
  EXPECT_NE(msg.find("pixinc.h:1:"), std::string::npos) << msg;
  EXPECT_NE(msg.find("FAILED to reload shader 'pix.sh'"), std::string::npos) << msg;
  // The constant c3 is still blue, so the picture must equal the one before the broken edit.
  EXPECT_TRUE(near(draw(s)[0], 0xff0000ff)) << "the old shader keeps drawing";
}

// Matrices and arrays keep D3D9's register packing: a float4x4 holds one column per register
// (row_major: one row), and every array element, a float one too, starts its own register.
TEST_F(ShaderPixels, MatrixAndArrayRegistersKeepTheirD3DPacking) {
  write("mat.sh", R"(float4x4 m : register(c0);
row_major float4x4 r : register(c4);
float4 pal[3] : register(c8);
float k[3] : register(c11);
float4 shift : register(c8);  // a vertex register: pal is on the pixel one
float4 vsh(float3 p : POSITION) : SV_Position { return mul(mul(float4(p, 1), m), r) + shift; }
float4 psh() : SV_Target0 { return pal[2] * k[2]; }
)");
  Shader* s = new_shader("mat.sh", nullptr);
  ASSERT_FALSE(s->empty()) << getErrorMessage();
  // pal[2] is the third register, opaque green. The first two are white and blue, so a wrong index
  // shows up as a wrong colour.
  const float pal[12] = {1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1};
  // k[2] must read the first float of the third register, which is 1. If the floats were packed
  // tightly it would read 0.25, and the green would come out dark.
  const float k[12] = {0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0.1f, 0.1f, 0.1f};
  set_ps_consts(8, pal, 3);
  set_ps_consts(11, k, 3);
  const float noShift[4] = {0, 0, 0, 0};
  set_vs_consts(8, noShift, 1);
  // A translation by +1 in x (row-vector convention), once in each matrix.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The register holds a column, so x becomes x + w from the first one. Read as rows, the same
  // numbers would add x to w and leave the quad in the left half.
  const float columns[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Here the translation sits in the fourth register, the last row, where a row vector times the
  // matrix picks it up.
  const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  // One matrix carries the translation and the other is the identity, so a failure points to the
  // packing of one of them.
  struct Case { const char* what; const float* m; const float* r; } cases[] = {
      {"column-major m", columns, identity},
      {"row_major r", identity, rows},
  };
  for (const Case& c : cases) {
    set_vs_consts(0, c.m, 4);
    set_vs_consts(4, c.r, 4);
    std::vector<uint32_t> px = draw(s);
    EXPECT_EQ(px[0], 0u) << c.what << ": moved out of the left half";
    EXPECT_EQ(px[kW * kH - kW], 0u) << c.what;
    EXPECT_TRUE(near(px[kW - 1], 0xff00ff00)) << c.what << ": pal[2] * k[2] " << hex(px[kW - 1]);
    EXPECT_TRUE(near(px[kW * kH - 1], 0xff00ff00)) << c.what << " " << hex(px[kW * kH - 1]);
  }
}

// A two-component position (D3DDECLTYPE_FLOAT2) into a float2 input.
TEST_F(ShaderPixels, Float2PositionDraws) {
  write("pos2.sh", R"(float4 vsh(float2 p : POSITION) : SV_Position { return float4(p, 0.5, 1); }
float4 psh() : SV_Target0 { return float4(0, 0, 1, 1); }
)");
  Shader* s = new_shader("pos2.sh", nullptr);
  ASSERT_FALSE(s->empty()) << getErrorMessage();
  const D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl2 = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(el, &decl2), D3D_OK);
  // The same left half as in draw, with 8-byte vertices; the shader supplies z and w itself.
  const float quad[12] = {-1, -1, 0, -1, -1, 1, -1, 1, 0, -1, 0, 1};
  std::vector<uint32_t> px = drawWith(s, decl2, quad, 8);
  decl2->Release();
  EXPECT_TRUE(near(px[0], 0xff0000ff)) << hex(px[0]);
  EXPECT_TRUE(near(px[kW * kH - kW / 2 - 1], 0xff0000ff)) << hex(px[kW * kH - kW / 2 - 1]);
  EXPECT_EQ(px[kW - 1], 0u) << "right half untouched";
}

// Inputs beyond the first semantics, on two streams with instancing: per-vertex corners at
// POSITION1 and a tint at NORMAL10, per-instance matrix rows at POSITION10..13 and a D3DCOLOR at
// COLOR10. Instance 0 covers the left half in red, instance 1 the right half in green.
TEST_F(ShaderPixels, AnyVertexInputOnTwoInstancedStreams) {
  write("inst.sh", R"(struct V { float4 pos : SV_Position; float4 col : COLOR0; };
V vsh(float2 corner : POSITION1, float3 tint : NORMAL10, float4 r0 : POSITION10,
      float4 r1 : POSITION11, float4 r2 : POSITION12, float4 r3 : POSITION13,
      float4 col : COLOR10) {
  V o;
  o.pos = mul(float4(corner, 0.5, 1), float4x4(r0, r1, r2, r3));
  o.col = float4(col.rgb * tint, col.a);
  return o;
}
float4 psh(V i) : SV_Target0 { return i.col; }
)");
  Shader* s = new_shader("inst.sh", nullptr);
  ASSERT_FALSE(s->empty()) << getErrorMessage();

  // The offsets must match the Vertex and Instance structs below: tint follows the two corner
  // floats at 8, the rows are 16 bytes apart, and the colour follows the 16 floats at 64.
  const D3DVERTEXELEMENT9 el[] = {
      {0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 1},
      {0, 8, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 10},
      {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 10},
      {1, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 11},
      {1, 32, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 12},
      {1, 48, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 13},
      {1, 64, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 10},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* instDecl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(el, &instDecl), D3D_OK);

  struct Vertex { float corner[2], tint[3]; };
  const Vertex quad[4] = {{{0, 0}, {1, 0.5f, 1}}, {{1, 0}, {1, 0.5f, 1}},
                          {{0, 1}, {1, 0.5f, 1}}, {{1, 1}, {1, 0.5f, 1}}};
  // 16 floats and a colour, 68 bytes without padding. The size is passed as the stride of stream
  // 1, so an added field changes the step from instance to instance.
  struct Instance { float rows[16]; uint32_t color; };
  // Corner (u, v) -> clip (x0 + u, 2v - 1): the unit square scaled to half the width.
  const Instance inst[2] = {{{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1}, 0xffff0000u},
                            {{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}, 0xff00ff00u}};
  // Two triangles that share the edge between corners 1 and 2.
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  IDirect3DVertexBuffer9 *vb = nullptr, *ib1 = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  void* p = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, 0, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  memcpy(p, quad, sizeof quad);
  vb->Unlock();
  // This buffer holds the per-instance records and is bound as stream 1 below; the indices are in
  // ib.
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof inst, 0, 0, D3DPOOL_MANAGED, &ib1, nullptr), D3D_OK);
  ASSERT_EQ(ib1->Lock(0, 0, &p, 0), D3D_OK);
  memcpy(p, inst, sizeof inst);
  ib1->Unlock();
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
  memcpy(p, indices, sizeof indices);
  ib->Unlock();

  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(dev->BeginScene(), D3D_OK);
  set_shader(s);
  dev->SetVertexDeclaration(instDecl);
  dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
  dev->SetStreamSource(1, ib1, 0, sizeof(Instance));
  dev->SetIndices(ib);
  // Stream 0 asks for the indexed mesh to be drawn twice, and stream 1 moves on by one record per
  // instance. Without the second setting, the matrix and colour would be read per vertex.
  EXPECT_EQ(dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2), D3D_OK);
  EXPECT_EQ(dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
  EXPECT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // The frequencies stay set on the device, so they go back to 1 to make later draws ordinary
  // again. The buffers are also unbound before they are released.
  dev->SetStreamSourceFreq(0, 1);
  dev->SetStreamSourceFreq(1, 1);
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetStreamSource(1, nullptr, 0, 0);
  dev->SetIndices(nullptr);
  EXPECT_EQ(dev->EndScene(), D3D_OK);
  std::vector<uint32_t> px = readBack();
  vb->Release();
  ib1->Release();
  ib->Release();
  instDecl->Release();

  // Red and green at their halves, the tint's 0.5 on green only; every pixel covered.
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x) {
      // The tint is 1, 0.5, 1, so red passes unchanged and full green becomes 0x80.
      const uint32_t want = x < kW / 2 ? 0xffff0000u : 0xff008000u;
      EXPECT_TRUE(near(px[y * kW + x], want)) << x << "," << y << ": " << hex(px[y * kW + x]);
    }
}

// A cache file whose blobs an older module wrote is not misread: the shader is rebuilt and the
// cache rewritten with the current blobs.
TEST_F(ShaderPixels, CacheFromAnOlderModuleIsRebuilt) {
  // The test makes the cache directory itself, before the first load, so that load can leave its
  // cache file in it.
  fs::create_directory(dir / "cache");
  write("blue.sh", R"(float4 vsh(float3 p : POSITION) : SV_Position { return float4(p, 1); }
float4 psh() : SV_Target0 { return float4(0, 0, 1, 1); }
)");
  Shader* s = new_shader("blue.sh", nullptr);
  ASSERT_FALSE(s->empty()) << getErrorMessage();
  // The loaded shader has to go first, so that the second new_shader works from the files and not
  // from a shader still in memory.
  free_shader(s);
  const fs::path cache = dir / "cache" / "blue.sh.cache";
  std::string bytes = readFile(cache);
  // Both blobs back to version 1, as the module before the free input locations wrote them.
  std::vector<size_t> blobs;
  // Collects the offset of every blob by its leading tag. There must be two, one for each stage.
  for (size_t at = bytes.find("TSHB"); at != std::string::npos; at = bytes.find("TSHB", at + 4)) blobs.push_back(at);
  ASSERT_EQ(blobs.size(), 2u);
  // The version is the 32-bit field after the 4-byte tag, stored with its low byte first, so
  // changing one byte is enough.
  for (size_t at : blobs) bytes[at + 4] = 1;
  std::ofstream(cache, std::ios::binary) << bytes;

  s = new_shader("blue.sh", nullptr);
  ASSERT_FALSE(s->empty());
  bytes = readFile(cache);
  // The sources have not changed, so the rebuilt blobs sit at the same offsets and the same bytes
  // can be checked.
  for (size_t at : blobs) EXPECT_EQ(bytes[at + 4], 2) << "rewritten by the rebuild";
  std::vector<uint32_t> px = draw(s);
  EXPECT_TRUE(near(px[0], 0xff0000ff)) << hex(px[0]);
}

}  // namespace
