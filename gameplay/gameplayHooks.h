#pragma once
// What gameplay reaches in later modules: debug shapes, object shadows, the instanced model
// batches, the screen tint, the HUD's spell-selection mode, the view reset and world
// regeneration. Every hook is null until its module sets it at start-up; a null hook does
// nothing (and guiModeHook counts as false).
//
//   debugVisBoxHook = debugVisBox;            debugVisSolidBoxHook = debugVisSolidBox;
//   addShadowCasterHook = addShadowCaster;
//   wyvernHeadBatch = &wyvernHeadRender; ...  addSimpleInstanceHook, addSplineInstanceHook
//   stone1Batch = &stone1Render; addSimpleInstanceQuatHook, addShadowSpheresHook
//   renderInstancesHook = renderAllInstances; (the batch drawing that ends renderObjects)
//   screenTintHook: screenTint := the colour;  guiModeHook: returns guiMode
//   resetViewStateHook = resetViewState;      regenerateWorldHook = regenerateWorld;
#include "foundation/vecmath.h"

class InstRender;

extern void (*debugVisBoxHook)(Vec4 centre, float halfSize, ArgbColor c);
extern void (*debugVisSolidBoxHook)(Vec4 a, Vec4 b, ArgbColor c, float margin);
extern void (*addShadowCasterHook)(Vec4 position, float r);

// The wyverns' three batches, handed to the record hooks below.
extern InstRender* wyvernHeadBatch;
extern InstRender* wyvernTailBatch;
extern InstRender* wyvernBodyBatch;
extern void (*addSimpleInstanceHook)(InstRender* batch, const Mat4& m, ArgbColor colour);
extern void (*addSplineInstanceHook)(InstRender* batch, const Vec4 rows[4], Vec4 side0,
                                     Vec4 side1, ArgbColor color0, ArgbColor color1);
extern void (*renderInstancesHook)();
// The stones' batch: records by position, quaternion and scale, and the mesh's shadow spheres
// moved by a matrix with their radii scaled.
extern InstRender* stone1Batch;
extern void (*addSimpleInstanceQuatHook)(InstRender* batch, Vec4 position, Vec4 orientation,
                                         float scale, ArgbColor colour);
extern void (*addShadowSpheresHook)(InstRender* batch, const Mat4& m, float scale);

extern void (*screenTintHook)(Vec4 tint);
extern bool (*guiModeHook)();
extern void (*resetViewStateHook)();
extern void (*regenerateWorldHook)();

inline void emitDebugBox(Vec4 centre, float halfSize, ArgbColor c) {
  if (debugVisBoxHook) debugVisBoxHook(centre, halfSize, c);
}
inline void emitDebugSolidBox(Vec4 a, Vec4 b, ArgbColor c, float margin) {
  if (debugVisSolidBoxHook) debugVisSolidBoxHook(a, b, c, margin);
}
inline void emitShadowCaster(Vec4 position, float r) {
  if (addShadowCasterHook) addShadowCasterHook(position, r);
}
inline void emitSimpleInstance(InstRender* batch, const Mat4& m, ArgbColor colour) {
  if (addSimpleInstanceHook) addSimpleInstanceHook(batch, m, colour);
}
inline void emitSplineInstance(InstRender* batch, const Vec4 rows[4], Vec4 side0, Vec4 side1,
                               ArgbColor color0, ArgbColor color1) {
  if (addSplineInstanceHook) addSplineInstanceHook(batch, rows, side0, side1, color0, color1);
}
inline void emitSimpleInstanceQuat(InstRender* batch, Vec4 position, Vec4 orientation,
                                   float scale, ArgbColor colour) {
  if (addSimpleInstanceQuatHook) addSimpleInstanceQuatHook(batch, position, orientation, scale, colour);
}
inline void emitShadowSpheres(InstRender* batch, const Mat4& m, float scale) {
  if (addShadowSpheresHook) addShadowSpheresHook(batch, m, scale);
}
inline void setScreenTint(Vec4 tint) {
  if (screenTintHook) screenTintHook(tint);
}
inline bool inGuiMode() { return guiModeHook && guiModeHook(); }
