#pragma once
// One constant register of either stage from four floats or a vector.
#include "engine/d3d_shaders.h"
#include "foundation/vecmath.h"

inline void setVsConst(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_vs_consts(reg, v, 1);
}
inline void setPsConst(int reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  set_ps_consts(reg, v, 1);
}
inline void setVsVec(int reg, Vec4 v) {
  alignas(16) float f[4];
  v.store(f);
  set_vs_consts(reg, f, 1);
}
inline void setPsVec(int reg, Vec4 v) {
  alignas(16) float f[4];
  v.store(f);
  set_ps_consts(reg, f, 1);
}
