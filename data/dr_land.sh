// The land into the G-buffer (quality "high"): albedo and aperture, normal and depth, material.
#include "terrain_vs.h"
#include "gbuffer.h"

struct DrLandV {
  TerrainV t;
  float depth : TEXCOORD5;
};

#ifdef VSH
DrLandV makeV(float2 local, float h) {
  DrLandV o;
  o.t = terrainVertex(local, h);
  o.depth = dot(float4(o.t.eye + cameraPos.xyz, 1), viewDepthColumn);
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
  float3 n;
  float3 albedo = landAlbedo(i.t.mapUv, i.t.normalUv, i.t.cell, n);
  GBufferOut o;
  o.albedo = float4(albedo, apertureMap.Sample(apertureSampler, i.t.mapUv).r);
  o.normalDepth = encodeNormalDepth(n, i.depth);
  o.material = float4(0, 0, 0, 0.05);
  return o;
}
#endif
