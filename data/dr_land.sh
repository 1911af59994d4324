// The land into the G-buffer (quality "high"): albedo and aperture, normal and depth, material.
// One interpolated vector: the software rasteriser sets up every interpolated vector per
// triangle, and the normal-map coordinates and cell follow from the map coordinates.
#include "terrain_vs.h"
#include "gbuffer.h"

struct DrLandV {
  float4 pos : SV_Position;
  float3 uvDepth : TEXCOORD0;  // map coordinates (xy), view depth / far (z)
};

#ifdef VSH
DrLandV makeV(float2 local, float h) {
  TerrainV t = terrainVertex(local, h);
  DrLandV o;
  o.pos = t.pos;
  o.uvDepth = float3(t.mapUv, dot(float4(t.eye + cameraPos.xyz, 1), viewDepthColumn));
  return o;
}
#ifdef INST
DrLandV vsh(float2 uv : POSITION0, float2 cell : POSITION1, float4 corners : POSITION2) {
  float h = lerp(lerp(corners.x, corners.y, uv.x), lerp(corners.z, corners.w, uv.x), uv.y);
  return makeV(cell + uv, h);
}
#else
DrLandV vsh(float2 cell : POSITION0, float h : POSITION1) { return makeV(cell, h); }
#endif
#endif

#ifdef PSH
#include "land_surface.h"
Texture2D apertureMap : register(t0);
SamplerState apertureSampler : register(s0);

GBufferOut psh(DrLandV i) {
  float2 mapUv = i.uvDepth.xy;
  float3 n;
  float3 albedo = landAlbedo(mapUv, mapUvToNormalUv(mapUv), mapUvToCell(mapUv), n);
  GBufferOut o;
  o.albedo = float4(albedo, apertureMap.Sample(apertureSampler, mapUv).r);
  o.normalDepth = encodeNormalDepth(n, i.uvDepth.z);
  o.material = float4(0, 0, 0, 0.05);
  return o;
}
#endif
