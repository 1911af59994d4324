#pragma once
// The user's choices: built-in defaults, then the values the launcher stores in the registry,
// then the game's command-line options. The game reads the registry once and never writes it;
// keys switch some settings during play (until the game ends).
#include <cstdint>

// The game's settings (main thread), with their defaults.
extern uint8_t fullscreen;         // 0
extern uint8_t antiAliasing;       // 0: MLAA off
extern uint8_t vsync;              // 1
extern uint8_t objectShadows;      // 1
extern int landShadows;            // 2: land-shadow quality 0, 1 or 2
extern int gfxQuality;             // 1: 0 "low" (forward pass), 1 "high" (deferred pass)
extern uint8_t postEffectEnabled;  // 1; not stored
extern int windowWidth;            // 0: no size asked for (maximised window); not stored
extern int windowHeight;

// Quality names by index, ended by a null entry.
extern const char* const gfxQualityNames[3];

// The stored settings as both programs read and write them. Registry values under
// HKCU\SOFTWARE\Quorvane Games\Tessaril:
//   flags         REG_DWORD  bit 0 fullscreen, 1 anti-aliasing, 2 vsync, 3 object shadows
//   land_shadows  REG_DWORD  land-shadow quality
//   gfx_quality   REG_SZ     "low" or "high" (any case), written without a terminating zero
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
// Writes all three values (the launcher's Start and Quit). True only when all were stored.
bool writeStoredSettings(const StoredSettings& s);

// The program's argument vector (argv[0] is the program), kept for loadSettings.
void setCommandLineArgs(int argc, const char* const* argv);
// Command-line options, compared exactly; others are ignored, later ones win:
//   -720 (1280 x 720)  -360 (640 x 360)  -aa  -noaa  -vs  -novs  -fullscr  -win
//   -gfx-high  -gfx-low
void applyCommandLine(int argc, const char* const* argv);
// Defaults, then the registry, then the command line given to setCommandLineArgs.
void loadSettings();
