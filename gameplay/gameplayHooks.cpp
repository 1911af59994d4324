/*
 * Gives the hooks and batch pointers their storage; their null values are constant-initialised,
 * before any constructor runs, so a hook set during start-up is not overwritten.
 */
#include "gameplay/gameplayHooks.h"

void (*debugVisBoxHook)(Vec4 centre, float halfSize, ArgbColor c) = nullptr;
void (*debugVisSolidBoxHook)(Vec4 a, Vec4 b, ArgbColor c, float margin) = nullptr;
void (*addShadowCasterHook)(Vec4 position, float r) = nullptr;

// Gameplay only passes these on to the record hooks, so InstRender can stay an incomplete type
// here.
InstRender* wyvernHeadBatch = nullptr;
InstRender* wyvernTailBatch = nullptr;
InstRender* wyvernBodyBatch = nullptr;
void (*addSimpleInstanceHook)(InstRender* batch, const Mat4& m, ArgbColor colour) = nullptr;
void (*addSplineInstanceHook)(InstRender* batch, const Vec4 rows[4], Vec4 side0, Vec4 side1,
                              ArgbColor color0, ArgbColor color1) = nullptr;
// Has no emit wrapper: renderObjects tests it for null itself.
void (*renderInstancesHook)() = nullptr;
InstRender* stone1Batch = nullptr;
void (*addSimpleInstanceQuatHook)(InstRender* batch, Vec4 position, Vec4 orientation, float scale,
                                  ArgbColor colour) = nullptr;
void (*addShadowSpheresHook)(InstRender* batch, const Mat4& m, float scale) = nullptr;

void (*screenTintHook)(Vec4 tint) = nullptr;
bool (*guiModeHook)() = nullptr;
void (*resetViewStateHook)() = nullptr;
void (*regenerateWorldHook)() = nullptr;
