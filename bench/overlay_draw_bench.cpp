// Text and debug shapes per frame on the real device (llvmpipe; run it in an X server, e.g.
// tests/run_in_xvfb.sh build/bench/overlay_draw_bench): a screen of text, 2,000 characters in
// 25 lines of 80, and 500 debug boxes, built and submitted inside one scene. The figure is the
// calling thread's CPU time per frame; the graphics card's own work is waited for outside the
// timed part. llvmpipe shades vertices on the calling thread, so a baseline issues the same
// locks and draws of the same vertex counts without building anything: the difference is the
// batchers' own cost. Goal: at most 1 ms per frame for both together.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "engine/debugVis.h"
#include "engine/font.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "platform/win32_window.h"

namespace {

LRESULT proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// The device over the build's bin/ folder (shaders, font), on a 1280 x 720 window.
bool startDevice() {
  static bool ok = [] {
    initTimer();
    char exe[260];
    if (!getAppDir(exe, sizeof exe) || strlen(exe) + 8 > sizeof baseDir) return false;
    strcpy(baseDir, exe);
    strcat(baseDir, "../bin/");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "OverlayBench";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "OverlayBench", "overlay bench", WS_POPUP, 0, 0, 1280, 720, nullptr, nullptr, nullptr,
                             nullptr);
    ShowWindow(w, SW_SHOW);
    if (!init_d3d(w, 1280, 720)) return false;
    initFont();
    initDebugVis();
    return true;
  }();
  return ok;
}

void BM_TextAndDebugBoxes(benchmark::State& state) {
  if (!startDevice()) {
    state.SkipWithError("no device (run inside an X server)");
    return;
  }
  std::string line;
  for (int i = 0; i < 80; ++i) line += char('!' + (i * 7) % 90);
  const float viewProj[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0.5f, 1};
  for (auto _ : state) {
    d3d->BeginScene();
    set_back_buffer();
    set_z_test(false);
    set_vs_consts(0, viewProj, 4);
    debugVisBegin();
    for (int i = 0; i < 500; ++i)
      debugVisBox(Vec4(float(i % 25) * 8 - 100, float(i / 25) * 8 - 80, 0, 1), 2.0f, 0xff000000u | uint32_t(i * 2654435761u));
    debugVisEnd();
    beginText();
    for (int l = 0; l < 25; ++l) drawText(line.c_str(), 80, 10, 700 - 24 * l, -1, 1, 0xffffffffu);
    endText();
    d3d->EndScene();
    state.PauseTiming();
    flush_gpu();
    state.ResumeTiming();
  }
  state.counters["characters"] = 2000;
  state.counters["boxes"] = 500;
}
BENCHMARK(BM_TextAndDebugBoxes)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same buffer locks and draws as above (text: 4,000 quads in batches of 1,024; boxes: 6,000
// triangles in batches of 1,365), with nothing written.
void BM_DriverBaseline(benchmark::State& state) {
  if (!startDevice()) {
    state.SkipWithError("no device (run inside an X server)");
    return;
  }
  const VertexElem textLayout[] = {{0, 0, 6, 0, 0}, {4, 0, 5, 2, 0}, {8, 0, 6, 3, 0}, {0, 255, 0, 0, 0}};
  const VertexElem debugLayout[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 255, 0, 0, 0}};
  static Shader* debugShader = new_shader("debug_vis.sh", nullptr);
  static VertexBuf* textVB = new_vb(FONT_BATCH_QUADS * 6 * FONT_VERTEX_BYTES, 0);
  static VertexBuf* debugVB = new_vb(DEBUG_VIS_VERTS * DEBUG_VIS_VERTEX_BYTES, 0);
  IDirect3DVertexDeclaration9* textDecl = make_vertex_decl(textLayout);
  IDirect3DVertexDeclaration9* debugDecl = make_vertex_decl(debugLayout);
  auto batches = [](VertexBuf* vb, D3DPRIMITIVETYPE type, int total, int perBatch) {
    for (int done = 0; done < total; done += perBatch) {
      lock_vb(vb, 0, 0);
      unlock_vb(vb);
      draw_prim(type, 0, total - done < perBatch ? total - done : perBatch);
    }
  };
  for (auto _ : state) {
    d3d->BeginScene();
    set_back_buffer();
    set_z_test(false);
    set_vertex_decl(debugDecl);
    set_vb(0, debugVB, 0, DEBUG_VIS_VERTEX_BYTES);
    set_shader(debugShader);
    batches(debugVB, D3DPT_TRIANGLELIST, 6000, 1365);
    set_vertex_decl(textDecl);
    set_vb(0, textVB, 0, FONT_VERTEX_BYTES);
    set_shader(fontShader);
    set_texture(0, fontTexture);
    batches(textVB, D3DPT_TRIANGLELIST, 8000, 2 * FONT_BATCH_QUADS);
    d3d->EndScene();
    state.PauseTiming();
    flush_gpu();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DriverBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shutdownDebugVis();
  shutdownFont();
  close_d3d();
  return 0;
}
