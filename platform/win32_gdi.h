#pragma once
// Painting a window from a 32-bit pixel buffer, GDI style, over the SDL window's own surface
// (no GL): InvalidateRect asks for a WM_PAINT, BeginPaint/EndPaint bracket the paint, and
// SetDIBitsToDevice copies the pixels and shows them. Only windows created after
// win32CreateSoftwareWindows(true) can be painted this way.
#include "platform/win32.h"

typedef struct HDC__* HDC;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;  // the whole client area
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
enum : DWORD { BI_RGB = 0 };
enum : UINT { DIB_RGB_COLORS = 0 };

// Windows created from now on have no GL context; they are painted with SetDIBitsToDevice.
// Their creation fails where SDL's display cannot be seen (its offscreen and dummy drivers).
void win32CreateSoftwareWindows(bool software);
// False while SDL's video runs on a driver that shows nothing.
bool platformDisplayVisible();

// Posts a WM_PAINT for the window (one waits at most); the rectangle and erase are not looked at.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Null when the window cannot be painted (not a window of ours, or minimised to nothing).
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// 32 bits per pixel, BI_RGB, rows of 4 x width bytes; the alpha byte is ignored. Copies the
// source rectangle (xSrc, ySrc, width x height, in the image's top-down rows) to (xDest, yDest)
// of the client area, clipped to it, and shows it at once. The bits hold `lines` scan lines
// from startScan on. Returns the number of scan lines copied, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);
