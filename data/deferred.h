// The full-screen passes of the deferred scene: clip-space x, y to texture coordinates at texel
// centres (vertex register 16) and the camera-to-far-plane vectors (registers 17-19: right edge,
// top edge, centre) from which a pixel's world position is rebuilt out of its stored depth.
float4 clipToUv : register(c16);
float4 farRight : register(c17);
float4 farUp : register(c18);
float4 farCentre : register(c19);

#ifdef VSH
// ray: from the camera to the far plane through the clip-space point.
void screenVertex(float2 clip, out float4 pos, out float2 uv, out float3 ray) {
  pos = float4(clip, 0, 1);
  uv = clip * clipToUv.xy + clipToUv.zw;
  ray = farCentre.xyz + clip.x * farRight.xyz + clip.y * farUp.xyz;
}
#endif
