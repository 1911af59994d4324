// The far horizon ring (quality "high"): the land's colour under the sky light, mostly fog.
#include "terrain_vs.h"

#ifdef VSH
TerrainV vsh(float2 cell : POSITION0, float h : POSITION1) { return terrainVertex(cell, h); }
#endif

#ifdef PSH
#include "sky_light.h"
Texture2D normalMap : register(t1);
Texture2D colorMap : register(t2);
SamplerState horizonSampler : register(s1);

float4 psh(TerrainV i) : SV_Target0 {
  float3 n = normalize(normalMap.Sample(horizonSampler, i.normalUv).xyz * 2 - 1);
  float3 albedo = colorMap.Sample(horizonSampler, i.mapUv).rgb;
  float3 c = albedo * surfaceLight(n, 1);
  float f = saturate((length(i.eye.xz) - 100) / 250);
  return float4(lerp(c, fogColor(), 0.5 + 0.5 * f), 1);
}
#endif
