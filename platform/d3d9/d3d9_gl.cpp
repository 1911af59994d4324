// GL back end: format table and the cache of GL state. Setters skip calls that would not
// change what GL holds (unless the cache is switched off with TESSARIL_GL_NOCACHE=1) and count
// the calls that reach GL, so tests can catch redundant traffic.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d9/d3d9_internal.h"

namespace d3d9gl {

// Callers leave out the trailing newline, since one is added here. The declaration carries a
// printf format attribute, so the compiler can check the arguments against the format string.
void glLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  fputs("d3d9: ", stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  va_end(args);
}

namespace {
// Each entry names the source of the sampled R, G, B and A in that order. With kRg11 a texel
// holding (0.2, 0.4) reads as (0.2, 0.4, 1, 1); kRgb1 hides an alpha byte that is stored but has
// no meaning.
constexpr GLint kRgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
constexpr GLint kRgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kRg11[4] = {GL_RED, GL_GREEN, GL_ONE, GL_ONE};
constexpr GLint kR111[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};

// An array member can't be initialised from another array, so the macro copies the four swizzle
// entries one by one.
#define F(fmt, internal, ufmt, utype, bpp, block, rt, sw) \
  FormatInfo { fmt, internal, ufmt, utype, bpp, block, rt, {sw[0], sw[1], sw[2], sw[3]} }

// Memory layouts follow D3D9: A8R8G8B8 is the little-endian word 0xAARRGGBB (bytes B, G, R, A),
// G16R16 has R in the low half, the float formats store R first.
const FormatInfo kFormats[] = {
    F(D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, true, kRgba),
    F(D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 0, true, kRgb1),
    F(D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, true, kRg11),
    F(D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 0, true, kRgba),
    F(D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, true, kR111),
    F(D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, true, kRg11),
    F(D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, true, kRgba),
    F(D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, 0, true, kR111),
    F(D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, true, kRg11),
    F(D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, true, kRgba),
    F(D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false, kRgba),
    F(D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false, kRgba),
    F(D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false, kRgba),
    F(D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, false, kRgba),
    F(D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, 0, false, kRgba),
};
#undef F
}  // namespace

// The result points into the static table, so it stays valid and nobody frees it. A format without
// a row gives null, which callers have to test before using the other format helpers.
const FormatInfo* formatInfo(D3DFORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

// Compressed widths round up to whole blocks: DXT1 at width 5 gives (5 + 3) / 4 = 2 blocks, 16
// bytes. Width 0 still counts as one block, while an uncompressed width of 0 gives 0. Rows get no
// alignment padding.
UINT formatPitch(const FormatInfo& f, UINT width) {
  if (f.blockBytes) return ((width + 3) / 4 > 0 ? (width + 3) / 4 : 1) * f.blockBytes;
  return width * f.bytesPerPixel;
}

// Rounds the same way as formatPitch, so pitch times rows is the size of a level: a 5x5 DXT1 level
// takes 16 * 2 = 32 bytes.
UINT formatRows(const FormatInfo& f, UINT height) {
  if (f.blockBytes) return (height + 3) / 4 > 0 ? (height + 3) / 4 : 1;
  return height;
}

// Counts halvings of the larger side down to 1: 256x64 gives 9 levels, 5x3 goes 5, 2, 1 and gives
// 3. A size of 0x0 gives 1.
UINT levelCountFor(UINT width, UINT height) {
  UINT n = 1, m = width > height ? width : height;
  while (m > 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

// ---- GlCache ----
void GlCache::init(bool enabled) {
  enabled_ = enabled;
  // GL's initial state, with the parts the layer fixes once set explicitly.
  program = drawFbo = 0;
  // The member defaults of these structs and the GL calls below must describe the same values. If
  // one changes alone, a setter would take a real change for a redundant one and skip it.
  blend = BlendState{};
  depthStencil = DepthStencilState{};
  raster = RasterState{};
  glDisable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, 0xffffffffu);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glStencilMask(0xffffffffu);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  // GL starts with a scissor box of the window's size, so the zero box of RasterState has to be
  // set explicitly.
  glScissor(0, 0, 0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0, 0);
  // No GL calls here: the zeros hold because a new context has nothing bound to its units.
  for (int i = 0; i < kMaxUnits; ++i) {
    textures[i] = 0;
    samplers[i] = 0;
  }
  // The initial viewport depends on the window, so it is read back instead of assumed.
  glGetIntegerv(GL_VIEWPORT, viewport);
  depthRange[0] = 0;
  depthRange[1] = 1;
  glDepthRangef(0, 1);
}

void GlCache::useProgram(GLuint p) {
  // changed() also counts the call in stateChanges, so a setter asks it once. With the cache off
  // it returns true even for equal values.
  if (!changed(p == program)) return;
  program = p;
  ++counters.programSwitches;
  glUseProgram(p);
}

void GlCache::bindDrawFramebuffer(GLuint fbo) {
  if (!changed(fbo == drawFbo)) return;
  drawFbo = fbo;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
}

// Bypasses the cache and the counters, so callers compare first and record the new value
// themselves.
static void enableIf(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// Counts as one state change however many GL calls follow. Factors and equations are sent even
// while blending is off, which keeps the cached copy equal to GL.
void GlCache::setBlend(const BlendState& s) {
  if (!changed(s == blend)) return;
  if (!enabled_ || s.enable != blend.enable) enableIf(GL_BLEND, s.enable);
  if (!enabled_ || s.srcRgb != blend.srcRgb || s.dstRgb != blend.dstRgb || s.srcAlpha != blend.srcAlpha ||
      s.dstAlpha != blend.dstAlpha)
    glBlendFuncSeparate(s.srcRgb, s.dstRgb, s.srcAlpha, s.dstAlpha);
  if (!enabled_ || s.eqRgb != blend.eqRgb || s.eqAlpha != blend.eqAlpha) glBlendEquationSeparate(s.eqRgb, s.eqAlpha);
  blend = s;
}

void GlCache::setDepthStencil(const DepthStencilState& s) {
  if (!changed(s == depthStencil)) return;
  // A reference to the cached state, not a copy, so the assignment at the end must come after the
  // comparisons.
  const DepthStencilState& o = depthStencil;
  const bool all = !enabled_;
  if (all || s.depthTest != o.depthTest) enableIf(GL_DEPTH_TEST, s.depthTest);
  if (all || s.depthFunc != o.depthFunc) glDepthFunc(s.depthFunc);
  // The depth mask also gates glClear, so clearing depth needs depthWrite set beforehand.
  if (all || s.depthWrite != o.depthWrite) glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  if (all || s.stencilTest != o.stencilTest) enableIf(GL_STENCIL_TEST, s.stencilTest);
  // Function, reference and mask share one GL call, so a difference in any of them resends all
  // three.
  if (all || s.stencilFunc != o.stencilFunc || s.stencilRef != o.stencilRef || s.stencilMask != o.stencilMask)
    glStencilFunc(s.stencilFunc, s.stencilRef, s.stencilMask);
  if (all || s.stencilFail != o.stencilFail || s.stencilZFail != o.stencilZFail || s.stencilPass != o.stencilPass)
    glStencilOp(s.stencilFail, s.stencilZFail, s.stencilPass);
  if (all || s.stencilWriteMask != o.stencilWriteMask) glStencilMask(s.stencilWriteMask);
  depthStencil = s;
}

void GlCache::setRaster(const RasterState& s) {
  if (!changed(s == raster)) return;
  const RasterState& o = raster;
  const bool all = !enabled_;
  if (all || s.cull != o.cull) enableIf(GL_CULL_FACE, s.cull);
  if (all || s.cullFace != o.cullFace) glCullFace(s.cullFace);
  if (all || s.polygonMode != o.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, s.polygonMode);
  // Bits 0 to 3 are red, green, blue and alpha: 0x7 writes colour and leaves alpha alone. Higher
  // bits must stay clear, because check() rebuilds just these four and compares the whole value.
  if (all || s.colorMask != o.colorMask)
    glColorMask((s.colorMask & 1) != 0, (s.colorMask & 2) != 0, (s.colorMask & 4) != 0, (s.colorMask & 8) != 0);
  if (all || s.scissor != o.scissor) enableIf(GL_SCISSOR_TEST, s.scissor);
  if (all || s.scissorBox[0] != o.scissorBox[0] || s.scissorBox[1] != o.scissorBox[1] ||
      s.scissorBox[2] != o.scissorBox[2] || s.scissorBox[3] != o.scissorBox[3])
    glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  // Both biases being zero turns the offset off. GL takes the slope factor first and the constant
  // second; 16777215 is 2^24 - 1, so a depthBias of 0.0001 becomes about 1678 steps.
  if (all || s.depthBias != o.depthBias || s.slopeBias != o.slopeBias) {
    enableIf(GL_POLYGON_OFFSET_FILL, s.depthBias != 0 || s.slopeBias != 0);
    // D3D's bias is in depth units of [0, 1]; GL's in steps of the 24-bit buffer.
    glPolygonOffset(s.slopeBias, s.depthBias * 16777215.0f);
  }
  raster = s;
}

// Viewport and depth range are cached as one unit, so a new minZ alone resends both. The size has
// to stay within GL_MAX_VIEWPORT_DIMS: GL clamps larger values silently and the cache would no
// longer match.
void GlCache::setViewport(GLint x, GLint y, GLsizei w, GLsizei h, float minZ, float maxZ) {
  const bool same = viewport[0] == x && viewport[1] == y && viewport[2] == w && viewport[3] == h &&
                    depthRange[0] == minZ && depthRange[1] == maxZ;
  if (!changed(same)) return;
  glViewport(x, y, w, h);
  glDepthRangef(minZ, maxZ);
  viewport[0] = x;
  viewport[1] = y;
  viewport[2] = w;
  viewport[3] = h;
  depthRange[0] = minZ;
  depthRange[1] = maxZ;
}

// The unit must lie in 0 to kMaxUnits - 1, as it indexes the array unchecked. Texture 0 unbinds.
// The call names its unit directly, so the active texture unit doesn't matter.
void GlCache::bindTexture(int unit, GLuint texture) {
  if (!changed(textures[unit] == texture)) return;
  textures[unit] = texture;
  ++counters.textureBinds;
  glBindTextureUnit(unit, texture);
}

// Sampler 0 removes the sampler object, after which the texture's own filter and wrap parameters
// apply.
void GlCache::bindSampler(int unit, GLuint sampler) {
  if (!changed(samplers[unit] == sampler)) return;
  samplers[unit] = sampler;
  glBindSampler(unit, sampler);
}

// GL may hand a deleted name out again. With a stale entry, bindTexture would take the new texture
// for the bound one and skip the call. The loop runs through every unit because one texture can be
// bound to several.
void GlCache::forgetTexture(GLuint texture) {
  for (GLuint& t : textures)
    if (t == texture) t = 0;  // GL unbinds a deleted texture
}

// Compares in a fixed order and returns a string literal for the first difference. Null vouches
// only for the values queried here; the scissor box and polygon mode, for instance, aren't among
// them.
const char* GlCache::check() const {
  GLint v = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &v);
  if ((GLuint)v != program) return "program";
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
  if ((GLuint)v != drawFbo) return "draw framebuffer";
  if ((glIsEnabled(GL_BLEND) != 0) != blend.enable) return "blend enable";
  glGetIntegerv(GL_BLEND_SRC_RGB, &v);
  if ((GLenum)v != blend.srcRgb) return "blend src";
  glGetIntegerv(GL_BLEND_DST_RGB, &v);
  if ((GLenum)v != blend.dstRgb) return "blend dst";
  if ((glIsEnabled(GL_DEPTH_TEST) != 0) != depthStencil.depthTest) return "depth test";
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  if ((GLenum)v != depthStencil.depthFunc) return "depth func";
  GLboolean b = 0;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &b);
  if ((b != 0) != depthStencil.depthWrite) return "depth write";
  if ((glIsEnabled(GL_STENCIL_TEST) != 0) != depthStencil.stencilTest) return "stencil test";
  glGetIntegerv(GL_STENCIL_REF, &v);
  if (v != depthStencil.stencilRef) return "stencil ref";
  if ((glIsEnabled(GL_CULL_FACE) != 0) != raster.cull) return "cull enable";
  glGetIntegerv(GL_CULL_FACE_MODE, &v);
  if ((GLenum)v != raster.cullFace) return "cull face";
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // Packs the four booleans in the bit order setRaster unpacks, so red and alpha alone give 1 | 8
  // = 9.
  DWORD m = (mask[0] ? 1 : 0) | (mask[1] ? 2 : 0) | (mask[2] ? 4 : 0) | (mask[3] ? 8 : 0);
  if (m != raster.colorMask) return "colour mask";
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  for (int i = 0; i < 4; ++i)
    if (vp[i] != viewport[i]) return "viewport";
  for (int i = 0; i < kMaxUnits; ++i) {
    glGetIntegeri_v(GL_SAMPLER_BINDING, i, &v);
    if ((GLuint)v != samplers[i]) return "sampler binding";
    // The 2D binding query reads the active unit, so each unit is selected first; the sampler
    // query above takes an index instead.
    glActiveTexture(GL_TEXTURE0 + i);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    if ((GLuint)v != textures[i]) return "texture binding";
  }
  // The cache has no field for the active unit, so a full match ends on unit 0, GL's initial
  // choice.
  glActiveTexture(GL_TEXTURE0);
  return nullptr;
}

}  // namespace d3d9gl
