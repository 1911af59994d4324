// The G-buffer of the deferred scene pass: what the geometry shaders write and the lighting and
// composition passes read. Three A8R8G8B8 targets:
//   target 0: albedo rgb, a = the visible part of the sky (aperture)
//   target 1: normal in view-independent world space, two channels (x, z; y >= 0 is rebuilt for
//             land, the sign of y is not stored), then the view depth as a fraction of the far
//             distance in 16 bits (b high byte, a low byte)
//   target 2: a = specular strength, r = foam, g and b unused; the water does not write it.
// Vertex register 6: the view-depth column of the view matrix divided by the far distance.
float4 viewDepthColumn : register(c6);

// The terrain's map coordinates carry its other coordinates (vertex register 16 of the terrain
// draws: 1/256 per cell, half a 256-texel map texel, half a 1024-texel normal texel).
float2 mapUvToCell(float2 mapUv) { return mapUv * 256 - 0.5; }
float2 mapUvToNormalUv(float2 mapUv) { return mapUv - (0.5 / 256 - 0.5 / 1024); }

struct GBufferOut {
  float4 albedo : SV_Target0;
  float4 normalDepth : SV_Target1;
  float4 material : SV_Target2;
};

struct GBufferOut2 {
  float4 albedo : SV_Target0;
  float4 normalDepth : SV_Target1;
};

float2 encodeDepth16(float d) {
  float v = saturate(d) * 255.0;
  float hi = floor(v);
  return float2(hi / 255.0, frac(v));
}
float decodeDepth16(float2 e) { return e.x + e.y / 255.0; }

float4 encodeNormalDepth(float3 n, float depth) {
  return float4(n.xz * 0.5 + 0.5, encodeDepth16(depth));
}
float3 decodeNormal(float4 e) {
  float2 xz = e.xy * 2 - 1;
  return float3(xz.x, sqrt(saturate(1 - dot(xz, xz))), xz.y);
}
float decodeDepth(float4 e) { return decodeDepth16(e.zw); }
