/*
 * Runs erosion over heightMap as a chain of fullscreen shader passes on 256 x 256 float targets.
 * Heights go up in the fourth channel of the first state texture; each pass reads one state/totals
 * pair and writes the other, and the pair written last is read back. heightMap is overwritten only
 * after the needed read-backs succeed, so a failed run leaves it as it was. Each pass opens its
 * own scene, so the run belongs outside a frame. It also advances the shared gameRnd.
 */
#include "render/hmErosionGpu.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/d3d_device.h"
#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/gameRnd.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "render/shaderConsts.h"
#include "terrain/hmErosion.h"
#include "terrain/hmWorld.h"
#include "terrain/terrainHooks.h"

// Pass index, counted across both phases, at which the run is forced to fail; -1 matches no pass.
int erosionGpuFailPass = -1;
// Read-back forced to fail: 0 is the state, 1 the totals; -1 matches neither.
int erosionGpuFailReadBack = -1;

namespace {
// The 1.0f / 256 texel sizes in setPassState and the divisor 65536.0 in the sediment log are
// written out, so they must change together with N.
constexpr int N = HMAP_SIZE;  // 256

// There is no destructor, so each way out of the run has to call release().
struct ErosionResources {
  Texture* state[2] = {};
  Texture* totals[2] = {};
  Texture* random = nullptr;
  Shader* shader = nullptr;
  void release() {
    for (int i = 0; i < 2; ++i) {
      free_texture(state[i]);
      free_texture(totals[i]);
      state[i] = totals[i] = nullptr;
    }
    free_texture(random);
    random = nullptr;
    free_shader(shader);
    shader = nullptr;
  }
};

unsigned freeMb() { return unsigned(get_free_video_memory() >> 20); }

// Has to run before release(), so that no stage or target still refers to a texture being freed.
void unbindAll() {
  for (int s = 0; s < 3; ++s) set_texture(s, nullptr);
  set_render_texture(nullptr, 1, false);
  set_back_buffer();
}

// The phases differ only in two pixel constants: 0.9975 becomes 0.5 and 0.2 becomes 0 when
// settling.
void setPassState(const ErosionResources& r, bool settle) {
  set_shader(r.shader);
  // 0.5019531 is 0.5 + 0.5 / 256, the half-texel shift Direct3D 9 needs to line texels up with
  // pixels.
  setVsConst(16, 0.5f, -0.5f, 0.5019531f, 0.5019531f);
  setVsConst(17, 1.0f / 256, 1.0f / 256, 0.0f, 0.0f);
  setPsConst(0, 1.0f / 256, 1.0f / 256, 0.0f, 0.0f);
  setPsConst(1, 0.4f, settle ? 0.5f : 0.9975f, 0.02f, 0.05f);
  setPsConst(2, 0.05f, 40.0f, settle ? 0.0f : 0.2f, 0.0f);
  set_texture(2, r.random);
  for (int s = 0; s < 3; ++s) {
    set_sampler_address(s, 0, 0, 0);
    set_sampler_filter(s, false);
  }
}

// Level 0 of a 256 x 256 float target into out (floats per texel given); index counts the
// read-backs of a run.
bool readBack(Texture* t, int floatsPerTexel, std::vector<float>& out, int index) {
  int pitch = 0;
  const uint8_t* p = index == erosionGpuFailReadBack ? nullptr : (const uint8_t*)begin_texture_readback(t, &pitch);
  if (!p) {
    logMessage("can't get RT data (begin)");
    return false;
  }
  out.resize((size_t)N * N * floatsPerTexel);
  const size_t row = (size_t)N * floatsPerTexel * sizeof(float);
  // Copied row by row because pitch is in bytes and may exceed the packed row, which is 256 * 4 *
  // 4 = 4096 bytes for the state.
  for (int z = 0; z < N; ++z) memcpy(&out[(size_t)z * N * floatsPerTexel], p + (size_t)z * pitch, row);
  if (!end_texture_readback(t)) {
    logMessage("can't get RT data (end)");
    return false;
  }
  return true;
}
}  // namespace

bool erodeFlowGpu(unsigned iterations, int layer_type, unsigned settleIterations) {
  ASSERT(layer_type>=LT_NONE && layer_type<=LT_SNOW);
  const int layerType = layer_type;
  const int64_t start = getTicks();
  ErosionResources r;
  auto fail = [&r]() {
    unbindAll();
    r.release();
    logMessage("GPU erosion error");
    return false;
  };
  if (!d3d) {
    logMessage("can't run erosion on the GPU without a graphics device");
    return fail();
  }
  logMessage("free video memory before erosion resources: %u MB", freeMb());
  for (int i = 0; i < 2; ++i) {
    r.state[i] = new_render_texture(N, N, 8);   // A32B32G32R32F
    r.totals[i] = new_render_texture(N, N, 7);  // G32R32F
  }
  r.random = new_managed_texture(64, 64);
  if (!r.state[0] || !r.state[1] || !r.totals[0] || !r.totals[1] || !r.random) {
    logMessage("can't allocate RTs for erosion");
    return fail();
  }
  r.shader = new_shader("calc_erosion.sh", nullptr);
  logMessage("free video memory with erosion resources: %u MB", freeMb());

  // Random bits, row by row (drawn even when the lock fails, so the draws stay the same).
  int pitch = 0;
  uint8_t* rp = (uint8_t*)lock_texture(r.random, &pitch, false);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t n = gameRnd.next();
      if (rp) memcpy(rp + (size_t)y * pitch + 4 * x, &n, 4);
    }
  if (!rp) {
    logMessage("can't load data to RT (begin)");
    return fail();
  }
  unlock_texture(r.random);

  float* up = (float*)begin_texture_upload(r.state[0], &pitch);
  if (!up) {
    logMessage("can't load data to RT (begin)");
    return fail();
  }
  for (int z = 0; z < N; ++z) {
    float* row = (float*)((uint8_t*)up + (size_t)z * pitch);
    for (int x = 0; x < N; ++x) {
      row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = 0.0f;
      row[4 * x + 3] = heightMap[cellIndex(x, z)];
    }
  }
  if (!end_texture_upload(r.state[0])) {
    logMessage("can't load data to RT (end)");
    return fail();
  }
  // Only totals[0] needs clearing: pass 0 reads pair 0 and writes pair 1 before anything reads
  // that.
  set_render_texture(r.totals[0], 0, false);
  clear_color(0);

  const unsigned total = iterations + settleIterations;
  setPassState(r, false);
  int src = 0;
  for (unsigned k = 0; k < total; ++k) {
    const bool settle = k >= iterations;
    const unsigned inPhase = settle ? k - iterations : k;
    // With iterations = 100 and settleIterations = 50, k = 100 gives inPhase 0 and switches the
    // constants once.
    if (inPhase == 0 && settle) setPassState(r, true);
    // The state is set again after the status call, which may have changed device state; in the
    // example above this happens only at k = 64.
    if (inPhase != 0 && inPhase % 64 == 0) {
      showLoadingStatus("Calculating erosion on GPU", ((float)k + 0.5f) / (float)total);
      setPassState(r, settle);
    }
    // Three draws per pass in a fixed order; the two constants hold perpendicular vectors of
    // length 4, turned by angle, with u2 and u3 as offsets.
    const float u = gameRnd.nextFloat(), angle = 6.2831853f * u;
    const float u2 = gameRnd.nextFloat(), u3 = gameRnd.nextFloat();
    setVsConst(18, 4.0f * std::cos(angle), 4.0f * std::sin(angle), u2, 0.0f);
    setVsConst(19, -4.0f * std::sin(angle), 4.0f * std::cos(angle), u3, 0.0f);
    const int dst = src ^ 1;
    set_texture(0, nullptr);  // never a texture that becomes a target
    set_texture(1, nullptr);
    set_render_texture(r.state[dst], 0, false);
    set_render_texture(r.totals[dst], 1, false);
    set_texture(0, r.state[src]);
    set_texture(1, r.totals[src]);
    if ((int)k == erosionGpuFailPass || !begin_scene()) {
      logMessage("erosion pass %u can't begin its scene (erosion on the GPU runs outside a frame)", k);
      return fail();
    }
    set_z_test(false);
    set_z_write(false);
    set_stencil_test(0, 0, D3DCMP_ALWAYS);
    blend_off();
    draw_fullscreen_quad();
    end_scene();
    // The pair just written becomes the next source, so after the loop src names the newest
    // result, or the uploaded data if total is 0.
    src = dst;
  }
  set_render_texture(nullptr, 1, false);
  set_texture(0, nullptr);
  set_texture(1, nullptr);

  // Into scratch memory first: the map changes only once everything came back.
  std::vector<float> state, totals;
  if (!readBack(r.state[src], 4, state, 0)) return fail();
  if (layerType != LT_NONE && !readBack(r.totals[src], 2, totals, 1)) return fail();

  float lo = 0.0f, hi = 0.0f;
  double sum = 0.0;
  // Channel 1 holds the sediment still carried; it is only logged and not added to the heights.
  for (int i = 0; i < N * N; ++i) {
    const float s = state[(size_t)4 * i + 1];
    if (i == 0 || s < lo) lo = s;
    if (i == 0 || s > hi) hi = s;
    sum += s;
  }
  for (int z = 0; z < N; ++z)
    for (int x = 0; x < N; ++x) heightMap[cellIndex(x, z)] = state[((size_t)z * N + x) * 4 + 3];
  logMessage("remaining sediment: min %.3f  max %.3f  avg %.3f  total %.0f", lo, hi, sum / 65536.0, sum);
  // Runs after the new heights are stored; with LT_NONE the totals were never read back.
  if (layerType != LT_NONE) applyFlowTotals(totals.data(), layerType);

  unbindAll();
  r.release();
  const int64_t ticks = getTicks() - start;
  const double seconds = ticksToSeconds(ticks);
  logMessage("computed %5d erosion flow iterations on GPU in %6u ms, %.3f iterations/s", (int)total,
             (unsigned)ticksToMs(ticks), seconds > 0.0 ? (double)total / seconds : 0.0);
  logMessage("free video memory after erosion: %u MB", freeMb());
  return true;
}
