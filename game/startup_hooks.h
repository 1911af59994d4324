#pragma once
// The modules the game's start-up, update step and shutdown call before those modules exist:
// the window, the Direct3D device and its textures, the font and loading screen, the GPU-load
// reader, the terrain renderer and foam, post-effects, debug drawing, screenshots,
// the instanced model batches, object shadows and the deferred scene pass.
//
// Each is a plain function with its module's own signature doing what a game without a
// window or graphics device does: nothing is drawn, the back buffer has the requested size
// (1280 x 720 when none was asked for), frames are never drawn, so the main loop just steps
// the world 20 times a second. When a module lands, its definitions here are deleted (the
// declarations move to the module's header); the callers stay as they are.
#include <cstdint>

#include "foundation/vecmath.h"
#include "platform/win32.h"

struct Shader;
struct Texture;

// ---- Main window and messages (game/window.h), the Direct3D device (engine/d3d_device.h)
// and the texture table (engine/d3d_vbuf.h)
#include "engine/d3d_device.h"
#include "engine/d3d_vbuf.h"
#include "game/window.h"
#include "gameplay/renderInst.h"


// ---- Font and loading screen
#include "engine/font.h"

// ---- GPU-load reader
#include "game/gpuLoad.h"

// ---- Sky and sun
#include "render/sky.h"

// ---- Terrain renderer and foam: render/hmRender.h; post-effects: render/postfx.h
#include "render/hmRender.h"
#include "render/postfx.h"

// ---- The error bar, the statistics overlay and debug text (inside the frame's text batch)
#include "game/stats.h"

// ---- Debug drawing
#include "engine/debugVis.h"

// ---- Screenshots
#include "game/screenshot.h"

// ---- Object shadows
#include "render/shadows.h"
