/*
 * Advances the game by one fixed step and handles the keys that act per step. updateGame first
 * saves the previous view values, then moves the camera or player, reads the keys, and runs foam,
 * land, water and objects in that order. Calls into other modules mostly go through the
 * updateStepCalls table, so replacing an entry changes what a step does. Long work started by a
 * key restarts the step timer, which keeps it out of the statistics.
 */
#include "game/update_step.h"

#include <algorithm>

#include "foundation/input.h"
#include "game/camera.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/hud.h"
#include "game/startup_hooks.h"
#include "gameplay/gameobj.h"
#include "gameplay/stones.h"
#include "gameplay/wyvern.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"

uint8_t devMode = 0;
uint8_t helpShown = 0;
Mat4 cameraMatrix = Mat4::identity();
Vec4 screenTint = Vec4::zero();
Vec4 prevScreenTint = Vec4::zero();

UpdateStepCalls defaultUpdateStepCalls() {
  UpdateStepCalls c;
  c.stepSky = stepSky;
  c.takeScreenshot = takeScreenshot;
  c.setSunDir = setSunDir;
  c.addWaterEverywhere = addWaterEverywhere;
  c.erodeDroplets = erodeDroplets;
  c.toggleMonsters = toggleMonsters;
  c.markTerrainDirty = markTerrainDirty;
  c.setLoadingStatus = setLoadingStatus;
  c.destroyWorldObjects = destroyWorldObjects;
  c.clearHeightmap = clearHeightmap;
  c.generateWorld = generateWorld;
  c.placeStones = placeStones;
  c.advectFoam = advectFoam;
  c.morphLandToTarget = morphLandToTarget;
  c.simulateWater = simulateWater;
  c.updateObjects = updateObjects;
  c.refreshHud = refreshHud;
  return c;
}

UpdateStepCalls updateStepCalls = defaultUpdateStepCalls();

namespace {
// Called only while the window is active. The screenshot reacts to the release of its key, the
// others to the press.
void handleFunctionKeys() {
  const UpdateStepCalls& c = updateStepCalls;
  if (wasKeyReleased(VK_SNAPSHOT)) c.takeScreenshot();
  if (wasKeyPressed(VK_F1)) helpShown = !helpShown;
  if (wasKeyPressed(VK_F5)) {
    if (isKeyDown(VK_SHIFT)) {
      // Shift+F5 cycles the land-shadow quality 0, 1, 2 and back to 0; F5 alone switches the post
      // effect.
      landShadows += 1;
      if (landShadows >= 3) landShadows = 0;
    } else {
      postEffectEnabled = !postEffectEnabled;
    }
  }
  if (wasKeyPressed(VK_F6)) antiAliasing = !antiAliasing;
  if (wasKeyPressed(VK_F9)) {
    devMode = !devMode;
    if (devMode)
      resetCameraRoll();
    else
      resetViewState();
  }
}
}  // namespace

void updateGame(float dt) {
  const UpdateStepCalls& c = updateStepCalls;
  // Saved before anything below changes them, so that frames drawn between two steps can blend
  // from the old values to the new ones.
  prevCameraPos = cameraPos;
  prevCameraRoll = cameraRoll;
  prevPlayerSpeed = playerSpeed;
  prevCameraZoom = cameraZoom;
  prevScreenTint = screenTint;

  // The colour stays; the alpha fades: w (1 - dt/2) - dt/2, not below 0.
  const float d = 0.5f * dt;
  // With dt = 0.05, d is 0.025: an alpha of 1 becomes 0.975 - 0.025 = 0.95, then about 0.901. The
  // subtracted part makes the fade reach exactly 0 instead of only approaching it.
  screenTint = max(Vec4(1.0f, 1.0f, 1.0f, 1.0f - d) * screenTint - Vec4(0.0f, 0.0f, 0.0f, d),
                   Vec4::zero());

  if (devMode)
    updateFlyCamera(dt);
  else
    updatePlayerControl(dt);
  // Built after the control update, so the matrix already shows this step's movement.
  cameraMatrix = calcCameraMatrix(dt);
  c.stepSky(dt);

  if (windowActive) {
    handleFunctionKeys();
    handleDevKeys();
  }

  c.advectFoam(dt);
  c.morphLandToTarget(dt);
  c.simulateWater(dt);
  c.updateObjects(dt);
  if (!devMode) c.refreshHud(dt);
  // Closes the measurement begun by markUpdateStart; runMainLoop records the result at the start
  // of the next step.
  endUpdateTiming();
}

// The old objects are removed before their ground is cleared, and stones are placed only once the
// new land exists. The final markUpdateStart keeps the generation time out of the recorded step.
void regenerateWorld() {
  const UpdateStepCalls& c = updateStepCalls;
  c.setLoadingStatus("Generating new world...", -1.0f);
  c.destroyWorldObjects();
  c.clearHeightmap();
  c.generateWorld();
  c.placeStones();
  c.markTerrainDirty();
  markUpdateStart();
}

void handleDevKeys() {
  const UpdateStepCalls& c = updateStepCalls;
  const bool ctrl = isKeyDown(VK_CONTROL);
  if (!devMode && !ctrl) return;
  // Developer mode only: while the right button is held, the camera's forward row is given as the
  // sun direction.
  if (devMode && isKeyDown(VK_RBUTTON)) c.setSunDir(true, calcCameraMatrix(0.0f).rows[2]);
  if (wasKeyPressed(VK_G)) regenerateWorld();
  if (wasKeyPressed(VK_H)) c.addWaterEverywhere(1.0f);
  if (wasKeyPressed(VK_R)) {
    // Erosion works on heightMap, and the swap then turns the result into the target: a cell
    // eroded from 10 to 8 whose target was 10 ends with height 10 and target 8, so the land sinks
    // gradually instead of jumping.
    c.erodeDroplets(WORLD_EROSION_DROPLETS, worldErosionParams());
    // The eroded relief becomes the target; the land eases towards it over the next steps.
    std::swap_ranges(heightMap, heightMap + HMAP_CELLS, targetHeightMap);
    c.markTerrainDirty();
    markUpdateStart();
  }
  // Needs Ctrl in developer mode too, unlike the keys above.
  if (ctrl && wasKeyPressed(VK_M)) c.toggleMonsters();
}
