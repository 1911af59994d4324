// The full-screen passes: the quad's clip-space corners, mapped to texture coordinates at texel
// centres by vertex register 16 = (0.5, -0.5, 0.5 + 0.5/w, 0.5 + 0.5/h).
float4 clipToUv : register(c16);

struct ScreenV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
};

#ifdef VSH
ScreenV vsh(float3 p : POSITION) {
  ScreenV o;
  o.pos = float4(p.xy, 0, 1);
  o.uv = p.xy * clipToUv.xy + clipToUv.zw;
  return o;
}
#endif
