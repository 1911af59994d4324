// Main post-effect pass: a gentle contrast curve, a vignette and the screen tint (pixel
// register 1).
#include "fullscreen.h"

float4 screenSize : register(c0);
float4 tint : register(c1);
Texture2D image : register(t0);
SamplerState imageSampler : register(s0);

float4 psh(ScreenV i) : SV_Target0 {
  float3 c = saturate(image.SampleLevel(imageSampler, i.uv, 0).rgb);
  c = c * c * (3 - 2 * c) * 0.35 + c * 0.65;
  float2 d = i.uv - 0.5;
  c *= 1 - 0.35 * dot(d, d);
  return float4(lerp(c, tint.rgb, tint.a), 1);
}
