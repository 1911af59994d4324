// What the land looks like at a point: tile colour, overlay and detail (stages 1-4).
Texture2D normalMap : register(t1);
Texture2D colorMap : register(t2);
Texture2D overlayMap : register(t3);
Texture2D detailMap : register(t4);
SamplerState landSampler : register(s1);

float3 landAlbedo(float2 mapUv, float2 normalUv, float2 cell, out float3 n) {
  n = normalize(normalMap.Sample(landSampler, normalUv).xyz * 2 - 1);
  float4 base = colorMap.Sample(landSampler, mapUv);
  float4 over = overlayMap.Sample(landSampler, mapUv);
  float3 c = lerp(base.rgb, over.rgb, over.a);
  float detail = detailMap.Sample(landSampler, cell * 0.25).r;
  return c * (0.55 + 0.9 * detail);
}
