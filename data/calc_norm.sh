// Normal map from a 3 x 3 Sobel filter of the surface heights: smoother than plain differences.
#include "map_pass.h"

float4 psh(MapV i) : SV_Target0 {
  float h00 = heightAt(i.uv, -1, -1), h10 = heightAt(i.uv, 0, -1), h20 = heightAt(i.uv, 1, -1);
  float h01 = heightAt(i.uv, -1, 0), h21 = heightAt(i.uv, 1, 0);
  float h02 = heightAt(i.uv, -1, 1), h12 = heightAt(i.uv, 0, 1), h22 = heightAt(i.uv, 1, 1);
  float dx = (h00 + 2 * h01 + h02) - (h20 + 2 * h21 + h22);
  float dz = (h00 + 2 * h10 + h20) - (h02 + 2 * h12 + h22);
  return encodeNormal(float3(dx, 8, dz));
}
