/*
 * Copies the part of the screen that the game's client area covers out of the front buffer and
 * saves it as a PNG. capture_screen locks a surface and hands out a pointer into it, so the pixels
 * stay valid only until release_screen_capture or the next capture_screen. takeScreenshot keeps to
 * that order: capture, convert to the encoder's byte order, write, release, log.
 */
#include "game/screenshot.h"

#include <cstdio>
#include <ctime>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "engine/d3d_device.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/timer.h"
#include "game/window.h"

namespace {
IDirect3DSurface9* capture_surface = nullptr;  // locked while a capture is open
}

// Does nothing when no capture is open, so capture_screen can call it first to drop a capture its
// caller left open.
void release_screen_capture() {
  if (!capture_surface) return;
  capture_surface->UnlockRect();
  releaseAndClear(capture_surface);
}

const void* capture_screen(int* width, int* height, int* pitch) {
  release_screen_capture();
  if (!d3d_object || !d3d) return nullptr;
  D3DDISPLAYMODE mode;
  if (FAILED(d3d_object->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return nullptr;
  POINT corner = {0, 0};
  ClientToScreen(getMainWindow(), &corner);
  int left = corner.x, top = corner.y, w = backbuf_width, h = backbuf_height;
  // A negative corner means the window hangs off the left edge: with left = -100 and w = 1280 the
  // capture starts at 0 and is 1180 wide.
  if (left < 0) {
    w += left;
    left = 0;
  }
  if (top < 0) {
    h += top;
    top = 0;
  }
  if (left + w > (int)mode.Width) w = (int)mode.Width - left;
  if (top + h > (int)mode.Height) h = (int)mode.Height - top;
  if (w <= 0 || h <= 0) return nullptr;
  *width = w;
  *height = h;
  // The surface has the size of the display mode, not of the window, because GetFrontBufferData
  // copies the whole screen; the lock below then picks out the client area.
  if (FAILED(d3d->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                              &capture_surface, nullptr))) {
    capture_surface = nullptr;
    return nullptr;
  }
  D3DLOCKED_RECT lr;
  const RECT rect = {left, top, left + w, top + h};
  if (FAILED(d3d->GetFrontBufferData(0, capture_surface)) ||
      FAILED(capture_surface->LockRect(&lr, &rect, D3DLOCK_READONLY))) {
    releaseAndClear(capture_surface);
    return nullptr;
  }
  *pitch = lr.Pitch;
  return lr.pBits;
}

void takeScreenshot() {
  const int64_t start = getTicks();
  logMessage("screenshot...");
  int w = 0, h = 0, pitch = 0;
  const uint8_t* pixels = static_cast<const uint8_t*>(capture_screen(&w, &h, &pitch));
  if (!pixels) return;
  char name[260];
  const time_t now = time(nullptr);
  const tm* t = localtime(&now);
  if (t)
    snprintf(name, sizeof name, "shots/shot%4u_%02u_%02u_%02u_%02u_%02u.png", unsigned(t->tm_year + 1900),
             unsigned(t->tm_mon + 1), unsigned(t->tm_mday), unsigned(t->tm_hour), unsigned(t->tm_min),
             unsigned(t->tm_sec));
  else
    snprintf(name, sizeof name, "shots/shot.png");
  // Red, green, blue, opaque alpha, in the encoder's own buffer: the capture is locked read-only.
  std::vector<uint8_t> rgba((size_t)w * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows of the surface lie pitch bytes apart, which can be more than w * 4, while the output
    // rows are packed tightly.
    const uint8_t* src = pixels + (size_t)y * pitch;
    uint8_t* dst = rgba.data() + (size_t)y * w * 4;
    for (int x = 0; x < w; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = 255;
    }
  }
  char path[260];
  resolvePath(path, name);
  const bool ok = path[0] && stbi_write_png(path, w, h, 4, rgba.data(), w * 4) != 0;
  release_screen_capture();
  if (ok)
    logMessage("screenshot captured to '%s' in %d ms", name, (int)ticksToMs(getTicks() - start));
  else
    logMessage("failed to save screenshot to '%s'", name);
}
