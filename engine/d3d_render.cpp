/*
 * Turns short calls into Direct3D 9 state changes, bindings and draws on the global device. The
 * settings stay on the device until another call changes them, so a pass must set what it relies
 * on and undo what the next one doesn't expect. Only vertex declarations are kept here:
 * make_vertex_decl looks for an equal one in vdecl_cache before creating it, and free_vertex_decls
 * empties the cache. Failed draws through draw_indexed and draw_prim are fatal, while most state
 * calls ignore their result.
 */
#include "engine/d3d_render.h"

#include <cmath>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/d3d_vbuf.h"
#include "foundation/log.h"

// Null marks a free slot. The cache holds the only reference taken here, so callers must not
// release a declaration and may not use it after free_vertex_decls.
IDirect3DVertexDeclaration9* vdecl_cache[MAX_VDECLS] = {};

namespace {
BYTE declType(uint8_t code) {
  switch (code) {
    case 1: return D3DDECLTYPE_FLOAT1;
    case 2: return D3DDECLTYPE_FLOAT2;
    case 3: return D3DDECLTYPE_FLOAT3;
    case 4: return D3DDECLTYPE_FLOAT4;
    case 5: return D3DDECLTYPE_D3DCOLOR;
    case 6: return D3DDECLTYPE_SHORT2;
    case 7: return D3DDECLTYPE_SHORT4;
    default: return D3DDECLTYPE_UNUSED;
  }
}

BYTE declUsage(uint8_t code) {
  switch (code) {
    case 0: return D3DDECLUSAGE_POSITION;
    case 1: return D3DDECLUSAGE_NORMAL;
    case 2: return D3DDECLUSAGE_COLOR;
    case 3: return D3DDECLUSAGE_TEXCOORD;
    default: return D3DDECLUSAGE_TANGENT;
  }
}

// The two triangles of draw_fullscreen_quad, built once.
const float kFullscreenQuad[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};

// The rows go over in order without transposing, as the fixed-function pipeline multiplies row
// vectors too.
D3DMATRIX toD3D(const Mat4& m) {
  D3DMATRIX d;
  for (int r = 0; r < 4; ++r) m.rows[r].storeu(d.m[r]);
  return d;
}

// The mip filter follows along, so point sampling also picks a single mip level instead of
// blending two.
void setSamplerFilter(int sampler, D3DTEXTUREFILTERTYPE f) {
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_MAGFILTER, f);
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_MINFILTER, f);
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_MIPFILTER, f);
}

// Switching off leaves the old factors on the device; that does no harm because switching on sets
// both again.
void setBlend(bool on, D3DBLEND src, D3DBLEND dst) {
  d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE);
  if (!on) return;
  d3d->SetRenderState(D3DRS_SRCBLEND, src);
  d3d->SetRenderState(D3DRS_DESTBLEND, dst);
}
}  // namespace

// ---- Vertex declarations and instancing ----
IDirect3DVertexDeclaration9* make_vertex_decl(const VertexElem* list) {
  D3DVERTEXELEMENT9 el[MAX_VDECL_LEN];
  int i = 0;
  for (;; ++i) {
    // Checked before the entry is read, which keeps room for the end marker: with 31 elements, i
    // is 31 at the marker and el[31] is the last slot.
    ASSERT(i<MAX_VDECL_LEN);
    const VertexElem& v = list[i];
    if (v.stream == 255) break;
    el[i] = D3DVERTEXELEMENT9{v.stream, v.offset, declType(v.type), D3DDECLMETHOD_DEFAULT, declUsage(v.usage),
                              v.usageIndex};
  }
  // Direct3D's own end marker. It is included in count because GetDeclaration counts it as well.
  el[i] = D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
  const UINT count = (UINT)i + 1;

  for (IDirect3DVertexDeclaration9* d : vdecl_cache) {
    if (!d) continue;
    UINT n = 0;
    // With a null array GetDeclaration gives just the count, which rules out most candidates
    // before any elements are copied.
    if (FAILED(d->GetDeclaration(nullptr, &n)) || n != count) continue;
    D3DVERTEXELEMENT9 other[MAXD3DDECLLENGTH + 1];
    if (n > (UINT)(MAXD3DDECLLENGTH + 1) || FAILED(d->GetDeclaration(other, &n))) continue;
    // A byte comparison works because the element struct has no padding. Order matters: the same
    // elements listed differently make a second declaration.
    if (memcmp(other, el, count * sizeof(D3DVERTEXELEMENT9)) == 0) {
      logMessage("found matching vdecl!");
      return d;
    }
  }
  IDirect3DVertexDeclaration9** slot = nullptr;
  for (IDirect3DVertexDeclaration9*& d : vdecl_cache)
    if (!d) {
      slot = &d;
      break;
    }
  // Relies on fatalError not returning, since slot is null here.
  if (!slot) fatalError("reached maximum vertex declaration count");
  // The new declaration is written straight into the cache slot, so success needs no further step
  // to register it.
  HRESULT hr = d3d->CreateVertexDeclaration(el, slot);
  if (FAILED(hr)) {
    *slot = nullptr;
    logMessage("VSD:");
    for (int k = 0; k < i; ++k)
      logMessage("  %4u %2u %2u %2u %2u", (unsigned)list[k].offset, (unsigned)list[k].stream,
                 (unsigned)list[k].type, (unsigned)list[k].usage, (unsigned)list[k].usageIndex);
    fatalError("failed to create vertex declaration (code 0x%08X)", (unsigned)hr);
  }
  return *slot;
}

void set_vertex_decl(IDirect3DVertexDeclaration9* decl) { d3d->SetVertexDeclaration(decl); }

void free_vertex_decls() {
  for (IDirect3DVertexDeclaration9*& d : vdecl_cache) releaseAndClear(d);
}

// The frequencies stay on the device, so an instanced draw must be followed by set_instancing(0)
// before ordinary ones. With count 100, stream 0's mesh is drawn 100 times and stream 1 advances
// one record per copy.
void set_instancing(int count) {
  if (count > 0) {
    if (FAILED(d3d->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | (UINT)count)) ||
        FAILED(d3d->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1u)))
      fatalError("failed SetStreamSourceFreq");
  } else {
    d3d->SetStreamSourceFreq(0, 1);
    d3d->SetStreamSourceFreq(1, 1);
  }
}

// ---- Draws ----
void draw_indexed(D3DPRIMITIVETYPE type, int base_vertex, int min_index, int vertex_count, int start_index,
                  int primitive_count) {
  // base_vertex is added to every index: with base 100, index 5 fetches vertex 105. min_index and
  // vertex_count give the range of vertices used, counted before that addition. primitive_count
  // counts primitives, not indices.
  HRESULT hr = d3d->DrawIndexedPrimitive(type, base_vertex, (UINT)min_index, (UINT)vertex_count, (UINT)start_index,
                                         (UINT)primitive_count);
  if (FAILED(hr)) fatalError("draw_indexed failed (code 0x%08X)", (unsigned)hr);
}

void draw_prim(D3DPRIMITIVETYPE type, int start_vertex, int primitive_count) {
  HRESULT hr = d3d->DrawPrimitive(type, (UINT)start_vertex, (UINT)primitive_count);
  if (FAILED(hr)) fatalError("draw_prim failed (code 0x%08X)", (unsigned)hr);
}

// SetFVF replaces the current vertex declaration and DrawPrimitiveUP clears stream 0, so later
// draws must set both again. The first triangle runs bottom left, top left, bottom right; that is
// clockwise, so back-face culling keeps the quad if the vertex shader leaves the corners in place.
void draw_fullscreen_quad() {
  d3d->SetFVF(D3DFVF_XYZ);
  d3d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kFullscreenQuad, sizeof kFullscreenQuad[0]);
}

// ---- Clears ----
void clear_all(D3DCOLOR argb) { d3d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, argb, 1.0f, 0); }
void clear_color(D3DCOLOR argb) { d3d->Clear(0, nullptr, D3DCLEAR_TARGET, argb, 1.0f, 0); }
void clear_depth() { d3d->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0); }

// ---- Targets ----
void set_render_texture(Texture* texture, int index, bool use_scene_depth) {
  // Unbinding returns early and leaves the depth surface as it is.
  if (!texture || texture->empty()) {
    d3d->SetRenderTarget((DWORD)index, nullptr);
    return;
  }
  IDirect3DSurface9* level = nullptr;
  // GetSurfaceLevel adds a reference and the device takes its own when the target is bound, so
  // ours is dropped at once. Binding target 0 also resets the viewport to the whole target.
  if (SUCCEEDED(texture->tex->GetSurfaceLevel(0, &level))) {
    d3d->SetRenderTarget((DWORD)index, level);
    level->Release();
  }
  // Only target 0 decides the depth surface, so extra targets can be bound in any order. The scene
  // depth buffer has the back buffer's size and therefore fits targets no larger than that.
  if (index == 0) d3d->SetDepthStencilSurface(use_scene_depth ? scene_zbuffer : nullptr);
}

void set_back_buffer() {
  IDirect3DSurface9* back = nullptr;
  if (SUCCEEDED(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    d3d->SetRenderTarget(0, back);
    back->Release();
  }
  // Targets 1 and up are not touched; a pass that bound them has to unbind them through
  // set_render_texture.
  d3d->SetDepthStencilSurface(nullptr);
}

// ---- Textures and samplers ----
void set_texture(int sampler, Texture* texture) { d3d->SetTexture((DWORD)sampler, texture ? texture->tex : nullptr); }

void set_sampler_filter(int sampler, bool linear) { setSamplerFilter(sampler, linear ? D3DTEXF_LINEAR : D3DTEXF_POINT); }

D3DTEXTUREADDRESS address_mode_from_code(int code) {
  if (code == 0) return D3DTADDRESS_WRAP;
  if (code == 2) return D3DTADDRESS_BORDER;
  return D3DTADDRESS_CLAMP;
}

// v is settled before w because w may copy it: codes (0, 2, -1) give WRAP, BORDER, BORDER, and (0,
// -1, -1) give WRAP on all three.
void set_sampler_address(int sampler, int u, int v, int w) {
  if (v < 0) v = u;
  if (w < 0) w = v;
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_ADDRESSU, address_mode_from_code(u));
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_ADDRESSV, address_mode_from_code(v));
  d3d->SetSamplerState((DWORD)sampler, D3DSAMP_ADDRESSW, address_mode_from_code(w));
}

// ---- Render-state presets ----
void blend_off() { setBlend(false, D3DBLEND_ONE, D3DBLEND_ZERO); }
void blend_add() { setBlend(true, D3DBLEND_ONE, D3DBLEND_ONE); }
// Source times alpha plus target times the rest: alpha 0.25 gives a quarter source and three
// quarters target.
void blend_alpha() { setBlend(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); }
// Source times target: white leaves the target unchanged and black turns it black.
void blend_mul() { setBlend(true, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO); }

void set_alpha_test(int ref) {
  // The reference is on a 0 to 255 scale and equal alpha passes, so 128 drops pixels with alpha
  // below 128.
  if (ref > 0) {
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d3d->SetRenderState(D3DRS_ALPHAREF, (DWORD)ref);
  } else {
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void set_culling(bool on) { d3d->SetRenderState(D3DRS_CULLMODE, on ? D3DCULL_CCW : D3DCULL_NONE); }
// Switching the test off stops depth writes as well, whatever set_z_write says.
void set_z_test(bool on) { d3d->SetRenderState(D3DRS_ZENABLE, on ? D3DZB_TRUE : D3DZB_FALSE); }
void set_z_write(bool on) { d3d->SetRenderState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE); }
void set_color_write(DWORD mask) { d3d->SetRenderState(D3DRS_COLORWRITEENABLE, mask); }
void set_wireframe(bool on) { d3d->SetRenderState(D3DRS_FILLMODE, on ? D3DFILL_WIREFRAME : D3DFILL_SOLID); }

void set_stencil_test(DWORD mask, DWORD ref, D3DCMPFUNC func) {
  // Disabling the test also stops stencil writes. To write without testing, pass a nonzero mask
  // with D3DCMP_ALWAYS.
  if (mask == 0) {
    d3d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    return;
  }
  d3d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  // The mask applies to both sides: with mask 0x0F, ref 0x03 and EQUAL, a stored 0x13 passes.
  d3d->SetRenderState(D3DRS_STENCILMASK, mask);
  d3d->SetRenderState(D3DRS_STENCILREF, ref);
  d3d->SetRenderState(D3DRS_STENCILFUNC, func);
}

void set_stencil_write(DWORD mask) {
  d3d->SetRenderState(D3DRS_STENCILWRITEMASK, mask);
  d3d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  d3d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  // REPLACE stores the ref given to set_stencil_test, in the bits of mask, and only where both the
  // stencil and depth tests pass.
  d3d->SetRenderState(D3DRS_STENCILPASS, mask != 0 ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
}

// ---- Fixed-function transforms ----
void set_view_matrix(const Mat4& m) {
  D3DMATRIX d = toD3D(m);
  d3d->SetTransform(D3DTS_VIEW, &d);
}

void set_proj_matrix(const Mat4& m) {
  D3DMATRIX d = toD3D(m);
  d3d->SetTransform(D3DTS_PROJECTION, &d);
}

void set_perspective(float fov_y, float aspect, float near_z, float far_z) {
  // fov_y is in radians. At 90 degrees ys is 1, and an aspect of 16/9 makes xs 0.5625.
  const float ys = 1.0f / tanf(fov_y * 0.5f);
  const float xs = ys / aspect;
  // Maps depth to 0..1: after the division by w, which is the view-space z, near_z gives q - q = 0
  // and far_z gives 1. near_z and far_z must differ.
  const float q = far_z / (far_z - near_z);
  set_proj_matrix(Mat4(Vec4(xs, 0, 0, 0), Vec4(0, ys, 0, 0), Vec4(0, 0, q, 1), Vec4(0, 0, -near_z * q, 0)));
}

void get_view_proj(Mat4* out) {
  // View comes first in the product and projection second, to suit row vectors.
  D3DMATRIX v = toD3D(Mat4::identity()), p = toD3D(Mat4::identity());
  d3d->GetTransform(D3DTS_VIEW, &v);
  d3d->GetTransform(D3DTS_PROJECTION, &p);
  auto toMat = [](const D3DMATRIX& d) {
    return Mat4(Vec4(d.m[0][0], d.m[0][1], d.m[0][2], d.m[0][3]), Vec4(d.m[1][0], d.m[1][1], d.m[1][2], d.m[1][3]),
                Vec4(d.m[2][0], d.m[2][1], d.m[2][2], d.m[2][3]), Vec4(d.m[3][0], d.m[3][1], d.m[3][2], d.m[3][3]));
  };
  *out = mul(toMat(v), toMat(p));
}
