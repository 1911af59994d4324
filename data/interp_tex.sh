// cur = old + fraction (new - old); the fraction may exceed 1 for a late frame.
#include "fullscreen.h"

float4 fraction : register(c0);
Texture2D oldMap : register(t0);
Texture2D newMap : register(t1);
SamplerState mapSampler : register(s0);

float4 psh(ScreenV i) : SV_Target0 {
  float4 a = oldMap.SampleLevel(mapSampler, i.uv, 0);
  float4 b = newMap.SampleLevel(mapSampler, i.uv, 0);
  return a + fraction * (b - a);
}
