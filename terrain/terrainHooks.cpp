/*
 * Defines the two hook pointers, both null at program start.
 */
#include "terrain/terrainHooks.h"

LoadingStatusHook loadingStatusHook = nullptr;
CameraPosHook cameraPosHook = nullptr;
