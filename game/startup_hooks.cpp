#include "game/startup_hooks.h"

#include "engine/d3d_render.h"
#include "foundation/log.h"
#include "game/camera.h"
#include "game/hud.h"
#include "game/settings.h"
#include "game/update_step.h"

// ---- Lighting shaders
Shader* newLightingShader(const char*) { return nullptr; }

// ---- Font and loading screen
void initFont() {}
void shutdownFont() {}
void setLoadingStatus(const char*, float) {}
void updateFontScale() {}

// ---- GPU-load reader
bool initGpuLoad() { return false; }
void shutdownGpuLoad() {}
bool getGpuLoad(int*) { return false; }

// ---- Sky and sun
void initSky() {}
void releaseSky() {}
void stepSky(float) {}
void setSunDir(bool, Vec4) {}
void reloadSkyIfChanged() {}

// ---- Terrain renderer and foam
uint8_t terrainDirty = 1;
void initLandRender() {}
void releaseLandRender() {}
void markTerrainDirty() { terrainDirty = 1; }
void advectFoam(float) {}

// ---- Post-effects, debug drawing, screenshots
void createPostEffects() {}
void releasePostEffects() {}
void initDebugVis() {}
void shutdownDebugVis() {}
void takeScreenshot() {}

// ---- Instanced model batches, object shadows
void loadInstanceMeshes() {}
void initObjectShadows() {}

// ---- The game's GUI renderer: the back-buffer size and the font's 8-pixel cells, nothing drawn
namespace {
class NoGuiRenderer final : public IGuiRenderer {
 public:
  int getWidth() override { return backbuf_width; }
  int getHeight() override { return backbuf_height; }
  int getFontHeight() override { return 8; }
  void fillRect(float, float, float, float, unsigned) override {}
  void frameRect(float, float, float, float, unsigned) override {}
  void drawText(const char*, int, float, float, int, int, unsigned, int) override {}
  void measureText(const char*, int, float* w, float* h, int) override { *w = *h = 0.0f; }
};
NoGuiRenderer noGuiRenderer;
}  // namespace
IGuiRenderer* guiRenderer = &noGuiRenderer;

// ---- The frame: the mouse look of the mode, a cleared back buffer and, in game mode, the HUD
void renderFrame(float t) {
  if (devMode)
    mouseLookDev(t);
  else
    mouseLookGame(t);
  set_back_buffer();
  clear_all(0xff203040);
  if (!devMode) renderHud(t);
}
