/*
 * Holds the game's settings and fills them from three sources, each overriding the one before:
 * defaults, stored values, command line. setCommandLineArgs has to run before loadSettings, which
 * replays the saved arguments last. Only the pointer to the arguments is kept, so the array must
 * outlive that call.
 */
#include "game/settings.h"

#include <cstring>

uint8_t fullscreen = 0;
uint8_t antiAliasing = 0;
uint8_t vsync = 1;
uint8_t objectShadows = 1;
int landShadows = 2;
int gfxQuality = 1;
uint8_t postEffectEnabled = 1;
int windowWidth = 0;
int windowHeight = 0;

namespace {
int savedArgc = 0;
const char* const* savedArgv = nullptr;
}  // namespace

void setCommandLineArgs(int argc, const char* const* argv) {
  // A null vector gets the count 0, so the loop in applyCommandLine never reads it.
  savedArgc = argv ? argc : 0;
  savedArgv = argv;
}

void applyCommandLine(int argc, const char* const* argv) {
  // Later options overwrite earlier ones: "-720 -360" ends with 640 x 360.
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!a) continue;
    if (!strcmp(a, "-720")) {
      windowWidth = 1280;
      windowHeight = 720;
    } else if (!strcmp(a, "-360")) {
      windowWidth = 640;
      windowHeight = 360;
    } else if (!strcmp(a, "-aa")) {
      antiAliasing = 1;
    } else if (!strcmp(a, "-noaa")) {
      antiAliasing = 0;
    } else if (!strcmp(a, "-vs")) {
      vsync = 1;
    } else if (!strcmp(a, "-novs")) {
      vsync = 0;
    } else if (!strcmp(a, "-fullscr")) {
      fullscreen = 1;
    } else if (!strcmp(a, "-win")) {
      fullscreen = 0;
    } else if (!strcmp(a, "-gfx-high")) {
      gfxQuality = 1;
    } else if (!strcmp(a, "-gfx-low")) {
      gfxQuality = 0;
    }
  }
}

void loadSettings() {
  fullscreen = 0;
  windowWidth = 0;
  windowHeight = 0;
  vsync = 1;
  antiAliasing = 0;

  // The struct starts from the current values, so a setting that readStoredSettings leaves alone
  // keeps its default.
  StoredSettings s = {fullscreen, antiAliasing, vsync, objectShadows, landShadows, gfxQuality};
  readStoredSettings(s);
  fullscreen = s.fullscreen;
  antiAliasing = s.antiAliasing;
  vsync = s.vsync;
  objectShadows = s.objectShadows;
  landShadows = s.landShadows;
  gfxQuality = s.gfxQuality;

  applyCommandLine(savedArgc, savedArgv);
}
