#include "game/startup_hooks.h"

#include "foundation/log.h"
#include "game/settings.h"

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

// ---- HUD
uint8_t guiMode = 0;
void createHud() {}
void destroyHud() {}
void resizeHud() {}
void refreshHud(float) {}
bool updateSpellSelection(float) { return false; }

