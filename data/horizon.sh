// The far horizon ring (quality "high"): the land's colour under the sky light, mostly fog.
// One interpolated vector (the rasteriser sets up each one per triangle): the normal-map
// coordinates follow from the map coordinates.
#include "terrain_vs.h"

struct HorizonV {
  float4 pos : SV_Position;
  float4 uvEye : TEXCOORD0;  // map coordinates (xy), from the camera to the point (zw: x, z)
};

#ifdef VSH
HorizonV vsh(float2 cell : POSITION0, float h : POSITION1) {
  TerrainV t = terrainVertex(cell, h);
  HorizonV o;
  o.pos = t.pos;
  o.uvEye = float4(t.mapUv, t.eye.xz);
  return o;
}
#endif

#ifdef PSH
#include "sky_light.h"
Texture2D normalMap : register(t1);
Texture2D colorMap : register(t2);
SamplerState horizonSampler : register(s1);

float4 psh(HorizonV i) : SV_Target0 {
  // Register 16 of the terrain draws: half a 256-texel map texel, half a 1024-texel normal texel.
  float2 normalUv = i.uvEye.xy - (0.5 / 256 - 0.5 / 1024);
  float3 n = normalize(normalMap.Sample(horizonSampler, normalUv).xyz * 2 - 1);
  float3 albedo = colorMap.Sample(horizonSampler, i.uvEye.xy).rgb;
  float3 c = albedo * surfaceLight(n, 1);
  float f = saturate((length(i.uvEye.zw) - 100) / 250);
  return float4(lerp(c, fogColor(), 0.5 + 0.5 * f), 1);
}
#endif
