// Composition of the deferred scene: albedo times the light buffer plus the sun's highlight,
// fogged towards the sky colour with the distance from the camera (pixel register 17 x scales
// the fog), over the pixels that land, objects and water covered.
#include "deferred.h"
#include "gbuffer.h"

struct FinalV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 ray : TEXCOORD1;
};

#ifdef VSH
FinalV vsh(float3 p : POSITION) {
  FinalV o;
  screenVertex(p.xy, o.pos, o.uv, o.ray);
  return o;
}
#endif

#ifdef PSH
#include "sky_light.h"
float4 cameraPos : register(c16);
float4 flags : register(c17);
Texture2D gbufAlbedo : register(t8);
Texture2D gbufNormalDepth : register(t9);
Texture2D lightBuffer : register(t11);
SamplerState albedoSampler : register(s8);
SamplerState normalSampler : register(s9);
SamplerState lightSampler : register(s11);

float4 psh(FinalV i) : SV_Target0 {
  float3 albedo = gbufAlbedo.Sample(albedoSampler, i.uv).rgb;
  float depth = decodeDepth(gbufNormalDepth.Sample(normalSampler, i.uv));
  float4 light = lightBuffer.Sample(lightSampler, i.uv);
  float3 c = albedo * light.rgb * 2 + sunColor() * light.a;
  float3 world = cameraPos.xyz + i.ray * depth;
  float3 fogged = applyFog(c, world - cameraPos.xyz);
  return float4(lerp(c, fogged, flags.x), 1);
}
#endif
