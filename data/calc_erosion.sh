// One iteration of the grid flow erosion over the 256 x 256 map: every cell takes its flow state
// (speed, sediment, water) from upstream along the slope, then erodes or deposits by what the
// flow can carry down the slope. State texture: (speed, sediment, water, height); totals:
// (removed beyond earlier deposits, deposited). The state stores 1 - water, so the uploaded
// heights (0, 0, 0, height) start with full water. Cells wrap at the map's edges.
#include "fullscreen.h"

#ifdef PSH
float4 texelSize : register(c0);   // 1/256, 1/256
float4 flowParams : register(c1);  // y: the water a cell keeps, w: the least drop that carries
float4 rateParams : register(c2);  // x: deposit rate, y: gravity, z: erosion strength
Texture2D stateTex : register(t0);
Texture2D totalsTex : register(t1);
SamplerState stateSampler : register(s0);   // point filtering, wrapping
SamplerState totalsSampler : register(s1);

// Texel centres with point filtering: exact texels, wrapped at the map's edges.
float4 state(int2 c) { return stateTex.Sample(stateSampler, (float2(c) + 0.5) * texelSize.xy); }

float4 bilinear(float2 p) {
  float2 f0 = floor(p);
  int2 c = int2(f0);
  float2 f = p - f0;
  float4 a = lerp(state(c), state(c + int2(1, 0)), f.x);
  float4 b = lerp(state(c + int2(0, 1)), state(c + int2(1, 1)), f.x);
  return lerp(a, b, f.y);
}

struct ErosionOut {
  float4 state : SV_Target0;
  float4 totals : SV_Target1;
};

ErosionOut psh(ScreenV i) {
  int2 c = int2(floor(i.pos.xy));
  float4 s = state(c);
  float C = s.w;
  float hr = state(c + int2(1, 0)).w, hl = state(c - int2(1, 0)).w;
  float hd = state(c + int2(0, 1)).w, hu = state(c - int2(0, 1)).w;
  float2 slope = float2(hr > hl ? hr - C : C - hl, hd > hu ? hd - C : C - hu);
  float len = length(slope);
  float2 v = len > 1.1920929e-7 ? slope / len : float2(0, 0);  // uphill

  float keep = flowParams.y;
  float4 up = bilinear(float2(c) + v);
  float3 f;  // speed, sediment, water
  if (up.w - C >= 0) {
    f = float3(sqrt(max(up.w - C, flowParams.w) * rateParams.y + up.x * up.x), up.y, keep * (1 - up.z));
  } else {
    f = float3(sqrt(s.x * s.x + 2.0), s.y, (1 - s.z) * keep);
  }
  float drop = C - bilinear(float2(c) - v).w;
  float2 t = totalsTex.Sample(totalsSampler, (float2(c) + 0.5) * texelSize.xy).xy;
  float P;
  if (drop < 0) {  // a pit: fill it from the sediment
    P = 0.001 - drop;
    if (P > f.y) {
      P = f.y;
      f.z = 0;
    }
    f.x = 0;
    t.y += P;
  } else {
    float excess = f.y - max(drop, flowParams.w) * f.x * f.z;
    if (excess >= 0) {
      P = rateParams.x * excess;
      t.y += P;
    } else {
      P = max(rateParams.z * 4.5 * excess, -drop);  // a removal
      if (t.y >= -P) {
        t.y += P;
      } else {
        t.x += -P - t.y;
        t.y = 0;
      }
    }
  }
  ErosionOut o;
  o.state = float4(f.x, f.y - P, 1 - f.z, C + P);
  o.totals = float4(t, 0, 0);
  return o;
}
#endif
