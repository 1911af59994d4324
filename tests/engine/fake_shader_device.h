/*
 * Lets shader code run without a GPU: a blob given to a create call is parsed, and its GLSL text
 * is kept in a reference-counted object that glslOf reads back. The caller owns the one reference
 * it receives; the device keeps none. Set calls store the bound pointer or append a copy of the
 * constants, so a test can inspect them afterwards. The live count is static and therefore shared
 * by all devices in the process, while the creation and failure counters belong to one device.
 */
#pragma once
// A stand-in device for the shader system's logic tests: it creates shader objects from blobs
// (checked as the GL layer checks them), counts live objects and records the calls the shader
// system makes. Everything else fails.
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/hlslc/hlsl_blob.h"

// Must be created with new, because the last Release deletes it. Pixel shaders hold one of these
// inside, so live covers both kinds.
struct FakeShaderObject : IDirect3DVertexShader9 {
  // Raised in the constructor and lowered in the destructor. A test for leaks compares it before
  // and after, as objects left by an earlier test still count.
  static inline int live = 0;
  // Starts at 1 for the reference handed to whoever creates the object.
  ULONG refs = 1;
  uint32_t stage;
  std::string glsl;
  FakeShaderObject(uint32_t st, std::string text) : stage(st), glsl(std::move(text)) { ++live; }
  ~FakeShaderObject() override { --live; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // The result is kept in a local because refs no longer exists after delete this.
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
};

// Pixel shaders share the object type; the stage field tells them apart.
struct FakePixelShaderObject : IDirect3DPixelShader9 {
  // Owned through its single initial reference and never handed out as an object of its own. It
  // holds the text and does the counting, so one pixel shader adds exactly 1 to live.
  FakeShaderObject* inner;
  FakePixelShaderObject(uint32_t st, std::string text) : inner(new FakeShaderObject(st, std::move(text))) {}
  // Takes inner from 1 to 0 references, which deletes it and lowers live.
  ~FakePixelShaderObject() override { inner->Release(); }
  // Counts references to the wrapper only; inner stays at 1 however often the wrapper is shared.
  ULONG refs = 1;
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
};

// Lives as long as the test keeps it, since its own reference counting does nothing.
class FakeShaderDevice : public IDirect3DDevice9 {
 public:
  // Successful creations only, and never lowered by a release; live tells how many objects still
  // exist.
  int vsCreated = 0, psCreated = 0;
  // Set by assignment before the calls that should fail. With failVs = 2, two valid blobs are
  // refused and the third succeeds. The counter keeps falling below zero on later valid calls, so
  // adding to it would not give the expected number.
  int failVs = 0, failPs = 0;  // the next n creations fail
  // Stored without AddRef, so binding neither keeps a shader alive nor changes its count. After
  // the owner's last Release the pointer may only be compared, not followed.
  IDirect3DVertexShader9* boundVs = nullptr;
  IDirect3DPixelShader9* boundPs = nullptr;
  // One entry for each call, in call order across both stages. start is the first register, and
  // data holds four floats per register.
  struct Consts { bool pixel; UINT start; std::vector<float> data; };
  std::vector<Consts> consts;

  // The cast is unchecked: pass only a non-null shader made by this class. The reference is valid
  // as long as that shader lives.
  static const std::string& glslOf(IDirect3DVertexShader9* vs) {
    return static_cast<FakeShaderObject*>(vs)->glsl;
  }
  static const std::string& glslOf(IDirect3DPixelShader9* ps) {
    return static_cast<FakePixelShaderObject*>(ps)->inner->glsl;
  }

  // The fixed result means that a Release never destroys the device, so it can be an ordinary
  // local or member.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
    std::string glsl;
    // The order matters: failVs is reached only once the blob has passed, so a bad blob does not
    // use up a planned failure. On refusal *shader is left as it was and vsCreated does not move.
    if (!shader || !check(function, hlslblob::kVertex, &glsl) || failVs-- > 0) return D3DERR_INVALIDCALL;
    ++vsCreated;
    *shader = new FakeShaderObject(hlslblob::kVertex, glsl);
    return D3D_OK;
  }
  HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
    std::string glsl;
    // Same order as for vertex shaders, with its own counter, so a test can make one stage fail
    // while the other succeeds. A vertex blob given here is refused by its stage.
    if (!shader || !check(function, hlslblob::kPixel, &glsl) || failPs-- > 0) return D3DERR_INVALIDCALL;
    ++psCreated;
    *shader = new FakePixelShaderObject(hlslblob::kPixel, glsl);
    return D3D_OK;
  }
  // Null is stored like any other value, so unbinding shows as a null boundVs.
  HRESULT SetVertexShader(IDirect3DVertexShader9* s) override { boundVs = s; return D3D_OK; }
  HRESULT SetPixelShader(IDirect3DPixelShader9* s) override { boundPs = s; return D3D_OK; }
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
    // Copies 4 * count floats at once, so the caller may reuse its array: start 4 with count 2
    // records 8 floats for registers 4 and 5.
    consts.push_back({false, start, std::vector<float>(data, data + 4 * count)});
    return D3D_OK;
  }
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
    consts.push_back({true, start, std::vector<float>(data, data + 4 * count)});
    return D3D_OK;
  }

  // From here on the methods exist because the interface is abstract. They leave their output
  // parameters untouched, so a caller that ignores the result reads whatever it had there before.
  HRESULT TestCooperativeLevel() override { return E_FAIL; }
  // Returns a plain number with no room for an error code, so 0 stands in for failure.
  UINT GetAvailableTextureMem() override { return 0; }
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override { return E_FAIL; }
  HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) override { return E_FAIL; }
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override { return E_FAIL; }
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* dest) override { return E_FAIL; }
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) override { return E_FAIL; }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, HANDLE* shared) override { return E_FAIL; }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer, HANDLE* shared) override { return E_FAIL; }
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override { return E_FAIL; }
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* shared) override { return E_FAIL; }
  HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const POINT* destPoint) override { return E_FAIL; }
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) override { return E_FAIL; }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override { return E_FAIL; }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override { return E_FAIL; }
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override { return E_FAIL; }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override { return E_FAIL; }
  HRESULT BeginScene() override { return E_FAIL; }
  HRESULT EndScene() override { return E_FAIL; }
  HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override { return E_FAIL; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override { return E_FAIL; }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override { return E_FAIL; }
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override { return E_FAIL; }
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override { return E_FAIL; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override { return E_FAIL; }
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override { return E_FAIL; }
  HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override { return E_FAIL; }
  HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override { return E_FAIL; }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override { return E_FAIL; }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override { return E_FAIL; }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override { return E_FAIL; }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override { return E_FAIL; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override { return E_FAIL; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) override { return E_FAIL; }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override { return E_FAIL; }
  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) override { return E_FAIL; }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override { return E_FAIL; }
  HRESULT SetFVF(DWORD fvf) override { return E_FAIL; }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override { return E_FAIL; }
  HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override { return E_FAIL; }
  HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override { return E_FAIL; }
  HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override { return E_FAIL; }

 private:
  // Writes *glsl only on success.
  static bool check(const DWORD* function, uint32_t stage, std::string* glsl) {
    hlslblob::View view;
    // A create call passes a bare pointer without a length, so the size has to come from the blob
    // itself; 0 means that it is not usable.
    uint32_t size = hlslblob::claimedSize(function);
    // The stage is compared last because view is filled in by parse. The text is then copied into
    // a string, so the shader does not depend on the blob's memory.
    if (!size || !hlslblob::parse(function, size, &view) || view.stage != stage) return false;
    *glsl = view.glsl;
    return true;
  }
};
