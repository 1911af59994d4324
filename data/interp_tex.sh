// cur = old + fraction (new - old); the fraction may exceed 1 for a late frame. The three maps
// have one size, so each pixel reads exactly its own texel of both (no filtering: this pass
// covers a 1024 x 1024 map every frame).
#include "fullscreen.h"

float4 fraction : register(c0);
Texture2D oldMap : register(t0);
Texture2D newMap : register(t1);

float4 psh(ScreenV i) : SV_Target0 {
  uint w, h;
  oldMap.GetDimensions(w, h);
  int3 texel = int3(i.uv * float2(w, h), 0);
  float4 a = oldMap.Load(texel);
  float4 b = newMap.Load(texel);
  return a + fraction * (b - a);
}
