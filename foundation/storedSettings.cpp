/*
 * Converts between StoredSettings and three registry values: a packed flags word, a shadow level
 * and a quality name. Reading changes only fields whose value is found and usable, so the caller
 * fills in defaults first. The bit order in readStoredSettings and writeStoredSettings must stay
 * the same.
 */
#include "foundation/storedSettings.h"

#include <cctype>

#include "foundation/registry.h"

const char* const gfxQualityNames[3] = {"low", "high", nullptr};

namespace {
constexpr int kQualityBufferSize = 32;

uint8_t bit(uint32_t v, int i) { return uint8_t((v >> i) & 1); }

// The final comparison is true only if both strings ended together, so "low" does not match
// "lower". The casts matter because tolower is undefined for negative char values.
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
    // Values above the int range turn negative and become 0: 0xFFFFFFFF is -1, so 0, while 7
    // becomes 2.
    s.landShadows = n < 0 ? 0 : n > 2 ? 2 : n;
  }
  // The zero fill supplies the terminator, which readRegistryString does not add.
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
  // Fullscreen and vsync alone give 1 | 4 = 5.
  const uint32_t flags = uint32_t(s.fullscreen ? 1 : 0) | uint32_t(s.antiAliasing ? 1 : 0) << 1 |
                         uint32_t(s.vsync ? 1 : 0) << 2 | uint32_t(s.objectShadows ? 1 : 0) << 3;
  bool ok = writeRegistryDword("flags", flags);
  // The write stands left of && so that it still runs after an earlier one has failed.
  ok = writeRegistryDword("land_shadows", uint32_t(s.landShadows)) && ok;
  // Any nonzero quality is saved as "high", which also keeps the index off the null end entry.
  const int q = s.gfxQuality == 0 ? 0 : 1;
  ok = writeRegistryString("gfx_quality", gfxQualityNames[q], -1) && ok;
  return ok;
}
