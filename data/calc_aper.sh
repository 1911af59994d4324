// Aperture: the part of the sky a cell sees. Along each direction the steepest rise of the
// surface towards the horizon is found; the visible part of that direction is 1 - sin of the
// horizon's elevation. QUALITY 0, 1, 2: more directions and steps.
#include "map_pass.h"

#if QUALITY == 0
#define DIRS 4
#define STEPS 4
#elif QUALITY == 1
#define DIRS 8
#define STEPS 6
#else
#define DIRS 12
#define STEPS 10
#endif

float4 psh(MapV i) : SV_Target0 {
  float h0 = heightAt(i.uv, 0, 0);
  float open = 0;
  [unroll] for (int d = 0; d < DIRS; ++d) {
    float a = (d + 0.5) * (6.2831853 / DIRS);
    float2 dir = float2(cos(a), sin(a));
    float slope = 0;
    float dist = 1;
    [unroll] for (int s = 0; s < STEPS; ++s) {
      float h = heightAt(i.uv, dir.x * dist, dir.y * dist);
      slope = max(slope, (h - h0) / dist);
      dist *= 1.6;
    }
    open += 1 - slope * rsqrt(1 + slope * slope);
  }
  float v = open / DIRS;
  return float4(v, v, v, v);
}
