#pragma once
// The user's choices: built-in defaults, then the values the launcher stores in the registry,
// then the game's command-line options. The game reads the registry once and never writes it;
// keys switch some settings during play (until the game ends).
#include <cstdint>

#include "foundation/storedSettings.h"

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

// The program's argument vector (argv[0] is the program), kept for loadSettings.
void setCommandLineArgs(int argc, const char* const* argv);
// Command-line options, compared exactly; others are ignored, later ones win:
//   -720 (1280 x 720)  -360 (640 x 360)  -aa  -noaa  -vs  -novs  -fullscr  -win
//   -gfx-high  -gfx-low
void applyCommandLine(int argc, const char* const* argv);
// Defaults, then the registry, then the command line given to setCommandLineArgs.
void loadSettings();
