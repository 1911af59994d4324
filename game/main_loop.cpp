#include "game/main_loop.h"

#include <algorithm>
#include <cstring>

#include "foundation/dirWatcher.h"
#include "foundation/input.h"
#include "foundation/timer.h"
#include "platform/win32.h"

int64_t updateStepTicks = 1;
int maxCatchUpSteps = 0;
int64_t stepClock = 0;
uint8_t quitRequested = 0;
int64_t updateStartTicks = 0;
int64_t lastUpdateTicks = 0;
int64_t frameStartTicks = 0;

int32_t updateTimeRing[STATS_RING_SIZE];
int updateRingIndex = 0;
int32_t frameTimeRing[STATS_RING_SIZE];
int32_t gpuLoadRing[STATS_RING_SIZE];
int frameRingIndex = 0;
int framesThisSecond = 0;
int framesPerSecond = 0;

namespace {

bool peekThreadMessage(MSG* msg) { return PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE) != 0; }
void translateAndDispatch(const MSG* msg) {
  TranslateMessage(msg);
  DispatchMessageA(msg);
}
void sleepMilliseconds(uint32_t ms) { Sleep(ms); }
void noUpdateGame(float) {}
bool noFrame(float) { return false; }
bool noDevice() { return false; }
void noPresent() {}
void noReloadShaders(bool) {}
void noReloadSky() {}
bool noGpuLoad(int*) { return false; }

int nextRingIndex(int i) { return i + 1 == STATS_RING_SIZE ? 0 : i + 1; }

}  // namespace

MainLoopHooks defaultMainLoopHooks() {
  MainLoopHooks h;
  h.getTicks = getTicks;
  h.sleepMs = sleepMilliseconds;
  h.peekMessage = peekThreadMessage;
  h.dispatchMessage = translateAndDispatch;
  h.updateMouseInWindow = updateMouseInWindow;
  h.pollDirWatcher = pollDirWatcher;
  h.clearInput = clearInput;
  h.updateGame = noUpdateGame;
  h.drawPacedFrame = noFrame;
  h.checkDevice = noDevice;
  h.presentFrame = noPresent;
  h.reloadShaders = noReloadShaders;
  h.reloadSkyIfChanged = noReloadSky;
  h.getGpuLoad = noGpuLoad;
  return h;
}

MainLoopHooks mainLoopHooks = defaultMainLoopHooks();

void setUpdateRate(int stepsPerSecond, int maxSteps) {
  if (stepsPerSecond < 1) stepsPerSecond = 1;
  if (maxSteps < 0) maxSteps = 0;
  maxCatchUpSteps = maxSteps;
  updateStepTicks = getTickFrequency() / stepsPerSecond;
  if (updateStepTicks < 1) updateStepTicks = 1;
}

int getUpdateStepMicros() { return (int)ticksToUs(updateStepTicks); }

void markUpdateStart() { updateStartTicks = mainLoopHooks.getTicks(); }

void endUpdateTiming() { lastUpdateTicks = mainLoopHooks.getTicks() - updateStartTicks; }

void pumpMessages() {
  MSG msg;
  while (mainLoopHooks.peekMessage(&msg)) {
    if (msg.message == WM_QUIT) {
      quitRequested = 1;
    } else {
      mainLoopHooks.dispatchMessage(&msg);
    }
  }
  mainLoopHooks.updateMouseInWindow();
}

void onUpdateBegin() {}

void checkScriptReload() { mainLoopHooks.reloadSkyIfChanged(); }

void runMainLoop() {
  const MainLoopHooks& h = mainLoopHooks;
  stepClock = h.getTicks();
  int64_t secondMark = stepClock;
  framesThisSecond = 0;
  lastUpdateTicks = 0;
  updateRingIndex = 0;
  frameRingIndex = 0;
  memset(updateTimeRing, 0, sizeof updateTimeRing);
  memset(frameTimeRing, 0, sizeof frameTimeRing);
  // No sample yet: the overlay shows no load figures until a reader has given one.
  std::fill(gpuLoadRing, gpuLoadRing + STATS_RING_SIZE, -1);
  int n = 0;             // update steps run since the last render attempt
  bool pending = false;  // a frame drawn and not yet presented

  if (quitRequested) goto end;

updateStep:
  onUpdateBegin();
  // Each sample is the duration of the previous step; the first is 0.
  updateTimeRing[updateRingIndex] = (int32_t)ticksToUs(lastUpdateTicks);
  updateRingIndex = nextRingIndex(updateRingIndex);
  pumpMessages();
  markUpdateStart();
  h.updateGame((float)ticksToSeconds(updateStepTicks));
  h.clearInput();
  if (quitRequested) goto end;

  for (;;) {
    h.pollDirWatcher();
    if (pending) {
      // The frame drawn in the previous pass is presented only now, after that pass's
      // message pump and due steps.
      h.presentFrame();
      pending = false;
      int64_t now = h.getTicks();
      frameTimeRing[frameRingIndex] = (int32_t)ticksToUs(now - frameStartTicks);
      int p = 0;
      gpuLoadRing[frameRingIndex] = h.getGpuLoad(&p) ? p : -1;
      frameRingIndex = nextRingIndex(frameRingIndex);
      framesThisSecond++;
      if (now - secondMark >= getTickFrequency()) {
        framesPerSecond = framesThisSecond;
        secondMark = now;
        framesThisSecond = 0;
        h.reloadShaders(false);
        checkScriptReload();
      }
    } else if (!h.checkDevice()) {
      // No device: keep stepping on time, but do not spin between the steps.
      int64_t d = h.getTicks() - stepClock;
      if (d > 0) h.sleepMs((uint32_t)(ticksToMs(d) / 2));
    }

    pumpMessages();
    // The window is gone once the quit message has arrived: neither step nor draw after it.
    if (quitRequested) goto end;

    int64_t now = h.getTicks();
    int64_t acc = now - stepClock;
    if (acc < 0) {
      acc = 0;
      stepClock = now;
    }
    if (acc >= updateStepTicks) {
      n++;
      if (n <= maxCatchUpSteps) {
        stepClock += updateStepTicks;
        goto updateStep;
      }
    }

    bool drawn = h.drawPacedFrame((float)ticksToSeconds(acc));
    pending = drawn;
    if (drawn) frameStartTicks = now;

    if (n > maxCatchUpSteps) {
      // The seventh due step in a row: the frame above carried the whole backlog, which is
      // dropped; one step runs at once.
      n = 0;
      stepClock = h.getTicks();
      if (quitRequested) goto end;
      goto updateStep;
    }
    n = -1;
    if (quitRequested) goto end;
  }

end:
  if (pending) h.presentFrame();
  h.clearInput();
}
