/*
 * Brings up SDL video and keeps the single pairing of a window handle with its SDL window, which
 * the painting, cursor and message-box code look up. Start-up either leaves video running or
 * stores a reason for platformVideoError. Registering a pair also seeds the lock-key toggles.
 */
#include "platform/sdl_window.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
HWND registeredHandle = nullptr;
SDL_Window* registeredWindow = nullptr;
std::string videoError;

bool offscreenRequested() {
  const char* v = getenv("TESSARIL_OFFSCREEN");
  return v && strcmp(v, "1") == 0;
}

bool isHeadlessDriver(const char* driver) {
  return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}
}  // namespace

bool platformInitVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  const bool offscreen = offscreenRequested();
  // Must precede SDL_InitSubSystem, which picks the driver; an SDL_VIDEODRIVER already in the
  // environment takes precedence.
  if (offscreen && !getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    videoError = std::string("no usable display (") + SDL_GetError() + ")";
    return false;
  }
  // SDL falls back to a driver without a display when none can be opened: the game would then
  // run invisibly.
  if (!offscreen && isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
    // Without this shutdown, the next call would find video initialised and return true on the
    // invisible driver.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char* display = getenv("DISPLAY");
    videoError = display && *display ? std::string("no usable display (can't open DISPLAY '") + display + "')"
                                     : std::string("no usable display (DISPLAY is not set)");
    return false;
  }
  videoError.clear();
  return true;
}

// The pointer is valid only until platformInitVideo next changes the string.
const char* platformVideoError() { return videoError.c_str(); }

void platformSetSdlWindow(HWND window, SDL_Window* sdl) {
  // Either null clears both, so the two are set or null together.
  if (!window || !sdl) {
    registeredHandle = nullptr;
    registeredWindow = nullptr;
    return;
  }
  registeredHandle = window;
  registeredWindow = sdl;
  // The mirror only flips toggles on key presses, so it needs the current state as its start.
  const SDL_Keymod mod = SDL_GetModState();
  platformSetLockToggles((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
}

SDL_Window* platformSdlWindow() { return registeredWindow; }
HWND platformSdlWindowHandle() { return registeredHandle; }
SDL_Window* platformSdlWindowOf(HWND window) {
  return window && window == registeredHandle ? registeredWindow : nullptr;
}
