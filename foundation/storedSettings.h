#pragma once
// The stored settings as both programs read and write them (the game reads them once at
// start-up, the launcher reads them when its panel opens and writes them on Start and Quit).
// Registry values under HKCU\SOFTWARE\Quorvane Games\Tessaril:
//   flags         REG_DWORD  bit 0 fullscreen, 1 anti-aliasing, 2 vsync, 3 object shadows
//   land_shadows  REG_DWORD  land-shadow quality
//   gfx_quality   REG_SZ     "low" or "high" (any case), written without a terminating zero
#include <cstdint>

// Quality names by index, ended by a null entry.
extern const char* const gfxQualityNames[3];

struct StoredSettings {
  uint8_t fullscreen;
  uint8_t antiAliasing;
  uint8_t vsync;
  uint8_t objectShadows;
  int landShadows;
  int gfxQuality;
};

// Overwrites the fields whose registry value is present and of the right type; everything
// else keeps what it holds. A present flags value sets all four flags. land_shadows is
// brought into 0..2 (the renderers index by it); a gfx_quality that names no quality, or is
// 32 characters or longer, is ignored.
void readStoredSettings(StoredSettings& s);
// Writes all three values. True only when all were stored.
bool writeStoredSettings(const StoredSettings& s);
