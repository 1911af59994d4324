#pragma once
// One simulation step of 0.05 s, run 20 times a second by the main loop, and the keys that act
// per step: the function keys, the developer (world) keys, the mode switch, and the world
// regeneration the player's respawn also uses.
#include <cstdint>

#include "foundation/vecmath.h"
#include "terrain/hmErosion.h"

extern uint8_t devMode;    // 0: game mode (the start); 1: free fly camera
extern uint8_t helpShown;  // help text and statistics instead of the one-line hint
// The camera rows (right, up, forward, position): written at the end of every step and,
// interpolated, by every frame; identity before the first.
extern Mat4 cameraMatrix;
// The colour laid over the screen (set by the player, faded here) and its previous value.
extern Vec4 screenTint;
extern Vec4 prevScreenTint;

// One update step; dt is the step length in seconds.
void updateGame(float dt);
// A new world in place of the current one; the player and its spells stay.
void regenerateWorld();
// The world keys: with Ctrl in game mode, always in developer mode.
void handleDevKeys();

// What the step calls in other modules, in one place so tests can record the order. The
// defaults are the modules' functions.
struct UpdateStepCalls {
  void (*stepSky)(float dt);
  void (*takeScreenshot)();
  void (*setSunDir)(bool interpolate, Vec4 direction);
  void (*addWaterEverywhere)(float amount);
  void (*erodeDroplets)(unsigned count, const ErosionParams& params);
  void (*toggleMonsters)();
  void (*markTerrainDirty)();
  void (*setLoadingStatus)(const char* text, float progress);
  void (*destroyWorldObjects)();
  void (*clearHeightmap)();
  void (*generateWorld)();
  void (*placeStones)();
  void (*advectFoam)(float dt);
  void (*morphLandToTarget)(float dt);
  void (*simulateWater)(float dt);
  void (*updateObjects)(float dt);
  void (*refreshHud)(float dt);
};
extern UpdateStepCalls updateStepCalls;
UpdateStepCalls defaultUpdateStepCalls();
