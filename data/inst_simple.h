// Models placed by a matrix (stones, the wyvern's head and tail).
#include "inst.h"
#ifdef VSH
InstOut vsh(float3 p : POSITION0, float3 n : NORMAL0, float4 vc : COLOR0,
            float4 row0 : POSITION11, float4 row1 : POSITION12, float4 row2 : POSITION13,
            float3 at : POSITION10, float4 colour : COLOR10) {
  float3 x = unpackRow(row0), y = unpackRow(row1), z = unpackRow(row2);
  float3 world = p.x * x + p.y * y + p.z * z + at;
  float3 nw = normalize(n.x * x + n.y * y + n.z * z);
  return shadeOut(world, nw, surfaceAlbedo(vc, colour.rgb));
}
#endif
