#pragma once
// The drawing vocabulary every renderer uses instead of calling the device: vertex layouts as
// compact VertexElem lists turned into cached declarations, render-state presets, target and
// texture binding, clears, a full-screen quad, instancing and the two draw calls (fatal on
// failure).
#include <cstdint>

#include "foundation/vecmath.h"
#include "platform/d3d9/d3d9.h"

struct Texture;

// 6 bytes, also stored verbatim in mesh files (little-endian).
struct VertexElem {
  uint16_t offset;     // within the stream's vertex, bytes
  uint8_t stream;      // 255 ends a list
  uint8_t type;        // 1..4 FLOAT1..4, 5 D3DCOLOR, 6 SHORT2, 7 SHORT4, else UNUSED
  uint8_t usage;       // 0 POSITION, 1 NORMAL, 2 COLOR, 3 TEXCOORD, else TANGENT
  uint8_t usageIndex;
};
static_assert(sizeof(VertexElem) == 6, "VertexElem is stored in files");

constexpr int MAX_VDECL_LEN = 32;  // with the end marker: at most 31 elements
constexpr int MAX_VDECLS = 64;
extern IDirect3DVertexDeclaration9* vdecl_cache[MAX_VDECLS];

// Never null: too many elements, a full cache and a failed creation are fatal.
IDirect3DVertexDeclaration9* make_vertex_decl(const VertexElem* list);
void set_vertex_decl(IDirect3DVertexDeclaration9* decl);
void free_vertex_decls();
// count > 0: stream 0 per vertex, drawn count times; stream 1 one record per instance.
// count <= 0: both back to frequency 1.
void set_instancing(int count);

void draw_indexed(D3DPRIMITIVETYPE type, int base_vertex, int min_index, int vertex_count, int start_index,
                  int primitive_count);
void draw_prim(D3DPRIMITIVETYPE type, int start_vertex, int primitive_count);
// Clip-space corners (-1,-1) .. (1,1) as a two-triangle strip; the pass's vertex shader maps them.
void draw_fullscreen_quad();

// Whole target, depth 1.0, stencil 0.
void clear_all(D3DCOLOR argb);
void clear_color(D3DCOLOR argb);
void clear_depth();

// A handle without a texture unbinds target index. For index 0 the depth surface becomes the
// scene depth buffer when use_scene_depth, else none.
void set_render_texture(Texture* texture, int index, bool use_scene_depth);
void set_back_buffer();  // target 0, no depth surface

void set_texture(int sampler, Texture* texture);
void set_sampler_filter(int sampler, bool linear);
// Codes: 0 WRAP, 2 BORDER, anything else CLAMP.
D3DTEXTUREADDRESS address_mode_from_code(int code);
// v < 0 takes u's code, w < 0 takes v's (after that substitution).
void set_sampler_address(int sampler, int u, int v, int w);

void blend_off();
void blend_add();
void blend_alpha();
void blend_mul();
void set_alpha_test(int ref);  // ref <= 0: off
void set_culling(bool on);
void set_z_test(bool on);
void set_z_write(bool on);
void set_color_write(DWORD mask);
void set_wireframe(bool on);
void set_stencil_test(DWORD mask, DWORD ref, D3DCMPFUNC func);  // mask 0: off
void set_stencil_write(DWORD mask);

// Fixed-function transforms (the game's passes send their matrices as shader constants).
void set_view_matrix(const Mat4& m);
void set_proj_matrix(const Mat4& m);
void set_perspective(float fov_y, float aspect, float near_z, float far_z);
void get_view_proj(Mat4* out);
