/*
 * Keeps the sun direction and sky colours, gets the colours from a script and draws the sky quad.
 * A new sun direction is evaluated into the "new" state, stepSky moves that to "prev", and
 * interpSky blends the two into the "cur" state that drawSky uploads. Script errors end in a
 * report and the default colours.
 */
#include "render/sky.h"

#include <cmath>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "game/update_step.h"
#include "misc/FixedString.h"

Vec4 newSkyColors[SCRIPT_SKY_COLORS];
Vec4 prevSkyColors[SCRIPT_SKY_COLORS];
SkyColors curSkyColors;
Vec4 newSunDir, prevSunDir, curSunDir;
float sunConeCos = 0;

const Vec4 defaultSkyColors[SCRIPT_SKY_COLORS] = {
    Vec4(1, 1, 1, 0), Vec4(0, 0, 0, 0),        Vec4(0.45f, 0.15f, 0.06f, 0), Vec4(0, 0, 0, 0),
    Vec4(1, 0, 0, 0), Vec4(0.346021f, 0, 0, 0), Vec4(1, 0, 0, 0),              Vec4(3, 6, 15, 0),
    Vec4(2, 0, 0, 0), Vec4(2, 0, 0, 0),
};

// The function is declared after the VM so that it is destroyed first at exit.
SqReloadableVM skyVM;
sqbind::SqFunc skyColorsFunc;

IDirect3DVertexDeclaration9* skyQuadDecl = nullptr;
VertexBuf* skyQuadVB = nullptr;
IndexBuf* skyQuadIB = nullptr;
Shader* skyShader = nullptr;

namespace {
const char kSkyScript[] = "sky.nut";

// A broken script shows its box once per version of the script (each binding after a run of its
// files); every further failure of that version is only logged, so holding the sun button does
// not flood the screen with boxes.
int scriptVersion = 0;
// Starts at -1, which no version equals, so an error thrown before the first binding (version 0)
// still shows its box.
int boxShownForVersion = -1;

void reportSkyError(const char* message) {
  FixedString<1024> text;
  text.format("Error in sky script:\n%s", message);
  if (boxShownForVersion == scriptVersion) {
    logMessage("sky script still failing: %s", message);
    return;
  }
  boxShownForVersion = scriptVersion;
  showErrorBox(text);
}

// Covers the ten script colours only; after copying into curSkyColors, calcSkyDerived must refresh
// entries 10 and 11.
void copyColors(Vec4* to, const Vec4* from) {
  for (int i = 0; i < SCRIPT_SKY_COLORS; ++i) to[i] = from[i];
}

// xyz normalized, w = 0; the zero vector for zero length.
Vec4 unitDir(Vec4 v) { return normalize3(v & maskXYZ()) & maskXYZ(); }

// The new state applied at once, without a blend.
void applyNewColorsNow() {
  copyColors(curSkyColors, newSkyColors);
  // The previous state is overwritten too, or the next interpSky would blend back towards the old
  // colours.
  copyColors(prevSkyColors, newSkyColors);
  calcSkyDerived();
}
}  // namespace

// Has to follow each run of the script, because the run creates a new function object and the old
// binding would keep calling the previous one.
void bindSkyScript() {
  ++scriptVersion;
  if (!skyVM.vm) return;
  sq_pushroottable(skyVM.vm);
  sqbind::SqObject root;
  root.fromStack(skyVM.vm, -1);
  skyColorsFunc.bind(skyVM.vm, root, "get_sky_colors");
  sq_pop(skyVM.vm, 1);
}

void evalSkyColors(Vec4* out, Vec4 sunDir) {
  // Clamped: a y a hair above 1 would give the script NaN.
  const double y = std::fmin(1.0, std::fmax(-1.0, (double)sunDir.y()));
  // Sun overhead (y = 1) gives 0, on the horizon 90, straight below 180 degrees.
  const float angle = (float)(std::acos(y) * 57.29577951308232);
  if (skyColorsFunc.isNull()) {
    copyColors(out, defaultSkyColors);
    return;
  }
  try {
    HSQUIRRELVM vm = skyColorsFunc.vm;
    const sqbind::SqRef result(vm, skyColorsFunc.call(angle));
    Vec4 colors[SCRIPT_SKY_COLORS];
    for (int i = 0; i < SCRIPT_SKY_COLORS; ++i) {
      const sqbind::SqRef item(vm, sqbind::getItem(vm, result, i));
      const float r = sqbind::getItemFloat(vm, item, 0);
      const float g = sqbind::getItemFloat(vm, item, 1);
      const float b = sqbind::getItemFloat(vm, item, 2);
      colors[i] = Vec4(r, g, b, 0);
    }
    // Reached only once all ten entries were read; a failure at entry 7 yields ten defaults, not a
    // mixture.
    copyColors(out, colors);
  } catch (const sqbind::SquirrelError& e) {
    reportSkyError(e.message());
    copyColors(out, defaultSkyColors);
  }
}

void calcSkyDerived() {
  const Vec4 c0 = curSkyColors[0], c1 = curSkyColors[1], c2 = curSkyColors[2];
  // Works per channel: where c2 is 0.2, entry 10 gets c0 + 0.37 c1 and entry 11 gets c0 + 0.82 c1.
  curSkyColors[10] = c0 + c1 * exp4(-c2 / 0.2f);
  curSkyColors[11] = c0 + c1 * exp4(-c2);
}

void initSky() {
  curSunDir = unitDir(Vec4(0, 1, 3, 0));
  sunConeCos = (float)std::cos(0.34906584);
  // All three must agree, or the first interpSky would blend from a zero vector.
  newSunDir = prevSunDir = curSunDir;

  static const VertexElem quadLayout[] = {{0, 0, 3, 0, 0}, {0, 255, 0, 0, 0}};
  skyQuadDecl = make_vertex_decl(quadLayout);
  skyQuadVB = new_vb(4 * 3 * (int)sizeof(float), 0);
  skyQuadIB = new_ib(6, VB_STATIC);
  if (!skyQuadVB || !skyQuadIB) fatalError("can't create the sky quad buffers");
  uint16_t* ip = (uint16_t*)lock_ib(skyQuadIB, 0, 0);
  ASSERT(ip);
  static const uint16_t quadIndices[6] = {0, 2, 1, 1, 2, 3};
  for (int i = 0; i < 6; ++i) ip[i] = quadIndices[i];
  unlock_ib(skyQuadIB);
  skyShader = new_shader("sky.sh", nullptr);

  if (!skyVM.openVM(1024)) fatalError("error creating sky script VM");
  try {
    if (!skyVM.includeScript(kSkyScript)) fatalError("error in sky script");
    bindSkyScript();
  } catch (const sqbind::SquirrelError& e) {
    reportSkyError(e.message());
  }

  // Also valid after a caught script error: the function is then unbound and the defaults are
  // used.
  evalSkyColors(newSkyColors, curSunDir);
  applyNewColorsNow();
}

void releaseSky() {
  // The function refers to an object inside the VM, so it is let go before the VM closes.
  skyColorsFunc.reset();
  skyVM.closeVM();
  free_vb(skyQuadVB);
  skyQuadVB = nullptr;
  free_ib(skyQuadIB);
  skyQuadIB = nullptr;
  free_shader(skyShader);
  skyShader = nullptr;
}

// Must run before the step's interpolating setSunDir; afterwards it would make both states equal
// and the change would jump.
void stepSky(float) {
  copyColors(prevSkyColors, newSkyColors);
  prevSunDir = newSunDir;
}

void interpSky(float fraction) {
  // Blending shortens the vector (halfway between perpendicular directions it is 0.71 long), hence
  // the new normalization.
  curSunDir = unitDir(prevSunDir + fraction * (newSunDir - prevSunDir));
  for (int i = 0; i < SCRIPT_SKY_COLORS; ++i)
    curSkyColors[i] = prevSkyColors[i] + fraction * (newSkyColors[i] - prevSkyColors[i]);
  calcSkyDerived();
}

void setSunDir(bool interpolate, Vec4 direction) {
  newSunDir = unitDir(direction);
  evalSkyColors(newSkyColors, newSunDir);
  if (interpolate) return;  // the frames of this step blend, the next stepSky completes it
  applyNewColorsNow();
  curSunDir = prevSunDir = newSunDir;
}

void refreshSky() {
  evalSkyColors(newSkyColors, curSunDir);
  applyNewColorsNow();
}

void reloadSkyIfChanged() {
  if (skyVM.filesChanged()) {
    try {
      skyVM.reloadScripts(false);
      bindSkyScript();
    } catch (const sqbind::SquirrelError& e) {
      reportSkyError(e.message());
    }
    // Runs after a failed reload as well, with whatever function is still bound.
    refreshSky();
  }
}

void drawSky() {
  float* vp = (float*)lock_vb(skyQuadVB, 0, 0);
  ASSERT(vp);
  const float aspect = (float)backbuf_width / (float)backbuf_height;
  const Mat4& cam = cameraMatrix;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks right, bit 1 picks top. At distance 10 a half height of 10 spans 90 degrees
    // vertically; at 1920 x 1080 the half width is 17.8.
    const float sx = ((i & 1) ? 10.0f : -10.0f) * aspect;
    const float sy = (i & 2) ? 10.0f : -10.0f;
    const Vec4 p = cam.rows[3] + 10.0f * cam.rows[2] + sx * cam.rows[0] + sy * cam.rows[1];
    p.storeXYZ(vp + 3 * i, vp + 3 * i + 1, vp + 3 * i + 2);
  }
  unlock_vb(skyQuadVB);

  set_vertex_decl(skyQuadDecl);
  set_ib(skyQuadIB);
  set_vb(0, skyQuadVB, 0, 3 * (int)sizeof(float));
  set_shader(skyShader);
  alignas(16) float block[13][4];
  // The sun's w is 0 and is replaced by the cone cosine, so register 0 carries both; the colours
  // follow in 1 to 12.
  select(maskXYZ(), curSunDir, Vec4::splat(sunConeCos)).store(block[0]);
  for (int i = 0; i < 12; ++i) curSkyColors[i].store(block[1 + i]);
  set_ps_consts(0, &block[0][0], 13);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}
