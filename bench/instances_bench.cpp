// The instanced model batches on the card (llvmpipe under Xvfb, run it with DISPLAY set): a
// 1280 x 720 scene of 1,000 stones, 8 wyverns (head, tail and 15 body pieces each) and the castle
// template's pieces in view, drawn by renderAllInstances into a screen target with depth.
// Prints, per frame: the processor time for writing the records, for streaming and drawing them
// (renderAllInstances' calls), and the wall time of a whole frame with and without the models,
// the card's work included (an event query waits for it). Goals: the models add at most 2 ms a
// frame, writing and streaming take at most 0.3 ms.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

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

double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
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

  const int frames = 60;
  double tWrite = 0, tStream = 0, wallWith = 0, wallWithout = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const bool models = pass == 0;
    for (int f = -5; f < frames; ++f) {  // five frames to warm up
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
        if (f >= 0) tWrite += c1 - c0, tStream += c2 - c1;
      }
      d3d->EndScene();
      waitForCard();
      if (f >= 0) (models ? wallWith : wallWithout) += wallNow() - w0;
    }
  }
  std::printf("instanced models, %d frames at 1280 x 720: 1000 stones, 8 wyverns, castle (%s)\n", frames,
              "llvmpipe");
  std::printf("  writing records        %.3f ms CPU per frame\n", 1e3 * tWrite / frames);
  std::printf("  streaming and drawing  %.3f ms CPU per frame (driver calls included)\n", 1e3 * tStream / frames);
  std::printf("  frame with models      %.3f ms\n", 1e3 * wallWith / frames);
  std::printf("  frame without models   %.3f ms\n", 1e3 * wallWithout / frames);
  std::printf("  models add             %.3f ms per frame\n", 1e3 * (wallWith - wallWithout) / frames);
  free_texture(target);
  close_d3d();
  return 0;
}
