#pragma once
// The main loop: fixed update steps of 1/20 s with interpolated frames between them, the
// catch-up limit, frame pacing, the once-a-second work and the timing rings the statistics
// overlay shows.
#include <cstdint>

struct MSG;

constexpr int STATS_RING_SIZE = 200;

extern int64_t updateStepTicks;  // counter ticks per update step, at least 1
extern int maxCatchUpSteps;
extern int64_t stepClock;        // the time up to which steps have been run
extern uint8_t quitRequested;    // WM_QUIT seen by pumpMessages; never cleared
extern int64_t updateStartTicks;
extern int64_t lastUpdateTicks;  // duration of the last update step
extern int64_t frameStartTicks;  // taken before the render attempt of the pending frame

// Written cyclically; a write index names the next slot, which is also the oldest sample.
extern int32_t updateTimeRing[STATS_RING_SIZE];  // step durations, microseconds
extern int updateRingIndex;
extern int32_t frameTimeRing[STATS_RING_SIZE];   // frame durations, microseconds
extern int32_t gpuLoadRing[STATS_RING_SIZE];     // percent, -1 when not available
extern int frameRingIndex;                       // shared by the frame and GPU rings
extern int framesThisSecond;
extern int framesPerSecond;

// Runs until quitRequested is set.
void runMainLoop();
void setUpdateRate(int stepsPerSecond, int maxSteps);
int getUpdateStepMicros();
// updateStartTicks = now; long work inside a step (a new world, erosion) calls it so that the
// recorded step duration leaves that work out.
void markUpdateStart();
// The last action of every update step.
void endUpdateTiming();
// Drains the thread's message queue; WM_QUIT sets quitRequested instead of being dispatched.
void pumpMessages();
void onUpdateBegin();
void checkScriptReload();

// What the loop calls outside itself. The defaults use the platform clock, message queue and
// sleep and the foundation's input and directory watcher; the step, the frame, the present
// and the reloads do nothing (drawPacedFrame and checkDevice answer false, so without graphics
// the loop sleeps between steps) until the game and the graphics fill them in. Tests replace
// any of them, e.g. with a scripted tick source.
struct MainLoopHooks {
  int64_t (*getTicks)();
  void (*sleepMs)(uint32_t milliseconds);
  // Removes the next message of the thread's queue into msg; false when it is empty.
  bool (*peekMessage)(MSG* msg);
  // TranslateMessage and DispatchMessageA.
  void (*dispatchMessage)(const MSG* msg);
  void (*updateMouseInWindow)();
  void (*pollDirWatcher)();
  void (*clearInput)();
  void (*updateGame)(float dt);
  bool (*drawPacedFrame)(float seconds);  // true when a frame was drawn
  bool (*checkDevice)();                  // true when the device is usable
  void (*presentFrame)();
  void (*reloadShaders)(bool force);
  void (*reloadSkyIfChanged)();
  bool (*getGpuLoad)(int* percent);
};
extern MainLoopHooks mainLoopHooks;
// The defaults, e.g. to restore them after a test.
MainLoopHooks defaultMainLoopHooks();
