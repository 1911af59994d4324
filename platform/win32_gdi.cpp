// GDI painting onto the SDL window surface. A device context is the window handle itself:
// there is one window and one paint at a time.
#include "platform/win32_gdi.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl_window.h"
#include "platform/win32_window.h"

namespace {
SDL_Window* windowOf(HDC dc) { return platformSdlWindowOf(reinterpret_cast<HWND>(dc)); }
}  // namespace

bool platformDisplayVisible() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  return PostMessageA(window, WM_PAINT, 0, 0);
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (paint) *paint = PAINTSTRUCT{};
  SDL_Window* sdl = platformSdlWindowOf(window);
  if (!sdl || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) return nullptr;
  HDC dc = reinterpret_cast<HDC>(window);
  if (paint) {
    paint->hdc = dc;
    GetClientRect(window, &paint->rcPaint);
  }
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) { return IsWindow(window); }

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
  SDL_Window* sdl = windowOf(dc);
  if (!sdl || !bits || !info || colorUse != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 ||
      h.biWidth <= 0 || h.biHeight == 0)
    return 0;
  // The window system's own image path (shared memory). Otherwise SDL may build the surface
  // on a GL renderer, which turns the window into a GL one (and probes GL to decide).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(sdl);
  if (!surface) return 0;

  const long long imageW = h.biWidth, imageH = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  const bool topDown = h.biHeight < 0;
  const long long stride = imageW * 4;
  // The source rectangle, clipped to the image and to the scan lines given.
  long long sx0 = xSrc, sy0 = ySrc, sx1 = (long long)xSrc + width, sy1 = (long long)ySrc + height;
  long long dx = xDest, dy = yDest;
  auto clip = [](long long& lo, long long& hi, long long& dest, long long min, long long max) {
    if (lo < min) {
      dest += min - lo;
      lo = min;
    }
    if (hi > max) hi = max;
  };
  clip(sx0, sx1, dx, 0, imageW);
  clip(sy0, sy1, dy, 0, imageH);
  // Rows held, in top-down numbering.
  const long long heldFirst = topDown ? startScan : imageH - (long long)startScan - lines;
  clip(sy0, sy1, dy, std::max(0LL, heldFirst), std::min(imageH, heldFirst + (long long)lines));
  // And the destination, clipped to the surface.
  long long ddx = dx, ddy = dy;
  {
    long long x1 = dx + (sx1 - sx0), y1 = dy + (sy1 - sy0);
    if (ddx < 0) { sx0 -= ddx; ddx = 0; }
    if (ddy < 0) { sy0 -= ddy; ddy = 0; }
    if (x1 > surface->w) sx1 -= x1 - surface->w;
    if (y1 > surface->h) sy1 -= y1 - surface->h;
  }
  if (sx1 <= sx0 || sy1 <= sy0) return 0;
  const int cw = (int)(sx1 - sx0), ch = (int)(sy1 - sy0);

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return 0;
  const char* base = static_cast<const char*>(bits);
  const bool plain = surface->format->BytesPerPixel == 4 && surface->format->Rmask == 0x00FF0000u &&
                     surface->format->Gmask == 0x0000FF00u && surface->format->Bmask == 0x000000FFu;
  for (int r = 0; r < ch; ++r) {
    const long long sy = sy0 + r;
    const long long held = sy - heldFirst;  // index among the rows given, top-down
    const long long memRow = topDown ? held : (long long)lines - 1 - held;
    const char* src = base + memRow * stride + sx0 * 4;
    char* dst = static_cast<char*>(surface->pixels) + (ddy + r) * surface->pitch + ddx * surface->format->BytesPerPixel;
    if (plain)
      memcpy(dst, src, (size_t)cw * 4);
    else
      SDL_ConvertPixels(cw, 1, SDL_PIXELFORMAT_ARGB8888, src, cw * 4, surface->format->format, dst, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect shown = {(int)ddx, (int)ddy, cw, ch};
  if (SDL_UpdateWindowSurfaceRects(sdl, &shown, 1) != 0) return 0;
  return ch;
}
