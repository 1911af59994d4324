// The water, quality "low": a dark body that reflects the sky at grazing angles, with the sun's
// glint, ripples from the detail texture (stage 4) and foam whitening it where the flow is rough.
#include "terrain_vs.h"

#ifdef VSH
TerrainV vsh(float2 cell : POSITION0, float h : POSITION1, float foam : TEXCOORD1) {
  TerrainV o = terrainVertex(cell, h);
  o.extra = foam;
  return o;
}
#endif

#ifdef PSH
#include "sky_light.h"
#include "water_surface.h"
Texture2D detailMap : register(t4);
SamplerState waterSampler : register(s4);

float4 psh(TerrainV i) : SV_Target0 {
  float2 ripple = detailMap.Sample(waterSampler, i.cell * 0.5).rg - 0.5;
  float foam = saturate(i.extra);
  return float4(applyFog(waterColor(i.eye, ripple, foam, 1), i.eye), 1);
}
#endif
