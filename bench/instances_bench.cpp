// The instanced model batches on the card (llvmpipe under Xvfb, run it with DISPLAY set): a
// 1280 x 720 scene of 1,000 stones, 8 wyverns (head, tail and 15 body pieces each) and the castle
// template's pieces in view, drawn by renderAllInstances into a screen target with depth.
// Prints, per frame (medians over alternating frames with and without the models): the calling
// thread's processor time for writing the records and for streaming and drawing them
// (renderAllInstances' calls), and the wall time of a whole frame with and without the models,
// the card's work included (an event query waits for it), also of the fastest frames. Goals: the
// models add at most 2 ms a frame, writing and streaming take at most 0.3 ms. An argument
// selects the parts: 1 stones, 2 wyverns, 4 castle (all by default).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/settings.h"
#include "game/startup.h"
#include "game/window.h"
#include "gameplay/renderInst.h"
#include "terrain/hmGen.h"
#include "tests/test_files.h"

namespace {

// The calling thread's time: llvmpipe shades the vertices and sets up the triangles on it, its
// rasteriser threads run beside it.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}
double wallNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void waitForCard() {
  IDirect3DQuery9* q = nullptr;
  if (FAILED(d3d->CreateQuery(D3DQUERYTYPE_EVENT, &q)) || !q) return;
  q->Issue(D3DISSUE_END);
  while (q->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
  q->Release();
}

void setView() {
  // From (60, 40, -30) looking at the middle of the scene, 60 degrees down-ish.
  const Vec4 eye(60, 40, -30, 1), at(60, 0, 40, 1);
  const Vec4 f = normalize3(at - eye);
  const Vec4 r = normalize3(cross3(Vec4(0, 1, 0, 0), f));
  const Vec4 u = cross3(f, r);
  const Mat4 cam(r, u, f, eye);
  const Mat4 vp = mul(inverse(cam), perspective(1.0f, 1280.0f / 720.0f, 0.1f, 500.0f));
  alignas(16) float c[4][4];
  for (int i = 0; i < 4; ++i) vp.rows[i].store(c[i]);
  set_vs_consts(0, &c[0][0], 4);
  const float camPos[4] = {60, 40, -30, 1};
  set_vs_consts(4, camPos, 1);
  float sky[13][4];
  for (auto& v : sky) v[0] = v[1] = v[2] = 0.6f, v[3] = 1;
  sky[0][0] = 0.3f, sky[0][1] = 0.8f, sky[0][2] = 0.5f;
  set_vs_consts(30, &sky[0][0], 13);
}

int parts = 7;  // 1 stones, 2 wyverns, 4 castle

void writeRecords() {
  for (int i = 0; i < 1000 && (parts & 1); ++i) {
    const float x = float(i % 40) * 3.0f, z = float(i / 40) * 3.0f;
    const float a = float(i) * 0.37f;
    addSimpleInstanceQuat(&stone1Render, Vec4(x, 0, z, 1), Vec4(0, std::sin(a), 0, std::cos(a)),
                          0.6f + float(i % 10) * 0.09f, ArgbColor(0xFF908070u));
  }
  for (int w = 0; w < 8 && (parts & 2); ++w) {
    const float bx = 20.0f + float(w) * 10.0f, by = 8.0f, bz = 30.0f;
    addSimpleInstance(&wyvernHeadRender, Mat4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(bx, by, bz, 1)),
                      ArgbColor(0xFFFF0000u));
    addSimpleInstance(&wyvernTailRender, Mat4(Vec4(-1, 0, 0, 0), Vec4(0, -1, 0, 0), Vec4(0, 0, 1, 0), Vec4(bx, by, bz - 15, 1)),
                      ArgbColor(0xFF002288u));
    for (int i = 0; i < 15; ++i) {
      const Vec4 rows[4] = {Vec4(bx, by, bz - float(i + 1), 0), Vec4(0, 0, 1, 0), Vec4::zero(), Vec4::zero()};
      addSplineInstance(&wyvernBodyRender, rows, Vec4(-1, 0, 0, 0), Vec4(-1, 0, 0, 0), ArgbColor(0xFF802020u),
                        ArgbColor(0xFF802020u));
    }
  }
  const BuildingTemplate& T = buildingTemplates[0];
  for (int r = 0; r < T.h && (parts & 4); ++r)
    for (int i = 0; i < T.w; ++i) {
      const int p = T.pieceAt(i, r);
      if (p < 0) continue;
      addBuildingInstance(buildingPieceRenders[p < BUILDING_PIECE_COUNT ? p : 0], 50 + i, 50 + r, T.orientAt(i, r),
                          T.heightAt(i, r), T.heightAt(i + 1, r), T.heightAt(i, r + 1), T.heightAt(i + 1, r + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
  // A mask of the parts to draw (1 stones, 2 wyverns, 4 castle), all by default.
  if (argc > 1) parts = std::atoi(argv[1]);
  setenv("TESSARIL_NO_DIALOGS", "1", 1);
  initTimer();
  connectGameHooks();
  strcpy(baseDir, (buildBinDir().string() + "/").c_str());
  registerWindowClass();
  windowWidth = 1280;
  windowHeight = 720;
  mainWindow = createMainWindow();
  if (!init_d3d(mainWindow, windowWidth, windowHeight)) {
    std::fprintf(stderr, "no device (is DISPLAY set?)\n");
    return 1;
  }
  gfxQuality = 0;
  loadInstanceMeshes();
  Texture* target = new_screen_texture();

  // Frames with and without the models alternate, so a change in the machine's load hits both
  // alike; medians keep a frame stalled by another process out of the figures.
  const int frames = 100;
  std::vector<double> write, stream, with, without;
  for (int f = -10; f < 2 * frames; ++f) {  // ten frames to warm up
    const bool models = (f & 1) == 0;
    const double w0 = wallNow();
    d3d->BeginScene();
    set_render_texture(target, 0, true);
    set_z_test(true);
    set_z_write(true);
    clear_all(0xFF6080A0u);
    setView();
    if (models) {
      const double c0 = cpuNow();
      writeRecords();
      const double c1 = cpuNow();
      renderAllInstances();
      const double c2 = cpuNow();
      if (f >= 0) write.push_back(c1 - c0), stream.push_back(c2 - c1);
    }
    d3d->EndScene();
    waitForCard();
    if (f >= 0) (models ? with : without).push_back(wallNow() - w0);
  }
  const double mWith = median(with), mWithout = median(without);
  const double lWith = *std::min_element(with.begin(), with.end()),
               lWithout = *std::min_element(without.begin(), without.end());
  std::printf("instanced models, %d frames each at 1280 x 720:%s%s%s (llvmpipe), medians\n", frames,
              parts & 1 ? " 1000 stones" : "", parts & 2 ? " 8 wyverns" : "", parts & 4 ? " castle" : "");
  std::printf("  writing records        %.3f ms CPU per frame\n", 1e3 * median(write));
  std::printf("  streaming and drawing  %.3f ms CPU per frame (calling thread, driver included)\n", 1e3 * median(stream));
  std::printf("  frame with models      %.3f ms (fastest %.3f)\n", 1e3 * mWith, 1e3 * lWith);
  std::printf("  frame without models   %.3f ms (fastest %.3f)\n", 1e3 * mWithout, 1e3 * lWithout);
  std::printf("  models add             %.3f ms per frame (fastest frames: %.3f)\n", 1e3 * (mWith - mWithout),
              1e3 * (lWith - lWithout));
  free_texture(target);
  close_d3d();
  return 0;
}
