// The world start-up and shutdown in this process, with a small window and its device.
#include "game/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/gameRnd.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/camera.h"
#include "game/main_loop.h"
#include "game/settings.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "gameplay/gameplayHooks.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"
#include "gameplay/wyvern.h"
#include "platform/win32.h"
#include "terrain/hmWorld.h"
#include "terrain/terrainHooks.h"
#include "tests/test_files.h"

namespace {

// The positions of the lines in text, each after the one before; -1 where one is missing.
std::vector<long> linesInOrder(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<long> at;
  size_t from = 0;
  for (const std::string& l : lines) {
    const size_t p = text.find(l, from);
    at.push_back(p == std::string::npos ? -1 : long(p));
    if (p != std::string::npos) from = p + l.size();
  }
  return at;
}
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  const std::vector<long> at = linesInOrder(text, lines);
  for (size_t i = 0; i < lines.size(); i++) EXPECT_GE(at[i], 0) << "missing or out of order: " << lines[i] << "\n" << text;
}

class Startup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The world start-up compiles its shaders from the data files beside the game.
    strcpy(baseDir, (buildBinDir().string() + "/").c_str());
    initTimer();
    connectGameHooks();
    registerWindowClass();
    windowWidth = 320;
    windowHeight = 180;
    mainWindow = createMainWindow();
  }
  void SetUp() override {
    if (!d3d) {
      ASSERT_TRUE(init_d3d(mainWindow, windowWidth, windowHeight));
      initFont();  // as the game's start-up does, before the frames and the loading screen
    }
    gameRnd.state = 0x1234567890ULL;
    gfxQuality = 1;
    postEffectEnabled = 1;
    backbuf_width = 1280;
    backbuf_height = 720;
  }
  void TearDown() override { closeAllSystems(); }
};

}  // namespace

TEST_F(Startup, HooksAreConnected) {
  EXPECT_EQ(getFatalShutdown(), &closeAllSystems);
  EXPECT_EQ(mainLoopHooks.updateGame, &updateGame);
  EXPECT_EQ(mainLoopHooks.drawPacedFrame, &draw_paced_frame);
  EXPECT_EQ(mainLoopHooks.checkDevice, &check_device);
  EXPECT_EQ(cameraPosHook, &setCameraPos);
  EXPECT_EQ(loadingStatusHook, &setLoadingStatus);
  EXPECT_EQ(resetViewStateHook, &resetViewState);
  EXPECT_EQ(regenerateWorldHook, &regenerateWorld);
  // Projectiles, water sources and castle missiles show as debug shapes.
  EXPECT_EQ(debugVisBoxHook, &debugVisBox);
  EXPECT_EQ(debugVisSolidBoxHook, &debugVisSolidBox);
  // The player's damage flash reaches the tint the step fades.
  setScreenTint(Vec4(1, 0, 0, 0.9f));
  EXPECT_EQ(screenTint.w(), 0.9f);
  screenTint = Vec4::zero();
  // Objects see the position of the last camera written.
  cameraMatrix.rows[3] = Vec4(3, 4, 5, 1);
  EXPECT_EQ(viewCameraPos().z(), 5.0f);
  cameraMatrix = Mat4::identity();
}

TEST_F(Startup, ShutdownOfNothingStartedRunsEveryStep) {
  testing::internal::CaptureStdout();
  closeAllSystems();
  closeAllSystems();  // and again, after everything is released
  const std::string out = testing::internal::GetCapturedStdout();
  expectInOrder(out, {"closing...", "close d3d", "closed all systems", "closing...", "close d3d",
                      "closed all systems"});
  EXPECT_EQ(localPlayer, nullptr);
  EXPECT_EQ(sceneTexture, nullptr);
}

TEST_F(Startup, QualityLowWorldAndItsShutdown) {
  gfxQuality = 0;
  testing::internal::CaptureStdout();
  initGame();
  const std::string out = testing::internal::GetCapturedStdout();
  expectInOrder(out, {"Graphics quality: low", "game_rnd_seed=78187493520;", "generated hmap in ",
                      "ht range "});
  EXPECT_EQ(postEffectEnabled, 0);  // off until F5
  EXPECT_EQ(finalShader, nullptr);
  EXPECT_EQ(calcLightShader, nullptr);
  EXPECT_NE(sceneTexture, nullptr);
  ASSERT_NE(localPlayer, nullptr);
  EXPECT_EQ(updateStepTicks, getTickFrequency() / 20);
  EXPECT_EQ(maxCatchUpSteps, 5);
  // The world generation placed the camera over the land.
  EXPECT_EQ(cameraPos.y(), prevCameraPos.y());
  EXPECT_GT(cameraPos.y(), 0.0f);

  shutdownGame();
  EXPECT_EQ(localPlayer, nullptr);
  EXPECT_EQ(sceneTexture, nullptr);
  EXPECT_EQ(Player::instances.size(), 0);
  EXPECT_EQ(Spell::instances.size(), 0) << "the spells go with the world";
  EXPECT_EQ(spellBar[0], nullptr);
}

TEST_F(Startup, QualityHighKeepsThePostEffect) {
  testing::internal::CaptureStdout();
  initGame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Graphics quality: high"), std::string::npos);
  EXPECT_EQ(postEffectEnabled, 1);
}

TEST_F(Startup, RegenerationKeepsThePlayerAndItsSpells) {
  testing::internal::CaptureStdout();
  initGame();
  Player* player = localPlayer;
  ASSERT_NE(player, nullptr);
  const int spells = Spell::instances.size();
  ASSERT_GT(spells, 0);
  spawnWyvern(Vec4(10, 20, 10, 1));
  ASSERT_EQ(WyvernMonster::instances.size(), 1);
  const uint64_t rnd = gameRnd.state;
  const float h = heightMap[1000];
  updateStartTicks = 0;
  regenerateWorld();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(localPlayer, player);
  EXPECT_EQ(Spell::instances.size(), spells);
  EXPECT_EQ(WyvernMonster::instances.size(), 0);
  EXPECT_NE(gameRnd.state, rnd);  // the next world continues from the generator
  EXPECT_NE(heightMap[1000], h);
  EXPECT_EQ(targetHeightMap[1000], heightMap[1000]);
  EXPECT_GT(updateStartTicks, 0);  // the step's timing leaves the generation out
}

// Without a device no frame is drawn and the loop sleeps between the steps of the clock.
TEST_F(Startup, MainLoopStepsTheWorldTwentyTimesASecond) {
  testing::internal::CaptureStdout();
  initGame();
  testing::internal::GetCapturedStdout();
  static int steps = 0;
  static float dtSeen = 0;
  static int64_t first = 0, last = 0;
  mainLoopHooks.updateGame = [](float dt) {
    last = getTicks();
    if (steps++ == 0) first = last;
    dtSeen = dt;
    updateGame(dt);
    if (steps == 21) PostQuitMessage(0);
  };
  runMainLoop();
  connectGameHooks();
  EXPECT_EQ(steps, 21);
  EXPECT_NEAR(dtSeen, 0.05f, 1e-6f);
  const double seconds = ticksToSeconds(last - first);  // 20 intervals of 50 ms
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 3.0);
  EXPECT_GT(lastUpdateTicks, 0);  // the step ends its timing
}

TEST_F(Startup, DeviceResetMarksTheTerrain) {
  terrainDirty = 0;
  onDeviceReset();
  EXPECT_EQ(terrainDirty, 1);
}

TEST_F(Startup, FatalErrorDuringStartUpShutsDownAndExits100) {
  // A forked child would share (and on exit close) this process's X connection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("TESSARIL_TEST_FATAL_STARTUP", "1", 1);
        initGame();
      },
      testing::ExitedWithCode(100), "test hook: fatal error before the sky starts");
}
