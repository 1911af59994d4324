/*
 * Builds pairs of vertex and pixel shaders from HLSL sources and keeps them in a fixed table of
 * slots. new_shader fills a slot from the shader cache or else through build_shader, which
 * compiles both entry points and writes the cache. While compiling, MyShaderInclude records each
 * file it reads with its time, and reload_shaders compares those times to find what to rebuild.
 * Without a compiler library only cached shaders can be had and reloading does nothing, so
 * load_shader_compiler has to run before the first new_shader that may need compiling.
 */
#include "engine/d3d_shaders.h"

#include <cstdio>
#include <cstring>

#include "engine/d3d_device.h"
#include "engine/errorMessage.h"
#include "engine/shader_cache.h"
#include "foundation/heap.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "platform/win32.h"

// Callers hold pointers into this table, so slots must stay where they are.
Shader shader_slots[MAX_SHADERS];
// After loading, this and the two function pointers are either all set or all null, which is why
// the rest of the code tests only this one.
HMODULE shader_compiler = nullptr;
pD3DCompile shader_D3DCompile = nullptr;
pD3DDisassemble shader_D3DDisassemble = nullptr;
// True while reload_shaders is rebuilding: compiler messages then also go to the on-screen error
// text.
bool shader_reloading = false;
const char* vs_profile = "vs_3_0";
const char* ps_profile = "ps_3_0";

namespace {
// DEBUG | OPTIMIZATION_LEVEL3 | WARNINGS_ARE_ERRORS
const UINT kCompileFlags = 0x48001;
// Keeps the number in step with the named flags. As warnings count as errors, a shader with a
// warning yields no code.
static_assert(kCompileFlags == (D3DCOMPILE_DEBUG | D3DCOMPILE_OPTIMIZATION_LEVEL3 |
                                D3DCOMPILE_WARNINGS_ARE_ERRORS));

// Logs one compiler message block, and shows it while reloading.
void reportCompileText(const char* file, const char* entry, const char* text, int len) {
  FixedString<600> head;
  head.format("HLSL '%s', func '%s':", file, entry);
  logMessage("%s", head.buf);
  // Printed with an explicit length because the text need not end in a zero.
  logMessage("%.*s", len, text);
  if (shader_reloading) {
    appendErrorMessage(head, -1);
    appendErrorMessage(text, len);
  }
}

// The length of a message blob's text (the blob may or may not hold a terminating zero).
int blobTextLength(ID3DBlob* blob) {
  const char* text = static_cast<const char*>(blob->GetBufferPointer());
  size_t size = blob->GetBufferSize();
  return int(strnlen(text, size));
}

// Logs the listing line that tells the approximate instruction-slot count.
void logInstructionSlots(const char* file, const char* entry, ID3DBlob* code) {
  ID3DBlob* listing = nullptr;
  // A failed listing only costs the log line; the compiled code is not affected.
  if (FAILED(shader_D3DDisassemble(code->GetBufferPointer(), code->GetBufferSize(), 0, nullptr,
                                   &listing)) ||
      !listing) {
    return;
  }
  const char* p = static_cast<const char*>(listing->GetBufferPointer());
  const char* end = p + listing->GetBufferSize();
  while (p < end && *p) {
    const char* eol = p;
    while (eol < end && *eol != '\n' && *eol != '\r' && *eol != 0) ++eol;
    int len = int(eol - p);
    // Only comment lines are searched, and the first match ends the walk. A line "// approximately
    // 20 instruction slots used" is logged without its two slashes.
    if (len >= 2 && p[0] == '/' && p[1] == '/') {
      static const char key[] = " instruction slot";
      const char* hit = nullptr;
      // The bound keeps the whole key inside the line, so memcmp never reads past eol.
      for (const char* q = p + 2; q + (sizeof key - 1) <= eol; ++q) {
        if (memcmp(q, key, sizeof key - 1) == 0) {
          hit = q;
          break;
        }
      }
      if (hit) {
        logMessage("%s (%s): %.*s", file, entry, len - 2, p + 2);
        break;
      }
    }
    p = eol;
    // Takes CR LF as one line end, and a lone CR or LF as well.
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  listing->Release();
}
}  // namespace

// ---- slots --------------------------------------------------------------------------------

void Shader::release() {
  deps.clear();
  // The list's storage is freed by hand, so pointer and capacity are zeroed for the next push to
  // start afresh. The name and defines stay in place.
  alignedFree(deps.data);
  deps.data = nullptr;
  deps.capacity = 0;
  releaseAndClear(vs);
  releaseAndClear(ps);
  ASSERT(empty());
}

bool Shader::needs_reload() {
  if (!shader_compiler) return false;
  // No recorded sources means nothing to compare with, so the shader counts as out of date.
  if (deps.empty()) return true;
  char path[260];
  for (int i = 0; i < deps.size(); i++) {
    // Any difference counts, not just a newer time, so putting back an older file also triggers a
    // rebuild.
    if (getFileTime(resolvePath(path, deps[i].name)) != deps[i].mtime) return true;
  }
  return false;
}

// Duplicates are not filtered: a file read for both stages is listed twice, which costs only a
// second time check.
void Shader::add_dependency(const char* depName) {
  ShaderDep& d = deps.push();
  d.name.set(depName);
  char path[260];
  d.mtime = shader_compiler ? getFileTime(resolvePath(path, depName)) : 0;
}

Shader* find_free_shader() {
  for (Shader& s : shader_slots) {
    if (s.empty()) return &s;
  }
  fatalError("reached maximum shader count!");
}

// ---- the include handler ------------------------------------------------------------------

HRESULT MyShaderInclude::Open(D3D_INCLUDE_TYPE type, const char* fileName, const void* parentData,
                              const void** data, UINT* size) {
  // The include type and the parent are ignored: each name goes through resolvePath, not relative
  // to the including file.
  ASSERT(data);
  ASSERT(size);
  *data = nullptr;
  *size = 0;
  if (!fileName || !*fileName) return D3DERR_INVALIDCALL;
  char path[260];
  resolvePath(path, fileName);
  FILE* f = path[0] ? fopen(path, "rb") : nullptr;
  if (!f) return D3DERR_INVALIDCALL;
  long length = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (length < 0 || length > 0x7fffffff || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return D3DERR_INVALIDCALL;
  }
  // One byte extra, so an empty file still asks for a nonzero amount.
  void* buffer = alignedAlloc(size_t(length) + 1);
  if (!buffer) {
    fclose(f);
    return E_OUTOFMEMORY;
  }
  if (fread(buffer, 1, size_t(length), f) != size_t(length)) {
    fclose(f);
    alignedFree(buffer);
    return D3DERR_INVALIDCALL;
  }
  fclose(f);
  *data = buffer;
  *size = UINT(length);
  // Recorded only after the whole file was read, so a file that can't be opened never becomes a
  // dependency.
  if (shader) {
    FixedString<260> requested(fileName);
    shader->add_dependency(requested);
  }
  return S_OK;
}

HRESULT MyShaderInclude::Close(const void* data) {
  // Must match the allocator used in Open. The compiler calls this for includes, compile_hlsl for
  // the main source.
  alignedFree(const_cast<void*>(data));
  return S_OK;
}

// ---- compiling ----------------------------------------------------------------------------

void load_shader_compiler() {
  // Only ever from the program's own folder, by absolute path: never from the working
  // directory or the loader's search path.
  char path[260];
  path[0] = 0;
  // Without an absolute base directory path stays empty and no library is loaded.
  if (baseDir[0] == '/') {
    resolvePath(path, HLSL_COMPILER_MODULE);
    if (!path[0])
      fatalError("can't load the shader compiler: '%s%s' is longer than %d characters", baseDir,
                 HLSL_COMPILER_MODULE, int(sizeof path) - 1);
  }
  shader_compiler = path[0] ? LoadLibraryA(path) : nullptr;
  if (shader_compiler) {
    shader_D3DCompile = reinterpret_cast<pD3DCompile>(GetProcAddress(shader_compiler, "D3DCompile"));
    shader_D3DDisassemble =
        reinterpret_cast<pD3DDisassemble>(GetProcAddress(shader_compiler, "D3DDisassemble"));
  }
  // All or nothing: if either function is missing the library is unloaded and the program goes on
  // with cached shaders.
  if (shader_compiler && shader_D3DCompile && shader_D3DDisassemble) {
    logMessage("shader compiler available");
    return;
  }
  if (shader_compiler) FreeLibrary(shader_compiler);
  shader_compiler = nullptr;
  shader_D3DCompile = nullptr;
  shader_D3DDisassemble = nullptr;
  logMessage("no shader compiler");
}

// Returns a blob the caller must release, or null after logging the failure. Needs a loaded
// compiler.
ID3DBlob* compile_hlsl(const char* profile, const char* file, const char* entry, Shader* s) {
  // The slot's defines (name, value pairs up to an empty name or value), then the stage define.
  D3D_SHADER_MACRO macros[130];
  int n = 0;
  const char* p = s ? s->defines : "";
  // At most 128 pairs, which leaves room in the 130 entries for the stage define and the null
  // terminator.
  while (*p && n < 128) {
    const char* value = p + strlen(p) + 1;
    // An empty value looks just like the end of the list, so a define needs some text as its
    // value. The characters EDGE, 0, r, 0, 0 give the one pair EDGE = r.
    if (!*value) break;
    // The pairs point into the slot's own define text, which must not change until the compiler is
    // done.
    macros[n++] = {p, value};
    p = value + strlen(value) + 1;
  }
  macros[n++] = {strcmp(entry, "psh") == 0 ? "PSH" : "VSH", " 1"};
  macros[n] = {nullptr, nullptr};

  // Carrying the slot here is what puts every file read below into its dependency list.
  MyShaderInclude include(s);
  const void* source = nullptr;
  UINT size = 0;
  // The main source goes through the same handler as the includes, so it is recorded as a
  // dependency too.
  if (FAILED(include.Open(D3D_INCLUDE_LOCAL, file, nullptr, &source, &size))) {
    // A source that cannot be read is an error of its own, not an empty text to compile.
    FixedString<400> text;
    text.format("%s: can't read shader source file", file);
    reportCompileText(file, entry, text, int(strlen(text)));
    logMessage("FAILED to compile HLSL shader '%s', func '%s'", file, entry);
    return nullptr;
  }

  ID3DBlob* code = nullptr;
  ID3DBlob* messages = nullptr;
  HRESULT hr = shader_D3DCompile(source, size, file, macros, &include, entry, profile,
                                 kCompileFlags, 0, &code, &messages);
  include.Close(source);

  if (messages) {
    reportCompileText(file, entry, static_cast<const char*>(messages->GetBufferPointer()),
                      blobTextLength(messages));
    messages->Release();
  }
  if (code) logInstructionSlots(file, entry, code);
  if (SUCCEEDED(hr) && code) return code;
  logMessage("FAILED to compile HLSL shader '%s', func '%s'", file, entry);
  if (code) code->Release();
  return nullptr;
}

bool build_shader(Shader* s) {
  ASSERT(s);
  // Cleared once for both stages, so the list ends up with the files of each.
  s->deps.clear();
  ID3DBlob* vcode = compile_hlsl(vs_profile, s->name, "vsh", s);
  if (!vcode) return false;
  // Overwrites vs without releasing it, so callers must pass a slot whose shader pointers are
  // null. After a later failure vs may be set and ps null; the caller cleans that up.
  if (FAILED(d3d->CreateVertexShader(static_cast<const DWORD*>(vcode->GetBufferPointer()), &s->vs))) {
    s->vs = nullptr;
    logMessage("can't create vertex shader from '%s'", s->name.buf);
    vcode->Release();
    return false;
  }
  ID3DBlob* pcode = compile_hlsl(ps_profile, s->name, "psh", s);
  if (!pcode) {
    vcode->Release();
    return false;
  }
  if (FAILED(d3d->CreatePixelShader(static_cast<const DWORD*>(pcode->GetBufferPointer()), &s->ps))) {
    s->ps = nullptr;
    logMessage("can't create pixel shader from '%s'", s->name.buf);
    vcode->Release();
    pcode->Release();
    return false;
  }
  // Reached only when the device has accepted both stages, so no half-built pair is cached.
  write_shader_cache(s, vcode->GetBufferPointer(), int(vcode->GetBufferSize()),
                     pcode->GetBufferPointer(), int(pcode->GetBufferSize()));
  vcode->Release();
  pcode->Release();
  return true;
}

// ---- the interface ------------------------------------------------------------------------

Shader* new_shader(const char* name, const char* defines) {
  Shader* s = find_free_shader();
  s->name.set(name);

  // The define list with its closing empty string.
  const int BS = int(sizeof s->defines);
  // Counts the bytes to copy, including each string's zero. For FIRST and " 1", l goes 6, then 9,
  // and the closing empty string makes it 10.
  int l = 0;
  if (defines) {
    while (defines[l]) {
      l += int(strlen(defines + l)) + 1;
      ASSERT(l<BS);
    }
  }
  // With null defines this gives 1, so a single zero is copied and compile_hlsl finds an empty
  // list.
  l += 1;  // the closing empty string
  ASSERT(l<BS);
  memcpy(s->defines, defines ? defines : "", size_t(l));

  // Name and defines must be in place by now, as both ways of filling the slot receive nothing but
  // the slot.
  if (load_shader_cache(s)) return s;
  if (shader_compiler && build_shader(s)) return s;
  s->release();
  // The name can still be printed because release leaves it alone.
  fatalError("can't create shader from %s'%s'", shader_compiler ? "" : "cache for ", s->name.buf);
}

void free_shader(Shader* shader) {
  if (shader) shader->release();
}

// Compiling is impossible afterwards until load_shader_compiler runs again, as init_d3d does.
void free_all_shaders() {
  for (Shader& s : shader_slots) s.release();
  shader_D3DCompile = nullptr;
  shader_D3DDisassemble = nullptr;
  if (shader_compiler) FreeLibrary(shader_compiler);
  shader_compiler = nullptr;
}

// Null unbinds both stages, which returns drawing to the fixed-function pipeline.
void set_shader(Shader* shader) {
  d3d->SetVertexShader(shader ? shader->vs : nullptr);
  d3d->SetPixelShader(shader ? shader->ps : nullptr);
}

// count is in registers of four floats: a count of 4 reads 16 floats from data.
void set_vs_consts(int first_register, const float* data, int count) {
  d3d->SetVertexShaderConstantF(UINT(first_register), data, UINT(count));
}

void set_ps_consts(int first_register, const float* data, int count) {
  d3d->SetPixelShaderConstantF(UINT(first_register), data, UINT(count));
}

void reload_shaders(bool force) {
  if (!shader_compiler) return;
  for (Shader& s : shader_slots) {
    if (s.empty() || !(force || s.needs_reload())) continue;
    // The old error text is cleared once, at the first shader that needs rebuilding. Later
    // failures add to the new text, and a call with nothing to rebuild leaves the shown text
    // alone.
    if (!shader_reloading) {
      shader_reloading = true;
      setErrorMessage(nullptr);
    }
    // The working pair is set aside because build_shader writes into the slot, and it is released
    // only once the new pair exists.
    IDirect3DVertexShader9* oldVs = s.vs;
    IDirect3DPixelShader9* oldPs = s.ps;
    s.vs = nullptr;
    s.ps = nullptr;
    if (build_shader(&s)) {
      logMessage("reloaded shader '%s'", s.name.buf);
      if (oldVs) oldVs->Release();
      if (oldPs) oldPs->Release();
    } else {
      // The old pair goes back, so drawing continues with it. The file times were renewed by the
      // attempt, so a source that was read but didn't compile is not tried again until it changes
      // or force is set.
      FixedString<300> line;
      line.format("FAILED to reload shader '%s'", s.name.buf);
      appendErrorMessage(line, -1);
      // The vertex shader may have been created before the pixel shader failed.
      if (s.vs) s.vs->Release();
      if (s.ps) s.ps->Release();
      s.vs = oldVs;
      s.ps = oldPs;
    }
  }
  shader_reloading = false;
}
