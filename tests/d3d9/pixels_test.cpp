// The layer's D3D9 conventions, proved pixel by pixel on llvmpipe.
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/d3d9/d3d9_test_util.h"

using namespace d3d9test;

namespace {
constexpr D3DCOLOR kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kBlack = 0xff000000;

class Pixels : public DeviceTest {};

TEST_F(Pixels, ClearFillsTargetAndReadBackKeepsD3DByteOrder) {
  IDirect3DTexture9* rt = renderTarget(8, 4);
  bindTarget(rt);
  // All four bytes of the colour differ, so any swap of channels would change the word.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80ff4020, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> px = readBack(rt);
  for (uint32_t p : px) ASSERT_EQ(p, 0x80ff4020u);
  // Memory bytes are B, G, R, A as in D3DFMT_A8R8G8B8.
  uint8_t bytes[4];
  // On a little-endian machine the lowest byte of the word, blue, comes first in memory and alpha
  // last.
  memcpy(bytes, &px[0], 4);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[3], 0x80);
  rt->Release();
}

TEST_F(Pixels, TopOfClipSpaceIsRowZeroOfTheTarget) {
  IDirect3DTexture9* rt = renderTarget(8, 8);
  bindTarget(rt);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
  // With culling off the result does not depend on the winding of the quad, only on where it
  // lands.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  drawPixelRect(0, 0, 8, 2, kRed, 8, 8);  // the top two rows
  std::vector<uint32_t> px = readBack(rt);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(px[0 * 8 + x], kRed) << x;
    EXPECT_EQ(px[1 * 8 + x], kRed) << x;
    EXPECT_EQ(px[2 * 8 + x], kBlue) << x;
    // Row 7 catches a vertical flip: a target stored bottom row first would show the red band in
    // rows 6 and 7.
    EXPECT_EQ(px[7 * 8 + x], kBlue) << x;
  }
  rt->Release();
}

TEST_F(Pixels, FullTargetQuadFromMinusOneToOneCoversEveryPixel) {
  // Its edges run through the pixel centres of the first row and column; D3D9's top-left rule
  // keeps them.
  IDirect3DTexture9* rt = renderTarget(4, 4);
  bindTarget(rt);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // In D3D9 pixel units this quad runs from 0 to 4, so its left and top edges hit the centres of
  // column 0 and row 0, while the right and bottom edges hit centres 4, just outside the target.
  Vertex q[4] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}, {1, -1, 0.5f, kRed, 0, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(Vertex)), D3D_OK);
  std::vector<uint32_t> px = readBack(rt);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i], kRed) << i;
  rt->Release();
}

TEST_F(Pixels, OnePixelQuadAtAPixelCentreCoversExactlyThatPixel) {
  IDirect3DTexture9* rt = renderTarget(kW, kH);
  bindTarget(rt);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The quad spans 4.5 to 5.5 and 2.5 to 3.5 around the centre (5, 3). Since every pixel is
  // checked, a half-pixel error would show up as a missing green pixel or a stray one.
  drawPixelRect(5, 3, 6, 4, kGreen, kW, kH);
  std::vector<uint32_t> px = readBack(rt);
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x) EXPECT_EQ(px[y * kW + x], (x == 5 && y == 3) ? kGreen : kBlack) << x << "," << y;
  rt->Release();
}

TEST_F(Pixels, ClockwiseIsFrontAndCcwCullRemovesCounterClockwise) {
  IDirect3DTexture9* rt = renderTarget(8, 8);
  bindTarget(rt);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  // Left half clockwise on screen (kept), right half counter-clockwise (culled).
  Vertex cw[3] = {{-1, 1, 0.5f, kRed, 0, 0}, {0, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}};
  Vertex ccw[3] = {{0, 1, 0.5f, kGreen, 0, 0}, {0, -1, 0.5f, kGreen, 0, 0}, {1, 1, 0.5f, kGreen, 0, 0}};
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(Vertex));
  dev->SetVertexDeclaration(decl);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(Vertex));
  std::vector<uint32_t> px = readBack(rt);
  // The corners of the left triangle are (0, 0), (4, 0) and (0, 8) in pixel units, those of the
  // right one (4, 0), (4, 8) and (8, 0), so pixel (0, 1) belongs to the first and (5, 1) to the
  // second.
  EXPECT_EQ(px[1 * 8 + 0], kRed);
  EXPECT_EQ(px[1 * 8 + 5], kBlack);
  // The opposite cull mode must swap the outcome, which shows that the green triangle was absent
  // because of its winding and not because its geometry misses the pixel.
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(Vertex));
  dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(Vertex));
  px = readBack(rt);
  EXPECT_EQ(px[1 * 8 + 0], kBlack);
  EXPECT_EQ(px[1 * 8 + 5], kGreen);
  rt->Release();
}

TEST_F(Pixels, DepthRangeIsZeroToOneAndClearsSetDepthAndStencil) {
  IDirect3DTexture9* rt = renderTarget(8, 8);
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
  bindTarget(rt);
  dev->SetDepthStencilSurface(ds);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  // This is the only clear of depth and stencil in the test; everything below relies on the 0.5
  // and 7 written here.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlack, 0.5f, 7), D3D_OK);

  struct Case {
    float z;
    bool drawn;
  } cases[] = {{-0.25f, false},  // behind the near plane in D3D's range (GL's -1..1 would keep it)
               {0.6f, false},    // fails LESS against the cleared 0.5
               {0.4f, true}};
  for (const Case& c : cases) {
    // Without the depth flag the 1.0 is ignored and the depth buffer is kept. The first two cases
    // write no depth, so 0.5 is still there when 0.4 is compared; a case added after that one
    // would meet 0.4 instead.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    drawPixelRect(0, 0, 8, 8, kRed, 8, 8, c.z);
    EXPECT_EQ(readBack(rt)[27], c.drawn ? kRed : kBlack) << c.z;
  }
  // The stencil clear value: EQUAL 7 passes, EQUAL 3 does not.
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  // Depth testing is off from here on because the last case left 0.4 in the buffer: the default z
  // of 0.5 would fail LESS whatever the stencil test says.
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  // The stencil operations are at their D3D9 default, KEEP, so the first pass leaves the 7 in
  // place for the second.
  for (DWORD ref : {7u, 3u}) {
    dev->SetRenderState(D3DRS_STENCILREF, ref);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    drawPixelRect(0, 0, 8, 8, kGreen, 8, 8);
    EXPECT_EQ(readBack(rt)[27], ref == 7 ? kGreen : kBlack) << ref;
  }
  // The device holds a reference to the bound surface as well, so it is unbound before the test
  // gives up its own.
  dev->SetDepthStencilSurface(nullptr);
  ds->Release();
  rt->Release();
}

TEST_F(Pixels, UploadedTextureReadsBackTexelForPixel) {
  // 8 x 4 texture filled through a system-memory surface and UpdateSurface, drawn 1:1 with point
  // sampling by a D3D9-style full-screen quad.
  constexpr UINT w = 8, h = 4;
  IDirect3DTexture9 *tex = nullptr, *rt = renderTarget(w, h);
  ASSERT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex, nullptr), D3D_OK);
  IDirect3DSurface9 *sys = nullptr, *level = nullptr;
  // A plain default-pool texture cannot be locked, so the texels are written to a system-memory
  // surface and copied over; UpdateSurface takes exactly this pair of pools.
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
  // Red follows x and green follows y, so a flip, a transposition or a shift by one texel changes
  // the colour. The largest values are 210, 180 and 10, so no channel spills into its neighbour.
  auto texel = [](UINT x, UINT y) { return 0xff000000u | (x * 30) << 16 | (y * 60) << 8 | (x + y); };
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = texel(x, y);
  sys->UnlockRect();
  tex->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev->UpdateSurface(sys, nullptr, level, nullptr), D3D_OK);
  level->Release();
  sys->Release();

  bindTarget(rt);
  useTextureOnly();
  dev->SetTexture(0, tex);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The quad starts half a pixel before centre 0, so pixel x samples u = (x + 0.5) / 8, the middle
  // of texel x. With D3D9's default point filter the comparison can therefore be exact. The black
  // vertex colour is multiplied by 0.
  drawPixelRect(0, 0, w, h, kBlack, w, h);
  std::vector<uint32_t> px = readBack(rt);
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x) EXPECT_EQ(px[y * w + x], texel(x, y)) << x << "," << y;
  dev->SetTexture(0, nullptr);
  tex->Release();
  rt->Release();
}

TEST_F(Pixels, Dxt1BlockSamplesToItsFourColours) {
  // colour0 red, colour1 blue (565), colour0 > colour1: four-colour mode. Row r uses index r.
  const uint8_t block[8] = {0x00, 0xf8, 0x1f, 0x00, 0x00, 0x55, 0xaa, 0xff};
  IDirect3DTexture9 *tex = nullptr, *rt = renderTarget(4, 4);
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // For block-compressed formats the pitch counts a row of blocks: four texels make one DXT1 block
  // of 8 bytes, so one copy fills the level.
  EXPECT_EQ(lr.Pitch, 8);
  memcpy(lr.pBits, block, 8);
  tex->UnlockRect(0);
  bindTarget(rt);
  useTextureOnly();
  dev->SetTexture(0, tex);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  drawPixelRect(0, 0, 4, 4, kBlack, 4, 4);
  std::vector<uint32_t> px = readBack(rt);
  // The last two colours are the thirds between the endpoints: 2/3 of 255 is 170 (0xaa) and 1/3 is
  // 85 (0x55). Decoders may round these differently, hence the tolerance of 3.
  const uint32_t expect[4] = {0xffff0000, 0xff0000ff, 0xffaa0055, 0xff5500aa};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(near(px[y * 4 + x], expect[y], 3)) << std::hex << px[y * 4 + x] << " row " << y;
  dev->SetTexture(0, nullptr);
  tex->Release();
  rt->Release();
}

TEST_F(Pixels, InstancedDrawPlacesOneQuadPerInstanceRecord) {
  // Stream 0: a one-pixel quad at the origin; stream 1: per instance an offset in pixels
  // (TEXCOORD1) and a colour (COLOR0).
  const char* instVs = R"(#version 430
layout(std140, binding = 0) uniform VsConst { vec4 c[256]; };
layout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };
layout(location = 0) in vec4 pos;
layout(location = 2) in vec4 col;
layout(location = 5) in vec4 offs;
layout(location = 12) out vec4 vcol;
layout(location = 0) out vec4 vuv;
void main() {
  vec2 p = pos.xy + offs.xy;  // pixel coordinates, D3D9 style (centres at integers)
  gl_Position = vec4(p.x * c[0].x - 1.0, 1.0 - p.y * c[0].y, 0.5, 1.0);
  vcol = col;
  vuv = vec4(0.0);
  gl_Position.xy += tessPosFix.xy * gl_Position.w;
}
)";
  IDirect3DVertexShader9* ivs = makeVs(instVs);
  // Stream 0 advances per vertex and stream 1 per instance. The offsets 0 and 8 in stream 1 must
  // match the members of Inst, which is 12 bytes long.
  const D3DVERTEXELEMENT9 el[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
                                  {1, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                  D3DDECL_END()};
  IDirect3DVertexDeclaration9* idecl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(el, &idecl), D3D_OK);
  // Half a pixel to each side of the origin: added to the offset (4, 2) this spans 3.5 to 4.5 and
  // 1.5 to 2.5, which covers the centre of pixel (4, 2) and no other.
  const float quad[8] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  struct Inst {
    float x, y;
    D3DCOLOR c;
  } inst[3] = {{1, 1, kRed}, {4, 2, kGreen}, {6, 0, kBlue}};
  // Despite its name ib1 is a vertex buffer, the one with the instance records; the index buffer
  // is ib.
  IDirect3DVertexBuffer9 *vb = nullptr, *ib1 = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateVertexBuffer(sizeof inst, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &ib1, nullptr), D3D_OK);
  ASSERT_EQ(dev->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* p;
  vb->Lock(0, 0, &p, 0); memcpy(p, quad, sizeof quad); vb->Unlock();
  ib1->Lock(0, 0, &p, D3DLOCK_DISCARD); memcpy(p, inst, sizeof inst); ib1->Unlock();
  ib->Lock(0, 0, &p, 0); memcpy(p, idx, sizeof idx); ib->Unlock();

  IDirect3DTexture9* rt = renderTarget(8, 4);
  bindTarget(rt);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // The shader turns pixels into clip space with these factors: on the 8-pixel width, x = 4 gives
  // 4 * 0.25 - 1 = 0, the middle of the target.
  const float scale[4] = {2.0f / 8, 2.0f / 4, 0, 0};
  dev->SetVertexShaderConstantF(0, scale, 1);
  dev->SetVertexShader(ivs);
  dev->SetVertexDeclaration(idecl);
  dev->SetStreamSource(0, vb, 0, 8);
  dev->SetStreamSource(1, ib1, 0, sizeof(Inst));
  dev->SetIndices(ib);
  // The 3 is the number of instances to draw; the 1 on stream 1 moves on by one record after each
  // instance. The draw call itself describes a single quad of 4 vertices and 2 triangles.
  ASSERT_EQ(dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 3), D3D_OK);
  ASSERT_EQ(dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1), D3D_OK);
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // The frequencies are device state and outlast the draw; 1 is the default for ordinary drawing.
  dev->SetStreamSourceFreq(0, 1);
  dev->SetStreamSourceFreq(1, 1);
  std::vector<uint32_t> px = readBack(rt);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 8; ++x) {
      // No two instances share a pixel, so the order of the records does not affect the expected
      // picture.
      uint32_t want = kBlack;
      for (const Inst& i : inst)
        if (x == (UINT)i.x && y == (UINT)i.y) want = i.c;
      EXPECT_EQ(px[y * 8 + x], want) << x << "," << y;
    }
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetStreamSource(1, nullptr, 0, 0);
  dev->SetIndices(nullptr);
  idecl->Release();
  ivs->Release();
  vb->Release();
  ib1->Release();
  ib->Release();
  rt->Release();
}

TEST_F(Pixels, AlphaTestComparesAgainstEightBitReference) {
  IDirect3DTexture9* rt = renderTarget(4, 4);
  bindTarget(rt);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  // The quad's alpha is 0x80, which is 128: it passes GREATEREQUAL at reference 128 and fails at
  // 129, so an error of a single step in the comparison is caught.
  for (DWORD ref : {128u, 129u}) {
    dev->SetRenderState(D3DRS_ALPHAREF, ref);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    drawPixelRect(0, 0, 4, 4, 0x80ff0000, 4, 4);
    EXPECT_EQ(readBack(rt)[5], ref == 128 ? 0x80ff0000u : kBlack) << ref;
  }
  rt->Release();
}

TEST_F(Pixels, FrontBufferHoldsThePresentedPictureAtTheClientPosition) {
  // No target is bound here: the clear goes to the back buffer, which Present then shows.
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff204060, 1.0f, 0), D3D_OK);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  IDirect3DSurface9* cap = nullptr;
  // GetFrontBufferData delivers the whole screen, even for a windowed device, so the surface has
  // the size of the display mode, not of the window.
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &cap, nullptr), D3D_OK);
  ASSERT_EQ(dev->GetFrontBufferData(0, cap), D3D_OK);
  int wx, wy;
  SDL_GetWindowPosition(window, &wx, &wy);
  D3DLOCKED_RECT lr;
  // Only the client area is locked. The pixel pointer then starts at the window's corner, and x
  // and y below count from there.
  RECT r = {wx, wy, wx + (LONG)kW, wy + (LONG)kH};
  ASSERT_EQ(cap->LockRect(&lr, &r, D3DLOCK_READONLY), D3D_OK);
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x)
      ASSERT_EQ(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] & 0xffffff, 0x204060u);
  cap->UnlockRect();
  cap->Release();
}

TEST_F(Pixels, RepeatedDrawWithUnchangedStateSendsNoStateToGl) {
  IDirect3DTexture9* rt = renderTarget(4, 4);
  bindTarget(rt);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  Vertex q[4] = {{-1, 1, 0.5f, kRed, 0, 0}, {1, 1, 0.5f, kRed, 0, 0}, {-1, -1, 0.5f, kRed, 0, 0}, {1, -1, 0.5f, kRed, 0, 0}};
  void* p;
  vb->Lock(0, 0, &p, 0);
  memcpy(p, q, sizeof q);
  vb->Unlock();
  // The vertices live in a buffer because DrawPrimitiveUP hands them over anew on each call, which
  // would not suit a check for zero uploads.
  dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  // The read-back comes before the counters are reset, so its own work is not counted, but the
  // draw measured next still has to find the state undisturbed by it.
  EXPECT_EQ(readBack(rt)[0], kRed);
  d3d9ResetCounters(dev);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  D3D9Counters c = d3d9GetCounters(dev);
  EXPECT_EQ(c.draws, 1u);
  EXPECT_EQ(c.stateChanges, 0u);
  EXPECT_EQ(c.uploads, 0u);
  EXPECT_EQ(c.programSwitches, 0u);
  EXPECT_EQ(d3d9CheckStateCache(dev), nullptr);
  // A real change reaches GL once.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Setting the same value again must not add a second change to the count.
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
  EXPECT_EQ(d3d9GetCounters(dev).stateChanges, 1u);
  EXPECT_EQ(d3d9CheckStateCache(dev), nullptr);
  // Blending is now on, but the default factors ONE and ZERO replace the target colour, so the
  // pixel stays red.
  EXPECT_EQ(readBack(rt)[0], kRed);
  dev->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
  rt->Release();
}

TEST_F(Pixels, EventQueryCompletesWithoutBlocking) {
  IDirect3DQuery9* q = nullptr;
  ASSERT_EQ(dev->CreateQuery(D3DQUERYTYPE_EVENT, &q), D3D_OK);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  ASSERT_EQ(q->Issue(D3DISSUE_END), D3D_OK);
  // Each poll returns at once; under load the card may need a while to get there.
  HRESULT hr = S_FALSE;
  // The deadline keeps a query that never completes from hanging the test; hr is then still
  // S_FALSE and the check after the loop fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (hr == S_FALSE && std::chrono::steady_clock::now() < until) {
    // The flush flag makes sure the commands before the query are submitted; without it the loop
    // could wait for work that was never sent. An error code also ends the loop.
    hr = q->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    if (hr == S_FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(hr, S_OK);
  q->Release();
}

}  // namespace

// With vertical sync a Present waits for the display's refresh even where the GL swap does not
// (Xvfb): ten pictures take at least nine periods of the refresh rate (60 Hz when unknown).
TEST_F(Pixels, VsyncPresentsAtMostOncePerRefresh) {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  int hz = (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) ? mode.refresh_rate : 0;
  // SDL reports a refresh rate of 0 when it is unspecified, and dividing by it below would make no
  // sense.
  if (hz <= 0 || hz > 1000) hz = 60;
  for (UINT interval : {D3DPRESENT_INTERVAL_ONE, D3DPRESENT_INTERVAL_IMMEDIATE}) {
    pp.PresentationInterval = interval;
    // The interval belongs to the presentation parameters, so changing it takes a Reset. D3D9
    // requires default-pool resources to be released first, and this test creates none.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // One untimed picture comes first, so the clock starts after a Present. The first timed one
    // may still finish early, which is why ten pictures count as nine periods: 0.15 s at 60 Hz.
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const Uint64 start = SDL_GetPerformanceCounter();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
    if (interval == D3DPRESENT_INTERVAL_ONE)
      EXPECT_GE(seconds, 9.0 / hz) << hz << " Hz";
    else
      EXPECT_LT(seconds, 9.0 / hz) << "no pacing without vertical sync";
  }
}

// A viewport over the whole target is widened four times in GL (the guard band) for vertex
// stages that end in the compiler module's position statement: triangles reaching past the
// target must cover exactly the pixels, with the same colours, that the clipped ones of a stage
// without it cover; a smaller viewport still cuts them at its edges.
TEST_F(Pixels, TrianglesPastTheTargetEdgesDrawAsTheClippedOnes) {
  std::string guarded = kVs;
  const std::string plainFix = "  gl_Position.xy += tessPosFix.xy * gl_Position.w;\n";
  // plainFix has to match the statement in kVs to the letter; otherwise find returns npos and
  // replace throws std::out_of_range.
  guarded.replace(guarded.find(plainFix), plainFix.size(), hlslblob::kPosFixStatement);
  IDirect3DVertexShader9* guardVs = makeVs(guarded);
  ASSERT_NE(guardVs, nullptr);
  IDirect3DTexture9* rt = renderTarget(kW, kH);
  bindTarget(rt);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Inside the band, past it (x = 9 is beyond four target widths), and crossing two corners.
  const Vertex tris[][3] = {
      {{-1.7f, 1.9f, 0.5f, kRed, 0, 0}, {2.3f, 0.1f, 0.5f, kGreen, 0, 0}, {-0.4f, -2.6f, 0.5f, kBlue, 0, 0}},
      {{-9.0f, 0.3f, 0.5f, kRed, 0, 0}, {0.6f, 9.0f, 0.5f, kGreen, 0, 0}, {0.9f, -0.8f, 0.5f, kBlue, 0, 0}},
      {{-1.3f, -1.2f, 0.5f, 0xff808080, 0, 0}, {1.1f, 1.4f, 0.5f, kGreen, 0, 0}, {1.6f, -1.5f, 0.5f, kRed, 0, 0}}};
  for (const auto& t : tris) {
    std::vector<uint32_t> px[2];
    for (int k = 0; k < 2; ++k) {
      // px[0] comes from the stage with the module's statement and px[1] from the plain one, which
      // serves as the reference.
      dev->SetVertexShader(k ? vs : guardVs);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
      ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, t, sizeof(Vertex)), D3D_OK);
      px[k] = readBack(rt);
    }
    // Past the band both clip, at different planes: the cut vertices round differently, so a
    // pixel centre on the cut triangle's edge may fall either way.
    const int allowed = &t - tris == 1 ? 2 : 0;
    int covered = 0, differ = 0;
    for (UINT i = 0; i < kW * kH; ++i) {
      // A blend of these vertex colours always keeps some red, green or blue, so black marks
      // exactly the pixels the triangle does not cover.
      covered += px[0][i] != kBlack;
      if ((px[0][i] == kBlack) != (px[1][i] == kBlack)) {
        // A pixel covered in only one picture is counted here and skipped below, since comparing
        // its colour with the background says nothing about interpolation.
        ++differ;
        continue;
      }
      for (int s = 0; s < 32; s += 8) {
        const int a = int(px[0][i] >> s & 0xff), b = int(px[1][i] >> s & 0xff);
        EXPECT_LE(std::abs(a - b), 1) << "pixel " << i << " channel " << s / 8;
      }
    }
    EXPECT_LE(differ, allowed) << "triangle " << &t - tris;
    // Covering some pixels but not all means that at least one edge crosses the target; an empty
    // or a full picture would make the comparison pass without testing an edge.
    EXPECT_GT(covered, 0);
    EXPECT_LT(covered, int(kW * kH));
  }
  // A viewport of a part of the target: nothing is drawn outside it.
  dev->SetVertexShader(guardVs);
  // The clear has to come before SetViewport, because D3D9 limits Clear to the viewport:
  // afterwards it would leave the last triangle standing outside the part.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
  const D3DVIEWPORT9 part = {4, 2, 8, 6, 0, 1};
  ASSERT_EQ(dev->SetViewport(&part), D3D_OK);
  // Large enough to fill the viewport: even at its bottom, y = -1, the triangle still spans x from
  // -1 to 1.
  const Vertex big[3] = {{-3, 3, 0.5f, kRed, 0, 0}, {3, 3, 0.5f, kRed, 0, 0}, {0, -3, 0.5f, kRed, 0, 0}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, big, sizeof(Vertex)), D3D_OK);
  std::vector<uint32_t> px = readBack(rt);
  for (UINT y = 0; y < kH; ++y)
    for (UINT x = 0; x < kW; ++x) {
      // The viewport starts at (4, 2) and is 8 by 6, so it holds columns 4 to 11 and rows 2 to 7.
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 8;
      EXPECT_EQ(px[y * kW + x], inside ? kRed : kBlack) << x << "," << y;
    }
  // The fixture's shader is bound again first, so the device no longer uses guardVs when the test
  // releases it.
  dev->SetVertexShader(vs);
  guardVs->Release();
  rt->Release();
}
