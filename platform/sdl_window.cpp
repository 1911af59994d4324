#include "platform/sdl_window.h"

#include <SDL.h>

namespace {
HWND registeredHandle = nullptr;
SDL_Window* registeredWindow = nullptr;
}  // namespace

void platformSetSdlWindow(HWND window, SDL_Window* sdl) {
  if (!window || !sdl) {
    registeredHandle = nullptr;
    registeredWindow = nullptr;
    return;
  }
  registeredHandle = window;
  registeredWindow = sdl;
  const SDL_Keymod mod = SDL_GetModState();
  platformSetLockToggles((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
}

SDL_Window* platformSdlWindow() { return registeredWindow; }
HWND platformSdlWindowHandle() { return registeredHandle; }
SDL_Window* platformSdlWindowOf(HWND window) {
  return window && window == registeredHandle ? registeredWindow : nullptr;
}
