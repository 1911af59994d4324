/*
 * Creates the Direct3D device, paces and presents frames on it, and brings it back after a resize
 * or loss. init_d3d and resize_d3d both take their parameters from fill_present_params and then
 * make the depth surface, the event queries and the sampler defaults, because a reset keeps none
 * of these. draw_paced_frame and present_frame carry a frame, while check_device watches for a
 * lost device and sends it back through resize_d3d. They share pending, which holds back drawing
 * until a broken reset has been completed.
 */
#include "engine/d3d_device.h"
#include "engine/dds_texture.h"
#include "engine/mesh.h"

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"

IDirect3D9* d3d_object = nullptr;
IDirect3DDevice9* d3d = nullptr;
int backbuf_width = 0;
int backbuf_height = 0;
uint8_t isFullscreen = 0;
// The game's settings module defines the real one.
__attribute__((weak)) uint8_t vsync = 1;

// Used in turn, one per frame. With index 0 first, frame 0 issues query 0, frame 1 issues query 1,
// and frame 2 may start only once query 0 has been reached by the card.
IDirect3DQuery9* frame_queries[2] = {nullptr, nullptr};
int frame_query_index = 0;
IDirect3DQuery9* flush_query = nullptr;
IDirect3DSurface9* scene_zbuffer = nullptr;

// Defaults until the game and the font module supply theirs; the frame then only clears.
__attribute__((weak)) void renderFrame(float) {
  set_back_buffer();
  clear_all(0xff203040);
}
__attribute__((weak)) void onDeviceReset() {}
__attribute__((weak)) void drawLoadingScreen() {}

namespace {
// What is left of a reset that did not complete. While anything is pending no frame is drawn,
// so the main loop calls check_device, which finishes the job.
enum class Pending { kNone, kReset, kFinish };
// kReset means Reset itself failed and must be repeated; kFinish means Reset worked but the depth
// surface is still lacking, so only finishReset has to run again.
Pending pending = Pending::kNone;

const char* modeWord(bool fullscreen) { return fullscreen ? "fullscreen" : "windowed"; }

// The second half of a reset, from the scene depth surface on; also the retry of check_device
// after the depth surface could not be made.
bool finishReset() {
  if (!create_scene_targets()) {
    logMessage("failed to recreate scene RT");
    pending = Pending::kFinish;
    return false;
  }
  pending = Pending::kNone;
  // Reset puts sampler states back to Direct3D's own defaults, and the queries were released
  // before it, so both are set up again before the game's hook runs.
  create_frame_queries();
  set_default_samplers();
  logMessage("resized d3d to %dx%d %s", backbuf_width, backbuf_height, modeWord(isFullscreen));
  onDeviceReset();
  return true;
}
}  // namespace

// width and height are read by nobody here and written only in fullscreen, when the display mode
// is known; otherwise the caller's values stand.
void fill_present_params(D3DPRESENT_PARAMETERS* pp, int* width, int* height) {
  *pp = D3DPRESENT_PARAMETERS{};
  pp->SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp->Windowed = isFullscreen ? FALSE : TRUE;
  pp->PresentationInterval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  D3DDISPLAYMODE mode = {};
  const bool haveMode = d3d_object && SUCCEEDED(d3d_object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode));
  pp->BackBufferFormat = haveMode ? mode.Format : D3DFMT_UNKNOWN;
  pp->MultiSampleType = D3DMULTISAMPLE_NONE;
  // No automatic depth buffer: create_scene_targets makes the depth surface, and the passes bind
  // it when they want it.
  pp->EnableAutoDepthStencil = FALSE;
  if (isFullscreen && haveMode) {
    // Exclusive fullscreen always runs at the desktop's mode.
    *width = (int)mode.Width;
    *height = (int)mode.Height;
    pp->BackBufferWidth = mode.Width;
    pp->BackBufferHeight = mode.Height;
  }
}

// Takes its size from backbuf_width and backbuf_height, so callers must store the new size first.
// Releasing the old surface up front lets a retry run without leaking one.
bool create_scene_targets() {
  releaseAndClear(scene_zbuffer);
  HRESULT hr = d3d->CreateDepthStencilSurface(backbuf_width, backbuf_height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                              FALSE, &scene_zbuffer, nullptr);
  if (FAILED(hr)) {
    scene_zbuffer = nullptr;
    logMessage("FAILED to create scene z-buffer surface (code 0x%08X)", (unsigned)hr);
    return false;
  }
  return true;
}

// Overwrites the pointers without releasing them, so free_frame_queries must have run since the
// last call. A query that can't be created stays null, and draw_paced_frame then draws without
// waiting.
void create_frame_queries() {
  for (IDirect3DQuery9*& q : frame_queries) {
    if (SUCCEEDED(d3d->CreateQuery(D3DQUERYTYPE_EVENT, &q)))
      q->Issue(D3DISSUE_END);  // so the first frames never wait on a query that was never issued
    else
      q = nullptr;
  }
  if (FAILED(d3d->CreateQuery(D3DQUERYTYPE_EVENT, &flush_query))) flush_query = nullptr;
}

void free_frame_queries() {
  releaseAndClear(flush_query);
  releaseAndClear(frame_queries[0]);
  releaseAndClear(frame_queries[1]);
}

// Starting with close_d3d lets it be called again over a live device. Every failure after that
// also ends with nothing left allocated, so the caller has no cleanup to do.
bool init_d3d(HWND window, int width, int height) {
  close_d3d();
  d3d_object = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d_object) {
    logMessage("no Direct3D 9 (no display or no OpenGL 4.5)");
    return false;
  }
  D3DPRESENT_PARAMETERS pp;
  fill_present_params(&pp, &width, &height);
  HRESULT hr = d3d_object->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3d);
  if (FAILED(hr)) {
    logMessage("failed HARDWARE_VERTEXPROCESSING, trying software one");
    // Built afresh because CreateDevice may write into the parameters it is given.
    fill_present_params(&pp, &width, &height);
    hr = d3d_object->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &pp, &d3d);
    if (FAILED(hr)) {
      d3d = nullptr;
      logMessage("can't create the device (code 0x%08X)", (unsigned)hr);
      close_d3d();
      return false;
    }
  }
  backbuf_width = width;
  backbuf_height = height;
  if (!create_scene_targets()) {
    close_d3d();
    return false;
  }
  create_frame_queries();
  set_default_samplers();
  // Loaded on each init, since close_d3d unloads the compiler together with the shaders.
  load_shader_compiler();
  logMessage("init d3d ok (%dx%d)", width, height);
  return true;
}

void close_d3d() {
  logMessage("close d3d");
  pending = Pending::kNone;
  // The tables are emptied while the device still exists; the device and then the Direct3D object
  // go last.
  if (d3d) {
    free_frame_queries();
    // The caches must not keep handles of freed entries.
    releaseAllTextures();
    releaseAllMeshes();
    free_all_textures();
    free_all_buffers();
    free_vertex_decls();
  }
  // Outside the device check because it also unloads the shader compiler.
  free_all_shaders();
  releaseAndClear(scene_zbuffer);
  releaseAndClear(d3d);
  releaseAndClear(d3d_object);
}

bool resize_d3d(int width, int height, bool fullscreen, bool force) {
  if (!d3d) return false;
  if (width == 0) width = backbuf_width;
  if (height == 0) height = backbuf_height;
  // A call with 0 x 0, the current mode and no force ends here as a success. check_device passes
  // force, as a lost device needs its reset at an unchanged size.
  if (!force && width == backbuf_width && height == backbuf_height && (fullscreen != 0) == (isFullscreen != 0))
    return true;
  logMessage("=== resizing d3d to %dx%d %s", width, height, modeWord(fullscreen));
  // Reset fails while resources in the default pool are alive, so these, the queries and the depth
  // surface must go first.
  release_dynamic_buffers();
  release_default_textures();
  free_frame_queries();
  releaseAndClear(scene_zbuffer);
  // Set before fill_present_params, which reads the mode from here.
  isFullscreen = fullscreen ? 1 : 0;
  D3DPRESENT_PARAMETERS pp;
  fill_present_params(&pp, &width, &height);
  // Windowed, this replaces the 0 x 0 left by fill_present_params with the requested size; in
  // fullscreen width and height already hold the display's size.
  pp.BackBufferWidth = (UINT)width;
  pp.BackBufferHeight = (UINT)height;
  HRESULT hr = d3d->Reset(&pp);
  if (FAILED(hr)) {
    // Released resources stay released (the tables hold no stale pointers); the next
    // check_device resets again once the device reports DEVICENOTRESET.
    logMessage("Reset failed (code 0x%08X)", (unsigned)hr);
    pending = Pending::kReset;
    return false;
  }
  // Stored before finishReset, whose depth surface takes its size from them.
  backbuf_width = width;
  backbuf_height = height;
  restore_default_textures();
  restore_dynamic_buffers();
  return finishReset();
}

// False means nothing was drawn and nothing should be presented. The index is left alone then, so
// the next attempt polls the same query.
bool draw_paced_frame(float seconds) {
  if (!d3d || pending != Pending::kNone) return false;
  IDirect3DQuery9* q = frame_queries[frame_query_index];
  if (q) {
    // The query of two frames ago: while it is pending the card is two frames behind.
    HRESULT hr = q->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    // Other errors fall through to drawing, so a broken query can't stop the frames for good.
    if (hr == S_FALSE || hr == D3DERR_DEVICELOST) return false;
  }
  if (FAILED(d3d->BeginScene())) return false;
  d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  renderFrame(seconds);
  d3d->EndScene();
  // Issued behind all of the frame's commands, so it signals only once the card has finished the
  // frame.
  if (q) q->Issue(D3DISSUE_END);
  frame_query_index = 1 - frame_query_index;
  return true;
}

void present_frame() {
  // The result is dropped; a lost device shows up in the query poll of draw_paced_frame or in
  // check_device.
  if (d3d) d3d->Present(nullptr, nullptr, nullptr, nullptr);
}

// A device that is lost but can't be reset yet gives false, and the caller simply asks again
// later.
bool check_device() {
  if (!d3d) return false;
  HRESULT hr = d3d->TestCooperativeLevel();
  if (hr == D3D_OK) {
    if (pending == Pending::kReset) return resize_d3d(backbuf_width, backbuf_height, isFullscreen != 0, true);
    return pending == Pending::kFinish ? finishReset() : true;
  }
  if (hr == D3DERR_DEVICENOTRESET) return resize_d3d(backbuf_width, backbuf_height, isFullscreen != 0, true);
  return false;
}

bool begin_scene() { return d3d && SUCCEEDED(d3d->BeginScene()); }

void end_scene() {
  if (d3d) d3d->EndScene();
}

// Bypasses the pacing: it neither waits for a frame query nor issues one, so the order of the
// queries is undisturbed.
void show_single_frame() {
  if (!d3d) return;
  if (SUCCEEDED(d3d->BeginScene())) {
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    drawLoadingScreen();
    d3d->EndScene();
  }
  d3d->Present(nullptr, nullptr, nullptr, nullptr);
}

// Needs flush_query to exist. The flush flag pushes queued commands to the card, without which the
// loop could wait on an event never sent; an error such as a lost device also ends the loop.
void flush_gpu() {
  ASSERT(flush_query);
  flush_query->Issue(D3DISSUE_END);
  while (flush_query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
}

uint64_t get_free_video_memory() {
  ASSERT(d3d);
  return d3d9AvailableVideoMemory(d3d);
}

bool video_memory_known() { return d3d && d3d9VideoMemorySource(d3d) != nullptr; }

void set_default_samplers() {
  for (DWORD s = 0; s < 16; ++s) {
    d3d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d3d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
  }
}
