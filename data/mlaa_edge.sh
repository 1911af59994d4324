// MLAA edges: r = the pixel differs from the one below (a horizontal edge under it), g = from the
// one to its right (a vertical edge beside it). Vertex register 17 = (1/w, 1/h, 0, 0).
#include "mlaa.h"

Texture2D scene : register(t0);
SamplerState sceneSampler : register(s0);

float luma(float2 uv) {
  return dot(scene.SampleLevel(sceneSampler, uv, 0).rgb, float3(0.299, 0.587, 0.114));
}

float4 psh(MlaaV i) : SV_Target0 {
  float l = luma(i.uv);
  float below = luma(i.uv + float2(0, i.dir.y));
  float right = luma(i.uv + float2(i.dir.x, 0));
  const float threshold = 0.08;
  return float4(abs(l - below) > threshold ? 1 : 0, abs(l - right) > threshold ? 1 : 0, 0, 0);
}
