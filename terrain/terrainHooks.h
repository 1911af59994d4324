#pragma once
// What the terrain code reaches in later modules: the loading screen (world generation and the
// erosions report progress on it) and the camera (generation places it over the new land).
// Both hooks are null until the owning module sets them at start-up; a null hook does nothing.
//
//   loadingStatusHook = setLoadingStatus;  // the loading screen: text, fraction or -1 (no bar)
//   cameraPosHook = setCameraPos;          // the camera: position and previous position := p
#include "foundation/vecmath.h"

using LoadingStatusHook = void (*)(const char* text, float progress);
using CameraPosHook = void (*)(Vec4 pos);

extern LoadingStatusHook loadingStatusHook;
extern CameraPosHook cameraPosHook;

// Shows a status text with a progress fraction (-1: text only) on the loading screen.
inline void showLoadingStatus(const char* text, float progress) {
  if (loadingStatusHook) loadingStatusHook(text, progress);
}
// Puts the camera (and its previous position, so nothing interpolates across the jump) at pos.
inline void placeCamera(Vec4 pos) {
  if (cameraPosHook) cameraPosHook(pos);
}
