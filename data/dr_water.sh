// The water into the G-buffer (quality "high"): the water colour as albedo, flat normal and
// depth; foam from two drifting layers of the foam texture, cross-faded by pixel register 12.
// Two interpolated vectors (the rasteriser sets up each one per triangle).
#include "terrain_vs.h"
#include "gbuffer.h"

struct DrWaterV {
  float4 pos : SV_Position;
  float4 foamUv : TEXCOORD0;
  float4 uvDepthFoam : TEXCOORD1;  // map coordinates (xy), view depth / far (z), foam (w)
};

#ifdef VSH
DrWaterV vsh(float2 cell : POSITION0, float h : POSITION1, float4 foamUv : TEXCOORD0,
             float foam : TEXCOORD1) {
  TerrainV t = terrainVertex(cell, h);
  DrWaterV o;
  o.pos = t.pos;
  o.foamUv = foamUv;
  o.uvDepthFoam = float4(t.mapUv, dot(float4(t.eye + cameraPos.xyz, 1), viewDepthColumn), foam);
  return o;
}
#endif

#ifdef PSH
float4 foamFade : register(c12);
Texture2D apertureMap : register(t0);
Texture2D foamMap : register(t4);
SamplerState waterSampler : register(s0);

GBufferOut2 psh(DrWaterV i) {
  float a = foamMap.Sample(waterSampler, i.foamUv.xy * 0.25).r;
  float b = foamMap.Sample(waterSampler, i.foamUv.zw * 0.25).r;
  float pattern = lerp(b, a, saturate(foamFade.x));
  float foam = saturate(i.uvDepthFoam.w * (0.5 + pattern));
  float3 deep = float3(0.03, 0.11, 0.15);
  GBufferOut2 o;
  o.albedo = float4(lerp(deep, float3(0.9, 0.93, 0.95), foam), apertureMap.Sample(waterSampler, i.uvDepthFoam.xy).r);
  o.normalDepth = encodeNormalDepth(float3(0, 1, 0), i.uvDepthFoam.z);
  return o;
}
#endif
