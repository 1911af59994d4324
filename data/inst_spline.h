// The wyvern's body: a tube along z in [0, 1] bent onto the record's cubic, turned by the side
// vectors of its two ends, shaded from the colour of the parameter-0 end to the other.
#include "inst.h"
#ifdef VSH
InstOut vsh(float3 p : POSITION0, float3 n : NORMAL0, float4 vc : COLOR0,
            float3 r0 : POSITION10, float3 r1 : POSITION11, float3 r2 : POSITION12,
            float3 r3 : POSITION13, float4 side0 : NORMAL10, float4 side1 : NORMAL11,
            float4 colour0 : COLOR10, float4 colour1 : COLOR11) {
  SplineFrame f = splineFrame(p.z, r0, r1, r2, r3, unpackSide(side0), unpackSide(side1));
  float3 world = f.pos + p.x * f.side + p.y * f.up;
  float3 nw = normalize(n.x * f.side + n.y * f.up + n.z * f.along);
  float3 colour = lerp(colour0.rgb, colour1.rgb, p.z);
  return shadeOut(world, nw, surfaceAlbedo(vc, colour));
}
#endif
