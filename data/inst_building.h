// Building pieces: each vertex carries its triangle's three points, placed in the record's cell
// by the orientation bits and the corner heights, so the face normal follows the land.
#include "inst.h"
#ifdef VSH
InstOut vsh(float3 p0 : POSITION0, float3 s0 : TEXCOORD0, float3 p1 : POSITION1,
            float3 s1 : TEXCOORD1, float3 p2 : POSITION2, float3 s2 : TEXCOORD2,
            float4 vc : COLOR0, float2 cell : POSITION10, float4 h : POSITION11,
            float4 bits : POSITION12) {
  float3 a = piecePoint(p0, s0, cell, h, bits.rgb);
  float3 b = piecePoint(p1, s1, cell, h, bits.rgb);
  float3 c = piecePoint(p2, s2, cell, h, bits.rgb);
  return shadeOut(a, pieceNormal(a, b, c, bits.rgb), vc.rgb);
}
#endif
