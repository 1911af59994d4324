/*
 * Creates, locks, binds and frees vertex buffers, index buffers and textures, with each handle
 * pointing into a fixed table. A creation takes the first free entry, makes the Direct3D object
 * and records how it was made; later calls go through that entry. Around a device reset, the
 * release functions drop the default-pool objects and the restore functions rebuild them from the
 * recorded values, without their contents. Texture uploads and read-backs share one staging
 * surface, so a begin call that succeeded must be followed by its end call before another transfer
 * can start.
 */
#include "engine/d3d_vbuf.h"

#include "engine/d3d_device.h"
#include "foundation/log.h"

VertexBuf vb_table[MAX_BUFFERS];
IndexBuf ib_table[MAX_BUFFERS];
Texture tex_table[MAX_TEXTURES];
IDirect3DSurface9* staging_surface = nullptr;

namespace {
bool isStatic(uint32_t flags) { return (flags & VB_STATIC) != 0; }
// Usage, pool and lock flags must follow the same bit: Direct3D 9 refuses dynamic usage in the
// managed pool and accepts D3DLOCK_DISCARD only on dynamic buffers. Flags 1 give a write-only
// managed buffer, flags 0 a dynamic write-only one in the default pool.
DWORD bufferUsage(uint32_t flags) {
  return isStatic(flags) ? D3DUSAGE_WRITEONLY : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
}
D3DPOOL bufferPool(uint32_t flags) { return isStatic(flags) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }
// Discarding gives up the whole old contents even when only a range is locked, so the owner of a
// dynamic buffer must rewrite all it will draw from.
DWORD lockFlags(uint32_t flags) {
  return isStatic(flags) ? D3DLOCK_NOSYSLOCK : D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
}

// Returns the lowest free entry without marking it. The caller sets used once the resource exists,
// so a failed creation costs no entry.
template <class Entry, int N>
Entry* firstFree(Entry (&table)[N]) {
  for (Entry& e : table)
    if (!e.used) return &e;
  return nullptr;
}

void closeStaging() { releaseAndClear(staging_surface); }

// A free texture entry, or null (logged) when the table is full.
Texture* freeTextureEntry() {
  Texture* e = firstFree(tex_table);
  if (!e) logMessage("reached MAX_TEXTURES");
  return e;
}

// The system-memory surface matching level 0 of the handle's texture.
bool openStaging(Texture* handle, D3DSURFACE_DESC* desc) {
  // A second transfer is refused while one is open, since overwriting staging_surface would leak
  // the first surface.
  if (!handle || handle->empty() || staging_surface) return false;
  // The size comes from the texture itself because the entry may hold 0 x 0, for a
  // back-buffer-sized or a wrapped texture.
  if (FAILED(handle->tex->GetLevelDesc(0, desc))) return false;
  if (FAILED(d3d->CreateOffscreenPlainSurface(desc->Width, desc->Height, desc->Format, D3DPOOL_SYSTEMMEM,
                                              &staging_surface, nullptr))) {
    staging_surface = nullptr;
    return false;
  }
  return true;
}

void* lockStaging(int* pitch) {
  D3DLOCKED_RECT lr;
  // A failed lock also closes the surface, so a null result owes no end call. On success the
  // surface stays locked until the end function.
  if (FAILED(staging_surface->LockRect(&lr, nullptr, 0))) {
    closeStaging();
    return nullptr;
  }
  *pitch = lr.Pitch;
  return lr.pBits;
}

IDirect3DTexture9* createTexture(int width, int height, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool, HRESULT* hr) {
  // Only the pair 0, 0 is replaced. The entry keeps the zeros, so a texture made at 1280 x 720
  // comes back at 1920 x 1080 if the back buffer has that size when it is recreated.
  if (width == 0 && height == 0) {
    width = backbuf_width;
    height = backbuf_height;
  }
  IDirect3DTexture9* t = nullptr;
  *hr = d3d->CreateTexture((UINT)width, (UINT)height, levels, usage, format, pool, &t, nullptr);
  return FAILED(*hr) ? nullptr : t;
}
}  // namespace

// Only the interface goes. used and the creation values stay, which is what lets the restore
// functions rebuild the object.
void VertexBuf::release() { releaseAndClear(vb); }
void IndexBuf::release() { releaseAndClear(ib); }
void Texture::release() { releaseAndClear(tex); }

// ---- Buffers ----
IDirect3DVertexBuffer9* create_d3d_vb(int size, uint32_t flags) {
  IDirect3DVertexBuffer9* vb = nullptr;
  HRESULT hr = d3d->CreateVertexBuffer((UINT)size, bufferUsage(flags), 0, bufferPool(flags), &vb, nullptr);
  if (FAILED(hr)) {
    logMessage("error creating VB (code 0x%08X)", (unsigned)hr);
    return nullptr;
  }
  return vb;
}

IDirect3DIndexBuffer9* create_d3d_ib(int size, uint32_t flags) {
  IDirect3DIndexBuffer9* ib = nullptr;
  HRESULT hr =
      d3d->CreateIndexBuffer((UINT)size, bufferUsage(flags), D3DFMT_INDEX16, bufferPool(flags), &ib, nullptr);
  if (FAILED(hr)) {
    logMessage("error creating IB (code 0x%08X)", (unsigned)hr);
    return nullptr;
  }
  return ib;
}

VertexBuf* new_vb(int size_bytes, uint32_t flags) {
  ASSERT(d3d);
  VertexBuf* e = firstFree(vb_table);
  if (!e) {
    logMessage("reached MAX_BUFFERS for VB");
    return nullptr;
  }
  e->size = size_bytes;
  e->flags = flags;
  e->vb = create_d3d_vb(size_bytes, flags);
  if (!e->vb) return nullptr;  // the entry stays free
  e->used = true;
  return e;
}

IndexBuf* new_ib(int index_count, uint32_t flags) {
  ASSERT(d3d);
  IndexBuf* e = firstFree(ib_table);
  if (!e) {
    logMessage("reached MAX_BUFFERS for IB");
    return nullptr;
  }
  // Kept in bytes so that restore_dynamic_buffers can pass it on unchanged: 300 indices are stored
  // as 600.
  e->size = 2 * index_count;
  e->flags = flags;
  e->ib = create_d3d_ib(e->size, flags);
  if (!e->ib) return nullptr;
  e->used = true;
  return e;
}

void free_vb(VertexBuf* handle) {
  if (!handle) return;
  // The reset to defaults also clears used, so the entry can go to another owner at once and the
  // old handle must not be used again.
  handle->release();
  *handle = VertexBuf{};
}

void free_ib(IndexBuf* handle) {
  if (!handle) return;
  handle->release();
  *handle = IndexBuf{};
}

// Null means no handle, an entry currently without a buffer, or a failed lock; none of these needs
// an unlock.
void* lock_vb(VertexBuf* handle, int offset, int size) {
  if (!handle || handle->empty()) return nullptr;
  void* p = nullptr;
  if (FAILED(handle->vb->Lock((UINT)offset, (UINT)size, &p, lockFlags(handle->flags)))) return nullptr;
  return p;
}

void* lock_ib(IndexBuf* handle, int offset, int size) {
  if (!handle || handle->empty()) return nullptr;
  void* p = nullptr;
  if (FAILED(handle->ib->Lock((UINT)offset, (UINT)size, &p, lockFlags(handle->flags)))) return nullptr;
  return p;
}

void unlock_vb(VertexBuf* handle) {
  if (handle && !handle->empty()) handle->vb->Unlock();
}

void unlock_ib(IndexBuf* handle) {
  if (handle && !handle->empty()) handle->ib->Unlock();
}

// A null handle, or an entry without a buffer, unbinds the stream.
void set_vb(int stream, VertexBuf* handle, int offset, int stride) {
  d3d->SetStreamSource((UINT)stream, handle ? handle->vb : nullptr, (UINT)offset, (UINT)stride);
}

void set_ib(IndexBuf* handle) { d3d->SetIndices(handle ? handle->ib : nullptr); }

void release_dynamic_buffers() {
  // The device holds references to bound buffers. Unbinding comes first so that the releases below
  // really free them; a default-pool buffer still alive makes the device's Reset fail. Static
  // buffers are unbound too and must be set again.
  d3d->SetIndices(nullptr);
  for (UINT s = 0; s < 16; ++s) d3d->SetStreamSource(s, nullptr, 0, 0);
  // The entries stay in use with their sizes; only the interfaces go.
  for (VertexBuf& e : vb_table)
    if (e.used && !isStatic(e.flags)) e.release();
  for (IndexBuf& e : ib_table)
    if (e.used && !isStatic(e.flags)) e.release();
}

// Only entries that lost their buffer are rebuilt, so repeating the call replaces nothing. New
// buffers hold undefined data until their owners fill them.
void restore_dynamic_buffers() {
  for (VertexBuf& e : vb_table)
    if (e.used && !isStatic(e.flags) && e.empty()) e.vb = create_d3d_vb(e.size, e.flags);
  for (IndexBuf& e : ib_table)
    if (e.used && !isStatic(e.flags) && e.empty()) e.ib = create_d3d_ib(e.size, e.flags);
}

void free_all_buffers() {
  for (VertexBuf& e : vb_table) free_vb(&e);
  for (IndexBuf& e : ib_table) free_ib(&e);
}

// ---- Textures ----
D3DFORMAT format_from_kind(int kind) {
  switch (kind) {
    case 1: return D3DFMT_A8R8G8B8;
    case 2: return D3DFMT_G16R16;
    case 3: return D3DFMT_R16F;
    case 4: return D3DFMT_G16R16F;
    case 5: return D3DFMT_A16B16G16R16F;
    case 6: return D3DFMT_R32F;
    case 7: return D3DFMT_G32R32F;
    case 8: return D3DFMT_A32B32G32R32F;
    default: return D3DFMT_UNKNOWN;
  }
}

Texture* new_texture(int width, int height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
  ASSERT(d3d);
  // The entry is looked up before the texture is made, so a full table leaves no texture behind to
  // release.
  Texture* e = freeTextureEntry();
  if (!e) return nullptr;
  HRESULT hr;
  IDirect3DTexture9* t = createTexture(width, height, levels, usage, format, pool, &hr);
  if (!t) {
    logMessage("error creating texture (code 0x%08X)", (unsigned)hr);
    return nullptr;
  }
  *e = Texture{t, width, height, levels, usage, format, pool, true};
  return e;
}

Texture* new_render_texture(int width, int height, int kind) {
  // Direct3D 9 allows render targets only in the default pool, so these textures take part in the
  // release and restore around a reset.
  return new_texture(width, height, 1, D3DUSAGE_RENDERTARGET, format_from_kind(kind), D3DPOOL_DEFAULT);
}

Texture* new_screen_texture() { return new_render_texture(0, 0, 1); }

Texture* new_dynamic_texture(int width, int height) {
  return new_texture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
}

Texture* new_managed_texture(int width, int height) {
  return new_texture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
}

// No reference is added: the entry takes over the caller's, and free_texture releases it. The zero
// sizes are never used for a recreation, because restore_default_textures skips managed entries.
Texture* wrap_texture(IDirect3DTexture9* texture) {
  if (!texture) return nullptr;
  Texture* e = freeTextureEntry();
  if (!e) return nullptr;
  *e = Texture{texture, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, true};
  return e;
}

void free_texture(Texture* handle) {
  if (!handle) return;
  handle->release();
  *handle = Texture{};
}

// A default-pool texture gets a new interface after a reset, so fetch the pointer again instead of
// keeping it.
IDirect3DTexture9* get_d3d_texture(Texture* handle) { return handle ? handle->tex : nullptr; }

// discard is valid only for dynamic textures. pitch is written on success only and may exceed the
// bytes of a row, so step from row to row by it.
void* lock_texture(Texture* handle, int* pitch, bool discard) {
  if (!handle || handle->empty()) return nullptr;
  D3DLOCKED_RECT lr;
  HRESULT hr = handle->tex->LockRect(0, &lr, nullptr, discard ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK : D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) {
    logMessage("error locking texture (code 0x%08X)", (unsigned)hr);
    return nullptr;
  }
  *pitch = lr.Pitch;
  return lr.pBits;
}

void unlock_texture(Texture* handle) {
  if (handle && !handle->empty()) handle->tex->UnlockRect(0);
}

void* begin_texture_upload(Texture* handle, int* pitch) {
  D3DSURFACE_DESC desc;
  if (!openStaging(handle, &desc)) return nullptr;
  return lockStaging(pitch);
}

bool end_texture_upload(Texture* handle) {
  if (!handle || handle->empty() || !staging_surface) return false;
  // UpdateSurface needs an unlocked source. From here on each exit closes the staging surface, so
  // a failed upload does not block the next transfer.
  if (FAILED(staging_surface->UnlockRect())) {
    closeStaging();
    return false;
  }
  IDirect3DSurface9* level = nullptr;
  if (FAILED(handle->tex->GetSurfaceLevel(0, &level))) {
    closeStaging();
    return false;
  }
  // The null rectangle and point copy the whole surface into level 0; further levels are
  // untouched.
  HRESULT hr = d3d->UpdateSurface(staging_surface, nullptr, level, nullptr);
  // GetSurfaceLevel added a reference. Keeping it would hold the default-pool texture alive and
  // make a later reset fail.
  level->Release();
  closeStaging();
  if (FAILED(hr)) {
    logMessage("UpdateSurface failed, code 0x%08X", (unsigned)hr);
    return false;
  }
  return true;
}

void* begin_texture_readback(Texture* handle, int* pitch) {
  D3DSURFACE_DESC desc;
  if (!openStaging(handle, &desc)) return nullptr;
  IDirect3DSurface9* level = nullptr;
  if (FAILED(handle->tex->GetSurfaceLevel(0, &level))) {
    closeStaging();
    return nullptr;
  }
  // The source must be a render target, and the destination must match its size and format, which
  // openStaging arranged. The copy comes before the lock because the destination must not be
  // locked during it.
  HRESULT hr = d3d->GetRenderTargetData(level, staging_surface);
  level->Release();
  if (FAILED(hr)) {
    closeStaging();
    return nullptr;
  }
  return lockStaging(pitch);
}

bool end_texture_readback(Texture* handle) {
  // The texture's interface is not needed here, as the pixels were copied in
  // begin_texture_readback and nothing is written back.
  if (!handle || !staging_surface) return false;
  HRESULT hr = staging_surface->UnlockRect();
  closeStaging();
  return SUCCEEDED(hr);
}

void release_default_textures() {
  // Bound textures are referenced by the device just like buffers, so they are unbound before the
  // release.
  for (DWORD s = 0; s < 32; ++s) d3d->SetTexture(s, nullptr);
  for (Texture& e : tex_table)
    if (e.used && e.pool == D3DPOOL_DEFAULT) e.release();
}

// backbuf_width and backbuf_height must already hold the new size when this runs. Render targets
// come back without their image and must be drawn again.
void restore_default_textures() {
  for (Texture& e : tex_table) {
    if (!e.used || e.pool != D3DPOOL_DEFAULT || !e.empty()) continue;
    HRESULT hr;
    e.tex = createTexture(e.width, e.height, e.levels, e.usage, e.format, D3DPOOL_DEFAULT, &hr);
    if (!e.tex) logMessage("error recreating texture (code 0x%08X)", (unsigned)hr);
  }
}

void free_all_textures() {
  // Drops the surface of a transfer that was begun but not ended.
  closeStaging();
  for (Texture& e : tex_table) free_texture(&e);
}
