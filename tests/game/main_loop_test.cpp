// The main loop driven by a simulated clock: every hook is scripted, time moves only when a
// hook says it costs time (a step, a draw, a present, a sleep) or when the script jumps it.
#include "game/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "platform/win32.h"

namespace {

struct Sim {
  int64_t now = 5'000'000'000;  // arbitrary start, in nanosecond ticks
  std::string log;              // S step, D drawn frame, d skipped frame, P present, z sleep
  std::vector<float> stepDt;
  std::vector<float> drawSeconds;
  std::vector<uint32_t> sleeps;
  std::vector<int64_t> stepClockAtDraw;
  int steps = 0;
  int presentsAfterQuit = 0;
  int reloadShaderCalls = 0;
  int reloadSkyCalls = 0;
  int dispatched = 0;
  int mouseUpdates = 0;
  int clears = 0;

  // Costs in ticks and answers; the scripts below change them as they go.
  int64_t stepCost = 1'000'000;  // 1 ms
  int64_t drawCost = 2'000'000;  // 2 ms
  int64_t presentCost = 0;
  int64_t perCall = 0;  // every clock read advances the clock by this much
  bool frameDrawn = true;
  bool deviceOk = true;
  bool gpuLoadKnown = false;
  int gpuLoad = 0;
  bool sleepAdvances = true;
  // Queue of messages the next pump delivers.
  std::vector<UINT> messages;
  std::function<void(Sim&)> afterStep;  // runs at the end of each step (inside updateGame)
  std::function<void(Sim&)> afterDraw;
};

Sim* sim = nullptr;

int64_t simTicks() {
  int64_t t = sim->now;
  sim->now += sim->perCall;
  return t;
}
void simSleep(uint32_t ms) {
  sim->log += 'z';
  sim->sleeps.push_back(ms);
  if (sim->sleepAdvances) sim->now += (int64_t)ms * 1'000'000;
}
bool simPeek(MSG* msg) {
  if (sim->messages.empty()) return false;
  *msg = MSG{};
  msg->message = sim->messages.front();
  sim->messages.erase(sim->messages.begin());
  return true;
}
void simDispatch(const MSG*) { sim->dispatched++; }
void simMouse() { sim->mouseUpdates++; }
void simPoll() {}
void simClear() { sim->clears++; }
void simStep(float dt) {
  sim->log += 'S';
  sim->steps++;
  sim->stepDt.push_back(dt);
  sim->now += sim->stepCost;
  if (sim->afterStep) sim->afterStep(*sim);
  endUpdateTiming();
}
bool simDraw(float seconds) {
  sim->drawSeconds.push_back(seconds);
  sim->stepClockAtDraw.push_back(stepClock);
  sim->log += sim->frameDrawn ? 'D' : 'd';
  sim->now += sim->drawCost;
  bool drawn = sim->frameDrawn;
  if (sim->afterDraw) sim->afterDraw(*sim);
  return drawn;
}
bool simDevice() { return sim->deviceOk; }
void simPresent() {
  sim->log += 'P';
  if (quitRequested) sim->presentsAfterQuit++;
  sim->now += sim->presentCost;
}
void simReloadShaders(bool force) {
  EXPECT_FALSE(force);
  sim->reloadShaderCalls++;
}
void simReloadSky() { sim->reloadSkyCalls++; }
bool simGpuLoad(int* p) {
  EXPECT_EQ(*p, 0);
  if (!sim->gpuLoadKnown) return false;
  *p = sim->gpuLoad;
  return true;
}

class MainLoopTest : public ::testing::Test {
 protected:
  Sim s;
  void SetUp() override {
    initTimer();
    ASSERT_EQ(getTickFrequency(), 1'000'000'000);
    setUpdateRate(20, 5);
    quitRequested = 0;
    framesPerSecond = 0;
    sim = &s;
    MainLoopHooks h = defaultMainLoopHooks();
    h.getTicks = simTicks;
    h.sleepMs = simSleep;
    h.peekMessage = simPeek;
    h.dispatchMessage = simDispatch;
    h.updateMouseInWindow = simMouse;
    h.pollDirWatcher = simPoll;
    h.clearInput = simClear;
    h.updateGame = simStep;
    h.drawPacedFrame = simDraw;
    h.checkDevice = simDevice;
    h.presentFrame = simPresent;
    h.reloadShaders = simReloadShaders;
    h.reloadSkyIfChanged = simReloadSky;
    h.getGpuLoad = simGpuLoad;
    mainLoopHooks = h;
  }
  void TearDown() override {
    mainLoopHooks = defaultMainLoopHooks();
    quitRequested = 0;
    sim = nullptr;
  }
  // Quit from the pump of the step in which the condition first holds.
  void quitAfterSteps(int n) {
    auto prev = s.afterStep;
    s.afterStep = [n, prev](Sim& m) {
      if (prev) prev(m);
      if (m.steps == n) m.messages.push_back(WM_QUIT);
    };
  }
  const int64_t step = 50'000'000;
};

TEST_F(MainLoopTest, SetUpdateRateClampsItsArguments) {
  setUpdateRate(0, -3);
  EXPECT_EQ(updateStepTicks, 1'000'000'000);
  EXPECT_EQ(maxCatchUpSteps, 0);
  setUpdateRate(3, 2);
  EXPECT_EQ(updateStepTicks, 333'333'333);  // truncated
  EXPECT_EQ(getUpdateStepMicros(), 333'333);
  setUpdateRate(20, 5);
  EXPECT_EQ(updateStepTicks, step);
  EXPECT_EQ(maxCatchUpSteps, 5);
}

TEST_F(MainLoopTest, QuitBeforeStartRunsNothingAndClearsInput) {
  quitRequested = 1;
  runMainLoop();
  EXPECT_EQ(s.log, "");
  EXPECT_EQ(s.clears, 1);
}

TEST_F(MainLoopTest, OneStepBeforeTheFirstFrameAndStepLengthInSeconds) {
  s.afterDraw = [](Sim& m) { m.messages.push_back(WM_QUIT); };
  runMainLoop();
  // The first frame is presented at the start of the next pass, whose pump brings the quit.
  EXPECT_EQ(s.log, "SDP");
  ASSERT_EQ(s.stepDt.size(), 1u);
  EXPECT_FLOAT_EQ(s.stepDt[0], 0.05f);
  EXPECT_EQ(s.drawSeconds[0], 0.001f);  // t = the step's 1 ms since the step clock
  EXPECT_EQ(s.clears, 2);               // after the step and at the end
}

TEST_F(MainLoopTest, QuitSeenInTheFirstPassEndsBeforeAnyFrame) {
  quitAfterSteps(1);  // queued during step 1, after that step's pump
  runMainLoop();
  EXPECT_EQ(s.log, "S");
}

TEST_F(MainLoopTest, SteadyStateKeepsRealTimeWithoutDrift) {
  const int64_t start = s.now;
  s.afterDraw = [start](Sim& m) {
    if (m.now - start >= 10'000'000'000) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  // Steps every 50 ms from t = 0: 200 or 201 in 10 s, depending on where the last pass falls.
  EXPECT_GE(s.steps, 200);
  EXPECT_LE(s.steps, 201);
  // The step clock moved by exactly one step length per step and trails the clock by less
  // than one step.
  EXPECT_EQ(stepClock, start + (int64_t)(s.steps - 1) * step);
  EXPECT_LE(s.now - stepClock, step);
  EXPECT_EQ(s.log.substr(0, 2), "SD");
  for (size_t i = 0; i < s.drawSeconds.size(); i++) {
    ASSERT_GE(s.drawSeconds[i], 0.0f);
    ASSERT_LT(s.drawSeconds[i], 0.05f);
  }
  // Each drawn frame is presented once, at the start of the next pass.
  size_t drawn = std::count(s.log.begin(), s.log.end(), 'D');
  size_t presented = std::count(s.log.begin(), s.log.end(), 'P');
  EXPECT_EQ(drawn, presented);
  EXPECT_EQ(s.log.find("DD"), std::string::npos);
}

TEST_F(MainLoopTest, AStallOfOneSecondRunsSixStepsThenAFrameWithTheBacklog) {
  int64_t stallStart = 0;
  s.afterDraw = [&](Sim& m) {
    if (m.drawSeconds.size() == 10) {
      stallStart = m.now;
      m.now += 1'000'000'000;
      m.log += '|';
    }
  };
  s.afterStep = [&](Sim& m) {
    if (stallStart && m.steps == 30) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  size_t bar = s.log.find('|');
  ASSERT_NE(bar, std::string::npos);
  // Present of the stalled frame, six steps, the forced frame, one step at once.
  EXPECT_EQ(s.log.substr(bar, 11), "|PSSSSSSDSP") << s.log;
  // The forced frame is draw number 11; its t is the backlog left after six steps (about
  // 1 s - 0.3 s), its fraction 20 t far above 1.
  float t = s.drawSeconds[10];
  EXPECT_NEAR(t, 0.7f, 0.06f);
  EXPECT_GT(20.0f * t, 13.0f);
  // The step clock jumped to the present after that frame: the next frames see t < 0.05.
  for (size_t i = 11; i < s.drawSeconds.size(); i++) EXPECT_LT(s.drawSeconds[i], 0.05f);
}

TEST_F(MainLoopTest, AfterAForcedFrameOnlyFiveFurtherStepsMayRunInARow) {
  // Every step takes 1 s: the backlog never clears. From the start (n = 0) and after each
  // forced frame (n = 0 again) five more steps run before the next forced frame.
  s.stepCost = 1'000'000'000;
  quitAfterSteps(20);
  runMainLoop();
  EXPECT_EQ(s.log.substr(0, 23), "SSSSSSDSPSSSSSDSPSSSSSD") << s.log;
}

TEST_F(MainLoopTest, AClockBelowTheStepClockResetsItAndGivesTZero) {
  int64_t afterJump = 0;
  s.afterDraw = [&](Sim& m) {
    if (m.drawSeconds.size() == 3) {
      m.now -= 200'000'000;  // the counter goes back
      afterJump = m.now;
    }
    if (m.drawSeconds.size() == 6) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  ASSERT_EQ(s.drawSeconds.size(), 6u);
  EXPECT_GT(s.drawSeconds[2], 0.0f);
  EXPECT_EQ(s.drawSeconds[3], 0.0f);
  EXPECT_EQ(s.stepClockAtDraw[3], afterJump);
  EXPECT_EQ(s.steps, 1);  // no step is due until 50 ms after the new step clock
}

TEST_F(MainLoopTest, ALostDeviceSleepsWhileStepsGoOnAtTwentyPerSecond) {
  s.frameDrawn = false;
  s.deviceOk = false;
  s.drawCost = 0;
  s.stepCost = 0;
  s.perCall = 1'000'000;
  const int64_t start = s.now;
  s.afterStep = [start](Sim& m) {
    if (m.now - start >= 2'000'000'000) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  EXPECT_EQ(s.log.find('P'), std::string::npos);
  EXPECT_EQ(s.log.find('D'), std::string::npos);
  EXPECT_EQ(s.steps, 41);
  EXPECT_FALSE(s.sleeps.empty());
  // Half the elapsed milliseconds since the step clock, truncated; never a zero-length spin
  // on a positive lag.
  for (uint32_t ms : s.sleeps) EXPECT_LE(ms, 25u);
  EXPECT_EQ(s.reloadShaderCalls, 0);
  EXPECT_EQ(framesPerSecond, 0);
  EXPECT_EQ(frameRingIndex, 0);
}

TEST_F(MainLoopTest, NoSleepWhileTheDeviceIsUsable) {
  s.frameDrawn = false;  // pacing skips every frame
  s.deviceOk = true;
  quitAfterSteps(5);
  runMainLoop();
  EXPECT_TRUE(s.sleeps.empty());
  EXPECT_EQ(s.steps, 5);
}

TEST_F(MainLoopTest, UpdateRingHoldsThePreviousStepDurationAndWraps) {
  int64_t cost[300];
  for (int i = 0; i < 300; i++) cost[i] = (int64_t)(i + 1) * 1000;  // step k costs k us
  s.afterStep = [&](Sim& m) {
    // The cost of the step that just ran is charged here, before endUpdateTiming.
    m.now += cost[m.steps - 1] - m.stepCost;
    if (m.steps == 205) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  ASSERT_EQ(s.steps, 205);
  EXPECT_EQ(updateRingIndex, 5);
  // Step k (1-based) wrote slot (k - 1) % 200 with the duration of step k - 1.
  EXPECT_EQ(updateTimeRing[5], 5);  // step 6 wrote the 5 us of step 5
  EXPECT_EQ(updateTimeRing[199], 199);
  EXPECT_EQ(updateTimeRing[0], 200);  // step 201 overwrote the initial 0 with step 200's time
  EXPECT_EQ(updateTimeRing[4], 204);
  EXPECT_EQ(lastUpdateTicks, 205 * 1000);
}

TEST_F(MainLoopTest, TheFirstUpdateSampleIsZero) {
  quitAfterSteps(1);
  runMainLoop();
  EXPECT_EQ(updateTimeRing[0], 0);
  EXPECT_EQ(updateRingIndex, 1);
  // Before any frame the GPU ring holds no samples, not a load of 0 %.
  EXPECT_EQ(gpuLoadRing[0], -1);
  EXPECT_EQ(gpuLoadRing[STATS_RING_SIZE - 1], -1);
}

TEST_F(MainLoopTest, FrameAndGpuRingsWrapTogether) {
  s.drawCost = 1'000'000;
  s.presentCost = 500'000;
  s.stepCost = 0;
  s.gpuLoadKnown = true;
  s.afterDraw = [](Sim& m) {
    m.gpuLoad = (int)m.drawSeconds.size();
    if (m.drawSeconds.size() == 203) m.gpuLoadKnown = false;
    if (m.drawSeconds.size() == 205) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  // The quit arrives in the pump of the pass that presented frame 205.
  EXPECT_EQ(frameRingIndex, 205 % STATS_RING_SIZE);
  // Frame time: from before the draw to just after the present of the next pass (draw 1 ms,
  // present 0.5 ms, the pass work between costs nothing here).
  EXPECT_EQ(frameTimeRing[0], 1500);
  EXPECT_EQ(gpuLoadRing[0], 201);   // sample of frame 201 wrapped onto slot 0
  EXPECT_EQ(gpuLoadRing[1], 202);
  EXPECT_EQ(gpuLoadRing[2], -1);    // no reader any more: -1
  EXPECT_EQ(gpuLoadRing[5], 6);
}

TEST_F(MainLoopTest, OnceASecondAfterAPresentTheReloadsRunAndTheRateIsCounted) {
  s.drawCost = 10'000'000;  // 100 frames per second
  s.stepCost = 0;
  const int64_t start = s.now;
  s.afterDraw = [start](Sim& m) {
    if (m.now - start >= 3'500'000'000) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  EXPECT_EQ(s.reloadShaderCalls, 3);
  EXPECT_EQ(s.reloadSkyCalls, 3);
  EXPECT_NEAR(framesPerSecond, 100, 2);
}

TEST_F(MainLoopTest, ReloadsWaitForAPresent) {
  // Frames are skipped for three seconds: no once-a-second work at all, then it resumes.
  s.frameDrawn = false;
  s.drawCost = 10'000'000;
  s.stepCost = 0;
  const int64_t start = s.now;
  s.afterDraw = [start](Sim& m) {
    if (m.now - start >= 3'000'000'000) m.frameDrawn = true;
    if (m.now - start >= 3'100'000'000) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  // The first present after the gap is more than a second past the mark: one reload, not three.
  EXPECT_EQ(s.reloadShaderCalls, 1);
  EXPECT_EQ(s.reloadSkyCalls, 1);
}

TEST_F(MainLoopTest, QuitDuringAPassNeitherDrawsNorPresentsAfterIt) {
  s.afterDraw = [](Sim& m) {
    if (m.drawSeconds.size() == 3) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  // Frame 3 is presented at the start of the next pass, whose pump then brings the quit.
  EXPECT_EQ(s.drawSeconds.size(), 3u);
  EXPECT_EQ(s.presentsAfterQuit, 0);
  EXPECT_EQ(s.log.back(), 'P');
  EXPECT_EQ(std::count(s.log.begin(), s.log.end(), 'P'), 3);
}

TEST_F(MainLoopTest, QuitWithADueStepRunsNoStep) {
  s.afterDraw = [](Sim& m) {
    if (m.drawSeconds.size() == 2) {
      m.now += 60'000'000;  // a step is due in the next pass
      m.messages.push_back(WM_QUIT);
    }
  };
  runMainLoop();
  EXPECT_EQ(s.steps, 1);
  EXPECT_EQ(s.drawSeconds.size(), 2u);
}

TEST_F(MainLoopTest, AFrameDrawnBeforeTheQuitIsStillPresentedAndTheStepRuns) {
  s.afterDraw = [](Sim& m) {
    if (m.drawSeconds.size() == 1) m.now += 1'000'000'000;
    // The quit comes right after the forced frame: the pump of the step that follows sees it.
    if (m.drawSeconds.size() == 2) m.messages.push_back(WM_QUIT);
  };
  runMainLoop();
  // That step still runs to its end; the forced frame is presented before the loop returns.
  EXPECT_EQ(s.log, "SDPSSSSSSDSP");
  EXPECT_EQ(s.presentsAfterQuit, 1);
}

TEST_F(MainLoopTest, PumpDispatchesEveryOtherMessageAndRefreshesThePointerState) {
  s.messages = {WM_MOUSEMOVE, WM_KEYDOWN, WM_QUIT, WM_KEYUP};
  pumpMessages();
  EXPECT_EQ(quitRequested, 1);
  EXPECT_EQ(s.dispatched, 3);
  EXPECT_EQ(s.mouseUpdates, 1);
  EXPECT_TRUE(s.messages.empty());
}

}  // namespace
