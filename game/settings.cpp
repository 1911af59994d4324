#include "game/settings.h"

#include <cctype>
#include <cstring>

#include "foundation/registry.h"

uint8_t fullscreen = 0;
uint8_t antiAliasing = 0;
uint8_t vsync = 1;
uint8_t objectShadows = 1;
int landShadows = 2;
int gfxQuality = 1;
uint8_t postEffectEnabled = 1;
int windowWidth = 0;
int windowHeight = 0;

const char* const gfxQualityNames[3] = {"low", "high", nullptr};

namespace {
constexpr int kQualityBufferSize = 32;

int savedArgc = 0;
const char* const* savedArgv = nullptr;

uint8_t bit(uint32_t v, int i) { return uint8_t((v >> i) & 1); }

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
  return *a == *b;
}
}  // namespace

void readStoredSettings(StoredSettings& s) {
  uint32_t v;
  if (readRegistryDword("flags", &v)) {
    s.fullscreen = bit(v, 0);
    s.antiAliasing = bit(v, 1);
    s.vsync = bit(v, 2);
    s.objectShadows = bit(v, 3);
  }
  if (readRegistryDword("land_shadows", &v)) {
    // The renderers pick one of three shaders with it: a damaged value must not index past them.
    const int n = int(v);
    s.landShadows = n < 0 ? 0 : n > 2 ? 2 : n;
  }
  char name[kQualityBufferSize] = {};
  if (readRegistryString("gfx_quality", name, kQualityBufferSize)) {
    for (int i = 0; gfxQualityNames[i]; i++) {
      if (equalsIgnoringCase(name, gfxQualityNames[i])) {
        s.gfxQuality = i;
        break;
      }
    }
  }
}

bool writeStoredSettings(const StoredSettings& s) {
  const uint32_t flags = uint32_t(s.fullscreen ? 1 : 0) | uint32_t(s.antiAliasing ? 1 : 0) << 1 |
                         uint32_t(s.vsync ? 1 : 0) << 2 | uint32_t(s.objectShadows ? 1 : 0) << 3;
  bool ok = writeRegistryDword("flags", flags);
  ok = writeRegistryDword("land_shadows", uint32_t(s.landShadows)) && ok;
  const int q = s.gfxQuality == 0 ? 0 : 1;
  ok = writeRegistryString("gfx_quality", gfxQualityNames[q], -1) && ok;
  return ok;
}

void setCommandLineArgs(int argc, const char* const* argv) {
  savedArgc = argv ? argc : 0;
  savedArgv = argv;
}

void applyCommandLine(int argc, const char* const* argv) {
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
