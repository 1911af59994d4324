// The Direct3D 9 object and the device. The device keeps the raw D3D state; flush() resolves
// what changed into GL, in a fixed order, before each draw.
//
// Coordinate conventions, all here:
//   - glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE): D3D's depth range, and framebuffer row 0 is
//     the top row, so texture memory row 0 is the top row as in D3D and read-back needs no flip;
//   - the back buffer is a texture; Present blits it to the window upside down (GL windows count
//     rows from the bottom);
//   - half-pixel offset: uniform block 2 holds about (1/width, -1/height) of the viewport, which
//     every vertex stage adds (times w) to its position, moving D3D9's pixel centres onto GL's
//     (see flushStates for the tie-breaking detail);
//   - culling: D3D's front faces are clockwise on screen.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/hlslc/hlsl_blob.h"
#include "platform/sdl_window.h"
#include "platform/win32_window.h"

namespace d3d9gl {

namespace {
// Number of coming CreateDevice calls to refuse, set by d3d9FailNextDeviceCreations. It is a
// global rather than a Device field because the failure has to strike before a device exists.
int failNextDevices = 0;

// Direct3D 9 passes float-valued states as DWORDs holding the float's bits, so the bits are
// copied, not converted: 0x3f800000 becomes 1.0, where a cast would give 1065353216.0. memcpy
// keeps this within the aliasing rules.
float asFloat(DWORD v) {
  float f;
  memcpy(&f, &v, sizeof f);
  return f;
}

// A value outside the list, such as a state left at 0, falls to GL_ONE, so GL is handed a valid
// enum whatever number the caller stored with SetRenderState, which does not check values.
GLenum blendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// D3DBLENDOP_ADD has no case of its own; it shares the default with unlisted values.
GLenum blendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// D3DCMP_ALWAYS arrives at the default together with unknown numbers, so an unrecognised function
// lets the fragment pass instead of raising a GL error. Used for both the depth and the stencil
// comparison.
GLenum compareFunc(DWORD f) {
  switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The names cross over between the two APIs: D3D's plain INCR and DECR wrap around (255 + 1 gives
// 0) and need GL's _WRAP forms, while the SAT forms stop at the limit and match GL's plain GL_INCR
// and GL_DECR. KEEP and unknown values share the default.
GLenum stencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// D3DTADDRESS_WRAP and unlisted values both end at GL_REPEAT. CLAMP maps to the edge form, so the
// border colour shows only under BORDER.
GLenum addressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// Vertex count and GL mode of a primitive run; false for an unknown type.
bool primitiveShape(D3DPRIMITIVETYPE type, UINT prims, GLenum* mode, UINT* count) {
  // Lists multiply and strips or fans add: 10 triangles take 30 vertices as a list but 12 as a
  // strip. Zero primitives still give 2 for a strip, so callers must test prims themselves before
  // drawing. The outputs are untouched when the type is unknown.
  switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *count = prims; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *count = prims * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *count = prims + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *count = prims * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *count = prims + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *count = prims + 2; return true;
    default: return false;
  }
}

// The three format arguments of glVertexArrayAttribFormat. size is normally a component count, but
// for D3DCOLOR it is the token GL_BGRA, which GL accepts with normalised unsigned bytes; do not
// use it to compute a byte size.
struct AttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalized;
};

// Returns false, with *f untouched, for a type that has no entry here; flushInput then leaves that
// element out and goes on with the rest of the declaration.
bool attribFormat(BYTE declType, AttribFormat* f) {
  switch (declType) {
    case D3DDECLTYPE_FLOAT1: *f = {1, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT2: *f = {2, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT3: *f = {3, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT4: *f = {4, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_D3DCOLOR: *f = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;  // arrives as (R,G,B,A)
    case D3DDECLTYPE_UBYTE4: *f = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case D3DDECLTYPE_UBYTE4N: *f = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT2: *f = {2, GL_SHORT, GL_FALSE}; return true;  // unnormalised floats
    case D3DDECLTYPE_SHORT4: *f = {4, GL_SHORT, GL_FALSE}; return true;
    case D3DDECLTYPE_SHORT2N: *f = {2, GL_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT4N: *f = {4, GL_SHORT, GL_TRUE}; return true;
    default: return false;
  }
}

// Unpacks 0xAARRGGBB into the R, G, B, A order GL takes. 0x80ff4000 gives 1.0, 0.251, 0.0, 0.502.
// Shared by clear colours, the blend factor and sampler border colours.
void argbToFloats(D3DCOLOR c, float out[4]) {
  out[0] = ((c >> 16) & 0xff) / 255.0f;
  out[1] = ((c >> 8) & 0xff) / 255.0f;
  out[2] = (c & 0xff) / 255.0f;
  out[3] = ((c >> 24) & 0xff) / 255.0f;
}

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Notifications are dropped because drivers send them in bulk for harmless events. init()
// registers this with synchronous output, so it runs inside the GL call that caused the message
// and a breakpoint here shows the caller on the stack.
void GLAPIENTRY debugCallback(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                              const void*) {
  if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
  glLogError("GL %s: %s", type == GL_DEBUG_TYPE_ERROR ? "error" : "message", message);
}
}  // namespace

// ---- Device life ----
Device::Device(SDL_Window* window, HWND hwnd) : window_(window), hwnd_(hwnd) {
  win32RetainSdlWindow(window_);  // a destroyed window stays alive, hidden, while we draw into it
}

// Compares raw bytes, so the order has no numeric meaning. The sampler cache needs just a
// consistent order in which two keys are equivalent exactly when every state matches.
bool Device::SamplerKey::operator<(const SamplerKey& o) const { return memcmp(v, o.v, sizeof v) < 0; }

// Uses up one simulated failure of the given kind and reports whether there was one. The creation
// methods call it after checking their arguments, so a call that is invalid anyway does not
// consume a count.
bool Device::takeFailure(D3D9FailKind kind) {
  if (failNext[kind] <= 0) return false;
  --failNext[kind];
  return true;
}

// GL calls act on whichever context is current in the thread, and another device may have made its
// own current. Any method that touches GL directly must come through here first; the comparison
// saves a context switch in the usual case.
void Device::makeCurrent() {
  if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

// Builds the context, the fixed GL state, the helper objects and the back buffers, then loads the
// D3D defaults. A failure returns at once without cleaning up: CreateDevice deletes the device,
// and the destructor releases what was made. On success the caller's parameters come back with the
// size and format actually chosen.
HRESULT Device::init(D3DPRESENT_PARAMETERS* params) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  // 4.5 is asked for first because clip control and direct state access are core there. The second
  // attempt lowers the minor version to 3 and depends on the extension check below.
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    context_ = SDL_GL_CreateContext(window_);
  }
  if (!context_) {
    glLogError("no OpenGL 4.3 core context: %s", SDL_GetError());
    return D3DERR_NOTAVAILABLE;
  }
  makeCurrent();
  const int version = epoxy_gl_version();
  // epoxy packs the version as major * 10 + minor, so 45 is 4.5. A 4.3 or 4.4 context passes when
  // it offers both extensions; without them the DSA calls used throughout the device would have no
  // entry points.
  if (version < 45 && !(version >= 43 && epoxy_has_gl_extension("GL_ARB_clip_control") &&
                        epoxy_has_gl_extension("GL_ARB_direct_state_access"))) {
    glLogError("OpenGL %d.%d lacks clip control or direct state access", version / 10, version % 10);
    return D3DERR_NOTAVAILABLE;
  }
  if (!epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"))
    glLogError("no S3TC texture compression: DXT textures will fail");
  // Two levels share one variable: its mere presence switches on driver messages, while a value
  // beginning with 1 also makes flush() run checkTargetsNotSampled on every draw.
  const char* debug = getenv("TESSARIL_GL_DEBUG");
  debugChecks_ = debug && *debug == '1';
  if (getenv("TESSARIL_GL_DEBUG") && epoxy_has_gl_extension("GL_KHR_debug")) {
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(debugCallback, nullptr);
  }
  videoMemory = findVideoMemorySource(window_);
  // Kept for flushStates, which widens the viewport fourfold for the guard band and must stay
  // within these limits.
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport_);
  guardBand_ = !getenv("TESSARIL_GL_NO_GUARD_BAND");
  const char* noCache = getenv("TESSARIL_GL_NOCACHE");
  gl.init(!(noCache && *noCache == '1'));

  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glFrontFace(GL_CW);  // window rows run top-down, so this is clockwise as seen on screen
  // GL's default alignment of 4 would round each row up: a row of three 16-bit pixels is 6 bytes
  // but would be stepped over as 8. With alignment 1 the row lengths set elsewhere are taken
  // exactly.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glCreateVertexArrays(1, &vao_);
  // One vertex array serves the whole life of the device and stays bound; flushInput and draw edit
  // it in place instead of keeping one per declaration.
  glBindVertexArray(vao_);
  glCreateFramebuffers(1, &fbo_);
  glCreateFramebuffers(1, &readFbo_);
  glCreateBuffers(1, &upBuffer_);
  glCreateBuffers(2, constUbo_);
  glCreateBuffers(1, &posFixUbo_);
  glCreateBuffers(1, &alphaUbo_);
  // A shader constant register is four floats, hence 16 bytes. The buffers are given their full
  // size once, and later writes replace parts of them.
  for (GLuint b : constUbo_) glNamedBufferData(b, kConstRegs * 16, nullptr, GL_DYNAMIC_DRAW);
  glNamedBufferData(posFixUbo_, 16, nullptr, GL_DYNAMIC_DRAW);
  glNamedBufferData(alphaUbo_, 16, nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, hlslblob::kVertexConstBinding, constUbo_[0]);
  glBindBufferBase(GL_UNIFORM_BUFFER, hlslblob::kPixelConstBinding, constUbo_[1]);
  glBindBufferBase(GL_UNIFORM_BUFFER, hlslblob::kPosFixBinding, posFixUbo_);
  glBindBufferBase(GL_UNIFORM_BUFFER, 3, alphaUbo_);
  // The storage above starts with undefined contents. Sending the whole CPU copy once makes both
  // sides equal, which is what lets flushConstants send just the registers changed since.
  for (int s = 0; s < 2; ++s) glNamedBufferSubData(constUbo_[s], 0, sizeof consts_[s], consts_[s]);

  UINT w, h;
  applyWindowMode(*params, &w, &h);
  D3DSURFACE_DESC d = {D3DFMT_A8R8G8B8, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                       D3DMULTISAMPLE_NONE, 0, w, h};
  // Must exist before createBackBuffers, which writes the new size into its description. The same
  // object lives on through Reset, with its size updated, until destroyGl deletes it.
  backSurface_ = new Surface(this, Surface::kBackBuffer, d, formatInfo(D3DFMT_A8R8G8B8));
  if (!createBackBuffers(w, h)) return D3DERR_OUTOFVIDEOMEMORY;
  SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  params->BackBufferWidth = w;
  params->BackBufferHeight = h;
  if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
  // Stored before setDefaultState, which reads EnableAutoDepthStencil from params_ to choose the
  // initial depth test.
  params_ = *params;
  setDefaultState();
  return D3D_OK;
}

// Without a context there are no GL objects to free, as when init() failed at its first step. The
// window is released last because destroyGl still makes the context current on it.
Device::~Device() {
  if (context_) destroyGl();
  win32ReleaseSdlWindow(window_);
}

// Object names belong to this context, so it has to be current before anything is deleted;
// otherwise the same numbers in another device's context would be hit. The context is detached
// from the thread before it is deleted itself.
void Device::destroyGl() {
  makeCurrent();
  for (auto& [key, s] : samplerCache_) glDeleteSamplers(1, &s);
  for (auto& [key, p] : programs_) glDeleteProgram(p);
  destroyBackBuffers();
  delete backSurface_;
  delete fvfDecl_;
  glDeleteVertexArrays(1, &vao_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteFramebuffers(1, &readFbo_);
  glDeleteBuffers(1, &upBuffer_);
  glDeleteBuffers(2, constUbo_);
  glDeleteBuffers(1, &posFixUbo_);
  glDeleteBuffers(1, &alphaUbo_);
  SDL_GL_MakeCurrent(window_, nullptr);
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// The count starts with the application's reference, and every successful Create call adds one for
// the new child. An application that releases the device while one texture is alive therefore
// brings it from 2 to 1, and the device goes when the child gives its share back through
// releaseChild. backSurface_ and fvfDecl_ add nothing to the count, or the device would keep
// itself alive.
ULONG Device::Release() {
  if (--refs_ > 0) return refs_;
  delete this;
  return 0;
}

ULONG Device::releaseChild() { return Release(); }

// Chooses the back buffer size and, for fullscreen, reshapes the window. A zero size in the
// parameters means the display's size or the window's drawable area. An explicit size is kept even
// where it differs from the window, since Present scales. Windowed mode leaves the window itself
// alone.
void Device::applyWindowMode(const D3DPRESENT_PARAMETERS& p, UINT* width, UINT* height) {
  if (!p.Windowed) {
    // Fullscreen at the desktop mode: a borderless window over the whole display.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    SDL_DisplayMode m = {};
    SDL_Rect bounds = {0, 0, 0, 0};
    SDL_GetDesktopDisplayMode(display, &m);
    // The bounds give the display's place in the whole desktop: with a second monitor to the right
    // of a 1920-wide one, x is 1920, and the borderless window must go there rather than to 0.
    SDL_GetDisplayBounds(display, &bounds);
    *width = p.BackBufferWidth ? p.BackBufferWidth : (UINT)m.w;
    *height = p.BackBufferHeight ? p.BackBufferHeight : (UINT)m.h;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, m.w, m.h);
  } else {
    int cw = 0, ch = 0;
    // Asks for pixels rather than window units, which differ on high-density displays. A drawable
    // area of zero is raised to 1 below, because texture storage needs a size of at least one.
    SDL_GL_GetDrawableSize(window_, &cw, &ch);
    *width = p.BackBufferWidth ? p.BackBufferWidth : (UINT)std::max(cw, 1);
    *height = p.BackBufferHeight ? p.BackBufferHeight : (UINT)std::max(ch, 1);
  }
}

// Replaces both presentation textures and resets the roles. The old pair goes first, so the two
// sets never need memory together; the price is that a failure leaves the device with no back
// textures, and Reset then reports itself as not done.
bool Device::createBackBuffers(UINT width, UINT height) {
  makeCurrent();
  destroyBackBuffers();
  // Clears errors left by earlier calls, so that the check after the allocation reports this
  // allocation alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateTextures(GL_TEXTURE_2D, 2, backTex_);
  for (GLuint t : backTex_) {
    glTextureStorage2D(t, 1, GL_RGBA8, width, height);
    glTextureParameteri(t, GL_TEXTURE_MAX_LEVEL, 0);
  }
  if (glGetError() != GL_NO_ERROR) {
    destroyBackBuffers();
    return false;
  }
  // Start both black, so a front-buffer read before the first Present is defined.
  const float black[4] = {0, 0, 0, 1};
  for (GLuint t : backTex_) glClearTexImage(t, 0, GL_RGBA, GL_FLOAT, black);
  backWidth_ = width;
  backHeight_ = height;
  // backIndex_ names the texture being drawn to, and backIndex_ ^ 1 the one last presented.
  // Present swaps them by flipping this bit.
  backIndex_ = 0;
  backSurface_->desc_.Width = width;
  backSurface_->desc_.Height = height;
  return true;
}

void Device::destroyBackBuffers() {
  for (GLuint& t : backTex_)
    if (t) {
      // Must come before the deletion. GL may hand the same number out again, and a remembered
      // binding under that number would pass for the new texture, so the real bind would be
      // skipped.
      gl.forgetTexture(t);
      glDeleteTextures(1, &t);
      // Zeroing the name makes a repeated call harmless, as when a failed createBackBuffers is
      // followed by the destructor.
      t = 0;
    }
}

// Loads the D3D9 defaults after init and Reset: arrays are zeroed, then the states whose default
// is not zero are filled in. It writes the fields directly, bypassing the Set methods and their
// dirty bits, so everything is marked dirty at the end. Shader constants are left as they are.
void Device::setDefaultState() {
  memset(rs_, 0, sizeof rs_);
  // The depth test starts enabled just when the application asked for an automatic depth buffer in
  // its present parameters.
  rs_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  rs_[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs_[D3DRS_SHADEMODE] = 2;
  rs_[D3DRS_ZWRITEENABLE] = TRUE;
  rs_[D3DRS_LASTPIXEL] = TRUE;
  rs_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs_[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILFAIL] = rs_[D3DRS_STENCILZFAIL] = rs_[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs_[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs_[D3DRS_STENCILMASK] = rs_[D3DRS_STENCILWRITEMASK] = 0xffffffffu;
  rs_[D3DRS_TEXTUREFACTOR] = 0xffffffffu;
  rs_[D3DRS_CLIPPING] = TRUE;
  rs_[D3DRS_LIGHTING] = TRUE;
  rs_[D3DRS_COLORVERTEX] = TRUE;
  rs_[D3DRS_COLORWRITEENABLE] = rs_[D3DRS_COLORWRITEENABLE1] = rs_[D3DRS_COLORWRITEENABLE2] =
      rs_[D3DRS_COLORWRITEENABLE3] = 0xf;
  rs_[D3DRS_BLENDOP] = rs_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  rs_[D3DRS_BLENDFACTOR] = 0xffffffffu;
  rs_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  // Each unit starts with repeat addressing, point filtering and no mip filter, which samplerFor
  // turns into sampling of the base level alone.
  for (auto& s : ss_) {
    memset(s, 0, sizeof s);
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    s[D3DSAMP_MAXANISOTROPY] = 1;
  }
  for (int i = 0; i < kStages; ++i) {
    memset(tss_[i], 0, sizeof tss_[i]);
    // Stage 0 starts active and the later ones disabled, the D3D9 default. These values are stored
    // for GetTextureStageState; nothing in the flush reads them.
    tss_[i][D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    tss_[i][D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    tss_[i][D3DTSS_COLORARG1] = tss_[i][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    tss_[i][D3DTSS_COLORARG2] = tss_[i][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    tss_[i][D3DTSS_TEXCOORDINDEX] = i;
  }
  // The device holds bound objects as plain pointers: the Set methods take no reference, so there
  // is nothing to release here. In return a dying object has to be removed through the matching
  // forget method before its memory goes.
  for (Texture*& t : textures_) t = nullptr;
  for (Stream& s : streams_) s = Stream{};
  indices_ = nullptr;
  decl_ = nullptr;
  fvf_ = 0;
  vs_ = nullptr;
  ps_ = nullptr;
  for (Surface*& s : rt_) s = nullptr;
  // Target 0 must be set before viewportToTarget runs, because the default viewport takes its size
  // from it.
  rt_[0] = backSurface_;
  ds_ = nullptr;
  viewportToTarget();
  for (D3DMATRIX& m : transforms_) m = kIdentity;
  // The tracked GL state may still describe the time before a Reset. Marking every group and all
  // 32 texture and sampler bits makes the next flush send the defaults whatever was there.
  dirty_ = kDirtyAll;
  dirtyTextures_ = dirtySamplers_ = 0xffffffffu;
}

// Covers target 0 completely with depth 0 to 1. When no target is bound the size becomes 1 by 1
// instead of 0, because flushStates divides by the width and height.
void Device::viewportToTarget() {
  viewport_ = D3DVIEWPORT9{0, 0, rt_[0] ? rt_[0]->desc().Width : 1, rt_[0] ? rt_[0]->desc().Height : 1, 0, 1};
  dirty_ |= kDirtyViewport;
}

// ---- Cooperative level, reset, present ----
HRESULT Device::TestCooperativeLevel() {
  // The status moves in a ring: d3d9LoseDevice sets kLost, d3d9RegainDevice turns that into
  // kNotReset, and a successful Reset returns it to kOk. A failed Reset can also leave kNotReset.
  switch (status) {
    case Status::kLost: return D3DERR_DEVICELOST;
    case Status::kNotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

uint64_t Device::availableVideoMemory() {
  // Whole megabytes, as Direct3D 9 rounds them; 0 where the driver gives no figure.
  makeCurrent();
  // The mask clears the low 20 bits and so rounds down: 5,500,000 bytes become 5,242,880, which is
  // 5 MB.
  return videoMemory.freeBytes(allocatedBytes) & ~(uint64_t)((1 << 20) - 1);
}

UINT Device::GetAvailableTextureMem() {
  // The limit is 4095 MB, the largest whole-megabyte figure that fits 32 bits. Without it 8 GB
  // would be cut to its low 32 bits and read as 0.
  return (UINT)std::min<uint64_t>(availableVideoMemory(), 0xfff00000u);  // 32 bits: saturated
}

// Rebuilds the back buffers and returns all state to the defaults while keeping the GL context, so
// shaders, managed textures and their GL objects survive. Bad parameters and a device still lost
// leave the status unchanged; the later failures set kNotReset, after which Present and draws do
// nothing until a Reset succeeds.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  if (!params || params->BackBufferCount > 1 || params->MultiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  if (status == Status::kLost) return D3DERR_DEVICELOST;
  // D3D9 requires the application to release its DEFAULT-pool resources first. The test stands
  // before any change to the window or the back buffers, so a refused call leaves both as they
  // were. The count is raised by the creation methods.
  if (defaultPoolCount > 0) {
    glLogError("Reset refused: %d DEFAULT-pool resources still exist", defaultPoolCount);
    status = Status::kNotReset;
    return D3DERR_INVALIDCALL;
  }
  if (takeFailure(D3D9_FAIL_DEVICE)) {
    status = Status::kNotReset;
    return D3DERR_INVALIDCALL;
  }
  // A scene left open ends here; otherwise the first BeginScene after the Reset would be refused.
  if (inScene_) inScene_ = false;
  UINT w, h;
  applyWindowMode(*params, &w, &h);
  if (!createBackBuffers(w, h)) {
    status = Status::kNotReset;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  params->BackBufferWidth = w;
  params->BackBufferHeight = h;
  if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
  params_ = *params;
  setDefaultState();
  status = Status::kOk;
  return D3D_OK;
}

// Shows the back buffer and exchanges the two textures. The source and target rectangles, the
// window override and the dirty region are ignored: the whole picture goes to the device's own
// window. Both kLost and kNotReset are reported as a lost device.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
  if (status != Status::kOk) return D3DERR_DEVICELOST;
  // As in D3D9, presenting between BeginScene and EndScene is an error.
  if (inScene_) return D3DERR_INVALIDCALL;
  makeCurrent();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window_, &dw, &dh);
  RasterState r = gl.raster;
  r.scissor = false;  // blits obey the scissor test
  r.colorMask = 0xf;
  gl.setRaster(r);
  // gl.raster now holds the blit's settings instead of those in rs_, so the next flush has to
  // rebuild it.
  dirty_ |= kDirtyRaster;
  gl.bindDrawFramebuffer(0);
  glNamedFramebufferTexture(readFbo_, GL_COLOR_ATTACHMENT0, backTex_[backIndex_], 0);
  // At equal sizes nearest filtering copies pixels unchanged; linear is used when the window and
  // back buffer differ, as with a small back buffer on a fullscreen window.
  const bool same = (UINT)dw == backWidth_ && (UINT)dh == backHeight_;
  // The destination runs from dh down to 0, which does the flip: in a window 600 rows high,
  // picture row 0 lands at GL row 600, the top edge.
  glBlitNamedFramebuffer(readFbo_, 0, 0, 0, backWidth_, backHeight_, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                         same ? GL_NEAREST : GL_LINEAR);
  SDL_GL_SwapWindow(window_);
  if (params_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) paceToRefresh();
  // The presented picture becomes the front buffer; the other texture is the new back buffer.
  backIndex_ ^= 1;
  // With the back buffer as render target, the framebuffer object still has the texture just shown
  // attached. It must be attached anew, or the next frame would be drawn into the front buffer.
  dirty_ |= kDirtyFramebuffer;
  return D3D_OK;
}

// Vertical sync allows at most one picture per display refresh. Where the GL swap does not wait
// for the refresh (Xvfb, software GL), the rest of the period is slept here; a swap that did
// wait has used the period up already, so nothing more is added.
void Device::paceToRefresh() {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window_);
  // Rates that cannot be read, are zero or exceed 1000 Hz fall back to 60, which also keeps the
  // division below from dividing by zero. At 60 Hz the period is 16,666,666 ns.
  int hz = (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) ? mode.refresh_rate : 0;
  if (hz <= 0 || hz > 1000) hz = 60;  // unknown
  const uint64_t period = 1000000000ull / (uint64_t)hz;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t now = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
  const uint64_t due = lastPresentNs_ + period;
  // lastPresentNs_ is 0 until the first picture, which therefore goes out without a wait.
  if (lastPresentNs_ != 0 && now < due) {
    const uint64_t wait = due - now;
    ts.tv_sec = (time_t)(wait / 1000000000ull);
    ts.tv_nsec = (long)(wait % 1000000000ull);
    // A signal ends nanosleep early and leaves the remaining time in ts, so the loop sleeps just
    // the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
    // Records the planned time, not the moment of waking, so late wake-ups do not add up: after
    // waking 1 ms late the next picture is still due one period after this due time. A picture
    // that missed its time takes the other branch and starts a new rhythm from now, without a
    // burst to catch up.
    lastPresentNs_ = due;
  } else {
    lastPresentNs_ = now;
  }
}

// There is one swap chain with one back buffer, so index 0 is the valid choice for both. The
// caller receives a reference and has to release it. The same surface object stays in use across
// Present, although the texture behind it changes.
HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
  if (!surface || swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  backSurface_->AddRef();
  *surface = backSurface_;
  return D3D_OK;
}

// Copies a whole surface level into client memory in the surface's own pixel layout, without
// conversion. Returns false for block-compressed formats and formats with no byte size, before any
// GL call. dest must hold Height rows of pitch bytes, the last of which may stop after the pixels.
bool Device::readPixels(Surface* source, uint8_t* dest, UINT pitch) {
  const FormatInfo* f = source->format();
  if (!f->bytesPerPixel || f->blockBytes) return false;
  makeCurrent();
  const D3DSURFACE_DESC& d = source->desc();
  // GL counts the row length in pixels, so the byte pitch is divided by the pixel size. It is put
  // back to 0 afterwards because it is context state and other read-backs expect tightly packed
  // rows.
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / f->bytesPerPixel);
  // The last row needs its pixels but not its padding. For 100 x 50 pixels of 4 bytes and a pitch
  // of 512 this is 512 * 49 + 400 = 25488 bytes; GL refuses the read if the stated size is too
  // small.
  const GLsizei size = (GLsizei)((size_t)pitch * (d.Height - 1) + (size_t)d.Width * f->bytesPerPixel);
  glGetTextureImage(source->glTexture(), source->glLevel(), f->uploadFormat, f->uploadType, size, dest);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  ++gl.counters.uploads;
  return true;
}

// Imitates a screenshot of the desktop: the destination stands for the screen, and the last
// presented picture is copied to where the window lies on it. Pixels outside the window stay zero,
// as other programs' windows are not captured.
HRESULT Device::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destIface) {
  Surface* dest = static_cast<Surface*>(destIface);
  if (swapChain != 0 || !dest || dest->kind() != Surface::kPlain || dest->desc().Format != D3DFMT_A8R8G8B8)
    return D3DERR_INVALIDCALL;
  if (status == Status::kLost) return D3DERR_DEVICELOST;
  const D3DSURFACE_DESC& dd = dest->desc();
  std::fill(dest->memory_.begin(), dest->memory_.end(), 0);
  // The last presented picture, read in D3D row order, placed at the client area's position.
  std::vector<uint8_t> front((size_t)backWidth_ * backHeight_ * 4);
  makeCurrent();
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // backIndex_ ^ 1 is the picture last shown. BGRA with the reversed packed type stores each pixel
  // as a 0xAARRGGBB word, the layout of A8R8G8B8, so rows can be copied without conversion.
  glGetTextureImage(backTex_[backIndex_ ^ 1], 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, (GLsizei)front.size(),
                    front.data());
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(window_, &wx, &wy);
  for (UINT y = 0; y < backHeight_; ++y) {
    const int sy = wy + (int)y;
    if (sy < 0 || sy >= (int)dd.Height) continue;
    // Clips the window against the destination when it hangs over an edge. With the window at x =
    // -10, a 640-wide picture and a 1920-wide destination, x0 is 0 and x1 is 630; the copy then
    // starts at source column x0 - wx = 10.
    const int x0 = std::max(0, wx), x1 = std::min<int>((int)dd.Width, wx + (int)backWidth_);
    if (x0 >= x1) continue;
    memcpy(dest->memory_.data() + (size_t)sy * dest->pitch() + (size_t)x0 * 4,
           front.data() + ((size_t)y * backWidth_ + (x0 - wx)) * 4, (size_t)(x1 - x0) * 4);
  }
  return D3D_OK;
}

// ---- Resource creation ----
HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE* shared) {
  // Shared handles are not supported in any of the creation methods. The out pointer is cleared
  // right after this test, so the failures that follow leave the caller with null instead of an
  // old pointer.
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = formatInfo(format);
  if (!width || !height || !f || f->format == D3DFMT_D24S8 || f->format == D3DFMT_D16 || pool > D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  // Combinations D3D9 forbids: a render target must lie in the DEFAULT pool and have a renderable
  // format, and a dynamic texture cannot be managed.
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !f->renderable)) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if (takeFailure(D3D9_FAIL_TEXTURE)) return D3DERR_OUTOFVIDEOMEMORY;
  const UINT full = levelCountFor(width, height);
  // Zero asks for the complete mip chain, except with automatic mipmaps, where one level is made.
  // Any other number is capped: 20 levels requested for a texture whose full chain is 9 gives 9.
  if (levels == 0)
    levels = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : full;
  else
    levels = std::min(levels, full);
  Texture* t = new Texture(this, width, height, levels, usage & ~D3DUSAGE_AUTOGENMIPMAP, f, pool);
  if (!t->create()) {
    delete t;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  // The accounting follows a successful create(). defaultPoolCount makes Reset refuse while the
  // resource lives, allocatedBytes feeds the free-memory estimate, and the extra device reference
  // is the child's.
  if (pool == D3DPOOL_DEFAULT) ++defaultPoolCount;
  allocatedBytes += t->bytes();
  ++refs_;
  *out = t;
  return D3D_OK;
}

template <class B, class I>
HRESULT Device::createBuffer(B* b, UINT length, DWORD usage, D3DPOOL pool, I** out) {
  b->core.device = this;
  b->core.size = length;
  b->core.usage = usage;
  b->core.pool = pool;
  if (!b->core.create()) {
    delete b;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  if (b->core.pool == D3DPOOL_DEFAULT) ++defaultPoolCount;
  allocatedBytes += b->core.size;
  ++refs_;
  *out = b;
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                   HANDLE* shared) {
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Buffers may lie in the default, managed or system memory pool; SCRATCH is numbered above these
  // and refused. Empty buffers are refused as well.
  if (!length || pool > D3DPOOL_SYSTEMMEM || ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  if (takeFailure(D3D9_FAIL_BUFFER)) return D3DERR_OUTOFVIDEOMEMORY;
  VertexBuffer* b = new VertexBuffer;
  b->core.fvf = fvf;
  return createBuffer(b, length, usage, pool, out);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** out, HANDLE* shared) {
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!length || pool > D3DPOOL_SYSTEMMEM || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) ||
      ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED))
    return D3DERR_INVALIDCALL;
  if (takeFailure(D3D9_FAIL_BUFFER)) return D3DERR_OUTOFVIDEOMEMORY;
  IndexBuffer* b = new IndexBuffer;
  // Has to be recorded, since draw reads it to decide between 2-byte and 4-byte indices.
  b->core.format = format;
  return createBuffer(b, length, usage, pool, out);
}

// Accepts just the two depth formats, without multisampling; the quality and discard arguments are
// ignored. These surfaces live in the DEFAULT pool, so each one blocks Reset until it is released.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD,
                                          BOOL, IDirect3DSurface9** out, HANDLE* shared) {
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!width || !height || (format != D3DFMT_D24S8 && format != D3DFMT_D16) || ms != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  if (takeFailure(D3D9_FAIL_DEPTHSTENCIL)) return D3DERR_OUTOFVIDEOMEMORY;
  D3DSURFACE_DESC d = {format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, D3DMULTISAMPLE_NONE, 0,
                       width, height};
  Surface* s = new Surface(this, Surface::kDepthStencil, d, formatInfo(format));
  if (!s->createRenderbuffer()) {
    delete s;
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  ++defaultPoolCount;
  // Counted as 4 bytes a pixel for either format: 1024 x 768 adds 3,145,728. Widening the width
  // first keeps the product from overflowing 32 bits.
  allocatedBytes += (size_t)width * height * 4;
  ++refs_;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** out, HANDLE* shared) {
  if (!out || shared) return D3DERR_INVALIDCALL;
  *out = nullptr;
  const FormatInfo* f = formatInfo(format);
  if (!width || !height || !f || (pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) ||
      format == D3DFMT_D24S8 || format == D3DFMT_D16)
    return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC d = {format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
  // A plain surface lives in client memory, so it counts neither towards defaultPoolCount nor
  // towards allocatedBytes and may stay alive across a Reset. It does hold a device reference.
  Surface* s = new Surface(this, Surface::kPlain, d, f);
  ++refs_;
  *out = s;
  return D3D_OK;
}

// Copies a rectangle from a system-memory surface into a level of a DEFAULT-pool texture. Formats
// must match, since nothing is converted or scaled; a null rectangle means the whole source and a
// null point the top left corner.
HRESULT Device::UpdateSurface(IDirect3DSurface9* srcIface, const RECT* srcRect, IDirect3DSurface9* dstIface,
                              const POINT* dstPoint) {
  Surface* src = static_cast<Surface*>(srcIface);
  Surface* dst = static_cast<Surface*>(dstIface);
  if (!src || !dst || src->kind() != Surface::kPlain || src->desc().Pool != D3DPOOL_SYSTEMMEM ||
      dst->kind() != Surface::kTextureLevel || dst->container->pool() != D3DPOOL_DEFAULT ||
      src->desc().Format != dst->desc().Format)
    return D3DERR_INVALIDCALL;
  const FormatInfo* f = src->format();
  RECT r = srcRect ? *srcRect : RECT{0, 0, (LONG)src->desc().Width, (LONG)src->desc().Height};
  POINT p = dstPoint ? *dstPoint : POINT{0, 0};
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > (LONG)src->desc().Width ||
      r.bottom > (LONG)src->desc().Height || p.x < 0 || p.y < 0 || p.x + w > (LONG)dst->desc().Width ||
      p.y + h > (LONG)dst->desc().Height)
    return D3DERR_INVALIDCALL;
  // On a lost device the upload is dropped but reported as done, so a loading loop need not handle
  // the loss at every call.
  if (status == Status::kLost) return D3D_OK;
  makeCurrent();
  const GLuint tex = dst->glTexture();
  if (f->blockBytes) {
    // Compressed data moves in 4 x 4 blocks, so the corners must be multiples of 4. OR-ing them
    // tests all four at once: 8, 4, 0 and 2 combine to 14, whose low two bits are 2, and the call
    // is refused.
    if ((r.left | r.top | p.x | p.y) & 3) return D3DERR_INVALIDCALL;
    // Partial blocks at the edge count as whole ones: a 10 x 6 area is 3 blocks wide and 2 high,
    // with 8-byte blocks 24 bytes a row. This also makes mip levels smaller than 4 pixels work.
    const UINT rows = (h + 3) / 4, rowBytes = ((w + 3) / 4) * f->blockBytes;
    // The compressed upload below takes its blocks in one run, so the rows are gathered here
    // without the gaps that the source pitch may leave between them.
    std::vector<uint8_t> packed((size_t)rows * rowBytes);
    for (UINT i = 0; i < rows; ++i)
      memcpy(packed.data() + (size_t)i * rowBytes,
             src->memory() + (size_t)(r.top / 4 + i) * src->pitch() + (size_t)(r.left / 4) * f->blockBytes,
             rowBytes);
    glCompressedTextureSubImage2D(tex, dst->glLevel(), p.x, p.y, w, h, f->internalFormat, (GLsizei)packed.size(),
                                  packed.data());
  } else {
    // With the row length set to the source pitch in pixels, GL steps over the rest of each source
    // row, so a sub-rectangle can be uploaded without an intermediate copy. It goes back to 0
    // because other uploads expect tight rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, src->pitch() / f->bytesPerPixel);
    glTextureSubImage2D(tex, dst->glLevel(), p.x, p.y, w, h, f->uploadFormat, f->uploadType,
                        src->memory() + (size_t)r.top * src->pitch() + (size_t)r.left * f->bytesPerPixel);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  ++gl.counters.uploads;
  return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* rtIface, IDirect3DSurface9* dstIface) {
  Surface* rt = static_cast<Surface*>(rtIface);
  Surface* dst = static_cast<Surface*>(dstIface);
  if (!rt || !dst || dst->kind() != Surface::kPlain || dst->desc().Pool != D3DPOOL_SYSTEMMEM)
    return D3DERR_INVALIDCALL;
  // Sizes must agree exactly, as the whole surface is read. Formats must agree too, except that
  // the back buffer may be read as X8R8G8B8 or A8R8G8B8, whose pixels are laid out alike.
  if (!rt->isRenderTarget() || rt->desc().Width != dst->desc().Width || rt->desc().Height != dst->desc().Height ||
      (rt->desc().Format != dst->desc().Format &&
       !(rt->kind() == Surface::kBackBuffer && (dst->desc().Format == D3DFMT_X8R8G8B8 ||
                                                dst->desc().Format == D3DFMT_A8R8G8B8))))
    return D3DERR_INVALIDCALL;
  if (status == Status::kLost) return D3DERR_DEVICELOST;
  return readPixels(rt, dst->memory(), dst->pitch()) ? D3D_OK : D3DERR_INVALIDCALL;
}

// ---- Targets and scenes ----
HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* iface) {
  Surface* s = static_cast<Surface*>(iface);
  if (index >= kMaxRenderTargets || (index == 0 && !s)) return D3DERR_INVALIDCALL;
  if (s && !s->isRenderTarget()) return D3DERR_INVALIDCALL;
  rt_[index] = s;
  dirty_ |= kDirtyFramebuffer;
  if (index == 0) viewportToTarget();  // as in D3D9: the viewport follows target 0
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  // An empty slot yields both a null pointer and D3DERR_NOTFOUND. For a bound surface the caller
  // gets a reference of its own, although the binding itself holds none.
  if (!surface || index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
  *surface = rt_[index];
  if (!rt_[index]) return D3DERR_NOTFOUND;
  rt_[index]->AddRef();
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* iface) {
  Surface* s = static_cast<Surface*>(iface);
  if (s && s->kind() != Surface::kDepthStencil) return D3DERR_INVALIDCALL;
  if (ds_ != s) {
    ds_ = s;
    // The depth-stencil state is marked along with the framebuffer because flushStates turns both
    // tests off while no depth surface is bound.
    dirty_ |= kDirtyFramebuffer | kDirtyDepthStencil;
  }
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = ds_;
  if (!ds_) return D3DERR_NOTFOUND;
  ds_->AddRef();
  return D3D_OK;
}

// The scene flag pairs BeginScene with EndScene and keeps Present outside a scene. Draws and
// clears do not look at it.
HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  if (status == Status::kOk) {
    makeCurrent();
    // Hands the queued commands to the driver without waiting for them, so the GPU can start on
    // the frame before Present.
    glFlush();
  }
  return D3D_OK;
}

// Clears the chosen buffers inside the viewport, cut down further by each rectangle. It bypasses
// flush(): a clear needs the targets attached but no shaders, so it works before any shader is
// set. On a device that is not ready it succeeds without doing anything.
HRESULT Device::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    return D3DERR_INVALIDCALL;
  if (status != Status::kOk) return D3D_OK;
  makeCurrent();
  flushFramebuffer();
  // Clears ignore the write masks and stay inside the viewport (and the rectangles).
  RasterState r = gl.raster;
  r.colorMask = 0xf;
  r.scissor = true;
  // Works on a copy of the tracked state with writes opened up, since GL applies the depth and
  // stencil write masks to clears and D3D9 does not.
  DepthStencilState ds = gl.depthStencil;
  ds.depthWrite = true;
  ds.stencilWriteMask = 0xffffffffu;
  gl.setDepthStencil(ds);
  float rgba[4];
  argbToFloats(color, rgba);
  const GLint st = (GLint)(stencil & 0xff);
  const RECT* list = static_cast<const RECT*>(rects);
  // Without rectangles the loop still runs once, for the viewport itself, and does not touch the
  // list, which may then be null.
  const DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    LONG x0 = viewport_.X, y0 = viewport_.Y, x1 = viewport_.X + viewport_.Width, y1 = viewport_.Y + viewport_.Height;
    if (count) {
      x0 = std::max(x0, list[i].left);
      y0 = std::max(y0, list[i].top);
      x1 = std::min(x1, list[i].right);
      y1 = std::min(y1, list[i].bottom);
      // A rectangle outside the viewport is skipped; its negative extent would be an invalid
      // scissor size. With a 640 x 480 viewport, a rectangle from (600, 400) to (700, 500) becomes
      // a scissor box at 600, 400 of 40 x 80.
      if (x0 >= x1 || y0 >= y1) continue;
    }
    r.scissorBox[0] = x0;
    r.scissorBox[1] = y0;
    r.scissorBox[2] = x1 - x0;
    r.scissorBox[3] = y1 - y0;
    gl.setRaster(r);
    // The index t works as GL's draw buffer number because flushFramebuffer puts target t at
    // colour attachment t.
    if (flags & D3DCLEAR_TARGET)
      for (int t = 0; t < kMaxRenderTargets; ++t)
        if (rt_[t]) glClearBufferfv(GL_COLOR, t, rgba);
    if (ds_) {
      // D16 has no stencil bits, so a stencil request on it is ignored while its depth is still
      // cleared. With D24S8 and both flags, one call clears the two together, as they share their
      // storage.
      const bool stencilFormat = ds_->desc().Format == D3DFMT_D24S8;
      if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL) && stencilFormat)
        glClearBufferfi(GL_DEPTH_STENCIL, 0, z, st);
      else if (flags & D3DCLEAR_ZBUFFER)
        glClearBufferfv(GL_DEPTH, 0, &z);
      else if ((flags & D3DCLEAR_STENCIL) && stencilFormat)
        glClearBufferiv(GL_STENCIL, 0, &st);
    }
  }
  // The clear left its own scissor, colour mask and write masks in the tracked state. The next
  // flush has to rebuild both groups from rs_.
  dirty_ |= kDirtyRaster | kDirtyDepthStencil;
  return D3D_OK;
}

// ---- Fixed-function state (stored; the game's passes use shaders) ----
int Device::matrixSlot(D3DTRANSFORMSTATETYPE state) const {
  // Index into transforms_; -1 marks a transform that is not kept, which the callers turn into an
  // invalid-call error.
  switch (state) {
    case D3DTS_WORLD: return 0;
    case D3DTS_VIEW: return 1;
    case D3DTS_PROJECTION: return 2;
    default: return -1;
  }
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  const int slot = matrixSlot(state);
  if (slot < 0 || !m) return D3DERR_INVALIDCALL;
  transforms_[slot] = *m;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
  const int slot = matrixSlot(state);
  if (slot < 0 || !m) return D3DERR_INVALIDCALL;
  *m = transforms_[slot];
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* v) {
  // An empty viewport is refused, which flushStates relies on when it divides by the width and
  // height.
  if (!v || !v->Width || !v->Height) return D3DERR_INVALIDCALL;
  viewport_ = *v;
  dirty_ |= kDirtyViewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* v) {
  if (!v) return D3DERR_INVALIDCALL;
  *v = viewport_;
  return D3D_OK;
}

// Stores the value and marks the group that flushStates must rebuild. A state newly read by
// flushStates has to be listed here in the matching group, or changing it would reach GL only when
// something else in the group changed.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if ((DWORD)state >= (DWORD)D3D9_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
  // Skipping unchanged values is valid because the one place that rewrites rs_ wholesale,
  // setDefaultState, marks every group dirty.
  if (rs_[state] == value) return D3D_OK;
  rs_[state] = value;
  switch (state) {
    case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
    case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
      dirty_ |= kDirtyBlend;
      break;
    case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS: case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
      dirty_ |= kDirtyDepthStencil;
      break;
    case D3DRS_CULLMODE: case D3DRS_FILLMODE: case D3DRS_COLORWRITEENABLE: case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
      dirty_ |= kDirtyRaster;
      break;
    case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC: case D3DRS_ALPHAREF:
      dirty_ |= kDirtyAlphaTest;
      break;
    default:
      break;  // fixed-function states: kept for Get only
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if ((DWORD)state >= (DWORD)D3D9_RENDER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = rs_[state];
  return D3D_OK;
}

// Maps a D3D sampler number to a texture unit, or -1. The vertex samplers share the first four
// units with the pixel samplers: vertex sampler 1 and pixel sampler 1 are both unit 1, so
// whichever was set last holds the unit.
static int samplerUnit(DWORD sampler) {
  if (sampler < (DWORD)kMaxUnits) return (int)sampler;
  if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler <= D3DVERTEXTEXTURESAMPLER3)
    return (int)(sampler - D3DVERTEXTEXTURESAMPLER0);
  return -1;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
  const int unit = samplerUnit(sampler);
  if (unit < 0) return D3DERR_INVALIDCALL;
  Texture* t = static_cast<Texture*>(texture);
  if (textures_[unit] != t) {
    textures_[unit] = t;
    // One bit per unit, so unit 5 sets 0x20. flushTextures then visits the changed units and no
    // others.
    dirtyTextures_ |= 1u << unit;
  }
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) {
  const int unit = samplerUnit(sampler);
  if (unit < 0 || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[unit];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= (DWORD)kStages || (DWORD)type >= (DWORD)D3DTSS_STATE_COUNT) return D3DERR_INVALIDCALL;
  tss_[stage][type] = value;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= (DWORD)kStages || (DWORD)type >= (DWORD)D3DTSS_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = tss_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  const int unit = samplerUnit(sampler);
  // Sampler state numbers start at 1, so 0 is invalid although the array has a slot for it.
  if (unit < 0 || type == 0 || type >= (DWORD)kSamplerStates) return D3DERR_INVALIDCALL;
  if (ss_[unit][type] != value) {
    ss_[unit][type] = value;
    dirtySamplers_ |= 1u << unit;
  }
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  const int unit = samplerUnit(sampler);
  if (unit < 0 || type == 0 || type >= (DWORD)kSamplerStates || !value) return D3DERR_INVALIDCALL;
  *value = ss_[unit][type];
  return D3D_OK;
}

// ---- Declarations, shaders, streams ----
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
  // Copies the element array up to and including its end marker, so the caller may free its own
  // afterwards. flushInput stops at that marker. Streams, usages and usage indices are
  // range-checked here, which lets flushInput index streams_ without checking again.
  if (!elements || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  std::vector<D3DVERTEXELEMENT9> list;
  for (int i = 0;; ++i) {
    // A declaration may have MAXD3DDECLLENGTH elements plus the marker. The limit also ends the
    // scan of an array whose marker was forgotten.
    if (i >= MAXD3DDECLLENGTH + 1) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9& e = elements[i];
    list.push_back(e);
    if (e.Stream == 0xFF) break;
    if (e.Stream >= kMaxStreams || e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > 15) return D3DERR_INVALIDCALL;
    // Compares the new element with those before it; j + 1 leaves out the element itself, which is
    // already in the list. Unused elements may repeat.
    for (size_t j = 0; j + 1 < list.size(); ++j)
      if (list[j].Usage == e.Usage && list[j].UsageIndex == e.UsageIndex && e.Type != D3DDECLTYPE_UNUSED &&
          list[j].Type != D3DDECLTYPE_UNUSED)
        return D3DERR_INVALIDCALL;  // one element per semantic
  }
  VertexDecl* d = new VertexDecl(this, std::move(list));
  ++refs_;
  *out = d;
  return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
  decl_ = static_cast<VertexDecl*>(decl);
  // A declaration and an FVF code replace each other, the later call winning. With a null
  // declaration and no FVF, flushInput enables no attributes.
  fvf_ = 0;
  dirty_ |= kDirtyInput;
  return D3D_OK;
}

// Translates an FVF code into a declaration, so flushInput has one format to deal with. Position,
// diffuse colour and one texture coordinate pair are supported; any other bit is refused. A code
// of 0 changes nothing.
HRESULT Device::SetFVF(DWORD fvf) {
  if (fvf & ~(DWORD)(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1)) return D3DERR_INVALIDCALL;
  if (!fvf) return D3D_OK;
  if (fvf != fvf_ || !fvfDecl_ || decl_) {
    std::vector<D3DVERTEXELEMENT9> list;
    // Elements follow the fixed FVF order without gaps: with all three flags the offsets are 0, 12
    // and 16, for a vertex of 24 bytes. Leaving out the position moves the colour to 0 and the
    // coordinates to 4.
    WORD offset = 0;
    if (fvf & D3DFVF_XYZ) {
      list.push_back({0, offset, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0});
      offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
      list.push_back({0, offset, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0});
      offset += 4;
    }
    if (fvf & D3DFVF_TEX1) list.push_back({0, offset, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0});
    list.push_back(D3DDECL_END());
    delete fvfDecl_;
    fvfDecl_ = new VertexDecl(this, std::move(list));
  }
  fvf_ = fvf;
  decl_ = nullptr;
  dirty_ |= kDirtyInput;
  return D3D_OK;
}

// Common path for both shader kinds. Errors in a single stage appear here, at creation; linking
// waits for flushProgram, because the partner stage is not known before a draw.
template <class S, class I>
HRESULT Device::createShader(const DWORD* function, uint32_t stage, I** out) {
  if (!function || !out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  makeCurrent();
  S* s = new S(this);
  HRESULT hr = compileShaderBlob(function, stage, &s->code);
  if (FAILED(hr)) {
    delete s;
    return hr;
  }
  ++refs_;
  *out = s;
  return D3D_OK;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) {
  return createShader<VertexShader>(function, hlslblob::kVertex, out);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) {
  return createShader<PixelShader>(function, hlslblob::kPixel, out);
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
  VertexShader* s = static_cast<VertexShader*>(shader);
  if (vs_ != s) {
    // flushStates decides on the guard band from the bound vertex shader, so a change in that
    // ability means the viewport and position fix must be worked out again even though the
    // viewport itself is the same.
    if (!vs_ || !s || vs_->code.guardBand != s->code.guardBand) dirty_ |= kDirtyViewport;
    vs_ = s;
    // Attribute locations come from the vertex shader, so the same declaration may have to be
    // wired up differently. A new pixel shader needs just the program.
    dirty_ |= kDirtyProgram | kDirtyInput;
  }
  return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
  PixelShader* s = static_cast<PixelShader*>(shader);
  if (ps_ != s) {
    ps_ = s;
    dirty_ |= kDirtyProgram;
  }
  return D3D_OK;
}

// Writes registers into the CPU copy and widens one dirty range per stage. If registers 4 to 7 are
// pending and register 20 is written, the range becomes 4 up to 21 and the unchanged ones between
// are sent too, in exchange for a single upload.
static HRESULT setConstants(float* regs, int* lo, int* hi, UINT start, const float* data, UINT count) {
  // Written as a subtraction so that a huge count cannot overflow start + count and slip past the
  // test; start is already known to be below kConstRegs.
  if (!data || start >= (UINT)kConstRegs || count > (UINT)kConstRegs - start) return D3DERR_INVALIDCALL;
  if (!count) return D3D_OK;
  memcpy(regs + start * 4, data, count * 16);
  *lo = std::min(*lo, (int)start);
  *hi = std::max(*hi, (int)(start + count));
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
  return setConstants(consts_[0], &constDirtyLo_[0], &constDirtyHi_[0], start, data, count);
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
  return setConstants(consts_[1], &constDirtyLo_[1], &constDirtyHi_[1], start, data, count);
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  if (stream >= (UINT)kMaxStreams) return D3DERR_INVALIDCALL;
  Stream& s = streams_[stream];
  // Null is allowed and unbinds the stream; flushInput then skips the elements that read from it.
  s.buffer = static_cast<VertexBuffer*>(buffer);
  s.offset = offset;
  s.stride = stride;
  dirty_ |= kDirtyInput;
  return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
  if (stream >= (UINT)kMaxStreams) return D3DERR_INVALIDCALL;
  // The top two bits are flags and the low 30 a number. INDEXEDDATA | 100 on stream 0 draws 100
  // instances, and INSTANCEDATA | 1 on stream 1 moves that stream on once per instance. A zero
  // number, both flags together, and instance data on stream 0 are refused.
  const UINT flags = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
  const UINT value = setting & 0x3fffffffu;
  if (!value || flags == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA) ||
      (stream == 0 && (flags & D3DSTREAMSOURCE_INSTANCEDATA)))
    return D3DERR_INVALIDCALL;
  if (streams_[stream].frequency != setting) {
    streams_[stream].frequency = setting;
    dirty_ |= kDirtyInput;
  }
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
  // No dirty bit is needed, since draw attaches the index buffer at every indexed call.
  indices_ = static_cast<IndexBuffer*>(buffer);
  return D3D_OK;
}

HRESULT Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) {
  // Event queries are the one kind offered. An unsupported type is reported before the null check
  // below, so asking with a null pointer tells the application whether the type exists.
  if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
  if (!out) return D3D_OK;  // a support check
  *out = nullptr;
  if (takeFailure(D3D9_FAIL_QUERY)) return D3DERR_NOTAVAILABLE;
  *out = new Query(this);
  ++refs_;
  return D3D_OK;
}

// ---- Bindings of dying objects ----
void Device::forgetTexture(Texture* t) {
  // A texture may be bound to several units, so the search does not stop at the first hit. Marking
  // the unit makes the next flush bind 0 there instead of leaving the old GL name in place.
  for (int u = 0; u < kMaxUnits; ++u)
    if (textures_[u] == t) {
      textures_[u] = nullptr;
      dirtyTextures_ |= 1u << u;
    }
}

// This can leave target 0 empty, which SetRenderTarget does not allow. viewportToTarget and
// flushFramebuffer therefore both cope with a null rt_[0].
void Device::forgetSurface(Surface* s) {
  for (Surface*& r : rt_)
    if (r == s) {
      r = nullptr;
      dirty_ |= kDirtyFramebuffer;
    }
  if (ds_ == s) {
    ds_ = nullptr;
    dirty_ |= kDirtyFramebuffer | kDirtyDepthStencil;
  }
}

void Device::forgetVertexBuffer(VertexBuffer* b) {
  for (Stream& s : streams_)
    if (s.buffer == b) {
      s.buffer = nullptr;
      dirty_ |= kDirtyInput;
    }
}

void Device::forgetIndexBuffer(IndexBuffer* b) {
  if (indices_ == b) indices_ = nullptr;
}

void Device::forgetDecl(VertexDecl* d) {
  if (decl_ == d) {
    decl_ = nullptr;
    dirty_ |= kDirtyInput;
  }
}

// Drops every linked program that contains the shader. The cache is keyed by address, so an entry
// left behind could match a new shader allocated at the same place and draw with the old code.
void Device::forgetShader(const Shader* s) {
  makeCurrent();
  for (auto it = programs_.begin(); it != programs_.end();) {
    if (it->first.first == s || it->first.second == s) {
      // Unbinding through gl sets the tracked program to 0, which flush() takes as a sign that a
      // program must be chosen again.
      if (gl.program == it->second) gl.useProgram(0);
      glDeleteProgram(it->second);
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
  if (vs_ && &vs_->code == s) vs_ = nullptr;
  if (ps_ && &ps_->code == s) ps_ = nullptr;
  dirty_ |= kDirtyProgram | kDirtyInput;
}

// ---- The flush before each draw ----
void Device::flushFramebuffer() {
  // Bound even when nothing changed, because Present leaves the window's framebuffer 0 bound.
  gl.bindDrawFramebuffer(fbo_);
  if (!(dirty_ & kDirtyFramebuffer)) return;
  GLenum buffers[kMaxRenderTargets];
  for (int i = 0; i < kMaxRenderTargets; ++i) {
    const GLuint tex = rt_[i] ? rt_[i]->glTexture() : 0;
    glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0 + i, tex, rt_[i] ? rt_[i]->glLevel() : 0);
    // Slots without a target get GL_NONE, so a shader output for them is discarded and the
    // remaining outputs keep their numbers.
    buffers[i] = tex ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
  }
  glNamedFramebufferDrawBuffers(fbo_, kMaxRenderTargets, buffers);
  const GLuint rb = ds_ ? ds_->renderbuffer() : 0;
  const bool stencil = ds_ && ds_->desc().Format == D3DFMT_D24S8;
  glNamedFramebufferRenderbuffer(fbo_, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, stencil ? 0 : rb);
  glNamedFramebufferRenderbuffer(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? rb : 0);
  gl.counters.stateChanges += 3;
  dirty_ &= ~kDirtyFramebuffer;
  // Checked just after a change of attachments, not at every draw. An incomplete framebuffer is
  // logged and the draw goes on; with no target 0 the message is left out.
  const GLenum st = glCheckNamedFramebufferStatus(fbo_, GL_DRAW_FRAMEBUFFER);
  if (st != GL_FRAMEBUFFER_COMPLETE && rt_[0]) glLogError("render targets incomplete (0x%04X)", st);
}

// Links a shader pair the first time it is drawn with and reuses the program afterwards. Both
// shaders must be set, which draw checks beforehand. If linking fails the dirty bit stays, so the
// next draw tries again.
bool Device::flushProgram(GLuint* program) {
  const auto key = std::make_pair<const Shader*, const Shader*>(&vs_->code, &ps_->code);
  auto it = programs_.find(key);
  GLuint p;
  if (it == programs_.end()) {
    p = linkProgram(vs_->code, ps_->code);
    if (!p) return false;
    programs_.emplace(key, p);
  } else {
    p = it->second;
  }
  gl.useProgram(p);
  *program = p;
  dirty_ &= ~kDirtyProgram;
  return true;
}

// Connects the declaration's elements to the vertex shader's inputs and the streams to their
// buffers. D3D matches by usage and index, GL by location, and the shader's inputLocation bridges
// the two. It depends on the declaration, the streams, the vertex shader and the UP state, so a
// change in any of them must set kDirtyInput.
void Device::flushInput() {
  const VertexDecl* decl = decl_ ? decl_ : (fvf_ ? fvfDecl_ : nullptr);
  uint32_t mask = 0;
  uint32_t streamsUsed = 0;
  if (decl) {
    for (const D3DVERTEXELEMENT9& e : decl->elements) {
      if (e.Stream == 0xFF) break;
      AttribFormat f;
      if (!attribFormat(e.Type, &f)) continue;
      const int loc = vs_->code.inputLocation(e.Usage, e.UsageIndex);
      // Elements the shader does not read are skipped, and if two elements lead to the same
      // location the first one keeps it.
      if (loc < 0 || loc >= kMaxAttribs || (mask & (1u << loc))) continue;
      // During DrawPrimitiveUP stream 0 reads the upload buffer, so it counts as filled even when
      // no vertex buffer is bound to it.
      const bool hasBuffer = (e.Stream == 0 && upActive_) || streams_[e.Stream].buffer;
      if (!hasBuffer) continue;  // the shader reads GL's constant attribute value instead
      glVertexArrayAttribFormat(vao_, loc, f.size, f.type, f.normalized, e.Offset);
      // The stream number doubles as GL's binding index, so several attributes can share one
      // buffer and its stride is set once per stream further down.
      glVertexArrayAttribBinding(vao_, loc, e.Stream);
      gl.counters.stateChanges += 2;
      mask |= 1u << loc;
      streamsUsed |= 1u << e.Stream;
    }
  }
  for (int loc = 0; loc < kMaxAttribs; ++loc) {
    const uint32_t bit = 1u << loc;
    // Only differences reach GL. With locations 0, 1 and 2 enabled and 0 and 2 wanted, the single
    // call is to disable 1.
    if ((mask & bit) && !(enabledAttribs_ & bit)) glEnableVertexArrayAttrib(vao_, loc);
    if (!(mask & bit) && (enabledAttribs_ & bit)) glDisableVertexArrayAttrib(vao_, loc);
  }
  enabledAttribs_ = mask;
  // Instancing is switched by stream 0. Without its INDEXEDDATA flag, a divisor left on another
  // stream is ignored and the data advances per vertex.
  const bool instancing = (streams_[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA) != 0;
  for (int s = 0; s < kMaxStreams; ++s) {
    if (!(streamsUsed & (1u << s))) continue;
    if (s == 0 && upActive_) {
      glVertexArrayVertexBuffer(vao_, 0, upBuffer_, 0, upStride_);
      glVertexArrayBindingDivisor(vao_, 0, 0);
    } else {
      const Stream& st = streams_[s];
      // The buffer cannot be null here: streamsUsed has the bit set only after an element found a
      // buffer.
      glVertexArrayVertexBuffer(vao_, s, st.buffer->core.buffer, st.offset, st.stride);
      const bool perInstance = instancing && (st.frequency & D3DSTREAMSOURCE_INSTANCEDATA);
      // Divisor 0 makes GL advance per vertex; n moves on after n instances. It is set both ways
      // because the vertex array remembers the last value.
      glVertexArrayBindingDivisor(vao_, s, perInstance ? (st.frequency & 0x3fffffffu) : 0);
    }
    gl.counters.stateChanges += 2;
  }
  dirty_ &= ~kDirtyInput;
}

// Rebuilds each marked group as a whole from the stored D3D state and hands it to gl. It reads
// more than rs_: the depth group depends on ds_, and the viewport group on the bound vertex shader
// and target 0, so changes to those must mark the groups as well.
void Device::flushStates() {
  if (dirty_ & kDirtyBlend) {
    BlendState b;
    b.enable = rs_[D3DRS_ALPHABLENDENABLE] != 0;
    b.srcRgb = blendFactor(rs_[D3DRS_SRCBLEND]);
    b.dstRgb = blendFactor(rs_[D3DRS_DESTBLEND]);
    b.eqRgb = blendOp(rs_[D3DRS_BLENDOP]);
    const bool separate = rs_[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    // Unless separate alpha blending is on, alpha follows the colour settings, whatever the alpha
    // states contain.
    b.srcAlpha = separate ? blendFactor(rs_[D3DRS_SRCBLENDALPHA]) : b.srcRgb;
    b.dstAlpha = separate ? blendFactor(rs_[D3DRS_DESTBLENDALPHA]) : b.dstRgb;
    b.eqAlpha = separate ? blendOp(rs_[D3DRS_BLENDOPALPHA]) : b.eqRgb;
    gl.setBlend(b);
    float c[4];
    argbToFloats(rs_[D3DRS_BLENDFACTOR], c);
    glBlendColor(c[0], c[1], c[2], c[3]);
  }
  if (dirty_ & kDirtyDepthStencil) {
    DepthStencilState d;
    // Without a depth surface both tests are off, even when the states ask for them. Disabling the
    // GL depth test also stops depth writes.
    d.depthTest = rs_[D3DRS_ZENABLE] != D3DZB_FALSE && ds_;
    d.depthFunc = compareFunc(rs_[D3DRS_ZFUNC]);
    d.depthWrite = rs_[D3DRS_ZWRITEENABLE] != 0;
    d.stencilTest = rs_[D3DRS_STENCILENABLE] != 0 && ds_;
    d.stencilFunc = compareFunc(rs_[D3DRS_STENCILFUNC]);
    d.stencilRef = (GLint)(rs_[D3DRS_STENCILREF] & 0xff);
    d.stencilMask = rs_[D3DRS_STENCILMASK];
    d.stencilFail = stencilOp(rs_[D3DRS_STENCILFAIL]);
    d.stencilZFail = stencilOp(rs_[D3DRS_STENCILZFAIL]);
    d.stencilPass = stencilOp(rs_[D3DRS_STENCILPASS]);
    d.stencilWriteMask = rs_[D3DRS_STENCILWRITEMASK];
    gl.setDepthStencil(d);
  }
  if (dirty_ & kDirtyRaster) {
    RasterState r;
    const DWORD cull = rs_[D3DRS_CULLMODE];
    r.cull = cull == D3DCULL_CW || cull == D3DCULL_CCW;
    r.cullFace = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;  // front = clockwise on screen
    r.polygonMode = rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                    : rs_[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                             : GL_FILL;
    r.colorMask = rs_[D3DRS_COLORWRITEENABLE] & 0xf;
    // Draws run without a scissor. Clear leaves its scissor switched on and relies on this rebuild
    // to remove it.
    r.scissor = false;
    // Both biases are floats stored as bits in a DWORD state; converting them by value would give
    // enormous numbers.
    r.depthBias = asFloat(rs_[D3DRS_DEPTHBIAS]);
    r.slopeBias = asFloat(rs_[D3DRS_SLOPESCALEDEPTHBIAS]);
    gl.setRaster(r);
  }
  if (dirty_ & kDirtyAlphaTest) {
    // The first value is the D3D comparison number, or 0 for no test; D3DCMP values start at 1, so
    // 0 is free for that. The reference stays in the range 0 to 255 and is not scaled to 0 to 1.
    const float a[4] = {rs_[D3DRS_ALPHATESTENABLE] ? (float)rs_[D3DRS_ALPHAFUNC] : 0.0f,
                        (float)(rs_[D3DRS_ALPHAREF] & 0xff), 0, 0};
    glNamedBufferSubData(alphaUbo_, 0, sizeof a, a);
    ++gl.counters.uploads;
  }
  if (dirty_ & kDirtyViewport) {
    // Guard band: llvmpipe clips every primitive of a draw geometrically (a slow path) as soon
    // as one vertex lies outside the viewport. A viewport over the whole target is therefore
    // widened to four times its size with the positions scaled by 1/4, which maps every vertex
    // to exactly the same window position (scaling by a power of two is exact); the framebuffer
    // edges cut what lies beyond. Depth clipping is unchanged.
    const UINT W = viewport_.Width, H = viewport_.Height;
    // Applies when the viewport is the whole target, since the target's edges then do the cutting
    // that a smaller viewport would need clipping for. Even sizes keep 3 * W / 2 a whole number,
    // and the widened size must be within the driver's limits.
    guardBandOn_ = guardBand_ && vs_ && vs_->code.guardBand && rt_[0] && viewport_.X == 0 && viewport_.Y == 0 &&
                   W == rt_[0]->desc().Width && H == rt_[0]->desc().Height && W % 2 == 0 && H % 2 == 0 &&
                   4 * W <= (UINT)maxViewport_[0] && 4 * H <= (UINT)maxViewport_[1];
    // For 640 x 480 the viewport starts at -960, -720 and measures 2560 x 1920. A vertex at x = 1
    // is scaled to 0.25 and lands at -960 + 1.25 / 2 * 2560 = 640, the right edge as before; x =
    // -1 lands at 0.
    if (guardBandOn_)
      gl.setViewport(-(GLint)(3 * W / 2), -(GLint)(3 * H / 2), 4 * W, 4 * H, viewport_.MinZ, viewport_.MaxZ);
    else
      gl.setViewport(viewport_.X, viewport_.Y, viewport_.Width, viewport_.Height, viewport_.MinZ, viewport_.MaxZ);
    // Half a pixel right and down, less 1/128 pixel: a D3D9 edge through a pixel centre then
    // lies just before GL's centre, so ties follow D3D9's top-left rule on both axes (GL breaks
    // ties in y the other way round with rows running top-down).
    constexpr float kShift = 1.0f - 2.0f / 128.0f;
    // Clip space spans 2 units, so 1/width is half a pixel. kShift is 0.984375, which makes the
    // move 0.4921875 pixel: a half less 1/128. The y term is negative because clip space y points
    // up. The third value is the position scale that matches the viewport chosen above.
    const float fix[4] = {kShift / viewport_.Width, -kShift / viewport_.Height, guardBandOn_ ? 0.25f : 1.0f, 0};
    glNamedBufferSubData(posFixUbo_, 0, sizeof fix, fix);
    ++gl.counters.uploads;
  }
  dirty_ &= ~(kDirtyBlend | kDirtyDepthStencil | kDirtyRaster | kDirtyAlphaTest | kDirtyViewport);
}

// Returns a sampler object for the unit's current states, made on first use and shared by all
// units with the same settings. An object is not altered once cached and lives until destroyGl, so
// a state change selects another object.
GLuint Device::samplerFor(int unit) {
  SamplerKey key;
  memcpy(key.v, ss_[unit], sizeof key.v);
  auto it = samplerCache_.find(key);
  if (it != samplerCache_.end()) return it->second;
  const DWORD* s = ss_[unit];
  GLuint sm;
  glCreateSamplers(1, &sm);
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, addressMode(s[D3DSAMP_ADDRESSU]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, addressMode(s[D3DSAMP_ADDRESSV]));
  glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, addressMode(s[D3DSAMP_ADDRESSW]));
  float border[4];
  argbToFloats(s[D3DSAMP_BORDERCOLOR], border);
  glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
  // GL has no anisotropic filter enum, so LINEAR and everything above it count as linear;
  // anisotropy is set separately at the end.
  const bool magLinear = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
  const bool minLinear = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
  glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
  GLenum minFilter;
  // GL folds D3D's separate min and mip filters into one value. With D3DTEXF_NONE the plain forms
  // are used, which read the base level alone however many levels the texture has.
  switch (s[D3DSAMP_MIPFILTER]) {
    case D3DTEXF_NONE: minFilter = minLinear ? GL_LINEAR : GL_NEAREST; break;
    case D3DTEXF_POINT: minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
    default: minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
  }
  glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minFilter);
  glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, asFloat(s[D3DSAMP_MIPMAPLODBIAS]));
  // D3D's MAXMIPLEVEL names the most detailed level allowed, which in GL is the lowest LOD: a
  // value of 2 keeps levels 0 and 1 from being used.
  glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, (float)s[D3DSAMP_MAXMIPLEVEL]);
  // The parameter exists just with the extension, and GL rejects values below 1, hence the lower
  // limit.
  if (s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    glSamplerParameterf(sm, GL_TEXTURE_MAX_ANISOTROPY_EXT, (float)std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY]));
  samplerCache_.emplace(key, sm);
  return sm;
}

void Device::flushTextures() {
  // m &= m - 1 clears the lowest set bit, so the loop runs once per changed unit: 0b10100 visits
  // unit 2, then unit 4.
  for (uint32_t m = dirtyTextures_; m; m &= m - 1) {
    const int u = __builtin_ctz(m);
    gl.bindTexture(u, textures_[u] ? textures_[u]->glTexture() : 0);
  }
  for (uint32_t m = dirtySamplers_; m; m &= m - 1) {
    const int u = __builtin_ctz(m);
    // Sampler objects are bound to units, not to textures, so one texture can be read with
    // different settings on two units, as in D3D9.
    gl.bindSampler(u, samplerFor(u));
  }
  dirtyTextures_ = dirtySamplers_ = 0;
}

void Device::flushConstants() {
  for (int s = 0; s < 2; ++s) {
    // An empty range has lo at or above hi. With lo 4 and hi 8, the upload covers 64 bytes from
    // byte 64, read from float 16 of the CPU copy.
    if (constDirtyLo_[s] >= constDirtyHi_[s]) continue;
    glNamedBufferSubData(constUbo_[s], constDirtyLo_[s] * 16, (constDirtyHi_[s] - constDirtyLo_[s]) * 16,
                         consts_[s] + constDirtyLo_[s] * 4);
    ++gl.counters.uploads;
    // The empty range is written back to front, so the next min and max in setConstants take over
    // the first new range as it is.
    constDirtyLo_[s] = kConstRegs;
    constDirtyHi_[s] = 0;
  }
}

// Brings GL in line with the stored state before a draw. A program that cannot be linked ends it
// early; the dirty bits of the later steps stay set, so the next successful flush still carries
// them out. draw must have checked that both shaders are present.
HRESULT Device::flush() {
  makeCurrent();
  flushFramebuffer();
  GLuint program = gl.program;
  // The tracked program is 0 before the first draw and after forgetShader removed the one in use,
  // so it is tested as well as the dirty bit.
  if ((dirty_ & kDirtyProgram) || !program) {
    if (!flushProgram(&program)) return D3DERR_INVALIDCALL;
  }
  if (dirty_ & kDirtyInput) flushInput();
  flushStates();
  flushTextures();
  flushConstants();
  if (debugChecks_) checkTargetsNotSampled();
  return D3D_OK;
}

// Sampling a texture while rendering into it is undefined in GL (and refused by D3D9).
void Device::checkTargetsNotSampled() {
  // Looks at the units either shader really samples; a texture merely left bound to an unused unit
  // is not reported.
  const uint32_t units = vs_->code.samplerUnits | ps_->code.samplerUnits;
  for (uint32_t m = units; m; m &= m - 1) {
    const int u = __builtin_ctz(m);
    if (!textures_[u]) continue;
    for (int k = 0; k < kMaxRenderTargets; ++k) {
      // Any level of the texture counts, not just the one being rendered to. The back buffer has
      // no containing texture and is left out by the kind test.
      if (rt_[k] && rt_[k]->kind() == Surface::kTextureLevel && rt_[k]->container == textures_[u]) {
        ++gl.counters.targetsSampled;
        glLogError("sampler %d reads the texture that is render target %d", u, k);
      }
    }
  }
}

// Common path of all draw calls. start is the first vertex, or the first index when indexed;
// baseVertex matters only in the indexed case. An unknown type is an error even on a lost device,
// whereas a missing shader is logged once per device and the draw skipped with success.
HRESULT Device::draw(D3DPRIMITIVETYPE type, UINT prims, bool indexed, INT baseVertex, UINT start) {
  GLenum mode;
  UINT count;
  if (!primitiveShape(type, prims, &mode, &count)) return D3DERR_INVALIDCALL;
  if (status != Status::kOk || !prims) return D3D_OK;  // a lost device drops draws
  if (!vs_ || !ps_) {
    if (!warnedNoShader_) glLogError("draw without a vertex and a pixel shader: nothing drawn");
    warnedNoShader_ = true;
    return D3D_OK;
  }
  if (indexed && !indices_) return D3DERR_INVALIDCALL;
  HRESULT hr = flush();
  if (FAILED(hr)) return hr;
  if (indexed) {
    const bool wide = indices_->core.format == D3DFMT_INDEX32;
    const size_t offset = (size_t)start * (wide ? 4 : 2);
    // Checks the range against the index buffer before GL reads it. Two listed triangles from
    // index 6 with 16-bit indices start at byte 12 and need 12 more, so the buffer must have at
    // least 24 bytes. The sums are in size_t and so do not wrap at 32 bits on a 64-bit build.
    if (offset + (size_t)count * (wide ? 4 : 2) > indices_->core.size) return D3DERR_INVALIDCALL;
    glVertexArrayElementBuffer(vao_, indices_->core.buffer);
    const UINT freq = streams_[0].frequency;
    // Stream 0 carries the instance count when it is flagged as indexed data; otherwise one
    // instance is drawn.
    const GLsizei instances = (freq & D3DSTREAMSOURCE_INDEXEDDATA) ? (GLsizei)(freq & 0x3fffffffu) : 1;
    // GL takes the byte offset into the bound index buffer in the form of a pointer. baseVertex is
    // added to each index after it is fetched.
    glDrawElementsInstancedBaseVertex(mode, count, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                      reinterpret_cast<const void*>(offset), instances, baseVertex);
  } else {
    glDrawArrays(mode, start, count);
  }
  ++gl.counters.draws;
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT prims) {
  return draw(type, prims, false, 0, startVertex);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                     UINT prims) {
  // The lowest vertex index and the vertex count passed by the caller are hints that GL does not
  // need, so they are dropped.
  return draw(type, prims, true, baseVertex, startIndex);
}

// Draws from client memory by placing the vertices in upBuffer_ and letting it stand in for stream
// 0 during this one draw. upActive_ must be cleared again straight after, or later draws would
// read this buffer in place of their own stream.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT prims, const void* data, UINT stride) {
  GLenum mode;
  UINT count;
  if (!data || !stride || !primitiveShape(type, prims, &mode, &count)) return D3DERR_INVALIDCALL;
  HRESULT hr = D3D_OK;
  if (status == Status::kOk && prims) {
    makeCurrent();
    // Replacing the whole store, rather than overwriting it, lets the driver supply new memory
    // while earlier draws still read the old. Two listed triangles with a stride of 24 upload 6 *
    // 24 = 144 bytes.
    glNamedBufferData(upBuffer_, (GLsizeiptr)count * stride, data, GL_STREAM_DRAW);
    ++gl.counters.uploads;
    upActive_ = true;
    upStride_ = stride;
    dirty_ |= kDirtyInput;
    hr = draw(type, prims, false, 0, 0);
    upActive_ = false;
  }
  // D3D9 leaves stream 0 unset after this call, so the application must set it again before an
  // ordinary draw. The instancing frequency is kept, and the dirty bit makes flushInput detach the
  // upload buffer.
  streams_[0] = Stream{nullptr, 0, 0, streams_[0].frequency};
  dirty_ |= kDirtyInput;
  return hr;
}

// ---- The Direct3D object ----
class Direct3D9 final : public IDirect3D9 {
 public:
  ULONG AddRef() override { return ++refs_; }
  // A device takes no reference to this object, so the application may release the two in either
  // order.
  ULONG Release() override {
    if (--refs_ > 0) return refs_;
    delete this;
    return 0;
  }
  UINT GetAdapterCount() override { return 1; }
  // There is a single adapter, reported with the desktop mode of display 0.
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return D3DERR_NOTAVAILABLE;
    *mode = D3DDISPLAYMODE{(UINT)m.w, (UINT)m.h, (UINT)m.refresh_rate, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params || params->BackBufferCount > 1 ||
        params->MultiSampleType != D3DMULTISAMPLE_NONE)
      return D3DERR_INVALIDCALL;
    // The device window takes precedence and the focus window is the fallback; a handle with no
    // SDL window behind it is an invalid call.
    SDL_Window* w = platformSdlWindowOf(params->hDeviceWindow ? params->hDeviceWindow : focus);
    if (!w) return D3DERR_INVALIDCALL;
    // Comes after the argument checks, so an invalid request does not use up a simulated failure.
    if (failNextDevices > 0) {
      --failNextDevices;
      return D3DERR_NOTAVAILABLE;
    }
    Device* d = new Device(w, focus);
    HRESULT hr = d->init(params);
    // The destructor copes with a device at whatever stage init() stopped, including one with no
    // context, and *out stays null.
    if (FAILED(hr)) {
      delete d;
      return hr;
    }
    *out = d;
    return D3D_OK;
  }

 private:
  ULONG refs_ = 1;
};

}  // namespace d3d9gl

using d3d9gl::Device;

// Returns null on a wrong SDK version or when video cannot be started; the latter must succeed
// before CreateDevice can use SDL windows and contexts.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  if (!platformInitVideo()) return nullptr;
  return new d3d9gl::Direct3D9;
}

// Only the status changes; the GL context and its objects are kept. From here on draws and clears
// are dropped, and Present and Reset report the loss until d3d9RegainDevice is called.
void d3d9LoseDevice(IDirect3DDevice9* device) {
  if (device) static_cast<Device*>(device)->status = Device::Status::kLost;
}

// Moves a lost device on to the state in which Reset is accepted. A device in any other state is
// left alone, so a stray call cannot make a working one demand a Reset.
void d3d9RegainDevice(IDirect3DDevice9* device) {
  Device* d = static_cast<Device*>(device);
  if (d && d->status == Device::Status::kLost) d->status = Device::Status::kNotReset;
}

// Sets the countdown that takeFailure uses up; a new count replaces the old one and 0 cancels it.
// The range test treats D3D9_FAIL_DEVICE, the kind that makes Reset fail, as the last one, so a
// kind added after it needs the limit moved.
void d3d9FailNextCreations(IDirect3DDevice9* device, D3D9FailKind kind, int count) {
  if (device && kind >= 0 && kind <= D3D9_FAIL_DEVICE) static_cast<Device*>(device)->failNext[kind] = count;
}

void d3d9FailNextDeviceCreations(int count) { d3d9gl::failNextDevices = count; }

// Returns a snapshot by value, which later draws do not change. A null device gives zeroed
// counters.
D3D9Counters d3d9GetCounters(IDirect3DDevice9* device) {
  return device ? static_cast<Device*>(device)->gl.counters : D3D9Counters{};
}

void d3d9ResetCounters(IDirect3DDevice9* device) {
  if (device) static_cast<Device*>(device)->gl.counters = D3D9Counters{};
}

int d3d9DefaultPoolCount(IDirect3DDevice9* device) {
  return device ? static_cast<Device*>(device)->defaultPoolCount : 0;
}

uint64_t d3d9AvailableVideoMemory(IDirect3DDevice9* device) {
  return device ? static_cast<Device*>(device)->availableVideoMemory() : 0;
}

const char* d3d9VideoMemorySource(IDirect3DDevice9* device) {
  return device ? static_cast<Device*>(device)->videoMemory.name() : nullptr;
}

const char* d3d9CheckStateCache(IDirect3DDevice9* device) {
  if (!device) return nullptr;
  Device* d = static_cast<Device*>(device);
  // The check concerns this device's GL state, so its context has to be the current one first.
  d->makeCurrent();
  return d->gl.check();
}
