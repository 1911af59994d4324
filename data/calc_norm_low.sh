// Normal map from central differences of the surface heights.
#include "map_pass.h"

float4 psh(MapV i) : SV_Target0 {
  float dx = heightAt(i.uv, -1, 0) - heightAt(i.uv, 1, 0);
  float dz = heightAt(i.uv, 0, -1) - heightAt(i.uv, 0, 1);
  return encodeNormal(float3(dx, 2, dz));
}
