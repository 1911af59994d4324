// Video memory as the driver reports it. A file of its own: the GLX and window-system headers
// bring X11's macros (None, Bool, Status ...) that the rest of the layer must not see.
#include "platform/d3d9/d3d9_internal.h"  // before the X11 headers

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/glx.h>

namespace d3d9gl {

namespace {
// The Mesa renderer query exists only on a GLX context; EGL has no such query.
bool glxRendererMemory(SDL_Window* window, uint64_t* bytes) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* dpy = info.info.x11.display;
  if (!dpy || !epoxy_has_glx(dpy) || !glXGetCurrentContext()) return false;
  if (!epoxy_has_glx_extension(dpy, DefaultScreen(dpy), "GLX_MESA_query_renderer")) return false;
  unsigned int mb = 0;
  if (!glXQueryCurrentRendererIntegerMESA(GLX_RENDERER_VIDEO_MEMORY_MESA, &mb) || mb == 0) return false;
  *bytes = uint64_t(mb) << 20;
  return true;
}
}  // namespace

VideoMemory findVideoMemorySource(SDL_Window* window) {
  VideoMemory v;
  // Live free figures first: they already count what every program holds.
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    v.source = VideoMemory::kNvx;
  } else if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
    v.source = VideoMemory::kAti;
  } else if (glxRendererMemory(window, &v.totalBytes)) {
    v.source = VideoMemory::kMesa;
  }
  return v;
}

const char* VideoMemory::name() const {
  switch (source) {
    case kNvx: return "GL_NVX_gpu_memory_info";
    case kAti: return "GL_ATI_meminfo";
    case kMesa: return "GLX_MESA_query_renderer";
    default: return nullptr;
  }
}

uint64_t VideoMemory::freeBytes(uint64_t allocated) const {
  GLint kb[4] = {};
  switch (source) {
    case kNvx:
      glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, kb);
      return kb[0] > 0 ? uint64_t(kb[0]) << 10 : 0;
    case kAti:
      glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kb);  // total free, largest block, aux ...
      return kb[0] > 0 ? uint64_t(kb[0]) << 10 : 0;
    case kMesa:
      // The renderer's size, less what this device created.
      return totalBytes > allocated ? totalBytes - allocated : 0;
    default: return 0;
  }
}

}  // namespace d3d9gl
