// The sky: a quad in front of the camera, coloured per view direction from the sun and the ten
// colours of sky.nut (see there for what each one means).

struct SkyV {
  float4 pos : SV_Position;
  float3 dir : TEXCOORD0;  // from the eye, in world space
};

#ifdef VSH
row_major float4x4 viewProj : register(c0);
float4 eyePos : register(c4);

SkyV vsh(float3 p : POSITION) {
  SkyV o;
  o.pos = mul(float4(p, 1), viewProj);
  o.dir = p - eyePos.xyz;
  return o;
}
#endif

#ifdef PSH
float4 sunDir : register(c0);  // xyz towards the sun, w = cos of the glow cone
float4 sky[12] : register(c1);

float4 psh(SkyV i) : SV_Target0 {
  float3 d = normalize(i.dir);
  float up = max(d.y, 0.02);
  // The sky's light, tinted blue towards the zenith.
  float3 light = sky[0].rgb + sky[1].rgb * exp(-sky[2].rgb / up);
  float3 col = light * lerp(float3(1.0, 1.0, 1.0), sky[5].rgb, sqrt(saturate(d.y)));
  // Glow within the cone around the sun, and its disc.
  float c = dot(d, sunDir.xyz);
  float inCone = saturate((c - sunDir.w) / (1.0 - sunDir.w));
  col += sky[3].rgb * sky[4].x * pow(max(inCone, 1e-6), max(sky[8].x, 0.01));
  col += sky[3].rgb * sky[4].y * smoothstep(0.9994, 0.9997, c);
  // The band along the horizon, brightest on the sun's side.
  float side = saturate(0.5 + 0.5 * dot(normalize(float3(d.x, 0.0, d.z) + float3(1e-5, 0.0, 0.0)),
                                        normalize(float3(sunDir.x, 0.0, sunDir.z) + float3(1e-5, 0.0, 0.0))));
  col += sky[6].rgb * exp(-max(d.y, 0.0) * sky[7].rgb) * pow(max(side, 1e-6), max(sky[9].x, 0.01));
  // Below the horizon the haze darkens towards the ground.
  col = lerp(col, light * 0.35, saturate(-d.y * 6.0));
  return float4(col, 1);
}
#endif
