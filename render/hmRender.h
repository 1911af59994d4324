#pragma once
// The terrain renderer: graphics-card copies of the world (a height texture of land plus water,
// colour and overlay textures of the surface tiles, and normal and aperture maps computed from
// the heights by full-screen passes), the camera-centred meshes rebuilt every frame (instanced
// near patches, the circular land grid, the water with its shore skirt, the horizon ring) and
// their draws. Also the foam advection of every update step.
//
// Normal and aperture maps come as old/new pairs blended every frame into a current map, so the
// shading moves smoothly from one update step to the next.
#include <cstdint>

#include "foundation/vecmath.h"
#include "terrain/hmWorld.h"

struct Shader;
struct Texture;
struct VertexBuf;
struct IndexBuf;
struct IDirect3DVertexDeclaration9;

// Set by markTerrainDirty and by every foam step; the next frame uploads the world again.
extern uint8_t terrainDirty;

// ---- Resources (null until initLandRender, and after releaseLandRender)
extern Texture* heightTexture;  // 256 x 256 R32F: land height + water depth
extern Texture* colorTexture;   // 256 x 256 A8R8G8B8: tile colours
extern Texture* overlayTexture; // tile overlay colours
extern Texture* normalMapOld;   // 1024 x 1024: previous, latest and blended normal maps
extern Texture* normalMapNew;
extern Texture* normalMapCur;
extern Texture* apertureMapOld;  // 256 x 256, quality "high" only
extern Texture* apertureMapNew;
extern Texture* apertureMapCur;
extern Texture* detailTexture;
extern Texture* foamTexture;  // quality "high" only

extern Shader* landShader;
extern Shader* landInstShader;
extern Shader* waterShader;
extern Shader* loadColorShader;
extern Shader* loadFloatShader;
extern Shader* calcNormShader;
extern Shader* calcAperShaders[3];
extern Shader* interpTexShader;
extern Shader* horizonShader;

extern VertexBuf* pointVB;
extern VertexBuf* landVB;
extern VertexBuf* horizonVB;
extern VertexBuf* patchInstanceVB;
extern VertexBuf* waterVB;
extern VertexBuf* patchVB;
extern IndexBuf* patchIB;
extern IndexBuf* landIB;
extern IndexBuf* horizonIB;
extern IndexBuf* waterIB;

extern IDirect3DVertexDeclaration9* landDecl;
extern IDirect3DVertexDeclaration9* patchDecl;
extern IDirect3DVertexDeclaration9* waterDecl;
extern IDirect3DVertexDeclaration9* colorPointDecl;
extern IDirect3DVertexDeclaration9* floatPointDecl;

// ---- Frame meshes
alignas(16) extern float displayHeightMap[HMAP_CELLS];  // the land of this frame
alignas(16) extern float displayDepthMap[HMAP_CELLS];   // the water depth of this frame
extern int patchInstanceCount;
extern int landQuadCount;
extern int landTriangleCount;  // in landIB: the quads' triangles less those facing away
extern bool cutLandBackFaces;  // leave those out (on; the tests compare the picture without)
extern int horizonQuadCount;
extern int waterQuadCount;

constexpr int POINT_BATCH = 4096;  // points per pointVB fill
constexpr int LAND_IB_INDICES = 365574;
constexpr int HORIZON_IB_INDICES = 218886;
constexpr int WATER_IB_INDICES = 390150;
constexpr int HORIZON_GRID = 192;  // vertices per side, one per 4 x 4 cells

// ---- Foam
alignas(16) extern Vec4 foamCoords[2][HMAP_CELLS];  // layer A in (x, y), layer B in (z, w)
extern int foamCoordBuffer;  // the buffer the latest advection wrote
extern int foamStep;         // 0 .. 39, the layer clock

// Start-up (after the sky) and shutdown; initLandRender starts by releasing.
void initLandRender();
void releaseLandRender();
void markTerrainDirty();

// The map passes over a cell rectangle (the frame passes the whole map).
void uploadHeights(int x0, int z0, int nx, int nz);
void uploadColors(int x0, int z0, int nx, int nz);
void calcNormals(int x0, int z0, int nx, int nz);
void calcAperture(int x0, int z0, int nx, int nz);
// cur = old + fraction (new - old), maps of size x size texels.
void interpTexture(Texture* cur, Texture* oldMap, Texture* newMap, float fraction, int size);

// Per frame, t seconds after the last update step: maps (when dirty) and blends, display
// heights and depths, then every mesh around the camera.
void updateLandRender(float t);
void drawLand(float t);
void drawWater(float fraction);
void drawHorizon();

// Once per update step, before the morph and the water step: carries the foam (and, in quality
// "high", the foam texture coordinates) along with the flow; marks the terrain dirty.
void advectFoam(float dt);
// The initial foam state: coordinates (x, z, z, x) in both buffers, buffer 0, step 0.
void resetFoam();

// The grid origin around a camera position: rx, rz = floor(coordinate + 0.5).
void landGridCentre(Vec4 cameraPos, int* rx, int* rz);
// The horizon's fixed index list (quads outside the hole around the centre); returns the quads.
int fillHorizonIndices(uint16_t* out);
// A land or horizon vertex: cell coordinates (relative to the frame's multiple of 256) and height.
struct TerrainVertex {
  int16_t x, z;
  float h;
};
// The HORIZON_GRID^2 horizon vertices around the grid centre (rx, rz), lowered with the distance
// from the exact camera position, coordinates stored relative to (baseX, baseZ); reads the
// display heights and depths.
void fillHorizonVertices(TerrainVertex* out, int rx, int rz, Vec4 camera, int baseX, int baseZ);
// The water's cross-fade weight between the two foam layers at a foam step and frame fraction.
float foamCrossFade(int step, float fraction);

// The building-piece batch (instanced models) takes every building tile near the camera.
void emitBuildingPiece(const SurfaceTile& tile, int x, int z);
