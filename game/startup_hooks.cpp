#include "game/startup_hooks.h"

#include "foundation/log.h"
#include "game/settings.h"

// ---- Main window and messages
HWND mainWindow = nullptr;
uint8_t windowActive = 0;
uint8_t isFullscreen = 0;

void registerWindowClass() {}

HWND createMainWindow() {
  if (windowWidth <= 0) windowWidth = 1280;
  if (windowHeight <= 0) windowHeight = 720;
  return nullptr;
}

void clipCursorToWindow(HWND) {}

// ---- Direct3D device
int backbuf_width = 0;
int backbuf_height = 0;

bool init_d3d(HWND, int width, int height) {
  backbuf_width = width;
  backbuf_height = height;
  return true;
}

void close_d3d() { logMessage("close d3d"); }
bool draw_paced_frame(float) { return false; }
void present_frame() {}
bool check_device() { return false; }
unsigned get_free_video_memory() { return 0; }

// ---- Textures
namespace {
// Stands for the scene texture while there is no device; never dereferenced.
char noDeviceTexture;
}  // namespace

Texture* new_screen_texture() { return reinterpret_cast<Texture*>(&noDeviceTexture); }
void free_texture(Texture*) {}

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

// ---- Instanced model batches, object shadows, GUI behaviours
void loadInstanceMeshes() {}
void initObjectShadows() {}
void registerStdGuiBehaviours() {}

// ---- HUD
uint8_t guiMode = 0;
void createHud() {}
void destroyHud() {}
void resizeHud() {}
void refreshHud(float) {}
bool updateSpellSelection(float) { return false; }

// ---- Stones
void placeStones() {}
