#include "game/startup_hooks.h"

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "foundation/log.h"
#include "game/frame.h"
#include "game/settings.h"

// ---- Lighting shaders
Shader* newLightingShader(const char*) { return nullptr; }

// ---- Sky and sun
void initSky() {}
void releaseSky() {}
void stepSky(float) {}
void setSunDir(bool, Vec4) {}
void reloadSkyIfChanged() {}

// The sun and colours the sky starts with until the sky module draws its own.
Vec4 curSunDir = Vec4(0.0f, 0.31622777f, 0.9486833f, 0.0f);
float sunConeCos = 0.9396926f;
Vec4 curSkyColors[12] = {Vec4(1, 1, 1, 0), Vec4(0, 0, 0, 0), Vec4(0.45f, 0.15f, 0.06f, 0), Vec4(0, 0, 0, 0),
                         Vec4(1, 0, 0, 0), Vec4(0.346021f, 0, 0, 0), Vec4(1, 0, 0, 0), Vec4(3, 6, 15, 0),
                         Vec4(2, 0, 0, 0), Vec4(2, 0, 0, 0), Vec4(1, 1, 1, 0), Vec4(1, 1, 1, 0)};
void interpSky(float) {}
// A plain blue fill (the final pass's shader under a full tint) where the scene drew nothing.
void drawSky() {
  static Shader* fill = nullptr;
  if (!fill) fill = new_shader("postfx_none.sh", nullptr);
  set_shader(fill);
  set_texture(0, nullptr);
  const float tint[4] = {0.52f, 0.66f, 0.86f, 1.0f};
  set_ps_consts(1, tint, 1);
  draw_fullscreen_quad();
}

// ---- Deferred scene pass: until it exists, quality "high" draws through the forward pass.
void renderSceneDeferred(const Mat4&, float t, float f, float) { renderSceneForward(t, f); }

// ---- Object shadows
void initObjectShadows() {}
