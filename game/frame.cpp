/*
 * Draws a frame in a fixed order: mouse look, camera and projection matrices, sky and terrain
 * updates, one of two scene paths, post-effects, then text on the back buffer. Both scene paths
 * mark covered pixels in the stencil buffer and later draw the sky where no mark is. The matrices
 * and cullScale are globals overwritten by renderFrame, so code that reads them has to run after
 * they are set. Constant registers and texture slots are an agreement with the shaders and can
 * change only together with them.
 */
#include "game/frame.h"

#include <cmath>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "foundation/input.h"
#include "game/camera.h"
#include "game/hud.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "gameplay/gameobj.h"
#include "misc/FixedString.h"
#include "render/hmRender.h"
#include "render/postfx.h"
#include "render/shaderConsts.h"
#include "render/shadows.h"
#include "render/sky.h"

Mat4 viewMatrix = Mat4::identity();
Mat4 viewProjMatrix = Mat4::identity();
Vec4 cullScale = Vec4::zero();

const char* const gameHelpText =
    "F1: show/hide this\n"
    "F9: game/dev mode\n"
    "WASD/arrows: move\n"
    "double-tap forward or backward: dash\n"
    "Space/PgUp: move up\n"
    "X/C/PgDn: move down\n"
    "hold Ctrl: select spells\n"
    "LMB/RMB: fire assigned spell\n"
    "Ctrl-G: generate new world\n"
    "Ctrl-M: toggle monsters\n"
    "Ctrl-...: other dev-mode keys\n"
    "PrintScreen: screenshot\n"
    "Alt-Enter: toggle fullscreen\n"
    "Alt-F4: quit\n";

const char* const devHelpText =
    "F1: show/hide this\n"
    "F9: game/dev mode\n"
    "WASD/arrows: move\n"
    "Shift: move faster\n"
    "F5: toggle post-effect\n"
    "F6: toggle anti-aliasing\n"
    "Right mouse: set sun position\n"
    "G: generate new world\n"
    "H: add water everywhere\n"
    "R: erode land\n"
    "Ctrl-M: toggle monsters\n"
    "PrintScreen: screenshot\n"
    "Alt-Enter: toggle fullscreen\n"
    "Alt-F4: quit\n";

namespace {
// Four floats because shader constants are set in whole registers. The forward path sends it to
// vertex register 5, the deferred path to pixel register 17.
const float kFlag[4] = {1.0f, 0.0f, 0.0f, 0.0f};

// Packs two values into one register: the sun's direction in xyz and the cosine of its cone in w.
Vec4 sunVector() { return select(maskXYZ(), curSunDir, Vec4::splat(sunConeCos)); }

void setSceneSkyConstants() {
  setVsVec(30, sunVector());
  alignas(16) float c[12][4];
  for (int i = 0; i < 12; ++i) curSkyColors[i].store(c[i]);
  // With the sun in register 30, the twelve sky colours fill registers 31 to 42.
  set_vs_consts(31, &c[0][0], 12);
}

void drawOverlayText(float t) {
  const int L = fontCellHeight * fontScale, H = backbuf_height;
  beginText();
  // The HUD is drawn first within the batch, so the messages and help that follow come after it.
  if (!devMode) renderHud(t);
  drawErrorMessage();
  drawDebugText();
  if (helpShown) {
    drawText(devMode ? devHelpText : gameHelpText, -1, L, H - L, -1, 1, 0xffffffffu);
    drawStats();
  } else {
    drawText("F1: help/stats", -1, 2, H - 3 * L, -1, 1, 0x66ffffffu);
  }
  if (devMode && isKeyDown(VK_RBUTTON)) {
    FixedString<32> s;
    s.format("%3d", sunAngleDegrees(curSunDir));
    drawText(s.buf, -1, 0, H, -1, 1, 0xffffffffu);
  }
  endText();
}
}  // namespace

Mat4 frameProjection(float zoom, float aspect) {
  // An extrapolated zoom (a late frame while zooming out) can fall below 1 and reach 0.
  if (!(zoom >= 1.0f)) zoom = 1.0f;
  // The angle is divided, not the scale: zoom 1 gives 74 degrees and c = 1.327, zoom 2 gives 37
  // degrees and c = 2.989.
  const double fov = 1.2915436464758039 / (double)zoom;
  const float c = (float)(1.0 / std::tan(fov * 0.5));
  // The depth constants are 512 / (512 - 0.1) and that times -0.1, so a change of FRAME_FAR needs
  // new ones here. Since w takes the view depth, 0.1 maps to 0 and 512 to 1 after the divide.
  return Mat4(Vec4(c / aspect, 0, 0, 0), Vec4(0, c, 0, 0), Vec4(0, 0, 1.0001953840255737f, 1),
              Vec4(0, 0, -0.10001953691244125f, 0));
}

int sunAngleDegrees(Vec4 sunDir) {
  float y = sunDir.y();
  // Rounding can leave a unit vector's y slightly above 1, where acos gives NaN and lround has no
  // defined result. An overhead sun gives 0, one at the horizon 90.
  y = y > 1.0f ? 1.0f : y < -1.0f ? -1.0f : y;
  return (int)std::lround(std::acos((double)y) * 57.29577951308232);
}

// Depth on and cleared; every pixel the geometry covers gets stencil bit 1, which keeps the sky
// (and in the deferred pass the light) off it.
static void beginGeometryPass() {
  set_z_test(true);
  set_z_write(true);
  clear_depth();
  set_stencil_test(1, 1, D3DCMP_ALWAYS);
  set_stencil_write(1);
}

void renderSceneForward(float t, float f) {
  set_vs_consts(5, kFlag, 1);
  setSceneSkyConstants();
  set_render_texture(sceneTexture, 0, true);
  beginGeometryPass();
  drawLand(t);
  renderObjects(t);
  drawWater(f);
  set_stencil_test(0, 0, D3DCMP_ALWAYS);
  set_z_test(false);
  set_z_write(false);
  set_stencil_write(0);
  // Passes just the pixels still at 0, those without geometry. The stencil alone places the sky,
  // which is why depth testing and writing are off.
  set_stencil_test(0xff, 0, D3DCMP_EQUAL);
  drawSky();
  set_stencil_test(0, 0, D3DCMP_ALWAYS);
  // Depth comes back on so that the debug objects are tested against the scene.
  set_z_test(true);
  set_z_write(true);
  debugVisBegin();
  renderObjectsDebug(t);
  debugVisEnd();
}

void setFarPlaneVectors(const Mat4& P, float farDistance) {
  // P.rows[0].x() is the inverse tangent ratio of the half view angle, so the quotient is half the
  // far plane's width. At zoom 1 and 16:9 the lengths are about 686 right, 386 up and 512 ahead; a
  // screen point is centre + x * right + y * up.
  setVsVec(17, (cameraMatrix.rows[0] & maskXYZ()) * (farDistance / P.rows[0].x()));
  setVsVec(18, (cameraMatrix.rows[1] & maskXYZ()) * (farDistance / P.rows[1].y()));
  setVsVec(19, (cameraMatrix.rows[2] & maskXYZ()) * farDistance);
}

// Works in stages: geometry attributes into three targets, shadows, light into a buffer, horizon
// and sky into the scene, and last the lit geometry over its marked pixels. The stencil bits from
// the first stage steer the later ones.
void renderSceneDeferred(const Mat4& P, float t, float f, float farDistance) {
  // The view matrix's z column over the far distance: a dot product with a world position gives
  // linear depth, 0.5 for a point 256 units ahead.
  setVsConst(6, viewMatrix.rows[0].z() / farDistance, viewMatrix.rows[1].z() / farDistance,
             viewMatrix.rows[2].z() / farDistance, viewMatrix.rows[3].z() / farDistance);
  // The post-effect targets are borrowed as scratch space, which works because applyPostEffects
  // runs after the scene is finished.
  Texture* const gbuf0 = postFxTargets[3];
  Texture* const gbuf1 = postFxTargets[0];
  Texture* const gbuf2 = postFxTargets[1];
  Texture* const lightBuffer = postFxTargets[2];
  set_render_texture(gbuf0, 0, true);
  set_render_texture(gbuf1, 1, false);
  set_render_texture(gbuf2, 2, false);
  beginGeometryPass();
  drawLand(t);
  renderObjects(t);
  // Water is drawn without the third target, so gbuf2 keeps what the land and objects wrote there.
  set_render_texture(nullptr, 2, false);
  drawWater(f);
  // A texture cannot be a render target and a shader input at once. Slot 1 is released here, and
  // slot 0 passes to sceneTexture below before gbuf0 is sampled.
  set_render_texture(nullptr, 1, false);

  set_texture(8, gbuf0);
  set_texture(9, gbuf1);
  set_texture(10, gbuf2);
  // Slot 11 is included for sceneTexture and then lightBuffer, which are bound to it later.
  for (int s = 8; s <= 11; ++s) {
    set_sampler_address(s, 1, 1, 1);
    set_sampler_filter(s, false);
  }
  set_stencil_test(0, 0, D3DCMP_ALWAYS);
  set_z_test(false);
  set_z_write(false);
  set_stencil_write(0);
  // Limits the shadow and light passes to pixels that geometry covered.
  set_stencil_test(0xff, 0, D3DCMP_NOTEQUAL);
  set_render_texture(sceneTexture, 0, true);
  setPsVec(0, sunVector());
  // Maps clip space to texture coordinates: halve, flip y, move to the middle, then add half a
  // texel so that pixel and texel centres meet. At a width of 1280 the x offset is 0.500390625.
  setVsConst(16, 0.5f, -0.5f, 0.5f + 0.5f / (float)backbuf_width, 0.5f + 0.5f / (float)backbuf_height);
  setFarPlaneVectors(P, farDistance);

  beginShadowFrame();
  if (objectShadows) renderObjectShadows(t);
  renderShadowPass();

  set_render_texture(lightBuffer, 0, true);
  // sceneTexture is bound as the target for the shadow stage and then read by the light shader, so
  // the target has to switch to lightBuffer first.
  set_texture(11, sceneTexture);
  alignas(16) float sky[12][4];
  for (int i = 0; i < 12; ++i) curSkyColors[i].store(sky[i]);
  set_ps_consts(1, &sky[0][0], 12);
  set_shader(calcLightShader);
  draw_fullscreen_quad();

  set_render_texture(sceneTexture, 0, true);
  set_z_test(true);
  set_stencil_test(0xff, 2, D3DCMP_ALWAYS);
  // Writes bit 2 and leaves bit 1 alone. A pixel with only the horizon holds 2, so it fails both
  // the sky's test for 0 and the final pass's test of bit 1 and keeps its colour.
  set_stencil_write(2);
  drawHorizon();
  set_z_test(false);
  set_stencil_write(0);
  set_stencil_test(0xff, 0, D3DCMP_EQUAL);
  drawSky();

  set_texture(11, lightBuffer);
  // Registers keep whatever was set last, so the vectors are sent again after the shadow, horizon
  // and sky drawing.
  setFarPlaneVectors(P, farDistance);
  setPsVec(16, cameraMatrix.rows[3]);
  set_ps_consts(17, kFlag, 1);
  set_shader(finalShader);
  set_stencil_test(1, 1, D3DCMP_EQUAL);
  draw_fullscreen_quad();

  set_stencil_test(0, 0, D3DCMP_ALWAYS);
  set_z_test(true);
  set_z_write(true);
  debugVisBegin();
  renderObjectsDebug(t);
  debugVisEnd();
}

void renderFrame(float t) {
  const float f = 20.0f * t;
  // The mouse turns the camera before the matrix is built, so this frame already shows the motion.
  if (devMode)
    mouseLookDev(t);
  else
    mouseLookGame(t);
  cameraMatrix = calcCameraMatrix(t);
  viewMatrix = inverse(cameraMatrix);
  // A late frame can overshoot: zooming out from 2 to 1 with f = 1.2 gives 0.8, which
  // frameProjection raises to 1.
  const float zoom = (1.0f - f) * prevCameraZoom + f * cameraZoom;
  const Mat4 P = frameProjection(zoom, (float)backbuf_width / (float)backbuf_height);
  // The view before the terrain's meshes: they leave out what lies outside it.
  viewProjMatrix = mul(viewMatrix, P);
  // The clip-space reach of a cube with half-size 1; times a cube's half-size it tells how far the
  // cube extends around its projected centre.
  cullScale = abs(viewProjMatrix.rows[0]) + abs(viewProjMatrix.rows[1]) + abs(viewProjMatrix.rows[2]);
  interpSky(f);
  updateLandRender(t);
  postFxTint = prevScreenTint + (screenTint - prevScreenTint) * f;

  alignas(16) float vp[4][4];
  for (int r = 0; r < 4; ++r) viewProjMatrix.rows[r].store(vp[r]);
  set_vs_consts(0, &vp[0][0], 4);
  setVsVec(4, select(maskXYZ(), cameraMatrix.rows[3], Vec4::splat(1.0f)));

  if (gfxQuality == 1)
    renderSceneDeferred(P, t, f, FRAME_FAR);
  else
    renderSceneForward(t, f);
  applyPostEffects();
  // Text goes straight to the back buffer after the effects, so they do not alter it.
  set_back_buffer();
  drawOverlayText(t);
}
