#pragma once
// The modules the game's start-up, update step and shutdown call before those modules exist:
// the window, the Direct3D device and its textures, the font and loading screen, the GPU-load
// reader, the sky, the terrain renderer and foam, post-effects, debug drawing, screenshots,
// the instanced model batches, object shadows and the frame (renderFrame of the device layer).
//
// Each is a plain function with its module's own signature doing what a game without a
// window or graphics device does: nothing is drawn, the back buffer has the requested size
// (1280 x 720 when none was asked for), frames are never drawn, so the main loop just steps
// the world 20 times a second. When a module lands, its definitions here are deleted (the
// declarations move to the module's header); the callers stay as they are.
#include <cstdint>

#include "foundation/vecmath.h"
#include "platform/win32.h"

struct Shader;
struct Texture;

// ---- Main window and messages (game/window.h), the Direct3D device (engine/d3d_device.h)
// and the texture table (engine/d3d_vbuf.h)
#include "engine/d3d_device.h"
#include "engine/d3d_vbuf.h"
#include "game/window.h"

// ---- The lighting shaders of quality "high" (the shader system's new_shader once a device
// exists; without one no shader can be made and this gives null)
Shader* newLightingShader(const char* name);

// ---- Font and loading screen
void initFont();
void shutdownFont();
// Text (null: empty) and a progress fraction, or -1 for no bar; shows one frame at once.
void setLoadingStatus(const char* text, float progress);
void updateFontScale();

// ---- GPU-load reader
bool initGpuLoad();
void shutdownGpuLoad();
bool getGpuLoad(int* percent);

// ---- Sky and sun
void initSky();
void releaseSky();
void stepSky(float dt);
void setSunDir(bool interpolate, Vec4 direction);
void reloadSkyIfChanged();

// ---- Terrain renderer and foam
extern uint8_t terrainDirty;  // the next frame uploads the terrain again
void initLandRender();
void releaseLandRender();
void markTerrainDirty();
void advectFoam(float dt);

// ---- Post-effects, debug drawing, screenshots
void createPostEffects();
void releasePostEffects();
void initDebugVis();
void shutdownDebugVis();
void takeScreenshot();

// ---- Instanced model batches, object shadows
void loadInstanceMeshes();
void initObjectShadows();
