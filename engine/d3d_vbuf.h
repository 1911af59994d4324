#pragma once
// The three fixed tables every vertex buffer, index buffer and texture of the game lives in.
// A handle is the address of its entry (null: failure or none). Entries remember how their
// resource was made, so a device reset releases exactly the default-pool resources and
// recreates them afterwards; managed ones survive untouched.
//
// An entry is free, in use with a resource, or in use without one: between the two halves of
// a reset, or after a recreation failed. An entry in use is never handed to another creation,
// so an owner's handle keeps naming its own entry; the next reset tries the recreation again.
#include <cstdint>

#include "platform/d3d9/d3d9.h"

constexpr int MAX_BUFFERS = 1000;
constexpr int MAX_TEXTURES = 1000;
constexpr uint32_t VB_STATIC = 1;  // flags bit 0: static (managed); clear: dynamic (default pool)

struct VertexBuf {
  IDirect3DVertexBuffer9* vb = nullptr;
  int size = 0;  // bytes
  uint32_t flags = 0;
  bool used = false;
  bool empty() const { return vb == nullptr; }
  void release();  // Release and clear the interface
};

struct IndexBuf {
  IDirect3DIndexBuffer9* ib = nullptr;
  int size = 0;  // bytes: two per 16-bit index
  uint32_t flags = 0;
  bool used = false;
  bool empty() const { return ib == nullptr; }
  void release();
};

struct Texture {
  IDirect3DTexture9* tex = nullptr;
  int width = 0, height = 0;  // both 0: the back buffer's size, following it across resets
  UINT levels = 0;
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  bool used = false;
  bool empty() const { return tex == nullptr; }
  void release();
};

extern VertexBuf vb_table[MAX_BUFFERS];
extern IndexBuf ib_table[MAX_BUFFERS];
extern Texture tex_table[MAX_TEXTURES];
extern IDirect3DSurface9* staging_surface;  // open upload or read-back, else null

// ---- Buffers (a device must exist) ----
VertexBuf* new_vb(int size_bytes, uint32_t flags);
IndexBuf* new_ib(int index_count, uint32_t flags);
void free_vb(VertexBuf* handle);  // null ignored
void free_ib(IndexBuf* handle);
// Offset and size in bytes; 0, 0 locks everything. Dynamic buffers discard on every lock.
void* lock_vb(VertexBuf* handle, int offset, int size);
void* lock_ib(IndexBuf* handle, int offset, int size);
void unlock_vb(VertexBuf* handle);
void unlock_ib(IndexBuf* handle);
void set_vb(int stream, VertexBuf* handle, int offset, int stride);
void set_ib(IndexBuf* handle);
void release_dynamic_buffers();
void restore_dynamic_buffers();
void free_all_buffers();
// Bare buffers with the table's usage and pool rules, without an entry.
IDirect3DVertexBuffer9* create_d3d_vb(int size, uint32_t flags);
IDirect3DIndexBuffer9* create_d3d_ib(int size, uint32_t flags);

// ---- Textures ----
// Width = height = 0: the back buffer's size, followed across resets.
Texture* new_texture(int width, int height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
// Render-texture kinds 1..8: A8R8G8B8, G16R16, R16F, G16R16F, A16B16G16R16F, R32F, G32R32F,
// A32B32G32R32F; anything else D3DFMT_UNKNOWN.
D3DFORMAT format_from_kind(int kind);
Texture* new_render_texture(int width, int height, int kind);
Texture* new_screen_texture();  // A8R8G8B8 render target of the back buffer's size
Texture* new_dynamic_texture(int width, int height);
Texture* new_managed_texture(int width, int height);
// Enters an existing texture (managed, so resets leave it alone); null gives null.
Texture* wrap_texture(IDirect3DTexture9* texture);
void free_texture(Texture* handle);  // null ignored
IDirect3DTexture9* get_d3d_texture(Texture* handle);
void* lock_texture(Texture* handle, int* pitch, bool discard);  // level 0
void unlock_texture(Texture* handle);
// Through a system-memory surface into a default-pool texture.
void* begin_texture_upload(Texture* handle, int* pitch);
bool end_texture_upload(Texture* handle);
// From a render-target texture into a system-memory surface.
void* begin_texture_readback(Texture* handle, int* pitch);
bool end_texture_readback(Texture* handle);
void release_default_textures();
void restore_default_textures();
void free_all_textures();
