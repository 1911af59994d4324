// Object shadows: one instanced quad per screen tile carries NUMVEC caster spheres (x, y, z, r);
// every covered pixel is rebuilt from the G-buffer depth and darkened by the soft shadow each
// sphere throws away from the sun. Drawn with multiplicative blending over a white target.
#include "deferred.h"
#include "gbuffer.h"

float4 tileScale : register(c15);  // tile width, height and the offset of tile (0, 0)

struct ShadowV {
  float4 pos : SV_Position;
  float2 uv : TEXCOORD0;
  float3 ray : TEXCOORD1;
  float4 s0 : TEXCOORD2;
#if NUMVEC > 1
  float4 s1 : TEXCOORD3;
#endif
#if NUMVEC > 2
  float4 s2 : TEXCOORD4;
  float4 s3 : TEXCOORD5;
#endif
#if NUMVEC > 4
  float4 s4 : TEXCOORD6;
  float4 s5 : TEXCOORD7;
  float4 s6 : TEXCOORD8;
  float4 s7 : TEXCOORD9;
#endif
};

#ifdef VSH
ShadowV vsh(float2 corner : POSITION0, float2 tile : POSITION1, float4 s0 : TEXCOORD0
#if NUMVEC > 1
            , float4 s1 : TEXCOORD1
#endif
#if NUMVEC > 2
            , float4 s2 : TEXCOORD2, float4 s3 : TEXCOORD3
#endif
#if NUMVEC > 4
            , float4 s4 : TEXCOORD4, float4 s5 : TEXCOORD5, float4 s6 : TEXCOORD6, float4 s7 : TEXCOORD7
#endif
            ) {
  ShadowV o;
  screenVertex((tile + corner) * tileScale.xy + tileScale.zw, o.pos, o.uv, o.ray);
  o.s0 = s0;
#if NUMVEC > 1
  o.s1 = s1;
#endif
#if NUMVEC > 2
  o.s2 = s2;
  o.s3 = s3;
#endif
#if NUMVEC > 4
  o.s4 = s4;
  o.s5 = s5;
  o.s6 = s6;
  o.s7 = s7;
#endif
  return o;
}
#endif

#ifdef PSH
float4 sunDir : register(c0);
float4 cameraPos : register(c16);
Texture2D gbufNormalDepth : register(t9);
SamplerState gbufSampler : register(s9);

// What of the light from the sun reaches p past the sphere s: a penumbra that widens with the
// distance behind the sphere, fading out before the end of the bound the sphere was binned with
// (8 radii from its centre).
float sphereLight(float3 p, float4 s) {
  float3 d = s.xyz - p;
  float t = dot(d, sunDir.xyz);
  float dist = length(d - t * sunDir.xyz);
  float pen = s.w * 0.35 + max(t, 0) * 0.12;
  float occ = saturate((s.w + pen - dist) / (2 * pen));
  occ *= saturate(t / s.w) * saturate(2 - t / (4 * s.w));
  return 1 - 0.75 * occ;
}

float4 psh(ShadowV i) : SV_Target0 {
  float depth = decodeDepth(gbufNormalDepth.Sample(gbufSampler, i.uv));
  float3 p = cameraPos.xyz + i.ray * depth;
  float l = sphereLight(p, i.s0);
#if NUMVEC > 1
  l *= sphereLight(p, i.s1);
#endif
#if NUMVEC > 2
  l *= sphereLight(p, i.s2) * sphereLight(p, i.s3);
#endif
#if NUMVEC > 4
  l *= sphereLight(p, i.s4) * sphereLight(p, i.s5) * sphereLight(p, i.s6) * sphereLight(p, i.s7);
#endif
  return float4(l, l, l, 1);
}
#endif
