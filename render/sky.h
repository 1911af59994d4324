#pragma once
// The sky and the sun. The sun direction and the twelve sky colours (SkyColors) travel to the
// sky, land, water and lighting shaders as one block: the sun constant (curSunDir xyz, w =
// sunConeCos) followed by the twelve colours, in pixel registers 0-12 (vertex registers 30-42
// in the scene passes). Colours 0-9 come from the script function get_sky_colors(angle) of
// "sky.nut" for the sun's angle from the zenith in degrees; 10 and 11 are derived from 0-2.
// Every update step's values are blended per frame. After start-up a script problem never
// stops the game: it is reported and the default colours are used.
#include "foundation/vecmath.h"
#include "script/sqVMReload.h"
#include "script/sqbind.h"

struct IDirect3DVertexDeclaration9;
struct VertexBuf;
struct IndexBuf;
struct Shader;

using SkyColors = Vec4[12];
constexpr int SCRIPT_SKY_COLORS = 10;  // entries get_sky_colors gives; the rest are derived

extern Vec4 newSkyColors[SCRIPT_SKY_COLORS];   // the latest evaluation
extern Vec4 prevSkyColors[SCRIPT_SKY_COLORS];  // the previous update step's
extern SkyColors curSkyColors;                 // this frame's
// Unit directions towards the sun (y up, w = 0).
extern Vec4 newSunDir, prevSunDir, curSunDir;
extern float sunConeCos;  // cos 20 degrees
// Used when no function is bound or the evaluation fails.
extern const Vec4 defaultSkyColors[SCRIPT_SKY_COLORS];

extern SqReloadableVM skyVM;
extern sqbind::SqFunc skyColorsFunc;  // get_sky_colors of skyVM's root table

extern IDirect3DVertexDeclaration9* skyQuadDecl;
extern VertexBuf* skyQuadVB;
extern IndexBuf* skyQuadIB;
extern Shader* skyShader;

// Start-up (after the device, before the terrain renderer) and shutdown; releaseSky accepts a
// sky that never started.
void initSky();
void releaseSky();
// Binds skyColorsFunc to get_sky_colors; a script without it leaves the function unbound.
void bindSkyScript();
// The script's colours for a sun direction, or the defaults.
void evalSkyColors(Vec4* out, Vec4 sunDir);
// curSkyColors 10 and 11 from 0-2: c0 + c1 exp(-c2 / 0.2) and c0 + c1 exp(-c2).
void calcSkyDerived();
// Per update step: the latest evaluation becomes the previous one.
void stepSky(float dt);
// Per frame: the sun and colours blended by fraction (not clamped) between the last two steps.
void interpSky(float fraction);
// A new sun direction; without interpolate it applies at once.
void setSunDir(bool interpolate, Vec4 direction);
// Evaluates the script again for the current sun and applies it at once.
void refreshSky();
// Once a second: re-runs changed script files and applies their colours at once.
void reloadSkyIfChanged();
// The screen-filling sky quad 10 units in front of the camera (cameraMatrix) with "sky.sh".
// The caller sets the depth and stencil states (the sky goes where nothing else was drawn) and
// the vertex registers 0-3 (view-projection rows) and 4 (camera position).
void drawSky();
