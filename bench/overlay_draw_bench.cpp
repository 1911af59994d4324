// Text and debug shapes per frame on the real device (llvmpipe; run it in an X server, e.g.
// tests/run_in_xvfb.sh build/bench/overlay_draw_bench): a screen of text, 2,000 characters in
// 25 lines of 80, and 500 debug boxes, built and submitted inside one scene. The figure is the
// calling thread's CPU time per frame; the graphics card's own work is waited for outside the
// timed part. llvmpipe shades vertices and sets up and bins triangles on the calling thread, so
// two baselines issue the same locks and draws of the same vertex counts without the batchers:
// BM_DriverBaseline with nothing written (degenerate triangles, which llvmpipe rejects early),
// BM_DriverRealGeometry with the same glyph quads and boxes copied in ready-made. The latter is
// the driver's own floor for this geometry; the difference to it is the batchers' own cost.
// Goal: at most 1 ms per frame for both together.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_bin.h"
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
    useBenchBinDir();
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

const float kViewProj[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.001f, 0, 0, 0, 0.5f, 1};

void beginFrame() {
  d3d->BeginScene();
  set_back_buffer();
  set_z_test(false);
  set_vs_consts(0, kViewProj, 4);
}

// The frame is submitted; the graphics card's work is waited for outside the timed part.
void endFrame(benchmark::State& state) {
  d3d->EndScene();
  state.PauseTiming();
  flush_gpu();
  state.ResumeTiming();
}

void BM_TextAndDebugBoxes(benchmark::State& state) {
  if (!startDevice()) {
    state.SkipWithError("no device (run inside an X server)");
    return;
  }
  std::string line;
  for (int i = 0; i < 80; ++i) line += char('!' + (i * 7) % 90);
  for (auto _ : state) {
    beginFrame();
    debugVisBegin();
    for (int i = 0; i < 500; ++i)
      debugVisBox(Vec4(float(i % 25) * 8 - 100, float(i / 25) * 8 - 80, 0, 1), 2.0f, 0xff000000u | uint32_t(i * 2654435761u));
    debugVisEnd();
    beginText();
    for (int l = 0; l < 25; ++l) drawText(line.c_str(), 80, 10, 700 - 24 * l, -1, 1, 0xffffffffu);
    endText();
    endFrame(state);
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
    endFrame(state);
  }
}
BENCHMARK(BM_DriverBaseline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The frame of BM_TextAndDebugBoxes built once without the batchers: the same glyph and shadow
// quads (one line after the other, as drawText lays out a hanging left-aligned line at scale 1)
// and the same box triangles, copied into the buffers in batches of the same sizes.
struct TextVertex {
  int16_t x, y;
  uint32_t argb;
  int16_t u, v;
};
struct DebugVertex {
  float x, y, z;
  uint32_t argb;
};

void BM_DriverRealGeometry(benchmark::State& state) {
  if (!startDevice()) {
    state.SkipWithError("no device (run inside an X server)");
    return;
  }
  if (fontScale != 1 || lineSpacing || charSpacing) {
    state.SkipWithError("the ready-made text expects font scale 1 without spacing");
    return;
  }
  std::vector<TextVertex> text;
  auto quad = [&](int l, int b, int r, int t, uint32_t c, const Glyph& g) {
    const int16_t L = int16_t(l), B = int16_t(b), R = int16_t(r), T = int16_t(t);
    const int16_t U0 = int16_t(g.x0), V0 = int16_t(g.y0), U1 = int16_t(g.x1), V1 = int16_t(g.y1);
    const TextVertex q[6] = {{L, B, c, U0, V0}, {R, B, c, U1, V0}, {R, T, c, U1, V1},
                             {L, B, c, U0, V0}, {R, T, c, U1, V1}, {L, T, c, U0, V1}};
    text.insert(text.end(), q, q + 6);
  };
  for (int l = 0; l < 25; ++l) {
    int cx = 10;
    const int py = 700 - 24 * l - fontCellHeight;
    for (int i = 0; i < 80; ++i) {
      const Glyph& g = glyphs[uint8_t('!' + (i * 7) % 90)];
      quad(cx + 1, py - 1, cx + 1 + g.width(), py - 1 + g.height(), 0x7f000000u, g);
      quad(cx, py, cx + g.width(), py + g.height(), 0xffffffffu, g);
      cx += g.width() + 1;
    }
  }
  std::vector<DebugVertex> boxes;
  static const uint8_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (int i = 0; i < 500; ++i) {
    const float x = float(i % 25) * 8 - 100, y = float(i / 25) * 8 - 80;
    const uint32_t c = 0xff000000u | uint32_t(i * 2654435761u);
    DebugVertex v[8];
    for (int k = 0; k < 8; ++k) v[k] = {x + ((k & 1) ? 2.0f : -2.0f), y + ((k & 2) ? 2.0f : -2.0f), (k & 4) ? 2.0f : -2.0f, c};
    for (const auto& f : kFaces) {
      const DebugVertex t[6] = {v[f[0]], v[f[1]], v[f[2]], v[f[0]], v[f[2]], v[f[3]]};
      boxes.insert(boxes.end(), t, t + 6);
    }
  }
  static VertexBuf* debugVB = new_vb(DEBUG_VIS_VERTS * DEBUG_VIS_VERTEX_BYTES, 0);
  static VertexBuf* textVB = new_vb(FONT_BATCH_QUADS * 6 * FONT_VERTEX_BYTES, 0);
  // Batches as the batchers cut them: 1024 quads of text, 1365 debug triangles.
  auto batches = [](VertexBuf* vb, const void* data, int vertexBytes, int vertices, int perBatch) {
    for (int done = 0; done < vertices; done += perBatch) {
      const int n = vertices - done < perBatch ? vertices - done : perBatch;
      memcpy(lock_vb(vb, 0, 0), static_cast<const char*>(data) + size_t(done) * vertexBytes, size_t(n) * vertexBytes);
      unlock_vb(vb);
      draw_prim(D3DPT_TRIANGLELIST, 0, n / 3);
    }
  };
  // Each batcher sets its state and keeps its own (empty) batch open meanwhile.
  for (auto _ : state) {
    beginFrame();
    debugVisBegin();
    set_vb(0, debugVB, 0, DEBUG_VIS_VERTEX_BYTES);
    batches(debugVB, boxes.data(), DEBUG_VIS_VERTEX_BYTES, int(boxes.size()), 3 * 1365);
    debugVisEnd();
    beginText();
    set_vb(0, textVB, 0, FONT_VERTEX_BYTES);
    batches(textVB, text.data(), FONT_VERTEX_BYTES, int(text.size()), 6 * FONT_BATCH_QUADS);
    endText();
    endFrame(state);
  }
  state.counters["triangles"] = double(text.size() + boxes.size()) / 3;
}
BENCHMARK(BM_DriverRealGeometry)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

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
