// Text and rectangles in back-buffer pixels (origin bottom-left). A vertex whose texture
// coordinates are (-1, -1) belongs to a rectangle: its colour alone; glyphs take the colour
// times the font texture.
float4 pixelToClip : register(c16);  // (2/W, 2/H, -1 - 0.5/W, 0.5/H - 1)
float4 texelToUv : register(c17);    // (1/width, 1/height, 0, 0) of the font picture

struct FontV {
  float4 pos : SV_Position;
  float4 color : COLOR0;
  float3 uvRect : TEXCOORD0;  // z: 1 for a rectangle
};

#ifdef VSH
FontV vsh(float2 p : POSITION0, float4 color : COLOR0, float2 texel : TEXCOORD0) {
  FontV o;
  o.pos = float4(p * pixelToClip.xy + pixelToClip.zw, 0, 1);
  o.color = color;
  o.uvRect = float3(texel * texelToUv.xy, texel.x < 0 ? 1 : 0);
  return o;
}
#endif

#ifdef PSH
Texture2D fontTexture : register(t0);
SamplerState fontSampler : register(s0);

float4 psh(FontV i) : SV_Target0 {
  if (i.uvRect.z > 0.5) return i.color;
  return i.color * fontTexture.Sample(fontSampler, i.uvRect.xy);
}
#endif
