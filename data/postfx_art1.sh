// First post-effect pass: a soft glow around bright parts of the scene, added to the image.
// Pixel register 0 = (1/w, 1/h, w, h).
#include "fullscreen.h"

float4 screenSize : register(c0);
Texture2D scene : register(t0);
SamplerState sceneSampler : register(s0);

float3 bright(float2 uv) {
  float3 c = scene.SampleLevel(sceneSampler, uv, 0).rgb;
  return max(c - 0.7, 0);
}

float4 psh(ScreenV i) : SV_Target0 {
  float2 t = screenSize.xy * 2.5;
  float3 glow = bright(i.uv + float2(t.x, 0)) + bright(i.uv - float2(t.x, 0)) + bright(i.uv + float2(0, t.y)) +
                bright(i.uv - float2(0, t.y));
  float3 c = scene.SampleLevel(sceneSampler, i.uv, 0).rgb;
  return float4(c + glow * 0.3, 1);
}
