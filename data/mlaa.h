// MLAA passes: the quad with vertex register 16 (texture coordinates at texel centres) and
// register 17, whose xy is one pixel along the pass's direction and zw the pass's step (in
// texture units), both handed to the pixel stage.
float4 clipToUv : register(c16);
float4 passStep : register(c17);

struct MlaaV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float4 dir : TEXCOORD1;
};

#ifdef VSH
MlaaV vsh(float3 p : POSITION) {
  MlaaV o;
  o.pos = float4(p.xy, 0, 1);
  o.uv = p.xy * clipToUv.xy + clipToUv.zw;
  o.dir = passStep;
  return o;
}
#endif

// Run lengths are stored as count / 255.
float toCount(float v) { return floor(v * 255 + 0.5); }
float fromCount(float n) { return min(n, 255) / 255; }
