/*
 * Turns mouse and key state into the camera's orientation, position and zoom, and into the
 * player's movement. The mouse-look functions run a loop: measure the cursor's offset from the
 * client centre, turn by it, put the cursor back and set mouseCentred so that the next offset
 * counts as motion. The step functions advance position, zoom, roll and dash timers by dt, taking
 * their direction axes from calcCameraMatrix(0). Blending uses the prev values as the start of a
 * step, so these must be copied from the current ones before a step changes them.
 */
#include "game/camera.h"

#include "foundation/input.h"
#include "game/hud.h"
#include "game/startup_hooks.h"
#include "gameplay/player.h"

Vec4 cameraPos = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
Vec4 prevCameraPos = Vec4(0.0f, 0.0f, 0.0f, 1.0f);
float cameraYaw = 0.0f;
float cameraPitch = 0.0f;
float cameraRoll = 0.0f;
float prevCameraRoll = 0.0f;
float cameraZoom = 1.0f;
float prevCameraZoom = 1.0f;
float playerSpeed = 0.0f;
float prevPlayerSpeed = 0.0f;
int dashDir = 0;
float forwardTapTimer = 0.0f;
float backwardTapTimer = 0.0f;
uint8_t mouseCentred = 0;
uint8_t mouseLookActive = 0;

float devFlySpeed = 5.55f;
float devMouseFactor = 0.002f;
float devShiftFactor = 6.0f;
float maxZoom = 8.0f;
float zoomRate = 20.0f;
float walkSpeed = 8.0f;
float fastFactor = 2.0f;
float mouseFactor = 0.002f;
float doubleTapTime = 0.2f;
float turnRollFactor = 0.2f;
float rollDecayRate = 4.0f;

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr float kPitchLimit = 1.5707964f;

// A pointer right of the centre lowers the yaw. One turn is taken off per call, which suffices
// while a step stays below 2 pi: yaw 6.2 with step -0.2 becomes 6.4 and wraps to about 0.117, the
// same direction.
void turnYaw(float step) {
  cameraYaw -= step;
  if ((double)cameraYaw >= kTwoPi) cameraYaw = (float)((double)cameraYaw - kTwoPi);
  if ((double)cameraYaw <= -kTwoPi) cameraYaw = (float)((double)cameraYaw + kTwoPi);
}

void turnPitch(float step) {
  cameraPitch -= step;
  // As a float the limit lies just above kHalfPi, so a pitch resting at the limit passes this test
  // again and is set to the same value.
  if ((double)cameraPitch > kHalfPi) cameraPitch = kPitchLimit;
  if ((double)cameraPitch < -kHalfPi) cameraPitch = -kPitchLimit;
}

// The pointer's offset from the client centre (the back buffer halved as integers).
void pointerOffset(float& dx, float& dy) {
  float mx, my;
  getMousePos(&mx, &my);
  dx = mx - (float)(backbuf_width / 2);
  dy = my - (float)(backbuf_height / 2);
}

void centreCursor() {
  // Must use the same integer halves as pointerOffset: at a width of 1365 both give 682, so a
  // mouse at rest reads as 0 and causes no drift.
  setMousePos((float)(backbuf_width / 2), (float)(backbuf_height / 2));
  mouseCentred = 1;
  mouseLookActive = 1;
}

bool anyDown(int a, int b) { return isKeyDown(a) || isKeyDown(b); }
bool anyDown(int a, int b, int c) { return isKeyDown(a) || isKeyDown(b) || isKeyDown(c); }
bool anyPressed(int a, int b) { return wasKeyPressed(a) || wasKeyPressed(b); }
bool anyPressed(int a, int b, int c) { return wasKeyPressed(a) || wasKeyPressed(b) || wasKeyPressed(c); }
// -1, 0 or +1 from the negative and positive keys held.
float axis(bool negative, bool positive) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); }
}  // namespace

Mat4 calcCameraMatrix(float t) {
  // There are 20 steps a second, so t = 0.025 lies halfway between two steps and gives f = 0.5.
  const float f = 20.0f * t;
  const float r = (1.0f - f) * prevCameraRoll + f * cameraRoll;
  // Roll applies first, in the camera's own frame, then pitch, then yaw about the world's up axis;
  // another order would tilt the horizon when turning. Yaw and pitch are not blended because the
  // mouse changes them per frame, not per step.
  Mat4 m = mul(mul(rotationZ(r), rotationX(cameraPitch)), rotationY(cameraYaw));
  // wrapDelta takes the short way round the world, so a step across the seam does not sweep the
  // view over the whole map.
  Vec4 p = prevCameraPos + wrapDelta(cameraPos - prevCameraPos) * f;
  m.rows[3] = select(maskXYZ(), p, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
  return m;
}

void setCameraPos(Vec4 p) { cameraPos = prevCameraPos = p; }

// Set cameraPos before calling this, since the player is moved to whatever it holds.
void resetViewState() {
  cameraZoom = 1.0f;
  forwardTapTimer = backwardTapTimer = 0.0f;
  dashDir = 0;
  playerSpeed = prevPlayerSpeed = 0.0f;
  if (localPlayer) localPlayer->setPos(cameraPos);
}

void resetCameraRoll() { cameraRoll = 0.0f; }

void mouseLookDev(float t) {
  float z = prevCameraZoom + (cameraZoom - prevCameraZoom) * 20.0f * t;
  // A late frame (20 t above 1) extrapolates past the step; zooming out, that reaches 0 and
  // below, which would turn the camera by NaN or the wrong way. The zoom is never below 1.
  if (!(z >= 1.0f)) z = 1.0f;
  // Clearing mouseCentred makes the first frame back only centre the cursor, so the place where
  // the pointer re-entered is not taken for a turn.
  if (!isMouseInWindow() || !windowActive) {
    mouseCentred = mouseLookActive = 0;
    return;
  }
  if (mouseCentred) {
    float dx, dy;
    pointerOffset(dx, dy);
    // Dividing by the zoom keeps aiming steady: 100 pixels turn 0.2 radians at zoom 1 but 0.05 at
    // zoom 4.
    turnYaw(devMouseFactor * dx / z);
    turnPitch(devMouseFactor * dy / z);
  }
  centreCursor();
}

void mouseLookGame(float t) {
  const float s = prevPlayerSpeed + (playerSpeed - prevPlayerSpeed) * 20.0f * t;
  if (!isMouseInWindow() || !windowActive) {
    mouseCentred = mouseLookActive = 0;
    return;
  }
  // Has to come before the turn below. It sets mouseLookActive itself, so just mouseCentred is
  // cleared here.
  if (updateSpellSelection(t)) {
    // The HUD has the mouse while Ctrl is held; the free cursor must not turn the camera later.
    mouseCentred = 0;
    return;
  }
  if (mouseCentred) {
    float dx, dy;
    pointerOffset(dx, dy);
    const float yawStep = mouseFactor * dx;
    turnYaw(yawStep);
    turnPitch(mouseFactor * dy);
    // The roll grows with turn and speed: 50 pixels are 0.1 radians, and at a walking move of 0.4
    // per step this adds 0.1 * 0.4 * 0.2 = 0.008. Standing still adds nothing.
    cameraRoll += yawStep * s * turnRollFactor;
  }
  centreCursor();
}

void updateFlyCamera(float dt) {
  const Mat4 c = calcCameraMatrix(0.0f);
  if (windowActive) {
    const float right = axis(anyDown(VK_A, VK_LEFT), anyDown(VK_D, VK_RIGHT));
    const float forward = axis(anyDown(VK_S, VK_DOWN), anyDown(VK_W, VK_UP));
    const float up = axis(anyDown(VK_C, VK_NEXT), anyDown(VK_E, VK_PRIOR));
    const float worldUp = axis(anyDown(VK_Z, VK_END), anyDown(VK_Q, VK_HOME));
    float step = devFlySpeed * dt;
    if (isKeyDown(VK_SHIFT)) step *= devShiftFactor;
    // The moves add up without being normalised, so flying forward and right together is faster
    // than either alone.
    if (right != 0.0f) cameraPos += c.rows[0] * (step * right);
    if (up != 0.0f) cameraPos += c.rows[1] * (step * up);
    if (forward != 0.0f) cameraPos += c.rows[2] * (step * forward);
    if (worldUp != 0.0f) cameraPos += Vec4(0.0f, 1.0f, 0.0f, 0.0f) * (step * worldUp);
  }
  // At 20 steps a second the zoom changes by 1 per step, so it takes seven steps from 1 to 8. It
  // falls back when the button is up or the window is inactive.
  if (windowActive && isKeyDown(VK_MBUTTON)) {
    const float z = cameraZoom + zoomRate * dt;
    cameraZoom = z < maxZoom ? z : maxZoom;
  } else {
    const float z = cameraZoom - zoomRate * dt;
    cameraZoom = z > 1.0f ? z : 1.0f;
  }
}

void updatePlayerControl(float dt) {
  forwardTapTimer = forwardTapTimer - dt > 0.0f ? forwardTapTimer - dt : 0.0f;
  backwardTapTimer = backwardTapTimer - dt > 0.0f ? backwardTapTimer - dt : 0.0f;
  // With dt 0.05 the roll keeps 0.8 of itself per step. The floor at 0 stops a dt above 0.25 from
  // flipping its sign.
  const float decay = 1.0f - rollDecayRate * dt;
  cameraRoll *= decay > 0.0f ? decay : 0.0f;
  if (!windowActive) {
    mouseCentred = mouseLookActive = 0;
    return;
  }
  Mat4 c = calcCameraMatrix(0.0f);

  // A second press of a direction before its timer runs out dashes that way; any other press
  // of these keys ends the dash.
  if (anyPressed(VK_S, VK_DOWN)) {
    // Test the timer before re-arming it; the other way round, a single press would already dash.
    dashDir = backwardTapTimer > 0.0f ? -1 : 0;
    backwardTapTimer = doubleTapTime;
  }
  if (anyPressed(VK_W, VK_UP, VK_Z)) {
    dashDir = forwardTapTimer > 0.0f ? 1 : 0;
    forwardTapTimer = doubleTapTime;
  }

  const float strafe = axis(anyDown(VK_A, VK_LEFT, VK_Q), anyDown(VK_D, VK_RIGHT));
  // Adding dashDir keeps the player running after the key is released. With W also held forward is
  // 2, so strafing during a dash bends the path less.
  const float forward = axis(anyDown(VK_S, VK_DOWN), anyDown(VK_W, VK_UP, VK_Z)) + (float)dashDir;
  const float vertical = axis(anyDown(VK_X, VK_C, VK_NEXT), anyDown(VK_SPACE, VK_PRIOR));

  float speed = walkSpeed * dt;
  if (dashDir != 0 || isKeyDown(VK_SHIFT)) speed *= fastFactor;

  const Vec4 v = c.rows[0] * strafe + c.rows[2] * forward + Vec4(0.0f, vertical, 0.0f, 0.0f);
  // Normalising gives a diagonal the same length as a straight move: 8 * 0.05 = 0.4 per step, 0.8
  // when fast.
  Vec4 move = normalize3(v) * speed;

  if (localPlayer) {
    localPlayer->updateControl(dt, speed, &move, &c, dashDir);
    cameraPos = localPlayer->position();
  }
  // Read after updateControl, which gets move by address, so a change made there counts. The
  // vertical part is left out, so climbing does not feed the turn roll.
  const float mx = move.x(), mz = move.z();
  playerSpeed = std::sqrt(mx * mx + mz * mz);
}
