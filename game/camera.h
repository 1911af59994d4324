#pragma once
// The camera: in game mode it sits at the player, whom the keys drive through a move vector
// built here; in developer mode it flies freely and zooms. The mouse turns it every frame
// (yaw, pitch and, in game mode, a roll that follows fast turns); the keys act once per update
// step. Position and roll are interpolated between the last two steps, across the world's seam.
#include <cstdint>

#include "foundation/vecmath.h"

extern Vec4 cameraPos;       // (0, 0, 0, 1) at start; not wrapped into the world square
extern Vec4 prevCameraPos;   // at the end of the previous step
extern float cameraYaw;      // radians about the world's up axis, within (-2 pi, 2 pi)
extern float cameraPitch;    // radians, within +-1.5707964
extern float cameraRoll;
extern float prevCameraRoll;
extern float cameraZoom;     // 1 .. maxZoom; divides the field of view and dev mouse speed
extern float prevCameraZoom;
extern float playerSpeed;    // horizontal length of the last step's move
extern float prevPlayerSpeed;
extern int dashDir;          // -1, 0, +1
extern float forwardTapTimer;
extern float backwardTapTimer;
// The last mouse look put the cursor at the client centre: its offset is this frame's motion.
extern uint8_t mouseCentred;
// The mouse is being used for looking (the window hides the cursor meanwhile).
extern uint8_t mouseLookActive;

// Tuning.
extern float devFlySpeed;     // 5.55 units per second
extern float devMouseFactor;  // 0.002 radians per pixel, divided by the zoom
extern float devShiftFactor;  // 6
extern float maxZoom;         // 8
extern float zoomRate;        // 20 per second
extern float walkSpeed;       // 8 units per second
extern float fastFactor;      // 2, dashing or with Shift
extern float mouseFactor;     // 0.002 radians per pixel
extern float doubleTapTime;   // 0.2 seconds
extern float turnRollFactor;  // 0.2
extern float rollDecayRate;   // 4 per second

// Rows right, up, forward, position t seconds after the previous step (20 t = 0: the
// previous step, 1: the current one).
Mat4 calcCameraMatrix(float t);
// Moves the camera without interpolating across the jump.
void setCameraPos(Vec4 p);
// Zoom 1, no dash, no speed; the player (if any) goes to the camera's position.
void resetViewState();
void resetCameraRoll();
// Once per frame.
void mouseLookDev(float t);
void mouseLookGame(float t);
// Once per update step.
void updateFlyCamera(float dt);
void updatePlayerControl(float dt);
