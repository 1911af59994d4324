#include "game/startup_hooks.h"

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "foundation/log.h"
#include "game/frame.h"
#include "game/settings.h"

// ---- Lighting shaders
Shader* newLightingShader(const char*) { return nullptr; }


// ---- Deferred scene pass: until it exists, quality "high" draws through the forward pass.
void renderSceneDeferred(const Mat4&, float t, float f, float) { renderSceneForward(t, f); }

// ---- Object shadows
void initObjectShadows() {}
