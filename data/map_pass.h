// Passes that derive a map from the height texture (stage 0, wrapped): vertex register 16 places
// the cell rectangle in clip space, register 17 maps the quad to height-texture coordinates;
// pixel register 0 is one height texel.
float4 rectToClip : register(c16);
float4 quadToUv : register(c17);
float4 heightTexel : register(c0);

Texture2D heights : register(t0);
SamplerState heightSampler : register(s0);

struct MapV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
MapV vsh(float3 p : POSITION) {
  MapV o;
  o.pos = float4(p.xy * rectToClip.xy + rectToClip.zw, 0, 1);
  o.uv = p.xy * quadToUv.xy + quadToUv.zw;
  return o;
}
#endif

// Height at uv moved by (dx, dz) height texels.
float heightAt(float2 uv, float dx, float dz) {
  return heights.SampleLevel(heightSampler, uv + float2(dx, dz) * heightTexel.xy, 0).r;
}

// World normal (y up) stored as 0.5 n + 0.5.
float4 encodeNormal(float3 n) { return float4(normalize(n) * 0.5 + 0.5, 1); }
