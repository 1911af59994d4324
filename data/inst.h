// Shared by the instanced model shaders: the scene constants, the record layouts of the three
// batch kinds (stream 1) and the light of the sun and the sky.
//   simple:   POSITION11-13 matrix rows 0-2 packed as colours (lane = 4 (c - 0.5)),
//             POSITION10 the position, COLOR10 the colour
//   spline:   POSITION10-13 the cubic's rows (constant .. cubic), NORMAL10/11 the side vectors at
//             the two ends packed as colours (2 c - 1), COLOR10/11 the colours of the two ends
//   building: POSITION10 the cell (x, z), POSITION11 the corner heights h00 h10 h01 h11,
//             POSITION12 the orientation bits as colour channels (bit 0 blue, 1 green, 2 red)
// Vertex registers: 0-3 the view-projection rows, 4 the camera position, 6 the view-depth column
// (quality "high"), 30 the sun direction with the sun disc's cosine, 31-42 the sky colours.
float4 viewProj[4] : register(c0);
float4 cameraPos : register(c4);
float4 sceneSun : register(c30);
float4 sceneSky[12] : register(c31);

float4 toClip(float3 w) { return w.x * viewProj[0] + w.y * viewProj[1] + w.z * viewProj[2] + viewProj[3]; }

float3 unpackRow(float4 c) { return 4 * (c.xyz - 0.5); }
float3 unpackSide(float4 c) { return 2 * c.xyz - 1; }

// Diffuse light of the sun (sky entry 10) and the sky dome (entry 11) on normal n.
float3 sceneLight(float3 n) {
  float sunUp = saturate(sceneSun.y * 4 + 0.2);
  float3 direct = sceneSky[10].rgb * saturate(dot(n, sceneSun.xyz)) * sunUp;
  float3 ambient = sceneSky[11].rgb * 0.45 * (0.6 + 0.4 * n.y);
  return direct + ambient;
}
// Fog as on the land: none near the camera, the sky's colour at the edge of the land circle.
float4 sceneFog(float3 world) {
  float d = length(world.xz - cameraPos.xz);
  float f = saturate((d - 40) / 90);
  return float4(sceneSky[11].rgb * float3(0.62, 0.74, 0.9), f * f);
}
// Vertex colour alpha 1 tints by the instance colour; alpha 0 keeps the surface's own colour.
float3 surfaceAlbedo(float4 vertexColour, float3 instColour) {
  return lerp(vertexColour.rgb, vertexColour.rgb * instColour, vertexColour.a);
}

// The building orientation: bit 0 swaps the cell's axes, then bit 1 mirrors x, bit 2 mirrors z.
float2 orientCell(float2 p, float3 bits) {
  if (bits.b > 0.5) p = p.yx;
  if (bits.g > 0.5) p.x = 1 - p.x;
  if (bits.r > 0.5) p.y = 1 - p.y;
  return p;
}
// A piece point: (u, y, v) in the cell and its height sample (su, sv) blended towards the highest
// corner by m; the land's bilinear height at the oriented sample point.
float3 piecePoint(float3 p, float3 s, float2 cell, float4 h, float3 bits) {
  float2 q = orientCell(p.xz, bits);
  float2 r = orientCell(s.xy, bits);
  float g = lerp(lerp(h.x, h.y, r.x), lerp(h.z, h.w, r.x), r.y);
  float peak = max(max(h.x, h.y), max(h.z, h.w));
  return float3(cell.x + q.x, lerp(g, peak, s.z) + p.y, cell.y + q.y);
}
float3 pieceNormal(float3 a, float3 b, float3 c, float3 bits) {
  float3 n = cross(b - a, c - a);
  float l = dot(n, n);
  if (l < 1e-12) return float3(0, 1, 0);
  // A mirrored piece turns its triangles over.
  float flip = (bits.r > 0.5) != ((bits.g > 0.5) != (bits.b > 0.5)) ? -1 : 1;
  return n * (flip * rsqrt(l));
}

// The spline body: x across, y up, z the curve parameter.
struct SplineFrame {
  float3 pos;
  float3 side;
  float3 up;
  float3 along;
};
SplineFrame splineFrame(float t, float3 r0, float3 r1, float3 r2, float3 r3, float3 s0, float3 s1) {
  SplineFrame f;
  f.pos = r0 + t * (r1 + t * (r2 + t * r3));
  f.along = normalize(r1 + t * (2 * r2 + 3 * t * r3));
  float3 s = normalize(lerp(s0, s1, t));
  f.side = -s;
  f.up = normalize(cross(s, f.along));
  return f;
}

struct InstForward {
  float4 pos : SV_Position;
  float3 colour : TEXCOORD0;
  float4 fog : TEXCOORD1;
};
InstForward shadeForward(float3 world, float3 n, float3 albedo) {
  InstForward o;
  o.pos = toClip(world);
  o.colour = albedo * sceneLight(n);
  o.fog = sceneFog(world);
  return o;
}

struct InstDeferred {
  float4 pos : SV_Position;
  float3 albedo : TEXCOORD0;
  float3 normal : TEXCOORD1;
  float depth : TEXCOORD2;
};

// Quality "high" (DEFERRED defined) writes the G-buffer; "low" the lit, fogged colour.
#ifdef DEFERRED
#include "gbuffer.h"
#define InstOut InstDeferred
#ifdef VSH
InstDeferred shadeOut(float3 world, float3 n, float3 albedo) {
  InstDeferred o;
  o.pos = toClip(world);
  o.albedo = albedo;
  o.normal = n;
  o.depth = dot(float4(world, 1), viewDepthColumn);
  return o;
}
#endif
#ifdef PSH
GBufferOut psh(InstDeferred i) {
  GBufferOut o;
  o.albedo = float4(i.albedo, 1);
  o.normalDepth = encodeNormalDepth(normalize(i.normal), i.depth);
  o.material = float4(0, 0, 0, 0.1);
  return o;
}
#endif
#else
#define InstOut InstForward
#ifdef VSH
InstForward shadeOut(float3 world, float3 n, float3 albedo) { return shadeForward(world, n, albedo); }
#endif
#ifdef PSH
float4 psh(InstForward i) : SV_Target0 { return float4(lerp(i.colour, i.fog.rgb, i.fog.a), 1); }
#endif
#endif
