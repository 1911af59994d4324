#pragma once
// The run-time HLSL compiler interface (D3DCompile / D3DDisassemble), as the engine calls it.
// The module libhlslcompiler.so exports both entry points with C linkage; the engine loads it at
// run time and looks them up by name. The compiled code is our own blob (hlsl_blob.h).
#include <cstddef>
#include <cstdint>

// HRESULT and its codes are those of the Direct3D 9 declarations.
#include "platform/d3d9/d3d9.h"

// Compile flags (values as the engine passes them; 0x48001 = DEBUG | OPTIMIZATION_LEVEL3 |
// WARNINGS_ARE_ERRORS).
#define D3DCOMPILE_DEBUG (1u << 0)
#define D3DCOMPILE_SKIP_VALIDATION (1u << 1)
#define D3DCOMPILE_SKIP_OPTIMIZATION (1u << 2)
#define D3DCOMPILE_PACK_MATRIX_ROW_MAJOR (1u << 3)
#define D3DCOMPILE_PACK_MATRIX_COLUMN_MAJOR (1u << 4)
#define D3DCOMPILE_OPTIMIZATION_LEVEL0 (1u << 14)
#define D3DCOMPILE_OPTIMIZATION_LEVEL1 0u
#define D3DCOMPILE_OPTIMIZATION_LEVEL2 ((1u << 14) | (1u << 15))
#define D3DCOMPILE_OPTIMIZATION_LEVEL3 (1u << 15)
#define D3DCOMPILE_WARNINGS_ARE_ERRORS (1u << 18)

struct D3D_SHADER_MACRO {
  const char* Name;
  const char* Definition;
};

enum D3D_INCLUDE_TYPE { D3D_INCLUDE_LOCAL = 0, D3D_INCLUDE_SYSTEM = 1 };

// A reference-counted byte buffer (compiled code, messages, listings).
struct ID3DBlob {
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual void* GetBufferPointer() = 0;
  virtual size_t GetBufferSize() = 0;

 protected:
  ~ID3DBlob() = default;
};

// The program's include handler: Open hands out the whole file, Close takes it back.
struct ID3DInclude {
  virtual HRESULT Open(D3D_INCLUDE_TYPE type, const char* fileName, const void* parentData,
                       const void** data, UINT* bytes) = 0;
  virtual HRESULT Close(const void* data) = 0;

 protected:
  ~ID3DInclude() = default;
};

// The file name of the module beside the executable, and the names of its entry points.
#define HLSL_COMPILER_MODULE "libhlslcompiler.so"

// D3DCompile(source, size, source name, macros (null-terminated array or null), include handler
// (null: #include fails), entry point, profile "vs_3_0"/"ps_3_0", flags, second flags, &code,
// &messages). Messages (errors, warnings) carry "file:line:"; a warning with
// D3DCOMPILE_WARNINGS_ARE_ERRORS fails the compile.
typedef HRESULT (*pD3DCompile)(const void* srcData, size_t srcSize, const char* sourceName,
                               const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                               const char* entryPoint, const char* target, UINT flags1,
                               UINT flags2, ID3DBlob** code, ID3DBlob** errorMsgs);
// D3DDisassemble(code, size, flags, comment, &listing): readable text of a blob with a line
// "// approximately N instruction slots used".
typedef HRESULT (*pD3DDisassemble)(const void* srcData, size_t srcSize, UINT flags,
                                   const char* comments, ID3DBlob** disassembly);

extern "C" {
HRESULT D3DCompile(const void* srcData, size_t srcSize, const char* sourceName,
                   const D3D_SHADER_MACRO* defines, ID3DInclude* include, const char* entryPoint,
                   const char* target, UINT flags1, UINT flags2, ID3DBlob** code,
                   ID3DBlob** errorMsgs);
HRESULT D3DDisassemble(const void* srcData, size_t srcSize, UINT flags, const char* comments,
                       ID3DBlob** disassembly);
}
