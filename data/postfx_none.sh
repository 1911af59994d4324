// The plain final pass: the scene image into the back buffer, under the screen tint (pixel
// register 1: colour and strength).
#include "fullscreen.h"

float4 tint : register(c1);
Texture2D scene : register(t0);
SamplerState sceneSampler : register(s0);

float4 psh(ScreenV i) : SV_Target0 {
  float3 c = scene.SampleLevel(sceneSampler, i.uv, 0).rgb;
  return float4(lerp(c, tint.rgb, tint.a), 1);
}
