/*
 * Collects packed instance records per model and draws them by copying them into one vertex buffer
 * that all batches share. Writers append to a batch's chain during the frame; render later moves
 * the chain into the locked buffer, and flushInstances unlocks it, draws and locks it again while
 * records remain. The lock pointer and the record count are file-wide, so one batch must finish
 * before the next starts. loadInstanceMeshes has to run before anything is added or drawn, and
 * releaseInstanceMeshes returns the batches to their unloaded state.
 */
#include "gameplay/renderInst.h"

#include <cstring>

#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/mesh.h"
#include "engine/dds_texture.h"
#include "foundation/log.h"
#include "gameplay/gameplayHooks.h"
#include "terrain/hmWorld.h"

// The settings' graphics quality: 1 draws with the meshes' high-quality shaders.
extern int gfxQuality;
// The displayed land heights of the terrain renderer, which building pieces stand on.
extern float displayHeightMap[HMAP_CELLS];

namespace {

// The assertions carry this file's name and their own line numbers, as the logs know them.
void instAssert(bool ok, const char* text, int line) {
  if (!ok) fatalError("%s(%d): failed ASSERT(%s)", "renderInst", line, text);
}

VertexBuf* instanceBuffer = nullptr;
uint8_t* vbptr = nullptr;   // into the locked instance buffer; null while unlocked
int written = 0;            // records in the buffer since the last draw

// The first two numbers are the byte offset and the stream. The offsets must match the order in
// which addSimpleInstance writes: three packed rows at 0, 4 and 8, the position at 12, the colour
// at 24, 28 bytes in all.
const VertexElem SIMPLE_ELEMS[] = {
    {0, 1, 5, 0, 11}, {4, 1, 5, 0, 12}, {8, 1, 5, 0, 13}, {12, 1, 3, 0, 10}, {24, 1, 5, 2, 10},
};
// Matches addSplineInstance: four 12-byte points, then two packed sides and two colours of 4
// bytes, 64 in all.
const VertexElem SPLINE_ELEMS[] = {
    {0, 1, 3, 0, 10},  {12, 1, 3, 0, 11}, {24, 1, 3, 0, 12}, {36, 1, 3, 0, 13},
    {48, 1, 5, 1, 10}, {52, 1, 5, 1, 11}, {56, 1, 5, 2, 10}, {60, 1, 5, 2, 11},
};
// Matches addBuildingInstance: two 16-bit cell coordinates, four float heights at 4, the
// orientation colour at 20, 24 bytes in all.
const VertexElem BUILDING_ELEMS[] = {
    {0, 1, 6, 0, 10}, {4, 1, 4, 0, 11}, {20, 1, 5, 0, 12},
};

// A lane in [-2, 2] to a byte: 0.25 v + 0.5 as a colour.
uint32_t packRow(Vec4 v) { return vec4ToColor(v * 0.25f + Vec4::splat(0.5f)).argb; }
// A unit vector's lanes in [-1, 1] to bytes.
uint32_t packSide(Vec4 v) { return vec4ToColor(v * 0.5f + Vec4::splat(0.5f)).argb; }

// The cursor is taken by reference and moves on past the value, so the order of the put calls is
// the record layout.
void put32(uint8_t*& p, uint32_t v) {
  memcpy(p, &v, 4);
  p += 4;
}
void putF(uint8_t*& p, float v) {
  memcpy(p, &v, 4);
  p += 4;
}
void putXYZ(uint8_t*& p, Vec4 v) {
  putF(p, v.x());
  putF(p, v.y());
  putF(p, v.z());
}

// Callers start writing at record 0 after a lock, which holds because flushInstances zeroes the
// count when it draws.
void lockInstances(int line) {
  vbptr = static_cast<uint8_t*>(lock_vb(instanceBuffer, 0, 0));
  instAssert(vbptr != nullptr, "vbptr", line);
}

}  // namespace

SimpleInstRender stone1Render;
SimpleInstRender wyvernHeadRender;
SimpleInstRender wyvernTailRender;
SplineInstRender wyvernBodyRender;
namespace {
BuildingInstRender pieceRenders[BUILDING_PIECE_COUNT];
}
BuildingInstRender* const buildingPieceRenders[BUILDING_PIECE_COUNT] = {
    &pieceRenders[0],  &pieceRenders[1],  &pieceRenders[2],  &pieceRenders[3],
    &pieceRenders[4],  &pieceRenders[5],  &pieceRenders[6],  &pieceRenders[7],
    &pieceRenders[8],  &pieceRenders[9],  &pieceRenders[10], &pieceRenders[11],
    &pieceRenders[12], &pieceRenders[13], &pieceRenders[14], &pieceRenders[15],
    &pieceRenders[16], &pieceRenders[17], &pieceRenders[18]};

// The order is significant: piece p loads element 4 + p, and p comes from the tile flags. Piece 5,
// for example, is element 9, the merlon top.
const char* const instanceMeshFiles[4 + BUILDING_PIECE_COUNT] = {
    "stone1.r3d",
    "wyvern-h.r3d",
    "wyvern-t.r3d",
    "wyvern-b.r3d",
    "btiles/roof_corner.r3d",
    "btiles/tower_corner.r3d",
    "btiles/tower_wall1.r3d",
    "btiles/tower_wall2.r3d",
    "btiles/castle_walk.r3d",
    "btiles/merlon_top.r3d",
    "btiles/merlon_corner.r3d",
    "btiles/merlon_wall1.r3d",
    "btiles/merlon_wall2.r3d",
    "btiles/castle_wall1.r3d",
    "btiles/castle_wall2.r3d",
    "btiles/castle_wall3.r3d",
    "btiles/castle_wall4.r3d",
    "btiles/castle_slant1.r3d",
    "btiles/castle_slant2.r3d",
    "btiles/castle_slant3.r3d",
    "btiles/castle_slant4.r3d",
    "btiles/castle_corner1.r3d",
    "btiles/castle_corner2.r3d",
};

InstRender::InstRender()
    : records(instanceBlockPool), mesh(nullptr), shader(nullptr), vdecl(nullptr), texture(nullptr) {}

const VertexElem* SimpleInstRender::instanceDecl(int* count) {
  *count = 5;
  return SIMPLE_ELEMS;
}
const VertexElem* SplineInstRender::instanceDecl(int* count) {
  *count = 8;
  return SPLINE_ELEMS;
}
const VertexElem* BuildingInstRender::instanceDecl(int* count) {
  *count = 3;
  return BUILDING_ELEMS;
}

void InstRender::load(const char* fileName) {
  mesh = getMesh(fileName, true);
  int inum = 0;
  const VertexElem* inst = instanceDecl(&inum);
  // Strictly less, because the list also needs room for the end marker.
  instAssert(mesh->vsd.size() + inum < MAX_VDECL_LEN, "mesh->vsd.size()+inum<MAX_VDECL_LEN", 44);
  VertexElem list[MAX_VDECL_LEN];
  int n = 0;
  for (int i = 0; i < mesh->vsd.size(); i++) list[n++] = mesh->vsd[i];
  for (int i = 0; i < inum; i++) list[n++] = inst[i];
  // Stream 255 marks the end of a Direct3D 9 vertex declaration.
  list[n] = VertexElem{0, 255, 0, 0, 0};
  vdecl = make_vertex_decl(list);
  // The quality is read here and nowhere later, so a changed setting takes effect at the next
  // load.
  shader = new_shader(gfxQuality == 1 ? &mesh->shaderNameHigh[0] : &mesh->shaderName[0], nullptr);
  if (mesh->textureNames.size() > 0) texture = getTexture((const char*)mesh->textureNames[0], true);
}

void InstRender::render() {
  if (records.empty()) return;
  set_vertex_decl(vdecl);
  set_ib(mesh->ib);
  set_shader(shader);
  if (texture) set_texture(0, texture);
  const int size = instanceSize();
  // Whole records per buffer: 4080 / 28 = 145 simple, 4080 / 64 = 63 spline and 4080 / 24 = 170
  // building records.
  const int perDraw = INSTANCE_BUFFER_SIZE / size;
  set_vb(0, mesh->vb, 0, (int)mesh->vertexSize);
  set_vb(1, instanceBuffer, 0, size);
  lockInstances(111);
  for (ChainBufBlock* b = records.first(); b; b = b->next) {
    int n = (int)b->used / size;
    const uint8_t* src = b->data;
    while (n > 0) {
      int room = perDraw - written;
      // The buffer is drawn when another record needs room, not at the moment it fills. With
      // simple blocks of 145 and 55 records, the first fills it, the second forces a draw of 145,
      // and the final flush draws the other 55.
      if (room <= 0) {
        flushInstances(mesh, false);
        room = perDraw;
      }
      const int k = n < room ? n : room;
      memcpy(vbptr + written * size, src, (size_t)k * size);
      src += (size_t)k * size;
      written += k;
      n -= k;
    }
  }
  flushInstances(mesh, true);
  records.clear();
}

void InstRender::addShadowSpheres(const Mat4& m, float scale) {
  for (int i = 0; i < mesh->shadowSpheres.size(); i++) {
    const Vec4 s = mesh->shadowSpheres[i];
    // A sphere holds its centre in x, y, z and its radius in w; w is replaced by 1 so that the
    // matrix's translation applies. The mesh must be loaded.
    emitShadowCaster(transform(Vec4(s.x(), s.y(), s.z(), 1.0f), m), s.w() * scale);
  }
}

void flushInstances(Mesh* m, bool final) {
  instAssert(vbptr != nullptr, "vbptr", 69);
  // The buffer has to be unlocked before it is drawn from. With nothing written and more to come,
  // the current lock is simply kept.
  if (written > 0 || final) {
    unlock_vb(instanceBuffer);
    vbptr = nullptr;
  }
  if (written > 0) {
    set_instancing(written);
    draw_indexed(D3DPT_TRIANGLELIST, 0, 0, (int)m->vertexCount, 0, (int)m->triangleCount);
    written = 0;
  }
  if (!final && !vbptr) lockInstances(86);
}

void createInstanceBuffer() {
  if (!instanceBuffer) instanceBuffer = new_vb(INSTANCE_BUFFER_SIZE, 0);
  if (!instanceBuffer) fatalError("Can't create instances VB");
}

void releaseInstanceBuffer() {
  free_vb(instanceBuffer);
  instanceBuffer = nullptr;
}

namespace {
void hookSimple(InstRender* b, const Mat4& m, ArgbColor c) { addSimpleInstance(b, m, c); }
void hookSimpleQuat(InstRender* b, Vec4 p, Vec4 q, float s, ArgbColor c) {
  addSimpleInstanceQuat(b, p, q, s, c);
}
void hookSpline(InstRender* b, const Vec4 rows[4], Vec4 s0, Vec4 s1, ArgbColor c0, ArgbColor c1) {
  addSplineInstance(b, rows, s0, s1, c0, c1);
}
// addShadowSpheres is a member function, which a plain function pointer cannot hold, hence this
// wrapper.
void hookShadowSpheres(InstRender* b, const Mat4& m, float s) { b->addShadowSpheres(m, s); }
}  // namespace

void releaseInstanceMeshes() {
  releaseInstanceBuffer();
  // A reload must start unlocked and with no records counted, or the first copy would land at a
  // stale offset.
  vbptr = nullptr;
  written = 0;
  InstRender* batches[4] = {&stone1Render, &wyvernHeadRender, &wyvernTailRender, &wyvernBodyRender};
  auto reset = [](InstRender* b) {
    b->records.clear();
    b->mesh = nullptr;
    b->shader = nullptr;
    b->vdecl = nullptr;
    b->texture = nullptr;
  };
  for (InstRender* b : batches) reset(b);
  for (BuildingInstRender* b : buildingPieceRenders) reset(b);
  stone1Batch = wyvernHeadBatch = wyvernTailBatch = wyvernBodyBatch = nullptr;
  addSimpleInstanceHook = nullptr;
  addSimpleInstanceQuatHook = nullptr;
  addSplineInstanceHook = nullptr;
  addShadowSpheresHook = nullptr;
  renderInstancesHook = nullptr;
}

void loadInstanceMeshes() {
  createInstanceBuffer();
  InstRender* batches[4] = {&stone1Render, &wyvernHeadRender, &wyvernTailRender, &wyvernBodyRender};
  for (int i = 0; i < 4; i++) batches[i]->load(instanceMeshFiles[i]);
  for (int i = 0; i < BUILDING_PIECE_COUNT; i++) buildingPieceRenders[i]->load(instanceMeshFiles[4 + i]);
  // The batches and hooks are published after all loads, so gameplay cannot reach a batch through
  // them before its mesh exists.
  stone1Batch = &stone1Render;
  wyvernHeadBatch = &wyvernHeadRender;
  wyvernTailBatch = &wyvernTailRender;
  wyvernBodyBatch = &wyvernBodyRender;
  addSimpleInstanceHook = hookSimple;
  addSimpleInstanceQuatHook = hookSimpleQuat;
  addSplineInstanceHook = hookSpline;
  addShadowSpheresHook = hookShadowSpheres;
  renderInstancesHook = renderAllInstances;
}

// Row lanes must lie in [-2, 2] to fit their bytes: 1 is stored as 0.75 of full scale, while 3
// would need 1.25. The position stays in full floats.
void addSimpleInstance(InstRender* batch, const Mat4& m, ArgbColor colour) {
  uint8_t* p = static_cast<uint8_t*>(batch->records.alloc(28));
  put32(p, packRow(m.rows[0]));
  put32(p, packRow(m.rows[1]));
  put32(p, packRow(m.rows[2]));
  putXYZ(p, m.rows[3]);
  put32(p, colour.argb);
}

void addSimpleInstanceQuat(InstRender* batch, Vec4 position, Vec4 q, float scale, ArgbColor colour) {
  addSimpleInstance(batch, matFromQuat(q, position, scale), colour);
}

// Side lanes are expected in [-1, 1], where -1 packs to 0 and 1 to full scale.
void addSplineInstance(InstRender* batch, const Vec4 rows[4], Vec4 side0, Vec4 side1,
                       ArgbColor color0, ArgbColor color1) {
  uint8_t* p = static_cast<uint8_t*>(batch->records.alloc(64));
  for (int i = 0; i < 4; i++) putXYZ(p, rows[i]);
  put32(p, packSide(side0));
  put32(p, packSide(side1));
  put32(p, color0.argb);
  put32(p, color1.argb);
}

void addBuildingInstance(InstRender* batch, int x, int z, int orientation, float h00, float h10,
                         float h01, float h11) {
  uint8_t* p = static_cast<uint8_t*>(batch->records.alloc(24));
  const int16_t xz[2] = {(int16_t)x, (int16_t)z};
  memcpy(p, xz, 4);
  p += 4;
  putF(p, h00);
  putF(p, h10);
  putF(p, h01);
  putF(p, h11);
  // Orientation bits 0, 1 and 2 each switch one colour byte fully on, so orientation 5 gives
  // 0x00FF00FF.
  uint32_t c = 0;
  if (orientation & 1) c |= 0x000000FFu;
  if (orientation & 2) c |= 0x0000FF00u;
  if (orientation & 4) c |= 0x00FF0000u;
  put32(p, c);
}

void emitBuildingPiece(const SurfaceTile& tile, int x, int z) {
  // The piece sits above bit 10 and the orientation in bits 8 to 10: flags 0x2D00 mean piece 5,
  // orientation 5. A piece number past the table falls back to 0 to keep the index in range.
  int piece = (int)(tile.flags >> 11);
  if (piece >= BUILDING_PIECE_COUNT) piece = 0;
  const int orientation = (int)((tile.flags >> 8) & 7);
  // Heights wrap at the world edge while x and z are passed on unwrapped: at x = 255 the right
  // corners read column 0, yet the piece is still placed at 255.
  auto h = [](int a, int b) { return displayHeightMap[(b & 255) * 256 + (a & 255)]; };
  addBuildingInstance(buildingPieceRenders[piece], x, z, orientation, h(x, z), h(x + 1, z),
                      h(x, z + 1), h(x + 1, z + 1));
}

void renderAllInstances() {
  stone1Render.render();
  wyvernHeadRender.render();
  wyvernTailRender.render();
  wyvernBodyRender.render();
  set_culling(false);
  for (int i = 0; i < BUILDING_PIECE_COUNT; i++) buildingPieceRenders[i]->render();
  set_culling(true);
  // Stream frequencies persist in Direct3D 9, so without this reset later ordinary draws would
  // still be instanced.
  set_instancing(0);
}
