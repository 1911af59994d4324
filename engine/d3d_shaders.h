#pragma once
// Shaders: pairs of a vertex and a pixel shader compiled from one HLSL file (".sh") with a list
// of defines, held in 64 fixed slots and addressed by a pointer to the slot. A shader comes
// from its cache file when that is there and fresh (engine/shader_cache.h), else from the
// run-time compiler module when it is present. With the compiler, every file a shader read is
// remembered with its modification time and changed shaders are rebuilt by reload_shaders.
#include <cstdint>

#include "cont/DynArray.h"
#include "misc/FixedString.h"
#include "platform/d3d9/d3d9.h"
#include "platform/hlslc/d3dcompiler.h"

struct ShaderDep {
  FixedString<260> name;  // as opened: relative to the executable's folder unless absolute
  int64_t mtime;          // getFileTime at the time it was recorded; 0 without the compiler
};

struct Shader {
  IDirect3DVertexShader9* vs = nullptr;  // null: the slot is free
  IDirect3DPixelShader9* ps = nullptr;
  FixedString<260> name;                 // the source file name as the caller passed it
  // Zero-terminated strings ended by an empty one, alternating name and value.
  char defines[512] = {0, 0};
  DynArray<ShaderDep> deps;

  // Frees the dependencies and both shader objects; name and defines stay.
  void release();
  bool empty() const { return vs == nullptr; }
  // Only with the compiler: no dependencies, or one whose time differs from the recorded one.
  bool needs_reload();
  void add_dependency(const char* name);
};

typedef Shader* ShaderHandle;

constexpr int MAX_SHADERS = 64;
extern Shader shader_slots[MAX_SHADERS];

// The compiler module and its entry points; all null when it is absent.
extern HMODULE shader_compiler;
extern pD3DCompile shader_D3DCompile;
extern pD3DDisassemble shader_D3DDisassemble;
// True while reload_shaders rebuilds: compile messages then go to the on-screen error text.
extern bool shader_reloading;
extern const char* vs_profile;
extern const char* ps_profile;

// The include handler given to the compiler: resolves names against the executable's folder,
// hands out whole files from the aligned heap and records each as a dependency of its shader.
struct MyShaderInclude : ID3DInclude {
  Shader* shader;  // may be null
  explicit MyShaderInclude(Shader* s) : shader(s) {}
  HRESULT Open(D3D_INCLUDE_TYPE type, const char* fileName, const void* parentData,
               const void** data, UINT* bytes) override;
  HRESULT Close(const void* data) override;
};

// Loads the compiler module from the executable's folder (once, from init_d3d).
void load_shader_compiler();
// Never null: a shader that can be neither loaded nor built is fatal. defines may be null.
Shader* new_shader(const char* name, const char* defines);
void free_shader(Shader* shader);
// Releases every slot and unloads the compiler (close_d3d).
void free_all_shaders();
// Binds both stages; null unbinds both.
void set_shader(Shader* shader);
void set_vs_consts(int first_register, const float* data, int count);
void set_ps_consts(int first_register, const float* data, int count);
// Rebuilds the shaders whose files changed (or all of them with force).
void reload_shaders(bool force);

Shader* find_free_shader();
// The compiled code, or null (messages are logged, and shown while reloading).
ID3DBlob* compile_hlsl(const char* profile, const char* file, const char* entry, Shader* s);
bool build_shader(Shader* s);
