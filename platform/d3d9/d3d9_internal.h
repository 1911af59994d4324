#pragma once
// Internals of the Direct3D 9 layer: the API objects (thin wrappers over GL storage plus their
// D3D description) and the GL back end with its state cache. Only platform/d3d9/*.cpp include
// this file.
#include <epoxy/gl.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct SDL_Window;

namespace d3d9gl {

class Device;
class Texture;

// Where the driver tells the video memory: a live free figure (NVX, ATI) or the renderer's size
// (Mesa), less what the device allocated. kNone: no figure exists, and none is invented.
struct VideoMemory {
  enum Source { kNone, kNvx, kAti, kMesa } source = kNone;
  uint64_t totalBytes = 0;  // kMesa only
  const char* name() const;  // the extension, null for kNone
  uint64_t freeBytes(uint64_t allocated) const;  // with the context current
};
VideoMemory findVideoMemorySource(SDL_Window* window);  // with the context current
class Surface;
class Shader;

constexpr int kMaxStreams = 16;
constexpr int kMaxUnits = 32;        // texture units / sampler registers
constexpr int kMaxRenderTargets = 4;
constexpr int kMaxAttribs = 16;
constexpr int kConstRegs = 256;      // float4 registers per stage
constexpr int kSamplerStates = 14;   // D3DSAMP_* 1..13
constexpr int kStages = 8;           // texture stages (fixed function, stored only)

// ---- Formats ----
struct FormatInfo {
  D3DFORMAT format;
  GLenum internalFormat;
  GLenum uploadFormat;  // for uncompressed formats
  GLenum uploadType;
  int bytesPerPixel;    // 0 for block-compressed formats
  int blockBytes;       // bytes per 4x4 block, 0 when not compressed
  bool renderable;
  GLint swizzle[4];     // D3D9 reads missing channels as 1
};
const FormatInfo* formatInfo(D3DFORMAT format);
// Bytes per row of pixels (or of 4x4 blocks) and the number of such rows.
UINT formatPitch(const FormatInfo& f, UINT width);
UINT formatRows(const FormatInfo& f, UINT height);
UINT levelCountFor(UINT width, UINT height);

// ---- GL back end: every GL state change goes through this cache ----
struct BlendState {
  bool enable = false;
  GLenum srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
  GLenum eqRgb = GL_FUNC_ADD, eqAlpha = GL_FUNC_ADD;
  bool operator==(const BlendState&) const = default;
};
struct DepthStencilState {
  bool depthTest = false;
  GLenum depthFunc = GL_LESS;
  bool depthWrite = true;
  bool stencilTest = false;
  GLenum stencilFunc = GL_ALWAYS;
  GLint stencilRef = 0;
  GLuint stencilMask = 0xffffffffu;
  GLenum stencilFail = GL_KEEP, stencilZFail = GL_KEEP, stencilPass = GL_KEEP;
  GLuint stencilWriteMask = 0xffffffffu;
  bool operator==(const DepthStencilState&) const = default;
};
struct RasterState {
  bool cull = false;
  GLenum cullFace = GL_BACK;
  GLenum polygonMode = GL_FILL;
  DWORD colorMask = 0xf;  // D3DCOLORWRITEENABLE bits
  bool scissor = false;
  GLint scissorBox[4] = {0, 0, 0, 0};
  float depthBias = 0, slopeBias = 0;
  bool operator==(const RasterState&) const = default;
};

class GlCache {
 public:
  void init(bool enabled);
  void useProgram(GLuint program);
  void bindDrawFramebuffer(GLuint fbo);
  void setBlend(const BlendState& s);
  void setDepthStencil(const DepthStencilState& s);
  void setRaster(const RasterState& s);
  void setViewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ);
  void bindTexture(int unit, GLuint texture);
  void bindSampler(int unit, GLuint sampler);
  // Forget what GL holds for this texture name (it was deleted).
  void forgetTexture(GLuint texture);
  const char* check() const;  // first mismatch against glGet, or null
  D3D9Counters counters = {};

  // The values GL holds now (as far as the cache knows).
  GLuint program = 0, drawFbo = 0;
  BlendState blend;
  DepthStencilState depthStencil;
  RasterState raster;
  GLint viewport[4] = {0, 0, 0, 0};
  float depthRange[2] = {0, 1};
  GLuint textures[kMaxUnits] = {};
  GLuint samplers[kMaxUnits] = {};

 private:
  bool enabled_ = true;
  bool changed(bool same) {
    if (same && enabled_) return false;
    ++counters.stateChanges;
    return true;
  }
};

// ---- API objects ----
class Texture final : public IDirect3DTexture9 {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format,
          D3DPOOL pool);
  ~Texture() override;
  bool create();  // the GL storage; false on failure

  ULONG AddRef() override;
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return levels_; }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  UINT width(UINT level) const;
  UINT height(UINT level) const;
  const FormatInfo* format() const { return format_; }
  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }
  GLuint glTexture() const { return tex_; }
  size_t bytes() const { return bytes_; }
  Device* device() const { return device_; }

 private:
  struct Level {
    std::vector<uint8_t> shadow;  // CPU copy for lockable textures
    bool locked = false;
    RECT lockRect = {};
    DWORD lockFlags = 0;
    Surface* surface = nullptr;
  };
  Device* device_;
  ULONG refs_ = 1;
  UINT width_, height_, levels_;
  DWORD usage_;
  const FormatInfo* format_;
  D3DPOOL pool_;
  GLuint tex_ = 0;
  size_t bytes_ = 0;
  std::vector<Level> level_;
  bool lockable() const;
};

class Surface final : public IDirect3DSurface9 {
 public:
  enum Kind { kTextureLevel, kDepthStencil, kPlain, kBackBuffer };
  Surface(Device* device, Kind kind, const D3DSURFACE_DESC& desc, const FormatInfo* format);
  ~Surface() override;

  ULONG AddRef() override;
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  Kind kind() const { return kind_; }
  const D3DSURFACE_DESC& desc() const { return desc_; }
  const FormatInfo* format() const { return format_; }
  // The GL texture and level a colour surface renders into or is read from (0 for none).
  GLuint glTexture() const;
  UINT glLevel() const { return level_; }
  GLuint renderbuffer() const { return renderbuffer_; }
  uint8_t* memory() { return memory_.data(); }
  UINT pitch() const { return pitch_; }

  // The back buffer or a level of a render-target texture.
  bool isRenderTarget() const {
    return kind_ == kBackBuffer || (kind_ == kTextureLevel && (container->usage() & D3DUSAGE_RENDERTARGET));
  }

  // Texture-level surfaces.
  Texture* container = nullptr;
  // Depth-stencil surfaces.
  bool createRenderbuffer();

 private:
  Device* device_;
  Kind kind_;
  D3DSURFACE_DESC desc_;
  const FormatInfo* format_;
  ULONG refs_ = 1;
  UINT level_ = 0;
  GLuint renderbuffer_ = 0;
  std::vector<uint8_t> memory_;  // plain surfaces
  UINT pitch_ = 0;
  bool locked_ = false;
  friend class Texture;
  friend class Device;
};

// Vertex and index buffers share one implementation.
struct BufferCore {
  Device* device = nullptr;
  ULONG refs = 1;
  UINT size = 0;
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  DWORD fvf = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;  // index format
  GLuint buffer = 0;
  std::vector<uint8_t> shadow;
  bool locked = false;
  UINT lockOffset = 0, lockSize = 0;
  DWORD lockFlags = 0;
  ~BufferCore();  // deletes the GL buffer
  bool create();
  HRESULT lock(UINT offset, UINT size, void** data, DWORD flags);
  HRESULT unlock();
};

class VertexBuffer final : public IDirect3DVertexBuffer9 {
 public:
  BufferCore core;
  ULONG AddRef() override { return ++core.refs; }
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return core.lock(offset, size, data, flags); }
  HRESULT Unlock() override { return core.unlock(); }
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
};

class IndexBuffer final : public IDirect3DIndexBuffer9 {
 public:
  BufferCore core;
  ULONG AddRef() override { return ++core.refs; }
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override { return core.lock(offset, size, data, flags); }
  HRESULT Unlock() override { return core.unlock(); }
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
};

class VertexDecl final : public IDirect3DVertexDeclaration9 {
 public:
  VertexDecl(Device* device, std::vector<D3DVERTEXELEMENT9> list) : elements(std::move(list)), device_(device) {}
  ~VertexDecl() override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override;
  std::vector<D3DVERTEXELEMENT9> elements;  // with the end marker
 private:
  Device* device_;
  ULONG refs_ = 1;
};

class Shader {
 public:
  GLuint shader = 0;
  uint32_t stage = 0;
  // Vertex inputs: location by (usage << 8 | usage index); -1 where the shader has none.
  int inputLocation(int usage, int usageIndex) const;
  std::vector<std::pair<int, int>> inputs;  // (usage << 8 | index, location) from the blob
  uint32_t samplerUnits = 0;                 // bit N: the stage reads sampler N
  bool guardBand = false;                    // vertex stage: scales its position by tessPosFix.z
};

// A vertex or a pixel shader object: the compiled stage and the device reference it holds.
template <class Interface>
class ShaderObject final : public Interface {
 public:
  ShaderObject(Device* device) : device_(device) {}
  ~ShaderObject() override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  Shader code;
 private:
  Device* device_;
  ULONG refs_ = 1;
};
using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

class Query final : public IDirect3DQuery9 {
 public:
  Query(Device* device) : device_(device) {}
  ~Query() override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  D3DQUERYTYPE GetType() override { return D3DQUERYTYPE_EVENT; }
  DWORD GetDataSize() override { return sizeof(BOOL); }
  HRESULT Issue(DWORD flags) override;
  HRESULT GetData(void* data, DWORD size, DWORD flags) override;
 private:
  Device* device_;
  ULONG refs_ = 1;
  GLsync sync_ = nullptr;
};

// GL shader compilation (d3d9_shader.cpp).
HRESULT compileShaderBlob(const DWORD* function, uint32_t stage, Shader* out);
GLuint linkProgram(const Shader& vs, const Shader& ps);

void glLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- The device: D3D9 state (front end) resolved into GL by one flush before each draw ----
class Device final : public IDirect3DDevice9 {
 public:
  Device(SDL_Window* window, HWND hwnd);
  ~Device() override;
  HRESULT init(D3DPRESENT_PARAMETERS* params);

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                    HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const POINT* destPoint) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

  // ---- for the resource objects ----
  enum class Status { kOk, kLost, kNotReset };
  Status status = Status::kOk;
  GlCache gl;
  int defaultPoolCount = 0;
  size_t allocatedBytes = 0;
  VideoMemory videoMemory;
  uint64_t availableVideoMemory();
  int failNext[5] = {};
  bool takeFailure(D3D9FailKind kind);
  void makeCurrent();
  // An object is dying: drop every binding that names it.
  void forgetTexture(Texture* texture);
  void forgetSurface(Surface* surface);
  void forgetVertexBuffer(VertexBuffer* buffer);
  void forgetIndexBuffer(IndexBuffer* buffer);
  // Vertex and index buffers share their creation and their last release.
  template <class B, class I>
  HRESULT createBuffer(B* buffer, UINT length, DWORD usage, D3DPOOL pool, I** out);
  template <class B>
  ULONG releaseBuffer(B* buffer, void (Device::*forget)(B*));
  // Vertex and pixel shaders share their creation.
  template <class S, class I>
  HRESULT createShader(const DWORD* function, uint32_t stage, I** out);
  void forgetDecl(VertexDecl* decl);
  void forgetShader(const Shader* shader);
  ULONG releaseChild();  // a child object died: the reference it held on the device
  GLuint backBufferTexture() const { return backTex_[backIndex_]; }
  // Copies a colour surface's pixels into memory with the given pitch, rows top first.
  bool readPixels(Surface* source, uint8_t* dest, UINT pitch);

 private:
  enum Dirty : uint32_t {
    kDirtyFramebuffer = 1 << 0,
    kDirtyProgram = 1 << 1,
    kDirtyInput = 1 << 2,
    kDirtyBlend = 1 << 3,
    kDirtyDepthStencil = 1 << 4,
    kDirtyRaster = 1 << 5,
    kDirtyViewport = 1 << 6,
    kDirtyAlphaTest = 1 << 7,
    kDirtyAll = 0xffffffffu,
  };
  struct Stream {
    VertexBuffer* buffer = nullptr;
    UINT offset = 0, stride = 0;
    UINT frequency = 1;
  };
  struct SamplerKey {
    DWORD v[kSamplerStates];
    bool operator<(const SamplerKey& o) const;
  };

  SDL_Window* window_;
  HWND hwnd_;
  void* context_ = nullptr;
  ULONG refs_ = 1;
  D3DPRESENT_PARAMETERS params_ = {};
  UINT backWidth_ = 0, backHeight_ = 0;
  GLuint backTex_[2] = {0, 0};  // back buffer and last presented picture
  int backIndex_ = 0;
  Surface* backSurface_ = nullptr;
  bool inScene_ = false;

  // GL objects of the device.
  GLuint vao_ = 0, fbo_ = 0, readFbo_ = 0, upBuffer_ = 0;
  GLuint constUbo_[2] = {0, 0}, posFixUbo_ = 0, alphaUbo_ = 0;
  std::map<SamplerKey, GLuint> samplerCache_;
  std::map<std::pair<const Shader*, const Shader*>, GLuint> programs_;

  // D3D state.
  DWORD rs_[D3D9_RENDER_STATE_COUNT] = {};
  DWORD ss_[kMaxUnits][kSamplerStates] = {};
  DWORD tss_[kStages][D3DTSS_STATE_COUNT] = {};
  Texture* textures_[kMaxUnits] = {};
  Stream streams_[kMaxStreams];
  IndexBuffer* indices_ = nullptr;
  VertexDecl* decl_ = nullptr;
  VertexDecl* fvfDecl_ = nullptr;  // owned; what SetFVF selects
  DWORD fvf_ = 0;
  VertexShader* vs_ = nullptr;
  PixelShader* ps_ = nullptr;
  float consts_[2][kConstRegs * 4] = {};
  int constDirtyLo_[2] = {kConstRegs, kConstRegs}, constDirtyHi_[2] = {0, 0};
  Surface* rt_[kMaxRenderTargets] = {};
  Surface* ds_ = nullptr;
  D3DVIEWPORT9 viewport_ = {};
  D3DMATRIX transforms_[3] = {};  // world, view, projection
  uint32_t dirty_ = kDirtyAll;
  uint32_t dirtyTextures_ = 0xffffffffu, dirtySamplers_ = 0xffffffffu;
  bool upActive_ = false;  // stream 0 is the user-pointer buffer for this draw
  UINT upStride_ = 0;
  uint32_t enabledAttribs_ = 0;
  bool warnedNoShader_ = false;
  bool guardBand_ = true;     // TESSARIL_GL_NO_GUARD_BAND=1 turns it off (for comparisons)
  bool guardBandOn_ = false;  // the viewport in GL is the widened one
  GLint maxViewport_[2] = {0, 0};

  void destroyGl();
  bool createBackBuffers(UINT width, UINT height);
  void destroyBackBuffers();
  void setDefaultState();
  void applyWindowMode(const D3DPRESENT_PARAMETERS& p, UINT* width, UINT* height);
  void viewportToTarget();
  void paceToRefresh();
  bool debugChecks_ = false;  // TESSARIL_GL_DEBUG=1
  void checkTargetsNotSampled();
  uint64_t lastPresentNs_ = 0;  // when the last paced Present returned
  HRESULT flush();  // resolves the dirty state into GL before a draw
  void flushFramebuffer();
  bool flushProgram(GLuint* program);
  void flushInput();
  void flushStates();
  void flushTextures();
  void flushConstants();
  GLuint samplerFor(int unit);
  HRESULT draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, INT baseVertex, UINT start);
  int matrixSlot(D3DTRANSFORMSTATETYPE state) const;
};

}  // namespace d3d9gl
