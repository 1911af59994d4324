// Camera maths, mouse look and the per-step control, without a window: the pointer comes from
// queued move events, the keys from the key-state mirror as the window module drives it.
#include "game/camera.h"

#include <gtest/gtest.h>

#include "foundation/input.h"
#include "game/startup_hooks.h"
#include "platform/sdl_window.h"

namespace {

constexpr float kDt = 0.05f;

bool alwaysFullscreen() { return true; }  // the pointer then counts as inside the window
void backBuffer(int* w, int* h) {
  *w = backbuf_width;
  *h = backbuf_height;
}

class Camera : public ::testing::Test {
 protected:
  void SetUp() override {
    backbuf_width = 1280;
    backbuf_height = 720;
    windowActive = 1;
    setInputClampSize(backBuffer);
    setInputFullscreenTest(alwaysFullscreen);
    platformReleaseAllKeys();
    clearInput();
    initInput(nullptr);
    updateMouseInWindow();
    setCameraPos(Vec4(0, 0, 0, 1));
    cameraYaw = cameraPitch = cameraRoll = prevCameraRoll = 0;
    cameraZoom = prevCameraZoom = 1;
    playerSpeed = prevPlayerSpeed = 0;
    dashDir = 0;
    forwardTapTimer = backwardTapTimer = 0;
    mouseCentred = mouseLookActive = 0;
  }
  void TearDown() override {
    platformReleaseAllKeys();
    clearInput();
    setInputFullscreenTest(nullptr);
  }
  static void pointerAt(int x, int y) { pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, x, y); }
  static void key(int vk, bool down) {
    platformUpdateKeyState(vk, down);
    pushInputEvent(down ? INPUT_KEY_DOWN : INPUT_KEY_UP, vk, 0, 0, -1, -1);
  }
  // One control step as the main loop runs it: the keys of the step, then the clear.
  static void step() {
    prevPlayerSpeed = playerSpeed;
    updatePlayerControl(kDt);
    clearInput();
  }
};

void expectNear(Vec4 v, float x, float y, float z, float w, float eps = 1e-5f) {
  EXPECT_NEAR(v.x(), x, eps);
  EXPECT_NEAR(v.y(), y, eps);
  EXPECT_NEAR(v.z(), z, eps);
  EXPECT_NEAR(v.w(), w, eps);
}

}  // namespace

TEST_F(Camera, MatrixRowsAndPositionAcrossTheSeam) {
  Mat4 m = calcCameraMatrix(0.0f);
  expectNear(m.rows[0], 1, 0, 0, 0);
  expectNear(m.rows[1], 0, 1, 0, 0);
  expectNear(m.rows[2], 0, 0, 1, 0);
  expectNear(m.rows[3], 0, 0, 0, 1);

  // A step from x 255.9 to x 0.1 moves +0.2 through 256, not back across the world.
  prevCameraPos = Vec4(255.9f, 3.0f, 10.0f, 1.0f);
  cameraPos = Vec4(0.1f, 5.0f, 10.0f, 1.0f);
  expectNear(calcCameraMatrix(0.0f).rows[3], 255.9f, 3.0f, 10.0f, 1.0f, 1e-4f);
  expectNear(calcCameraMatrix(0.025f).rows[3], 256.0f, 4.0f, 10.0f, 1.0f, 1e-4f);
  expectNear(calcCameraMatrix(0.05f).rows[3], 256.1f, 5.0f, 10.0f, 1.0f, 1e-4f);

  // Yaw turns about the world's up axis: a quarter turn points forward along +x or -x.
  cameraYaw = 1.5707964f;
  m = calcCameraMatrix(0.0f);
  EXPECT_NEAR(std::fabs(m.rows[2].x()), 1.0f, 1e-6f);
  EXPECT_NEAR(m.rows[1].y(), 1.0f, 1e-6f);
  // The roll is interpolated between the steps.
  cameraYaw = 0;
  prevCameraRoll = 0;
  cameraRoll = 0.4f;
  m = calcCameraMatrix(0.0125f);  // f = 0.25: roll 0.1
  EXPECT_NEAR(m.rows[0].x(), std::cos(0.1f), 1e-6f);
  EXPECT_NEAR(std::fabs(m.rows[0].y()), std::sin(0.1f), 1e-6f);

  setCameraPos(Vec4(7, 8, 9, 1));
  expectNear(prevCameraPos, 7, 8, 9, 1);
  expectNear(calcCameraMatrix(0.025f).rows[3], 7, 8, 9, 1);
}

TEST_F(Camera, FirstLookOnlyCentresThenTurns) {
  pointerAt(740, 360);  // 100 pixels right of the centre
  mouseLookDev(0.0f);
  EXPECT_EQ(cameraYaw, 0.0f);
  EXPECT_TRUE(mouseCentred);
  EXPECT_TRUE(mouseLookActive);
  mouseLookDev(0.0f);
  EXPECT_FLOAT_EQ(cameraYaw, -0.2f);
  EXPECT_EQ(cameraPitch, 0.0f);

  // The zoom divides the developer mouse speed.
  cameraZoom = prevCameraZoom = 4.0f;
  mouseLookDev(0.0f);
  EXPECT_FLOAT_EQ(cameraYaw, -0.25f);

  // Leaving the window (or losing activation) clears both flags; coming back centres again.
  windowActive = 0;
  mouseLookDev(0.0f);
  EXPECT_FALSE(mouseCentred);
  EXPECT_FALSE(mouseLookActive);
  windowActive = 1;
  mouseLookGame(0.0f);
  EXPECT_FLOAT_EQ(cameraYaw, -0.25f);
  EXPECT_TRUE(mouseCentred);
  mouseLookGame(0.0f);
  EXPECT_FLOAT_EQ(cameraYaw, -0.45f);  // game mode: no zoom
}

// A frame drawn late extrapolates the zoom past the last step (fraction 20 t above 1): while
// zooming out it would reach 0 or below, turning the camera by NaN or the wrong way.
TEST_F(Camera, LateFrameWhileZoomingOutTurnsAsAtZoomOne) {
  prevCameraZoom = 2.0f;
  cameraZoom = 1.0f;
  mouseCentred = 1;
  pointerAt(640, 360);  // no motion
  mouseLookDev(0.1f);   // fraction 2: zoom 2 - 2 = 0
  EXPECT_EQ(cameraYaw, 0.0f);
  EXPECT_EQ(cameraPitch, 0.0f);
  pointerAt(740, 410);
  mouseLookDev(0.15f);  // fraction 3: zoom -1
  EXPECT_FLOAT_EQ(cameraYaw, -0.2f);
  EXPECT_FLOAT_EQ(cameraPitch, -0.1f);
}

TEST_F(Camera, PitchClampsAndYawWraps) {
  mouseCentred = 1;
  pointerAt(640, 0);  // far up: the pitch grows
  for (int i = 0; i < 10; i++) mouseLookDev(0.0f);
  EXPECT_EQ(cameraPitch, 1.5707964f);
  pointerAt(640, 719);
  for (int i = 0; i < 10; i++) mouseLookGame(0.0f);
  EXPECT_EQ(cameraPitch, -1.5707964f);

  cameraYaw = -6.28f;
  pointerAt(645, 360);  // 5 pixels: -0.01
  mouseLookDev(0.0f);
  EXPECT_NEAR(cameraYaw, -0.0068147f, 1e-5f);
  cameraYaw = 6.28f;
  pointerAt(635, 360);
  mouseLookDev(0.0f);
  EXPECT_NEAR(cameraYaw, 0.0068147f, 1e-5f);
}

TEST_F(Camera, GameLookRollsWithSpeedAndTheStepDecaysIt) {
  mouseCentred = 1;
  playerSpeed = prevPlayerSpeed = 0.5f;
  pointerAt(740, 360);
  mouseLookGame(0.0f);
  EXPECT_FLOAT_EQ(cameraRoll, 0.2f * 0.5f * 0.2f);
  const float r = cameraRoll;
  step();
  EXPECT_FLOAT_EQ(cameraRoll, r * 0.8f);
}

TEST_F(Camera, OppositeKeysCancel) {
  key(VK_W, true);
  key(VK_S, true);
  step();
  EXPECT_EQ(dashDir, 0);
  EXPECT_EQ(playerSpeed, 0.0f);
  key(VK_A, true);
  key(VK_D, true);
  step();
  EXPECT_EQ(playerSpeed, 0.0f);
  key(VK_S, false);
  step();
  EXPECT_FLOAT_EQ(playerSpeed, 8.0f * kDt);
}

TEST_F(Camera, DoubleTapDashesUntilTheNextPress) {
  key(VK_W, true);
  step();
  EXPECT_FLOAT_EQ(playerSpeed, 0.4f);
  key(VK_W, false);
  step();
  key(VK_W, true);  // within 0.2 s
  step();
  EXPECT_EQ(dashDir, 1);
  EXPECT_FLOAT_EQ(playerSpeed, 0.8f);
  key(VK_W, false);
  for (int i = 0; i < 10; i++) step();  // no key held: the dash goes on
  EXPECT_EQ(dashDir, 1);
  EXPECT_FLOAT_EQ(playerSpeed, 0.8f);
  key(VK_DOWN, true);  // one other press ends it
  step();
  EXPECT_EQ(dashDir, 0);
  EXPECT_FLOAT_EQ(playerSpeed, 0.4f);  // moving backward, not dashing
  key(VK_DOWN, false);
  step();
  EXPECT_EQ(playerSpeed, 0.0f);

  // Taps further apart than 0.2 s give no dash; Shift alone doubles the speed.
  key(VK_S, true);
  key(VK_S, false);
  for (int i = 0; i < 5; i++) step();
  key(VK_S, true);
  step();
  EXPECT_EQ(dashDir, 0);
  key(VK_S, false);
  key(VK_SHIFT, true);
  key(VK_D, true);
  step();
  EXPECT_FLOAT_EQ(playerSpeed, 0.8f);
}

TEST_F(Camera, InactiveWindowDrivesNothing) {
  mouseCentred = mouseLookActive = 1;
  cameraRoll = 1.0f;
  forwardTapTimer = 0.1f;
  windowActive = 0;
  key(VK_W, true);
  step();
  EXPECT_FALSE(mouseCentred);
  EXPECT_FALSE(mouseLookActive);
  EXPECT_EQ(playerSpeed, 0.0f);
  EXPECT_FLOAT_EQ(cameraRoll, 0.8f);        // the decay still runs
  EXPECT_NEAR(forwardTapTimer, 0.05f, 1e-6f);  // and so do the timers
}

TEST_F(Camera, FlyCameraMovesAlongItsRowsAndZooms) {
  key(VK_W, true);
  updateFlyCamera(kDt);
  expectNear(cameraPos, 0, 0, 5.55f * kDt, 1);
  key(VK_SHIFT, true);
  key(VK_Q, true);
  setCameraPos(Vec4(0, 0, 0, 1));
  updateFlyCamera(kDt);
  expectNear(cameraPos, 0, 6.0f * 5.55f * kDt, 6.0f * 5.55f * kDt, 1, 1e-4f);
  key(VK_W, false);
  key(VK_S, true);
  key(VK_UP, true);  // W-or-Up against S: 0
  key(VK_Q, false);
  setCameraPos(Vec4(0, 0, 0, 1));
  updateFlyCamera(kDt);
  expectNear(cameraPos, 0, 0, 0, 1);
  platformReleaseAllKeys();

  key(VK_MBUTTON, true);
  for (int i = 0; i < 20; i++) updateFlyCamera(kDt);
  EXPECT_EQ(cameraZoom, 8.0f);
  key(VK_MBUTTON, false);
  for (int i = 0; i < 6; i++) updateFlyCamera(kDt);
  EXPECT_FLOAT_EQ(cameraZoom, 2.0f);
  updateFlyCamera(kDt);  // the seventh step (0.35 s) is back at 1
  EXPECT_EQ(cameraZoom, 1.0f);

  // With the window inactive nothing moves, but the zoom still returns.
  cameraZoom = 3.0f;
  windowActive = 0;
  key(VK_MBUTTON, true);
  key(VK_W, true);
  updateFlyCamera(kDt);
  EXPECT_FLOAT_EQ(cameraZoom, 2.0f);
  expectNear(cameraPos, 0, 0, 0, 1);
}

TEST_F(Camera, ResetViewStateForgetsTheDashAndZoom) {
  cameraZoom = 5;
  dashDir = -1;
  forwardTapTimer = backwardTapTimer = 0.1f;
  playerSpeed = prevPlayerSpeed = 3;
  cameraRoll = 1;
  resetViewState();
  EXPECT_EQ(cameraZoom, 1.0f);
  EXPECT_EQ(dashDir, 0);
  EXPECT_EQ(forwardTapTimer, 0.0f);
  EXPECT_EQ(backwardTapTimer, 0.0f);
  EXPECT_EQ(playerSpeed, 0.0f);
  EXPECT_EQ(prevPlayerSpeed, 0.0f);
  EXPECT_EQ(cameraRoll, 1.0f);
  resetCameraRoll();
  EXPECT_EQ(cameraRoll, 0.0f);
}
