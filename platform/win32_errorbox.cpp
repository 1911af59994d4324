// MessageBoxA over SDL's simple message box. The text reaches standard error first (unless its
// caller has put it there already), so it is on record even when no box can be shown or no one
// closes it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl_window.h"
#include "platform/win32.h"

bool platformDialogsAvailable() {
  const char* off = getenv("TESSARIL_NO_DIALOGS");
  if (off && strcmp(off, "1") == 0) return false;
  const char* x11 = getenv("DISPLAY");
  const char* wayland = getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return platformMessageBox(text, caption, type, true);
}

int platformMessageBox(const char* text, const char* caption, UINT type, bool echo) {
  if (!text) text = "";
  if (!caption) caption = "";
  if (echo) {
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
  }
  if (!platformDialogsAvailable()) return IDOK;

  // A confined or hidden cursor would make the box impossible to click.
  if (SDL_Window* w = platformSdlWindow()) {
    SDL_SetWindowGrab(w, SDL_FALSE);
    SDL_CaptureMouse(SDL_FALSE);
    SDL_ShowCursor(SDL_ENABLE);
  }
  const Uint32 kind = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // Fails without a reachable display; the text is on standard error already.
  SDL_ShowSimpleMessageBox(kind, caption, text, nullptr);
  return IDOK;
}
