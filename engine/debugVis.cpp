/*
 * Turns debug shapes into 16-byte vertices written straight into a locked vertex buffer and draws
 * them in batches. Boxes and crosses break down into triangles and lines, which reserve space
 * through beginPrim and store their corners with putVertex. debugVisBegin has to come first, since
 * it sets the render state and locks the buffer; debugVisEnd draws the rest and turns culling back
 * on. A non-null vbPtr marks the open batch, and drawing without one trips an assertion.
 */
#include "engine/debugVis.h"

#include <emmintrin.h>

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"

namespace {

Shader* debugVisShader = nullptr;
IDirect3DVertexDeclaration9* debugVisDecl = nullptr;
VertexBuf* debugVisVB = nullptr;
D3DPRIMITIVETYPE debugVisPrimType = D3DPT_TRIANGLELIST;
int pending = 0;
int drawCalls = 0;
int* vbPtr = nullptr;  // 32-bit words of the locked buffer while a batch is open

const VertexElem kDebugLayout[] = {
    {0, 0, 3, 0, 0},   // FLOAT3 POSITION
    {12, 0, 5, 2, 0},  // D3DCOLOR COLOR
    {0, 255, 0, 0, 0},
};

void lockBatch() {
  vbPtr = static_cast<int*>(lock_vb(debugVisVB, 0, 0));
  ASSERT(vbPtr);
}

// Unlocks and draws what is pending; the streaming stores are fenced before the buffer is
// handed back.
void drawPending() {
  _mm_sfence();
  unlock_vb(debugVisVB);
  vbPtr = nullptr;
  if (pending > 0) {
    draw_prim(debugVisPrimType, 0, pending);
    ++drawCalls;
  }
  pending = 0;
}

// Streaming stores are weakly ordered, which is why drawPending needs its fence before the unlock.
// The w component is dropped: the layout has room only for x, y, z and a packed colour.
void putVertex(int* w, Vec4 p, ArgbColor c) {
  _mm_stream_si32(w, int(p.xBits()));
  _mm_stream_si32(w + 1, int(p.yBits()));
  _mm_stream_si32(w + 2, int(p.zBits()));
  _mm_stream_si32(w + 3, int(c.argb));
}

// Room for one primitive of the kind: a kind change or a full buffer draws what is pending.
int* beginPrim(D3DPRIMITIVETYPE kind) {
  ASSERT(vbPtr);
  const int verts = kind == D3DPT_TRIANGLELIST ? 3 : 2;
  const int pendingVerts = pending * (debugVisPrimType == D3DPT_TRIANGLELIST ? 3 : 2);
  // With 4096 vertices a batch holds 1365 triangles: one more would need 4095 + 3 = 4098 and
  // forces a draw. Lines fill the buffer exactly, at 2048.
  if (kind != debugVisPrimType || pendingVerts + verts > DEBUG_VIS_VERTS) {
    if (pending > 0) {
      drawPending();
      lockBatch();
    }
    debugVisPrimType = kind;
  }
  // Computed after the possible draw, because that resets pending and the new lock may return
  // another address. A vertex takes four words, so the third triangle starts at word 2 * 3 * 4 =
  // 24.
  int* w = vbPtr + pending * verts * 4;
  ++pending;
  return w;
}

// Corner 5 (bits 1 and 4) is (hi.x, lo.y, hi.z). Both box functions depend on this numbering.
void boxCorners(Vec4 lo, Vec4 hi, Vec4 out[8]) {
  for (int i = 0; i < 8; ++i)
    out[i] = Vec4((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z(), 1.0f);
}

}  // namespace

void initDebugVis() {
  debugVisDecl = make_vertex_decl(kDebugLayout);
  debugVisShader = new_shader("debug_vis.sh", nullptr);
  debugVisVB = new_vb(DEBUG_VIS_VERTS * DEBUG_VIS_VERTEX_BYTES, 0);
  if (!debugVisVB) fatalError("can't create debugVis vertex buffer");
}

void shutdownDebugVis() {
  free_vb(debugVisVB);
  debugVisVB = nullptr;
  free_shader(debugVisShader);
  debugVisShader = nullptr;
  debugVisDecl = nullptr;  // the declaration cache owns it
  vbPtr = nullptr;
  pending = 0;
}

void debugVisBegin() {
  ASSERT(!vbPtr);
  set_vertex_decl(debugVisDecl);
  set_vb(0, debugVisVB, 0, DEBUG_VIS_VERTEX_BYTES);
  set_shader(debugVisShader);
  set_culling(false);
  lockBatch();
  debugVisPrimType = D3DPT_TRIANGLELIST;
  pending = 0;
  drawCalls = 0;
}

void debugVisFlush(bool final) {
  ASSERT(vbPtr);
  // With nothing pending the existing lock is kept, so no empty unlock and relock takes place.
  if (pending == 0 && !final) return;
  drawPending();
  if (!final) lockBatch();
}

void debugVisEnd() {
  ASSERT(vbPtr);
  drawPending();
  set_culling(true);
}

int debugVisPending() { return pending; }
int debugVisDrawCalls() { return drawCalls; }

void debugVisLine(Vec4 p0, Vec4 p1, ArgbColor c0, ArgbColor c1) {
  int* w = beginPrim(D3DPT_LINELIST);
  putVertex(w, p0, c0);
  putVertex(w + 4, p1, c1);
}

void debugVisLine(Vec4 p0, Vec4 p1, ArgbColor c) { debugVisLine(p0, p1, c, c); }

void debugVisShadedTriangle(Vec4 p0, Vec4 p1, Vec4 p2, ArgbColor c0, ArgbColor c1, ArgbColor c2) {
  int* w = beginPrim(D3DPT_TRIANGLELIST);
  putVertex(w, p0, c0);
  putVertex(w + 4, p1, c1);
  putVertex(w + 8, p2, c2);
}

void debugVisTriangle(Vec4 p0, Vec4 p1, Vec4 p2, ArgbColor c) { debugVisShadedTriangle(p0, p1, p2, c, c, c); }

void debugVisSolidBox(Vec4 a, Vec4 b, ArgbColor c, float margin) {
  const Vec4 m = Vec4::splat(margin);
  Vec4 v[8];
  // Taking the minimum and maximum first lets a and b be any two opposite corners, and makes a
  // positive margin grow the box on every side.
  boxCorners(min(a, b) - m, max(a, b) + m, v);
  // Corner index bits: 1 x, 2 y, 4 z. Two triangles per face; culling is off in the batch.
  static const uint8_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (const auto& f : kFaces) {
    debugVisTriangle(v[f[0]], v[f[1]], v[f[2]], c);
    debugVisTriangle(v[f[0]], v[f[2]], v[f[3]], c);
  }
}

// Both corners are the centre, so the margin alone gives the cube its size.
void debugVisBox(Vec4 centre, float halfSize, ArgbColor c) { debugVisSolidBox(centre, centre, c, halfSize); }

void debugVisWireBox(Vec4 a, Vec4 b, ArgbColor c) {
  Vec4 v[8];
  boxCorners(min(a, b), max(a, b), v);
  // Each edge joins two corners that differ in one bit.
  for (int i = 0; i < 8; ++i)
    for (int bit = 1; bit < 8; bit <<= 1)
      if (!(i & bit)) debugVisLine(v[i], v[i | bit], c);
}

void debugVisCross(Vec4 centre, float halfSize, ArgbColor c) {
  for (int axis = 0; axis < 3; ++axis) {
    const Vec4 d(axis == 0 ? halfSize : 0.0f, axis == 1 ? halfSize : 0.0f, axis == 2 ? halfSize : 0.0f, 0.0f);
    debugVisLine(centre - d, centre + d, c);
  }
}
