// API objects: textures, surfaces, buffers, declarations, shader wrappers and event queries.
// Each wraps GL storage plus the D3D description; when the last reference goes, the device
// drops every binding that names the object, then the GL storage is deleted.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9_internal.h"

namespace d3d9gl {

namespace {
// The rectangle a lock covers (the whole width x height image without one) and the offset of
// its first byte; false when it is empty or reaches outside the image.
bool lockArea(const FormatInfo& f, UINT pitch, UINT width, UINT height, const RECT* rect, RECT* area,
              size_t* offset) {
  const RECT r = rect ? *rect : RECT{0, 0, (LONG)width, (LONG)height};
  // Left equal to right, or top equal to bottom, is refused, so an accepted area holds at least
  // one pixel. Block formats count the offset in whole 4x4 blocks: left 8, top 4, 8-byte blocks
  // and a pitch of 64 give 64 + 16 = 80.
  if (r.left < 0 || r.top < 0 || r.right > (LONG)width || r.bottom > (LONG)height || r.left >= r.right ||
      r.top >= r.bottom)
    return false;
  *area = r;
  *offset = f.blockBytes ? (size_t)(r.top / 4) * pitch + (size_t)(r.left / 4) * f.blockBytes
                         : (size_t)r.top * pitch + (size_t)r.left * f.bytesPerPixel;
  return true;
}
}  // namespace

// ---- Texture ----
Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format,
                 D3DPOOL pool)
    : device_(device), width_(width), height_(height), levels_(levels), usage_(usage), format_(format), pool_(pool) {
  level_.resize(levels_);
}

// create() allocates shadow memory by this test and LockRect admits callers by it. The two must
// agree, because a lock hands out a pointer into the shadow.
bool Texture::lockable() const {
  return pool_ == D3DPOOL_MANAGED || pool_ == D3DPOOL_SYSTEMMEM || pool_ == D3DPOOL_SCRATCH ||
         (usage_ & D3DUSAGE_DYNAMIC);
}

// Each level halves the size and stops at 1: a 256x64 texture has a level 7 of 2x1, since 64 >> 7
// is 0.
UINT Texture::width(UINT level) const { return std::max<UINT>(1, width_ >> level); }
UINT Texture::height(UINT level) const { return std::max<UINT>(1, height_ >> level); }

// On failure tex_ is 0 again, no level has a shadow and bytes_ is untouched, so the destructor
// makes no GL calls.
bool Texture::create() {
  device_->makeCurrent();
  // Errors left by earlier calls are drained first; otherwise the check after the allocation would
  // blame this texture for them.
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateTextures(GL_TEXTURE_2D, 1, &tex_);
  glTextureStorage2D(tex_, levels_, format_->internalFormat, width_, height_);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &tex_);
    tex_ = 0;
    return false;
  }
  glTextureParameteri(tex_, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
  glTextureParameteriv(tex_, GL_TEXTURE_SWIZZLE_RGBA, format_->swizzle);
  for (UINT l = 0; l < levels_; ++l) {
    // Every level counts towards bytes_, lockable or not; Release takes the same total off the
    // device's allocatedBytes.
    size_t size = (size_t)formatPitch(*format_, width(l)) * formatRows(*format_, height(l));
    bytes_ += size;
    // The shadow holds the complete level, so a lock can return a pointer at once and UnlockRect
    // can upload any part from it.
    if (lockable()) level_[l].shadow.assign(size, 0);
  }
  return true;
}

Texture::~Texture() {
  // Level surfaces have no count of their own and live as long as the texture, so they are deleted
  // directly instead of released.
  for (Level& l : level_) delete l.surface;
  if (tex_) {
    device_->makeCurrent();
    // This comes before the delete because GL may give the same name to a later texture.
    device_->gl.forgetTexture(tex_);
    glDeleteTextures(1, &tex_);
  }
}

ULONG Texture::AddRef() { return ++refs_; }

ULONG Texture::Release() {
  if (--refs_ > 0) return refs_;
  // Kept in a local, because device_ is gone once the object has deleted itself.
  Device* d = device_;
  d->forgetTexture(this);
  // A level surface may be bound in its own right, so each one created is dropped from the device
  // while it still exists.
  for (Level& l : level_)
    if (l.surface) d->forgetSurface(l.surface);
  if (pool_ == D3DPOOL_DEFAULT) --d->defaultPoolCount;
  d->allocatedBytes -= bytes_;
  delete this;
  // Last, because the destructor above still calls into the device.
  d->releaseChild();
  return 0;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_ || !desc) return D3DERR_INVALIDCALL;
  *desc = D3DSURFACE_DESC{format_->format, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0,
                          width(level), height(level)};
  return D3D_OK;
}

// Surfaces are made on first request and kept, so asking twice for a level gives the same pointer.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (level >= levels_ || !surface) return D3DERR_INVALIDCALL;
  Level& l = level_[level];
  if (!l.surface) {
    D3DSURFACE_DESC d;
    GetLevelDesc(level, &d);
    l.surface = new Surface(device_, Surface::kTextureLevel, d, format_);
    l.surface->container = this;
    l.surface->level_ = level;
  }
  AddRef();  // a level surface shares the texture's count
  *surface = l.surface;
  return D3D_OK;
}

// Locking touches no GL state: the caller works on the shadow, and UnlockRect sends the locked
// area to the texture.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (level >= levels_ || !locked || !lockable()) return D3DERR_INVALIDCALL;
  Level& l = level_[level];
  // A level remembers a single rectangle and set of flags, so a second lock has to wait for the
  // unlock.
  if (l.locked) return D3DERR_INVALIDCALL;
  const UINT pitch = formatPitch(*format_, width(level));
  RECT r;
  size_t offset;
  if (!lockArea(*format_, pitch, width(level), height(level), rect, &r, &offset)) return D3DERR_INVALIDCALL;
  // Lock state changes only after the area has passed, so a refused call leaves the level
  // unlocked.
  l.locked = true;
  l.lockRect = r;
  l.lockFlags = flags;
  locked->Pitch = (INT)pitch;
  locked->pBits = l.shadow.data() + offset;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_ || !level_[level].locked) return D3DERR_INVALIDCALL;
  Level& l = level_[level];
  l.locked = false;
  // The lock is already cleared here, so a read-only lock ends normally but uploads nothing.
  if ((l.lockFlags & D3DLOCK_READONLY) || !tex_) return D3D_OK;
  device_->makeCurrent();
  const RECT& r = l.lockRect;
  const UINT pitch = formatPitch(*format_, width(level));
  if (format_->blockBytes) {
    // Whole blocks; GL wants the edge blocks of small levels at the level's own size.
    const LONG x = r.left & ~3, y = r.top & ~3;
    // In a level 10 wide, a lock from 5 to 10 starts at x = 4; the right edge rounds up to 12, is
    // cut back to 10, and w is 6. That still takes two blocks per row, which is why the sizes
    // below round up.
    const LONG w = std::min<LONG>((r.right + 3) & ~3, width(level)) - x;
    const LONG h = std::min<LONG>((r.bottom + 3) & ~3, height(level)) - y;
    const UINT rows = (h + 3) / 4;
    const UINT rowBytes = ((w + 3) / 4) * format_->blockBytes;
    // Shadow rows lie a full pitch apart, while GL reads the compressed blocks back to back, so
    // the locked block rows are packed together first.
    std::vector<uint8_t> packed((size_t)rows * rowBytes);
    for (UINT i = 0; i < rows; ++i)
      memcpy(packed.data() + (size_t)i * rowBytes,
             l.shadow.data() + (size_t)(y / 4 + i) * pitch + (size_t)(x / 4) * format_->blockBytes, rowBytes);
    glCompressedTextureSubImage2D(tex_, level, x, y, w, h, format_->internalFormat, (GLsizei)packed.size(),
                                  packed.data());
  } else {
    // Rows are read straight from the shadow. The row length is given in pixels, so the pitch must
    // be a whole number of them; alignment 1 stops GL from adding padding of its own.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / format_->bytesPerPixel);
    const uint8_t* p = l.shadow.data() + (size_t)r.top * pitch + (size_t)r.left * format_->bytesPerPixel;
    glTextureSubImage2D(tex_, level, r.left, r.top, r.right - r.left, r.bottom - r.top, format_->uploadFormat,
                        format_->uploadType, p);
    // Reset, so a later upload doesn't inherit this texture's pitch.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  ++device_->gl.counters.uploads;
  return D3D_OK;
}

// ---- Surface ----
Surface::Surface(Device* device, Kind kind, const D3DSURFACE_DESC& desc, const FormatInfo* format)
    : device_(device), kind_(kind), desc_(desc), format_(format) {
  // Only plain surfaces own CPU memory. Texture levels forward their locks to the container, and
  // LockRect refuses the other kinds.
  if (kind == kPlain) {
    pitch_ = formatPitch(*format, desc.Width);
    memory_.assign((size_t)pitch_ * formatRows(*format, desc.Height), 0);
  }
}

Surface::~Surface() {
  if (renderbuffer_) {
    device_->makeCurrent();
    glDeleteRenderbuffers(1, &renderbuffer_);
  }
}

bool Surface::createRenderbuffer() {
  device_->makeCurrent();
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateRenderbuffers(1, &renderbuffer_);
  glNamedRenderbufferStorage(renderbuffer_, format_->internalFormat, desc_.Width, desc_.Height);
  // On failure the name stays in renderbuffer_ and the destructor deletes it.
  return glGetError() == GL_NO_ERROR;
}

// For a texture level this is the name of the whole texture, so the caller must pick the level
// itself. Kinds without a texture give 0.
GLuint Surface::glTexture() const {
  if (kind_ == kTextureLevel) return container->glTexture();
  if (kind_ == kBackBuffer) return device_->backBufferTexture();
  return 0;
}

ULONG Surface::AddRef() {
  // Counting on the container keeps the texture alive while anyone holds one of its surfaces.
  if (kind_ == kTextureLevel) return container->AddRef();
  return ++refs_;
}

ULONG Surface::Release() {
  if (kind_ == kTextureLevel) return container->Release();
  // The count stops at 1, so surplus releases by the application can't delete the back buffer.
  if (kind_ == kBackBuffer) return refs_ > 1 ? --refs_ : 1;  // owned by the device
  if (--refs_ > 0) return refs_;
  Device* d = device_;
  d->forgetSurface(this);
  if (desc_.Pool == D3DPOOL_DEFAULT) --d->defaultPoolCount;
  // Depth surfaces are charged four bytes a pixel, so 1024x768 gives back 3145728 bytes; other
  // kinds give back nothing here. desc_ must be read before the delete.
  d->allocatedBytes -= kind_ == kDepthStencil ? (size_t)desc_.Width * desc_.Height * 4 : 0;
  delete this;
  d->releaseChild();
  return 0;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (kind_ == kTextureLevel) return container->LockRect(level_, locked, rect, flags);
  // Among the kinds that don't forward to a texture, only plain surfaces can be locked, and only
  // once at a time.
  if (kind_ != kPlain || !locked || locked_) return D3DERR_INVALIDCALL;
  RECT r;
  size_t offset;
  if (!lockArea(*format_, pitch_, desc_.Width, desc_.Height, rect, &r, &offset)) return D3DERR_INVALIDCALL;
  locked_ = true;
  locked->Pitch = (INT)pitch_;
  locked->pBits = memory_.data() + offset;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (kind_ == kTextureLevel) return container->UnlockRect(level_);
  if (kind_ != kPlain || !locked_) return D3DERR_INVALIDCALL;
  // There is nothing to upload: memory_ is the surface's own storage.
  locked_ = false;
  return D3D_OK;
}

// ---- Buffers ----
BufferCore::~BufferCore() {
  device->makeCurrent();
  // GL ignores the name 0, so this also holds after a failed create().
  glDeleteBuffers(1, &buffer);
}

bool BufferCore::create() {
  device->makeCurrent();
  while (glGetError() != GL_NO_ERROR) {
  }
  glCreateBuffers(1, &buffer);
  glNamedBufferData(buffer, size, nullptr, (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &buffer);
    buffer = 0;
    return false;
  }
  // The shadow is allocated only once GL has accepted the size.
  shadow.assign(size, 0);
  return true;
}

HRESULT BufferCore::lock(UINT offset, UINT bytes, void** data, DWORD flags) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = nullptr;
  // The caller's pointer is already null at this point, so a refused lock leaves no stale address
  // behind.
  if (locked) return D3DERR_INVALIDCALL;
  // Offset 0 with size 0 asks for the whole buffer; size 0 at any other offset is refused below.
  if (offset == 0 && bytes == 0) bytes = size;
  // Subtracting avoids the wrap that offset + bytes could have. With size 100 and offset 60, a
  // request of 4294967264 bytes would add up to 28 and seem to fit.
  if (offset > size || bytes > size - offset || bytes == 0) return D3DERR_INVALIDCALL;
  locked = true;
  lockOffset = offset;
  lockSize = bytes;
  lockFlags = flags;
  *data = shadow.data() + offset;
  return D3D_OK;
}

HRESULT BufferCore::unlock() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  if (lockFlags & D3DLOCK_READONLY) return D3D_OK;
  device->makeCurrent();
  if ((lockFlags & D3DLOCK_DISCARD) && (usage & D3DUSAGE_DYNAMIC))
    glInvalidateBufferData(buffer);  // lets the driver hand out fresh storage
  // The whole locked range is sent, whether or not the caller wrote to all of it.
  glNamedBufferSubData(buffer, lockOffset, lockSize, shadow.data() + lockOffset);
  ++device->gl.counters.uploads;
  return D3D_OK;
}

// The shared end of both buffer Release methods; the member pointer says which kind of binding to
// drop. c lives inside b, so its pool and size must be read before b is deleted.
template <class B>
ULONG Device::releaseBuffer(B* b, void (Device::*forget)(B*)) {
  BufferCore& c = b->core;
  if (--c.refs > 0) return c.refs;
  (this->*forget)(b);
  if (c.pool == D3DPOOL_DEFAULT) --defaultPoolCount;
  allocatedBytes -= c.size;
  delete b;
  releaseChild();
  return 0;
}

ULONG VertexBuffer::Release() { return core.device->releaseBuffer(this, &Device::forgetVertexBuffer); }

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DVERTEXBUFFER_DESC{D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, core.usage, core.pool, core.size, core.fvf};
  return D3D_OK;
}

ULONG IndexBuffer::Release() { return core.device->releaseBuffer(this, &Device::forgetIndexBuffer); }

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DINDEXBUFFER_DESC{core.format, D3DRTYPE_INDEXBUFFER, core.usage, core.pool, core.size};
  return D3D_OK;
}

// ---- Declarations ----
VertexDecl::~VertexDecl() = default;

ULONG VertexDecl::Release() {
  if (--refs_ > 0) return refs_;
  Device* d = device_;
  // The declaration must still exist while the device drops it, and the device's own count goes
  // down last, as for the other objects.
  d->forgetDecl(this);
  delete this;
  d->releaseChild();
  return 0;
}

HRESULT VertexDecl::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  // A null out asks only for the number of elements. The incoming count is not read as a capacity,
  // so out must have room for all of them.
  if (out) memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
  *count = (UINT)elements.size();
  return D3D_OK;
}

// ---- Shaders ----
int Shader::inputLocation(int usage, int usageIndex) const {
  // The usage sits above the low eight bits: usage 5 with index 2 gives 1282. The register numbers
  // that compileShaderBlob stores in inputs must be packed the same way.
  const int key = usage << 8 | usageIndex;
  for (const auto& [k, loc] : inputs)
    if (k == key) return loc;
  if (!inputs.empty()) return -1;  // the blob lists its inputs: nothing else is read
  // The fixed locations by semantic every compiled vertex stage follows.
  switch (usage) {
    case D3DDECLUSAGE_POSITION: return usageIndex == 0 ? 0 : -1;
    case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_COLOR: return usageIndex <= 1 ? 2 + usageIndex : -1;
    // Sets 0 to 11 take locations 4 to 15, after position, normal and two colours; 15 is the last
    // of the sixteen attributes GL guarantees.
    case D3DDECLUSAGE_TEXCOORD: return usageIndex < 12 ? 4 + usageIndex : -1;
    default: return -1;
  }
}

template <class Interface>
ShaderObject<Interface>::~ShaderObject() {
  device_->makeCurrent();
  // linkProgram detaches its shaders, so programs linked there don't keep this one alive and go on
  // working without it.
  glDeleteShader(code.shader);
}

template <class Interface>
ULONG ShaderObject<Interface>::Release() {
  if (--refs_ > 0) return refs_;
  Device* d = device_;
  // The device is given the address of code, so this must run before the object is deleted.
  d->forgetShader(&code);
  delete this;
  d->releaseChild();
  return 0;
}

// The template's members are defined in this source file, so other sources can link only against
// the instantiations named here.
template class ShaderObject<IDirect3DVertexShader9>;
template class ShaderObject<IDirect3DPixelShader9>;

// ---- Event queries: a fence sync per issue, polled without waiting ----
Query::~Query() {
  if (sync_) {
    device_->makeCurrent();
    glDeleteSync(sync_);
  }
}

ULONG Query::Release() {
  if (--refs_ > 0) return refs_;
  Device* d = device_;
  delete this;
  d->releaseChild();
  return 0;
}

HRESULT Query::Issue(DWORD flags) {
  if (!(flags & D3DISSUE_END)) return D3D_OK;  // an event query has only an end
  // Without a working device no fence is made, yet the call succeeds and an earlier fence stays in
  // place.
  if (device_->status != Device::Status::kOk) return D3D_OK;
  device_->makeCurrent();
  // Only the newest issue is tracked; its fence replaces the previous one.
  if (sync_) glDeleteSync(sync_);
  sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  return D3D_OK;
}

// S_FALSE means the GPU has not reached the fence yet. A query that was never issued has no fence
// and reports done at once.
HRESULT Query::GetData(void* data, DWORD size, DWORD flags) {
  if (device_->status == Device::Status::kLost) return D3DERR_DEVICELOST;
  HRESULT result = S_OK;
  if (sync_) {
    device_->makeCurrent();
    GLenum r = glClientWaitSync(sync_, (flags & D3DGETDATA_FLUSH) ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    // Only a timeout counts as unfinished. A failed wait reports done, so a caller polling in a
    // loop still gets out.
    if (r == GL_TIMEOUT_EXPIRED) result = S_FALSE;
  }
  if (result == S_OK && data && size >= sizeof(BOOL)) *static_cast<BOOL*>(data) = TRUE;
  return result;
}

}  // namespace d3d9gl
