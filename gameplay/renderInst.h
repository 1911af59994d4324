#pragma once
// Instanced model batches: one batch per model collects packed per-instance records during the
// frame (in pooled 4080-byte blocks) and draws them through one shared dynamic vertex buffer,
// the mesh on stream 0 and the records on stream 1, as few draws as the buffer allows.
#include <cstdint>

#include "cont/ChainBuf.h"
#include "engine/d3d_render.h"
#include "foundation/vecmath.h"

struct Mesh;
struct Shader;
struct Texture;
struct SurfaceTile;

// Bytes of the shared instance buffer and of every pool block: a full block is one draw.
constexpr int INSTANCE_BUFFER_SIZE = 4080;


class InstRender {
 public:
  ChainBuf records;
  Mesh* mesh;
  Shader* shader;
  IDirect3DVertexDeclaration9* vdecl;
  Texture* texture;

  InstRender();
  // The class's stream-1 elements and their number.
  virtual const VertexElem* instanceDecl(int* count) = 0;
  virtual int instanceSize() = 0;

  // Mesh (fatal when missing), declaration, the shader of the current quality, first texture.
  void load(const char* fileName);
  // Draws and empties the batch; an empty batch binds and draws nothing.
  void render();
  // The mesh's shadow spheres, moved by m and with their radii scaled.
  void addShadowSpheres(const Mat4& m, float scale);
};

class SimpleInstRender : public InstRender {
 public:
  const VertexElem* instanceDecl(int* count) override;
  int instanceSize() override { return 28; }
};

class SplineInstRender : public InstRender {
 public:
  const VertexElem* instanceDecl(int* count) override;
  int instanceSize() override { return 64; }
};

class BuildingInstRender : public InstRender {
 public:
  const VertexElem* instanceDecl(int* count) override;
  int instanceSize() override { return 24; }
};

constexpr int BUILDING_PIECE_COUNT = 19;

extern SimpleInstRender stone1Render;
extern SimpleInstRender wyvernHeadRender;
extern SimpleInstRender wyvernTailRender;
extern SplineInstRender wyvernBodyRender;
extern BuildingInstRender* const buildingPieceRenders[BUILDING_PIECE_COUNT];
// The 23 model files in load and draw order: stone, wyvern head, tail, body, the 19 pieces.
extern const char* const instanceMeshFiles[4 + BUILDING_PIECE_COUNT];

void createInstanceBuffer();
void releaseInstanceBuffer();
// The buffer and the 23 batches, in the table's order; also connects the gameplay's hooks.
void loadInstanceMeshes();
// Before the device closes (its buffers, meshes and shaders go with it): the instance buffer is
// freed, the batches emptied and unloaded and the gameplay's hooks disconnected, so a later
// loadInstanceMeshes on a new device starts afresh.
void releaseInstanceMeshes();

// Record writers.
void addSimpleInstance(InstRender* batch, const Mat4& m, ArgbColor colour);
void addSimpleInstanceQuat(InstRender* batch, Vec4 position, Vec4 q, float scale, ArgbColor colour);
void addSplineInstance(InstRender* batch, const Vec4 rows[4], Vec4 side0, Vec4 side1,
                       ArgbColor color0, ArgbColor color1);
void addBuildingInstance(InstRender* batch, int x, int z, int orientation, float h00, float h10,
                         float h01, float h11);
// A building tile near the camera, at its unwrapped cell; heights from the displayed land.
void emitBuildingPiece(const SurfaceTile& tile, int x, int z);

// Unlocks; draws what was written with mesh (instancing by the count); locks again unless final.
void flushInstances(Mesh* mesh, bool final);
// All 23 batches in order, the building pieces without back-face culling; frequencies reset.
void renderAllInstances();
