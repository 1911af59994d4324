// The land, quality "low": tile colours with their overlay and the detail texture, lit by the
// sun and the sky through the normal map, fogged towards the sky with distance. With INST the
// near patches: a 5 x 5 grid over one cell, placed by its instance's cell and corner heights.
#include "terrain_vs.h"

#ifdef VSH
#ifdef INST
TerrainV vsh(float2 uv : POSITION0, float2 cell : POSITION1, float4 corners : POSITION2) {
  float h = lerp(lerp(corners.x, corners.y, uv.x), lerp(corners.z, corners.w, uv.x), uv.y);
  return terrainVertex(cell + uv, h);
}
#else
TerrainV vsh(float2 cell : POSITION0, float h : POSITION1) { return terrainVertex(cell, h); }
#endif
#endif

#ifdef PSH
#include "sky_light.h"
#include "land_surface.h"

float4 psh(TerrainV i) : SV_Target0 {
  float3 n;
  float3 albedo = landAlbedo(i.mapUv, i.normalUv, i.cell, n);
  return float4(applyFog(albedo * surfaceLight(n, 1), i.eye), 1);
}
#endif
