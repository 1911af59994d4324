#pragma once
// One drawn frame: the mouse look, the interpolated camera and its projection, the sky and
// terrain updates, the scene pass (forward or deferred), the post-effects and the text over the
// finished image. Also the view state the renderers read.
#include "foundation/vecmath.h"

extern Mat4 viewMatrix;      // the inverse of cameraMatrix
extern Mat4 viewProjMatrix;  // viewMatrix times the projection; identity at start
extern Vec4 cullScale;       // sum of the absolute values of viewProjMatrix's first three rows

constexpr float FRAME_FAR = 512.0f;

// The projection of a frame: the zoom z divides the 74-degree vertical field of view (a zoom
// below 1 counts as 1); near plane 0.1, far plane 512, depth 0 to 1.
Mat4 frameProjection(float zoom, float aspect);
// acos of the sun direction's y (clamped into [-1, 1]) in whole degrees.
int sunAngleDegrees(Vec4 sunDir);

// t: seconds since the last update step.
void renderFrame(float t);
void renderSceneForward(float t, float f);
// Vertex registers 17-19 of the deferred pass's full-screen passes: from the camera (cameraMatrix)
// to the far plane's right edge, top edge and centre, for projection P.
void setFarPlaneVectors(const Mat4& P, float farDistance);
void renderSceneDeferred(const Mat4& projection, float t, float f, float farDistance);

extern const char* const gameHelpText;
extern const char* const devHelpText;
