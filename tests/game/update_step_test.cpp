// The update step's order and key gating, with every call into other modules recorded.
#include "game/update_step.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/input.h"
#include "foundation/registry.h"
#include "game/camera.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "gameplay/player.h"
#include "platform/sdl_window.h"
#include "terrain/hmWorld.h"
#include "tests/test_files.h"

namespace {

// Replaces the calls updateGame makes into other modules with recorders, feeds it key events and
// compares the recorded names with the expected order. The fixture gives the globals known values
// before each test and puts the default calls back afterwards. A test queues keys with key() or
// tap(), then step() runs one update and returns the calls it made. Some recorders also keep an
// argument or copy a global, so a test can check what was visible at the moment of the call, not
// just at the end of the step.
constexpr float kDt = 0.05f;

std::vector<std::string> calls;
// Copied while stepSky runs, because the camera matrix can change again before the step returns.
Vec4 cameraSeenBySky;
Vec4 prevCameraSeenByMorph;
Vec4 sunDirection;
unsigned erosionDroplets;
ErosionParams erosionParams;

void record(const std::string& s) { calls.push_back(s); }

// The lambdas capture nothing, so whatever they observe has to go into the variables above.
UpdateStepCalls recorder() {
  UpdateStepCalls c;
  c.stepSky = [](float) {
    cameraSeenBySky = cameraMatrix.rows[3];
    record("stepSky");
  };
  c.takeScreenshot = [] { record("takeScreenshot"); };
  // The flag becomes part of the recorded name, so comparing the call list checks it as well.
  c.setSunDir = [](bool interpolate, Vec4 d) {
    sunDirection = d;
    record(interpolate ? "setSunDir(interpolate)" : "setSunDir");
  };
  // std::to_string prints six decimals, so an amount of 1 is recorded as
  // "addWaterEverywhere(1.000000)".
  c.addWaterEverywhere = [](float a) { record("addWaterEverywhere(" + std::to_string(a) + ")"); };
  c.erodeDroplets = [](unsigned n, const ErosionParams& p) {
    erosionDroplets = n;
    erosionParams = p;
    record("erodeDroplets");
  };
  c.toggleMonsters = [] { record("toggleMonsters"); };
  c.markTerrainDirty = [] { record("markTerrainDirty"); };
  c.setLoadingStatus = [](const char* text, float p) {
    record(std::string("setLoadingStatus(") + text + "," + std::to_string((int)p) + ")");
  };
  c.destroyWorldObjects = [] { record("destroyWorldObjects"); };
  c.clearHeightmap = [] { record("clearHeightmap"); };
  c.generateWorld = [] { record("generateWorld"); };
  c.placeStones = [] { record("placeStones"); };
  c.advectFoam = [](float) { record("advectFoam"); };
  c.morphLandToTarget = [](float) {
    prevCameraSeenByMorph = prevCameraPos;
    record("morphLandToTarget");
  };
  c.simulateWater = [](float) { record("simulateWater"); };
  c.updateObjects = [](float) { record("updateObjects"); };
  c.refreshHud = [](float) { record("refreshHud"); };
  return c;
}

using Calls = std::vector<std::string>;
const Calls kWorldStep = {"advectFoam", "morphLandToTarget", "simulateWater", "updateObjects"};
// Takes the first list by value and appends to that copy, so kWorldStep can be passed without
// being changed.
Calls concat(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class UpdateStep : public ::testing::Test {
 protected:
  void SetUp() override {
    updateStepCalls = recorder();
    calls.clear();
    // Held keys and queued events are cleared separately; leftovers of either kind would act in
    // the next test's first step.
    platformReleaseAllKeys();
    clearInput();
    windowActive = 1;
    devMode = 0;
    helpShown = 0;
    postEffectEnabled = 1;
    antiAliasing = 0;
    landShadows = 2;
    setCameraPos(Vec4(0, 0, 0, 1));
    cameraYaw = cameraPitch = cameraRoll = prevCameraRoll = 0;
    cameraZoom = prevCameraZoom = 1;
    screenTint = prevScreenTint = Vec4::zero();
  }
  void TearDown() override {
    // The call table is global, so the recorders must not stay in it for tests outside this
    // fixture.
    updateStepCalls = defaultUpdateStepCalls();
    platformReleaseAllKeys();
    clearInput();
  }
  static void key(int vk, bool down) {
    platformUpdateKeyState(vk, down);
    pushInputEvent(down ? INPUT_KEY_DOWN : INPUT_KEY_UP, vk, 0, 0, -1, -1);
  }
  // Both events are queued before the next step, so a tapped key is already up when updateGame
  // runs. A key that must count as held, such as VK_CONTROL, needs key() instead.
  static void tap(int vk) {
    key(vk, true);
    key(vk, false);
  }
  // One step as the main loop runs it: the step, then the key states are cleared.
  static Calls step() {
    calls.clear();
    updateGame(kDt);
    // Ends this step's presses and releases but leaves held keys held: Shift stays down over
    // several steps in FunctionKeys, while a held F1 toggles the help once.
    clearInput();
    return calls;
  }
};

}  // namespace

TEST_F(UpdateStep, OrderOfOneStep) {
  // Assigned directly instead of through setCameraPos, so the step itself has to carry x = 1 into
  // prevCameraPos and z = 3 into the camera matrix.
  cameraPos = Vec4(1, 2, 3, 1);  // where the last step left the camera
  tap(VK_SNAPSHOT);
  EXPECT_EQ(step(), concat({"stepSky", "takeScreenshot"}, concat(kWorldStep, {"refreshHud"})));
  // The previous values are copied before anything moves, the step's camera before the sky.
  EXPECT_EQ(prevCameraSeenByMorph.x(), 1.0f);
  EXPECT_EQ(cameraSeenBySky.z(), 3.0f);

  devMode = 1;  // no HUD refresh in developer mode
  EXPECT_EQ(step(), concat({"stepSky"}, kWorldStep));
}

TEST_F(UpdateStep, TintFades) {
  screenTint = Vec4(1.0f, 0.0f, 0.0f, 0.9f);
  step();
  EXPECT_EQ(prevScreenTint.w(), 0.9f);
  // 0.9 * 0.975 - 0.025 gives 0.8525.
  EXPECT_FLOAT_EQ(screenTint.w(), 0.9f * 0.975f - 0.025f);
  EXPECT_EQ(screenTint.x(), 1.0f);  // the colour stays
  // Each step multiplies (w + 1) by 0.975, so from 0.9 the fade crosses zero in the 26th step.
  // After 41 steps it would be about -0.33 without a lower limit; the exact 0 shows that it stops
  // there.
  for (int i = 0; i < 40; i++) step();
  EXPECT_EQ(screenTint.w(), 0.0f);
}

TEST_F(UpdateStep, InactiveWindowIgnoresEveryKeyButTheWorldSteps) {
  windowActive = 0;
  // With Ctrl held, H and M would act in game mode too, so here only the inactive window can be
  // holding them back.
  key(VK_CONTROL, true);
  for (int vk : {VK_SNAPSHOT, VK_F1, VK_F5, VK_F6, VK_F9, VK_G, VK_H, VK_R, VK_M}) tap(vk);
  EXPECT_EQ(step(), concat({"stepSky"}, concat(kWorldStep, {"refreshHud"})));
  EXPECT_EQ(helpShown, 0);
  EXPECT_EQ(postEffectEnabled, 1);
  EXPECT_EQ(antiAliasing, 0);
  EXPECT_EQ(devMode, 0);
}

TEST_F(UpdateStep, FunctionKeys) {
  tap(VK_F1);
  tap(VK_F5);
  tap(VK_F6);
  step();
  EXPECT_EQ(helpShown, 1);
  EXPECT_EQ(postEffectEnabled, 0);
  EXPECT_EQ(antiAliasing, 1);
  EXPECT_EQ(landShadows, 2);
  // A key held through a step is pressed in the first one only.
  key(VK_F1, true);
  step();
  step();
  EXPECT_EQ(helpShown, 0);
  key(VK_F1, false);

  // Shift+F5 cycles the land shadows 2 -> 0 -> 1 -> 2 and leaves the post-effect alone.
  key(VK_SHIFT, true);
  for (int expect : {0, 1, 2, 0}) {
    tap(VK_F5);
    step();
    EXPECT_EQ(landShadows, expect);
  }
  EXPECT_EQ(postEffectEnabled, 0);
  // The screenshot is taken on release, not on press.
  key(VK_SNAPSHOT, true);
  EXPECT_EQ(step(), concat({"stepSky"}, concat(kWorldStep, {"refreshHud"})));
  key(VK_SNAPSHOT, false);
  // Index 0 is stepSky, so the screenshot comes right after it.
  EXPECT_EQ(step()[1], "takeScreenshot");
}

TEST_F(UpdateStep, StoredLandShadowsAboveTwoCycleToZero) {
  namespace fs = std::filesystem;
  const fs::path home = makeTempDir("update-");
  // Has to be set before the value is written and loaded, so that both use the temporary
  // directory.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ASSERT_TRUE(writeRegistryDword("land_shadows", 7));
  setCommandLineArgs(0, nullptr);
  loadSettings();
  // The stored 7 is limited to 2 on loading, and the cycle then continues from 2 to 0.
  EXPECT_EQ(landShadows, 2);
  key(VK_SHIFT, true);
  tap(VK_F5);
  step();
  EXPECT_EQ(landShadows, 0);
  fs::remove_all(home);
}

TEST_F(UpdateStep, ModeSwitch) {
  // A nonzero roll makes the reset on entering developer mode visible.
  cameraRoll = 0.5f;
  tap(VK_F9);
  step();
  EXPECT_EQ(devMode, 1);
  EXPECT_EQ(cameraRoll, 0.0f);

  // Developer mode: the fly camera moves, and leaving it resets the view.
  cameraZoom = 4.0f;
  // Held, not tapped, because the fly camera moves while the key is down. With yaw 0, forward is
  // +z.
  key(VK_W, true);
  step();
  EXPECT_GT(cameraPos.z(), 0.0f);
  key(VK_W, false);
  key(VK_MBUTTON, true);
  step();
  key(VK_MBUTTON, false);
  dashDir = 1;
  tap(VK_F9);
  step();
  EXPECT_EQ(devMode, 0);
  EXPECT_EQ(cameraZoom, 1.0f);
  EXPECT_EQ(dashDir, 0);
}

TEST_F(UpdateStep, LeavingDeveloperModePutsThePlayerAtTheFlyCamera) {
  createPlayer();
  ASSERT_NE(localPlayer, nullptr);
  devMode = 1;
  setCameraPos(Vec4(100.0f, 30.0f, 40.0f, 1.0f));
  tap(VK_F9);
  step();
  EXPECT_EQ(devMode, 0);
  const Vec4 p = localPlayer->position();
  EXPECT_FLOAT_EQ(p.x(), 100.0f);
  EXPECT_FLOAT_EQ(p.z(), 40.0f);
  destroyAllObjects();
}

TEST_F(UpdateStep, DeveloperKeysGHRAndCtrlMInOneStep) {
  devMode = 1;
  // Each map is uniform and differs from the other, so an exchange shows as 1 and 2 becoming 2 and
  // 1. The erosion call is only recorded and changes no heights, and checking the first and last
  // cells covers both ends of the arrays.
  for (int i = 0; i < HMAP_CELLS; i++) {
    heightMap[i] = 1.0f;
    targetHeightMap[i] = 2.0f;
  }
  key(VK_CONTROL, true);
  for (int vk : {VK_M, VK_R, VK_H, VK_G}) tap(vk);  // the order of the presses does not matter
  // The calls follow the step's own order G, H, R, M: G accounts for everything up to the first
  // markTerrainDirty, H for the water, R for the erosion and the second markTerrainDirty, M for
  // the monsters.
  const Calls keys = {"setLoadingStatus(Generating new world...,-1)",
                      "destroyWorldObjects",
                      "clearHeightmap",
                      "generateWorld",
                      "placeStones",
                      "markTerrainDirty",
                      "addWaterEverywhere(1.000000)",
                      "erodeDroplets",
                      "markTerrainDirty",
                      "toggleMonsters"};
  EXPECT_EQ(step(), concat({"stepSky"}, concat(keys, kWorldStep)));
  // Erosion with the world's parameters, then the eroded relief becomes the target.
  EXPECT_EQ(erosionDroplets, 92160u);
  EXPECT_EQ(erosionParams.capacityFactor, 0.1f);
  EXPECT_EQ(erosionParams.depositionRate, 0.9f);
  EXPECT_EQ(heightMap[0], 2.0f);
  EXPECT_EQ(targetHeightMap[0], 1.0f);
  EXPECT_EQ(heightMap[HMAP_CELLS - 1], 2.0f);
  EXPECT_EQ(targetHeightMap[HMAP_CELLS - 1], 1.0f);

  // Without Ctrl, M does nothing even in developer mode; the other keys still work.
  key(VK_CONTROL, false);
  tap(VK_M);
  tap(VK_H);
  EXPECT_EQ(step(), concat({"stepSky", "addWaterEverywhere(1.000000)"}, kWorldStep));
}

TEST_F(UpdateStep, GameModeWorldKeysNeedCtrl) {
  for (int vk : {VK_G, VK_H, VK_R, VK_M}) tap(vk);
  key(VK_RBUTTON, true);
  const Calls plain = concat({"stepSky"}, concat(kWorldStep, {"refreshHud"}));
  EXPECT_EQ(step(), plain);
  key(VK_CONTROL, true);
  tap(VK_H);
  tap(VK_M);
  // The sun follows the right button only in developer mode.
  EXPECT_EQ(step(), concat({"stepSky", "addWaterEverywhere(1.000000)", "toggleMonsters"},
                           concat(kWorldStep, {"refreshHud"})));
}

TEST_F(UpdateStep, RightButtonPlacesTheSunInDeveloperMode) {
  devMode = 1;
  // A quarter turn, which points the view along the x axis. The check below takes the absolute
  // value and so accepts either direction.
  cameraYaw = 1.5707964f;
  key(VK_RBUTTON, true);
  for (int i = 0; i < 2; i++) {  // every step while held
    const Calls c = step();
    // c[1] is read next, so a shorter list has to end the test here.
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(c[1], "setSunDir(interpolate)");
  }
  EXPECT_NEAR(std::fabs(sunDirection.x()), 1.0f, 1e-6f);
  key(VK_RBUTTON, false);
  EXPECT_EQ(step(), concat({"stepSky"}, kWorldStep));
}
