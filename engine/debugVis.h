#pragma once
// Immediate-mode world-space debug shapes: coloured lines, triangles, boxes and crosses, batched
// in one dynamic vertex buffer until it is full or the primitive kind changes. The batch lies
// inside a scene pass that has placed the view-projection matrix in vertex registers 0 to 3;
// depth and blending stay as that pass set them.
#include "foundation/vecmath.h"

constexpr int DEBUG_VIS_VERTS = 4096;
constexpr int DEBUG_VIS_VERTEX_BYTES = 16;

void initDebugVis();
void shutdownDebugVis();  // accepts a module that was never started

void debugVisBegin();
void debugVisEnd();
// Draws what is pending; unless final, the buffer is locked again.
void debugVisFlush(bool final);

void debugVisLine(Vec4 p0, Vec4 p1, ArgbColor c0, ArgbColor c1);
void debugVisLine(Vec4 p0, Vec4 p1, ArgbColor c);
void debugVisShadedTriangle(Vec4 p0, Vec4 p1, Vec4 p2, ArgbColor c0, ArgbColor c1, ArgbColor c2);
void debugVisTriangle(Vec4 p0, Vec4 p1, Vec4 p2, ArgbColor c);
// The box between the componentwise minimum and maximum of a and b, grown by margin, solid.
void debugVisSolidBox(Vec4 a, Vec4 b, ArgbColor c, float margin);
// A cube of edge 2 * halfSize around the centre.
void debugVisBox(Vec4 centre, float halfSize, ArgbColor c);
void debugVisWireBox(Vec4 a, Vec4 b, ArgbColor c);
// Lines along x, y and z through the centre, each 2 * halfSize long.
void debugVisCross(Vec4 centre, float halfSize, ArgbColor c);

// Primitives pending and draws issued since debugVisBegin, for tests and benchmarks.
int debugVisPending();
int debugVisDrawCalls();
