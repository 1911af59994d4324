// The light pass of the deferred scene: for every covered pixel the light that reaches it, from
// the G-buffer's normal, aperture and material and the shadow mask: rgb = (sunlight times shadow
// plus sky light) / 2, a = the sun's specular highlight.
#include "deferred.h"
#include "gbuffer.h"

struct LightV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 ray : TEXCOORD1;
};

#ifdef VSH
LightV vsh(float3 p : POSITION) {
  LightV o;
  screenVertex(p.xy, o.pos, o.uv, o.ray);
  return o;
}
#endif

#ifdef PSH
#include "sky_light.h"
Texture2D gbufAlbedo : register(t8);
Texture2D gbufNormalDepth : register(t9);
Texture2D gbufMaterial : register(t10);
Texture2D shadowMask : register(t11);
SamplerState albedoSampler : register(s8);
SamplerState normalSampler : register(s9);
SamplerState materialSampler : register(s10);
SamplerState shadowSampler : register(s11);

float4 psh(LightV i) : SV_Target0 {
  float open = gbufAlbedo.Sample(albedoSampler, i.uv).a;
  float3 n = decodeNormal(gbufNormalDepth.Sample(normalSampler, i.uv));
  float specular = gbufMaterial.Sample(materialSampler, i.uv).a;
  float shadow = shadowMask.Sample(shadowSampler, i.uv).r;
  // The surface light of the forward pass, its sunlit part shadowed.
  float3 direct = surfaceLight(n, 0);
  float3 ambient = surfaceLight(n, open) - direct;
  float sunUp = saturate(sunDir.y * 4 + 0.2);
  float3 r = reflect(normalize(i.ray), n);
  float glint = pow(saturate(dot(r, sunDir.xyz)), 24) * specular * 4 * sunUp * shadow;
  return float4((direct * shadow + ambient) * 0.5, saturate(glint));
}
#endif
