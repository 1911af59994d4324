#include "game/startup_hooks.h"

#include "engine/d3d_render.h"
#include "engine/d3d_shaders.h"
#include "foundation/log.h"
#include "game/frame.h"
#include "game/settings.h"

