#include "render/postfx.h"

#include <utility>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "render/shaderConsts.h"

Texture* postFxTargets[4] = {nullptr, nullptr, nullptr, nullptr};
Vec4 postFxTint = Vec4::zero();

namespace {
enum {
  kArt1,
  kMain,
  kNone,
  kEdge,
  kRowsFirst,
  kRows,
  kColsFirst,
  kCols,
  kColsFinal,
  kCombine,
  kShaderCount
};
Shader* shaders[kShaderCount] = {};

struct ShaderDef {
  const char* file;
  const char* defines;
};
const ShaderDef kShaderDefs[kShaderCount] = {
    {"postfx_art1.sh", nullptr},          {"postfx_main.sh", nullptr},
    {"postfx_none.sh", nullptr},          {"mlaa_edge.sh", nullptr},
    {"mlaa_rows.sh", "FIRST\0 1\0"},      {"mlaa_rows.sh", nullptr},
    {"mlaa_cols.sh", "FIRST\0 1\0"},      {"mlaa_cols.sh", nullptr},
    {"mlaa_cols.sh", "FINAL\0 1\0"},      {"mlaa_combine.sh", nullptr},
};

Texture*& T0 = postFxTargets[0];
Texture*& T1 = postFxTargets[1];
Texture*& T2 = postFxTargets[2];
Texture*& T3 = postFxTargets[3];


float screenW() { return (float)backbuf_width; }
float screenH() { return (float)backbuf_height; }

// Vertex register 16: clip space to texture coordinates at texel centres.
void setScreenTransform() { setVsConst(16, 0.5f, -0.5f, 0.5f + 0.5f / screenW(), 0.5f + 0.5f / screenH()); }

// Target, shader and the samplers of one pass; samplers the shader does not read are unbound,
// so no texture stays bound while it is a target.
void beginPass(Texture* target, Shader* shader, Texture* s0, Texture* s1 = nullptr, Texture* s2 = nullptr) {
  set_texture(0, s0);
  set_texture(1, s1);
  set_texture(2, s2);
  if (target)
    set_render_texture(target, 0, false);
  else
    set_back_buffer();
  set_shader(shader);
}

void runSpreadPasses(bool rows) {
  const float w = screenW(), h = screenH();
  Texture*& prev = rows ? T2 : T3;
  for (int d = 1; d <= 128; d *= 2) {
    const bool first = d == 1, final = !rows && d == 128;
    Shader* s = shaders[first ? (rows ? kRowsFirst : kColsFirst) : final ? kColsFinal : rows ? kRows : kCols];
    Texture* target = final ? T2 : T0;
    beginPass(target, s, T1, first ? nullptr : prev);
    if (rows)
      setVsConst(17, 1.0f / w, 0.0f, (float)d / w, 0.0f);
    else
      setVsConst(17, 0.0f, 1.0f / h, 0.0f, (float)d / h);
    setPsConst(0, (float)d / 255.0f, 0.0f, 0.0f, 0.0f);
    if (first) clear_color(0);
    if (final) set_color_write(D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    draw_fullscreen_quad();
    if (!final) std::swap(T0, prev);
  }
  // The final column pass wrote into the row result; the exchange keeps T3 the latest columns.
  if (!rows) std::swap(T0, T3);
}
}  // namespace

void createPostEffects() {
  setLoadingStatus("Creating post-effect textures", -1.0f);
  T1 = new_screen_texture();
  T0 = new_screen_texture();
  T2 = new_screen_texture();
  T3 = new_screen_texture();
  if (!T0 || !T1 || !T2 || !T3) fatalError("can't create textures for post-effect");
  setLoadingStatus("Compiling post-effect shaders", -1.0f);
  for (int i = 0; i < kShaderCount; ++i) shaders[i] = new_shader(kShaderDefs[i].file, kShaderDefs[i].defines);
}

void releasePostEffects() {
  for (Shader*& s : shaders) {
    free_shader(s);
    s = nullptr;
  }
  for (Texture*& t : postFxTargets) {
    free_texture(t);
    t = nullptr;
  }
}

void applyMlaa() {
  const float w = screenW(), h = screenH();
  // Edge flags and run counts are read texel by texel: the layer puts pixel centres a hair
  // before the texel centres, which linear filtering would turn into a blend.
  for (int s = 0; s < 3; ++s) set_sampler_filter(s, false);
  beginPass(T1, shaders[kEdge], sceneTexture);
  set_sampler_address(0, 1, 1, 1);
  setScreenTransform();
  setVsConst(17, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  draw_fullscreen_quad();

  runSpreadPasses(true);
  runSpreadPasses(false);
  set_color_write(0xf);

  beginPass(T0, shaders[kCombine], sceneTexture, T1, T2);
  set_sampler_address(1, 0, 0, 0);
  set_sampler_address(2, 0, 0, 0);
  setVsConst(17, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  setPsConst(0, 1.0f / w, 1.0f / h, 0.0f, 0.0f);
  draw_fullscreen_quad();
  for (int s = 0; s < 3; ++s) set_sampler_filter(s, true);
  std::swap(sceneTexture, T0);
}

void applyPostEffects() {
  set_wireframe(false);
  if (antiAliasing) applyMlaa();
  const float w = screenW(), h = screenH();
  if (postEffectEnabled) {
    beginPass(T1, shaders[kArt1], sceneTexture);
    set_sampler_address(0, 1, 1, 1);
    setScreenTransform();
    setPsConst(0, 1.0f / w, 1.0f / h, w, h);
    draw_fullscreen_quad();
    beginPass(nullptr, shaders[kMain], T1);
  } else {
    beginPass(nullptr, shaders[kNone], sceneTexture);
    set_sampler_address(0, 1, 1, 1);
    setScreenTransform();
  }
  // The tint may have been extrapolated past a step; the final pass takes it in [0, 1].
  const Vec4 tint = min(max(postFxTint, Vec4::zero()), Vec4::splat(1.0f));
  setPsVec(1, tint);
  draw_fullscreen_quad();
}

int postEffectPassCount() { return (antiAliasing ? 18 : 0) + (postEffectEnabled ? 2 : 1); }
