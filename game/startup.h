#pragma once
// The game's start-up and shutdown. WinMain brings the systems up in a fixed order (later
// steps use what earlier ones made), runs the main loop and takes everything down again;
// closeAllSystems is the same shutdown for the fatal-error path, so every step of it accepts
// a module that never started.
//
// Test hook: with the environment variable TESSARIL_TEST_FATAL_STARTUP set (to anything), the
// world start-up stops with a fatal error just before the sky starts, before any object
// exists, so tests can watch the fatal path's shutdown of a half-started game.
#include "platform/win32.h"

struct Shader;
struct Texture;

extern HINSTANCE appInstance;
// The world's render targets and lighting shaders; null outside initGame .. shutdownGame
// (the shaders also in quality "low").
extern Texture* sceneTexture;
extern Shader* finalShader;
extern Shader* calcLightShader;

// Connects the game to the hooks other modules call it through: the fatal path's shutdown,
// the input clamp and fullscreen test, the terrain's loading status and camera placement,
// gameplay's screen tint, view reset, regeneration and GUI mode, the view camera position and
// the main loop's step, frame and reload calls. Safe to call more than once.
void connectGameHooks();

// The process entry; the command line is read from the argument vector (setCommandLineArgs).
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showMode);
void initGame();
void shutdownGame();
void closeAllSystems();
// After every successful device reset or resize.
void onDeviceReset();
