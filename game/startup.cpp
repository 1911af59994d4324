/*
 * Brings the game up, runs it and takes it down. WinMain starts the platform systems, the window
 * and the device, then initGame builds the renderers, the world, the player and the HUD on top of
 * them. closeAllSystems undoes both levels and is reached either after runMainLoop returns or
 * through the fatal-error hook, so it can meet a game that is only partly started. The null values
 * of the globals here mark what does not exist yet.
 */
#include "game/startup.h"

#include <cinttypes>
#include <cstdlib>

#include "engine/d3d_shaders.h"
#include "foundation/dirWatcher.h"
#include "foundation/gameRnd.h"
#include "foundation/input.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/camera.h"
#include "game/frame.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/hud.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "platform/win32_window.h"
#include "gameplay/gameobj.h"
#include "gameplay/spells.h"
#include "gameplay/stones.h"
#include "gameplay/gameplayHooks.h"
#include "gui/gui.h"
#include "terrain/hmGen.h"
#include "terrain/terrainHooks.h"

// Set by WinMain before the window class is registered, since the class, its icon and the window
// use it.
HINSTANCE appInstance = nullptr;
Texture* sceneTexture = nullptr;
Shader* finalShader = nullptr;
Shader* calcLightShader = nullptr;

namespace {
// The device layer calls the frame; naming it here links the game's own in place of the
// engine's clearing default.
[[gnu::used]] void (*const gameFrame)(float) = renderFrame;

// These small adapters give the hooks current values of globals: they are read at each call, so a
// resize or mode switch needs no new connection.
void backBufferSize(int* width, int* height) {
  *width = backbuf_width;
  *height = backbuf_height;
}
bool fullscreenNow() { return isFullscreen != 0; }
void takeScreenTint(Vec4 tint) { screenTint = tint; }
bool inGuiModeNow() { return guiMode != 0; }
Vec4 currentViewPos() { return cameraMatrix.rows[3]; }
}  // namespace

// Plain assignments of fixed functions, so a repeated call changes nothing. The main loop's clock,
// message, sleep and input hooks keep their defaults; without the ones set here the loop would
// neither step the world nor draw.
void connectGameHooks() {
  setFatalShutdown(closeAllSystems);
  setInputClampSize(backBufferSize);
  setInputFullscreenTest(fullscreenNow);
  loadingStatusHook = setLoadingStatus;
  cameraPosHook = setCameraPos;
  screenTintHook = takeScreenTint;
  guiModeHook = inGuiModeNow;
  resetViewStateHook = resetViewState;
  regenerateWorldHook = regenerateWorld;
  debugVisBoxHook = debugVisBox;
  debugVisSolidBoxHook = debugVisSolidBox;
  viewCameraPos = currentViewPos;
  mainLoopHooks.updateGame = updateGame;
  mainLoopHooks.drawPacedFrame = draw_paced_frame;
  mainLoopHooks.checkDevice = check_device;
  mainLoopHooks.presentFrame = present_frame;
  mainLoopHooks.reloadShaders = reload_shaders;
  mainLoopHooks.reloadSkyIfChanged = reloadSkyIfChanged;
  mainLoopHooks.getGpuLoad = getGpuLoad;
}

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
  connectGameHooks();  // first: a fatal error from here on shuts down what has started
  appInstance = instance;
  initBaseDir();
  logMessage("app path: '%s'", baseDir);
  initTimer();
  gameRnd.state = (uint64_t)getTicks();  // every run generates a different world
  // Tests compare pictures of one world.
  if (const char* seed = getenv("TESSARIL_TEST_SEED")) gameRnd.state = strtoull(seed, nullptr, 10);
  // Needs the tick frequency, hence after initTimer. 20 steps a second make a step of 50 ms, and 5
  // is the catch-up limit of runMainLoop.
  setUpdateRate(20, 5);
  const int64_t startTicks = getTicks();

  registerWindowClass();
  loadSettings();
  // Must be set before createMainWindow, which chooses between a pop-up and a framed window by it.
  isFullscreen = fullscreen;
  // When no size was asked for, this also fills windowWidth and windowHeight with the real client
  // size, which init_d3d receives below.
  mainWindow = createMainWindow();
  if (!mainWindow) fatalError("can't create the main window: %s", win32WindowError());
  openDirWatcher();
  initInput(mainWindow);
  // Everything after this draws through the device.
  if (!init_d3d(mainWindow, windowWidth, windowHeight)) fatalError("can't create the Direct3D device");
  if (isFullscreen) clipCursorToWindow(mainWindow);
  initGpuLoad();  // the game runs on without GPU-load samples
  initFont();
  setLoadingStatus("Loading...", -1.0f);
  initGame();
  logMessage("total start-up time: %d ms", (int)ticksToMs(getTicks() - startTicks));
  if (video_memory_known())
    logMessage("free video memory: %u MB", unsigned(get_free_video_memory() >> 20));
  else
    logMessage("free video memory: unknown (the graphics driver reports no figure)");

  // Returns once pumpMessages has seen WM_QUIT, which mainWindowProc posts when the window is
  // destroyed.
  runMainLoop();
  closeAllSystems();
  return 0;
}

void initGame() {
  setUpdateRate(20, 5);
  // The index is forced to 0 or 1, so an unexpected stored quality such as 7 cannot read past the
  // two names.
  logMessage("Graphics quality: %s", gfxQualityNames[gfxQuality == 0 ? 0 : 1]);
  sceneTexture = new_screen_texture();
  if (!sceneTexture) fatalError("can't create scene image texture");
  if (gfxQuality == 1) {
    finalShader = new_shader("dr_final.sh", nullptr);
    calcLightShader = new_shader("dr_calc_light.sh", nullptr);
  } else {
    postEffectEnabled = 0;  // F5 can still switch it on
  }
  if (getenv("TESSARIL_TEST_FATAL_STARTUP")) fatalError("test hook: fatal error before the sky starts");
  initSky();
  initLandRender();
  createPostEffects();
  initDebugVis();
  // The value the first world is generated from.
  logMessage("game_rnd_seed=%" PRIu64 ";", gameRnd.state);
  if (!generateInitialWorld()) fatalError("can't init heightmap");
  // Puts the mouse in the middle of the back buffer, (640, 360) for 1280 x 720; the size is known
  // only once the device exists.
  setMousePos((float)(backbuf_width / 2), (float)(backbuf_height / 2));
  loadInstanceMeshes();
  initObjectShadows();
  createPlayer();
  registerStdGuiBehaviours();  // before the HUD applies them
  createHud();
  placeStones();
}

// Objects go before the meshes and shadows set up ahead of them, and the renderers before the
// shaders and scene texture. The pointers are cleared after freeing, so a second pass does not
// free the same resource again.
void shutdownGame() {
  destroyHud();
  destroyAllObjects();
  freeSpells();  // after the player who held two of them
  releaseObjectShadows();
  releaseInstanceMeshes();
  shutdownDebugVis();
  releasePostEffects();
  releaseLandRender();
  releaseSky();
  free_shader(finalShader);
  finalShader = nullptr;
  free_shader(calcLightShader);
  calcLightShader = nullptr;
  free_texture(sceneTexture);
  sceneTexture = nullptr;
}

// shutdownGame comes first because it frees textures and shaders, which need the device that
// close_d3d takes away.
void closeAllSystems() {
  logMessage("closing...");
  shutdownGame();
  shutdownFont();
  shutdownGpuLoad();
  close_d3d();
  closeDirWatcher();
  clearInput();
  logMessage("closed all systems");
}

// Refreshes what depends on the back buffer or the device: the font scale, the terrain and the HUD
// layout.
void onDeviceReset() {
  updateFontScale();
  markTerrainDirty();
  resizeHud();
}
