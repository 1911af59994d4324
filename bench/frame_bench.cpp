// Frames of a generated world from a fixed camera path, 300 per configuration, at 640 x 360 and
// 1280 x 720, with vertical sync off (run it in an X server: tests/run_in_xvfb.sh
// build/bench/frame_bench). In the same run and at the same size it times one minimal
// full-screen pass (the plain final copy: one texel of one texture per pixel); a frame cannot
// cost less than its full-screen passes, which is the floor printed beside the frame times.
// A second run of each configuration times the frame's parts one by one (map step and meshes,
// scene, MLAA, final pass), waiting for the card after each. Arguments: the quality ("high" or
// "low"), then "maps" for the map passes alone, "models" for a castle, 8 wyverns and 1,000
// stones in the world, or "casters" for only 8 stones and no wyverns, the stones moved in front
// of the camera at every step so that all 8 stay in view (their shadow spheres are the casters
// of quality "high"). In quality "high" the floor also counts the deferred pass's three
// full-screen passes (shadows, light, composition). Further words pick one size ("360", "720")
// and one configuration ("aa" with MLAA, "noaa" without) for shorter runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/bench_bin.h"
#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/font.h"
#include "foundation/gameRnd.h"
#include "foundation/input.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/camera.h"
#include "game/frame.h"
#include "game/settings.h"
#include "game/startup.h"
#include "render/shaderConsts.h"
#include "render/shadows.h"
#include "game/startup_hooks.h"
#include "game/update_step.h"
#include "gameplay/stones.h"
#include "gameplay/wyvern.h"
#include "terrain/hmGen.h"
#include "terrain/hmWorld.h"
#include "render/hmRender.h"
#include "render/postfx.h"

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

constexpr int kFrames = 300;

// The camera path: a slow circle over the world, looking ahead and a little down; one update
// step every third frame (20 steps a second at 60 frames).
void placeCamera(int i) {
  const float a = 0.004f * (float)i;
  const Vec4 p(128.0f + 40.0f * std::cos(a), 0.0f, 128.0f + 40.0f * std::sin(a), 1.0f);
  float lo, hi;
  getHeightRange(lo, hi);
  setCameraPos(Vec4(p.x(), hi + 4.0f, p.z(), 1.0f));
  cameraYaw = -a;
  cameraPitch = -0.25f;
}
float frameTime(int i) { return 0.05f * (float)(i % 3) / 3.0f; }

// A caster whose shadow bound lands in a tile of the frame (the test of the binning).
bool casterOnScreen(Vec4 v) {
  int c0, r0, c1, r1;
  return shadowTileRect(v - curSunDir * (3.0f * v.w()), 5.0f * v.w(), viewProjMatrix, cullScale, &c0, &r0, &c1, &r1);
}

bool castersInView = false;
void keepCastersInView();

void stepIfDue(int i) {
  if (i % 3 != 0) return;
  placeCamera(i);
  updateGame(0.05f);
  if (castersInView) keepCastersInView();
  clearInput();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One minimal full-screen pass: the plain final copy into the back buffer.
double minimalPassMs() {
  const uint8_t aa = antiAliasing, fx = postEffectEnabled;
  antiAliasing = 0;
  postEffectEnabled = 0;
  std::vector<double> ms;
  for (int r = 0; r < 10; ++r) {
    const auto t0 = Clock::now();
    for (int k = 0; k < 30; ++k) {
      d3d->BeginScene();
      applyPostEffects();
      d3d->EndScene();
    }
    flush_gpu();
    ms.push_back(msSince(t0) / 30.0);
  }
  antiAliasing = aa;
  postEffectEnabled = fx;
  return median(ms);
}

void runConfig(int w, int h, bool aa, bool fx) {
  antiAliasing = aa ? 1 : 0;
  postEffectEnabled = fx ? 1 : 0;
  const double pass = minimalPassMs();
  std::vector<double> ms;
  long casters = 0, onScreen = 0, binned = 0;
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    stepIfDue(i);
    const auto t0 = Clock::now();
    d3d->BeginScene();
    renderFrame(frameTime(i));
    d3d->EndScene();
    present_frame();
    flush_gpu();
    ms.push_back(msSince(t0));
    casters += shadowCasters.size();
    for (int k = 0; k < shadowCasters.size(); ++k) onScreen += casterOnScreen(shadowCasters[k]);
    for (int k = 0; k < 4; ++k) binned += shadowPassStats.instances[k];
  }
  const double fps = 1000.0 * kFrames / msSince(start);
  const int passes = postEffectPassCount() + (gfxQuality ? 3 : 0);
  std::printf("frame: median %.2f ms, worst %.2f ms, floor %.2f ms (%dx%d, quality %s, %d full-screen passes)%s%s\n",
              median(ms), *std::max_element(ms.begin(), ms.end()), passes * pass, w, h,
              gfxQuality ? "high" : "low", passes, aa ? " MLAA" : "", fx ? " post-effect" : "");
  std::printf("  median / floor %.2f, %.1f frames per second over the run (update steps included)\n",
              median(ms) / (passes * pass), fps);

  if (gfxQuality)
    std::printf("  shadow casters per frame: %.1f listed, %.1f on screen (%d stones); tile instances per frame: %.1f\n",
                (double)casters / kFrames, (double)onScreen / kFrames, (int)Stone1StaticObject::instances.size(),
                (double)binned / kFrames);

  // Where the time goes: the frame's parts with the card finished after each, over the first
  // 150 frames of the path (a step every third frame, as above). Land and water are timed once
  // more on their own after the scene, each into a cleared depth buffer.
  double part[8] = {};
  int dirtyFrames = 0;
  const int partFrames = kFrames / 2;
  for (int i = 0; i < partFrames; ++i) {
    stepIfDue(i);
    const float t = frameTime(i);
    d3d->BeginScene();
    auto t0 = Clock::now();
    cameraMatrix = calcCameraMatrix(t);
    viewMatrix = inverse(cameraMatrix);
    const Mat4 P = frameProjection(cameraZoom, (float)backbuf_width / (float)backbuf_height);
    const bool dirty = terrainDirty != 0;
    dirtyFrames += dirty;
    viewProjMatrix = mul(viewMatrix, P);
    cullScale = abs(viewProjMatrix.rows[0]) + abs(viewProjMatrix.rows[1]) + abs(viewProjMatrix.rows[2]);
    updateLandRender(t);
    flush_gpu();
    part[dirty ? 0 : 1] += msSince(t0);
    alignas(16) float vp[4][4];
    for (int r = 0; r < 4; ++r) viewProjMatrix.rows[r].store(vp[r]);
    set_vs_consts(0, &vp[0][0], 4);
    setVsConst(4, cameraMatrix.rows[3].x(), cameraMatrix.rows[3].y(), cameraMatrix.rows[3].z(), 1.0f);
    t0 = Clock::now();
    if (gfxQuality)
      renderSceneDeferred(P, t, 20.0f * t, FRAME_FAR);
    else
      renderSceneForward(t, 20.0f * t);
    flush_gpu();
    part[2] += msSince(t0);
    if (!gfxQuality) {
      set_render_texture(sceneTexture, 0, true);
      clear_depth();
      t0 = Clock::now();
      drawLand(t);
      flush_gpu();
      part[5] += msSince(t0);
      {
        const int keepTriangles = landTriangleCount;
        landTriangleCount = 0;
        clear_depth();
        t0 = Clock::now();
        drawLand(t);
        flush_gpu();
        part[7] += msSince(t0);
        landTriangleCount = keepTriangles;
      }
      clear_depth();
      t0 = Clock::now();
      drawWater(20.0f * t);
      flush_gpu();
      part[6] += msSince(t0);
      renderSceneForward(t, 20.0f * t);  // the scene again, for the passes after it
    }
    t0 = Clock::now();
    if (aa) {
      set_wireframe(false);
      applyMlaa();
      flush_gpu();
    }
    part[3] += msSince(t0);
    const uint8_t keep = antiAliasing;
    antiAliasing = 0;
    t0 = Clock::now();
    applyPostEffects();
    flush_gpu();
    part[4] += msSince(t0);
    antiAliasing = keep;
    d3d->EndScene();
  }
  const double n = partFrames;
  std::printf("  parts per frame: maps and meshes %.2f ms after a step, %.2f ms between; scene %.2f ms, MLAA %.2f ms, "
              "final %.2f ms; minimal pass %.3f ms\n",
              part[0] / std::max(1, dirtyFrames), part[1] / std::max(1, partFrames - dirtyFrames), part[2] / n,
              part[3] / n, part[4] / n, pass);
  if (!gfxQuality)
    std::printf("  in the scene: land %.2f ms (%d patches, %d grid quads, %d triangles; the patches alone %.2f ms), "
                "water %.2f ms (%d quads)\n",
                part[5] / n, patchInstanceCount, landQuadCount, landTriangleCount, part[7] / n, part[6] / n,
                waterQuadCount);
}

// The map passes one by one, each finished by the card before the next.
void mapPassesBreakdown() {
  auto timed = [](const char* what, void (*f)()) {
    std::vector<double> ms;
    for (int r = 0; r < 15; ++r) {
      d3d->BeginScene();
      const auto t0 = Clock::now();
      f();
      flush_gpu();
      ms.push_back(msSince(t0));
      d3d->EndScene();
    }
    std::printf("  %s %.2f ms (least %.2f ms)\n", what, median(ms), *std::min_element(ms.begin(), ms.end()));
  };
  timed("upload heights (points)", [] { uploadHeights(0, 0, 256, 256); });
  timed("upload colours (points)", [] { uploadColors(0, 0, 256, 256); });
  timed("normals 1024 x 1024", [] { calcNormals(0, 0, 256, 256); });
  timed("normal blend 1024 x 1024", [] { interpTexture(normalMapCur, normalMapOld, normalMapNew, 0.5f, 1024); });
  timed("meshes (processor, maps clean)", [] {
    terrainDirty = 0;
    updateLandRender(0.02f);
  });
}

// The land and water draws of one frame repeated, each into a cleared depth buffer (the scene
// target at 640 x 360): a steadier figure of their cost than the frame's parts.
void sceneDrawsBreakdown() {
  stepIfDue(0);
  const float t = 0.02f;
  cameraMatrix = calcCameraMatrix(t);
  viewMatrix = inverse(cameraMatrix);
  const Mat4 P = frameProjection(cameraZoom, (float)backbuf_width / (float)backbuf_height);
  viewProjMatrix = mul(viewMatrix, P);
  cullScale = abs(viewProjMatrix.rows[0]) + abs(viewProjMatrix.rows[1]) + abs(viewProjMatrix.rows[2]);
  d3d->BeginScene();
  updateLandRender(t);
  alignas(16) float vp[4][4];
  for (int r = 0; r < 4; ++r) viewProjMatrix.rows[r].store(vp[r]);
  set_vs_consts(0, &vp[0][0], 4);
  setVsConst(4, cameraMatrix.rows[3].x(), cameraMatrix.rows[3].y(), cameraMatrix.rows[3].z(), 1.0f);
  renderSceneForward(t, 20.0f * t);
  flush_gpu();
  d3d->EndScene();
  const int patches = patchInstanceCount, quads = landQuadCount, triangles = landTriangleCount;
  auto timed = [&](const char* what, int withPatches, int withTriangles) {
    std::vector<double> ms;
    for (int r = 0; r < 25; ++r) {
      d3d->BeginScene();
      set_render_texture(sceneTexture, 0, true);
      clear_depth();
      patchInstanceCount = withPatches;
      landTriangleCount = withTriangles;
      const auto t0 = Clock::now();
      drawLand(t);
      flush_gpu();
      ms.push_back(msSince(t0));
      d3d->EndScene();
    }
    std::printf("  %s %.2f ms (least %.2f ms)\n", what, median(ms), *std::min_element(ms.begin(), ms.end()));
  };
  std::printf("scene draws: %d patches, %d grid quads (%d triangles), %d water quads\n", patches, quads, triangles,
              waterQuadCount);
  timed("land", patches, triangles);
  timed("patches", patches, 0);
  timed("grid", 0, triangles);
  timed("nothing (set-up and flush)", 0, 0);
  timed("half the patches", patches / 2, 0);
  timed("half the grid", 0, triangles / 2);
  patchInstanceCount = patches;
  landTriangleCount = triangles;
}

// The models' load: the castle on the camera's path (passed over half-way through a run), 8
// wyverns around it and stones up to 1,000, the added ones near the path.
void populate() {
  const int cx = 128 + (int)std::lround(40.0 * std::cos(0.6)), cz = 128 + (int)std::lround(40.0 * std::sin(0.6));
  placeBuilding(cx, cz, -1, heightMap, false);
  placeBuilding(cx, cz, -1, targetHeightMap, false);
  markTerrainDirty();
  for (int i = 0; i < 8; ++i)
    spawnWyvern(Vec4((float)(cx - 12 + 3 * i), heightMap[cz * 256 + cx] + 12.0f, (float)cz, 0.0f));
  while (Stone1StaticObject::instances.size() < 1000) {
    const float a = 6.2831853f * gameRnd.nextFloat(), r = 20.0f + 40.0f * gameRnd.nextFloat();
    new Stone1StaticObject(128.0f + r * std::cos(a), 128.0f + r * std::sin(a));
  }
  std::printf("models: castle at (%d, %d), %d wyverns, %d stones\n", cx, cz, (int)WyvernMonster::instances.size(),
              (int)Stone1StaticObject::instances.size());
}

// Only 8 stones and no wyverns; the stones are kept in view by keepCastersInView.
void placeCasters() {
  if (monstersEnabled) toggleMonsters();
  for (int i = 0; i < Stone1StaticObject::instances.size(); ++i) Stone1StaticObject::instances[i]->destroy();
  purgeDeadObjects();
  castersInView = true;
}

// After each step: the 8 stones on the land ahead of the camera, two abreast (a quarter of
// their distance to each side), from 16 units on; each moves further out until it stands in the
// middle four fifths of the view, to a cell flat enough to hold it (a stone lost on a slope is
// made again).
void placeStonesInView() {
  const Mat4 cam = calcCameraMatrix(0.0f);
  const Mat4 vp = mul(inverse(cam), frameProjection(cameraZoom, (float)backbuf_width / (float)backbuf_height));
  const float fx = cam.rows[2].x(), fz = cam.rows[2].z(), l = std::sqrt(fx * fx + fz * fz);
  const Vec4 f(fx / l, 0.0f, fz / l, 0.0f), side(fz / l, 0.0f, -fx / l, 0.0f);
  const Vec4 eye(cam.rows[3].x(), 0.0f, cam.rows[3].z(), 0.0f);
  for (int i = 0; i < 8; ++i) {
    Stone1StaticObject* s = Stone1StaticObject::instances[i];
    for (float d = 16.0f + 6.0f * (float)(i / 2); d < 120.0f; d += 4.0f) {
      Vec4 p = eye + f * d + side * ((i & 1 ? 0.25f : -0.25f) * d);
      for (int k = 0; k < 16 && landNormalAt(p.x(), p.z()).y() < STONE_MIN_NORMAL_Y + 0.05f; ++k)
        p = p + side * (i & 1 ? 1.0f : -1.0f);
      s->setPos(Vec4(p.x(), 0.0f, p.z(), 1.0f));
      s->updatePos(0.0f);
      alignas(16) float c[4];
      transform(select(maskXYZ(), s->pos, Vec4::splat(1.0f)), vp).store(c);
      if (c[3] > 0.0f && std::fabs(c[0]) < 0.8f * c[3] && std::fabs(c[1]) < 0.8f * c[3]) break;
    }
    s->prevPos = s->pos;
  }
}

void keepCastersInView() {
  for (int round = 0; round < 4; ++round) {
    purgeDeadObjects();
    while (Stone1StaticObject::instances.size() < 8) new Stone1StaticObject(128.0f, 128.0f);
    placeStonesInView();
    bool lost = false;
    for (int i = 0; i < 8; ++i) lost = lost || Stone1StaticObject::instances[i]->deleted;
    if (!lost) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("TESSARIL_NO_DIALOGS", "1", 1);
  useBenchBinDir();
  initTimer();
  connectGameHooks();
  registerWindowClass();
  windowWidth = 640;
  windowHeight = 360;
  vsync = 0;
  gfxQuality = argc > 1 && std::strcmp(argv[1], "high") == 0 ? 1 : 0;
  mainWindow = createMainWindow();
  if (!init_d3d(mainWindow, windowWidth, windowHeight)) {
    std::fprintf(stderr, "frame_bench: no Direct3D device (needs a display)\n");
    return 1;
  }
  initFont();
  gameRnd.state = 0x5EED5EED5EEDull;
  initGame();
  devMode = 1;
  for (int i = 0; i < 20; ++i) stepIfDue(i * 3);
  if (argc > 2 && std::strcmp(argv[2], "models") == 0) {
    populate();
    for (int i = 0; i < 20; ++i) stepIfDue(i * 3);
  }
  if (argc > 2 && std::strcmp(argv[2], "casters") == 0) {
    placeCasters();
    for (int i = 0; i < 20; ++i) stepIfDue(i * 3);
  }
  bool only360 = false, only720 = false, onlyAa = false, onlyNoAa = false;
  for (int a = 2; a < argc; ++a) {
    only360 = only360 || std::strcmp(argv[a], "360") == 0;
    only720 = only720 || std::strcmp(argv[a], "720") == 0;
    onlyAa = onlyAa || std::strcmp(argv[a], "aa") == 0;
    onlyNoAa = onlyNoAa || std::strcmp(argv[a], "noaa") == 0;
  }
  if (argc > 2 && std::strcmp(argv[2], "scene") == 0) {
    sceneDrawsBreakdown();
    closeAllSystems();
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[2], "maps") == 0) {
    mapPassesBreakdown();
    closeAllSystems();
    return 0;
  }
  for (auto [w, h] : {std::pair{640, 360}, {1280, 720}}) {
    if ((only360 && w != 640) || (only720 && w != 1280)) continue;
    resize_d3d(w, h, false, true);
    if (!onlyAa) runConfig(w, h, false, false);
    if (!onlyNoAa) runConfig(w, h, true, false);
  }
  closeAllSystems();
  return 0;
}
