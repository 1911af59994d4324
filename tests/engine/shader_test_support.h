#pragma once
// A scratch program folder for shader tests: baseDir points at a fresh temporary folder with the
// shader sources, an optional "cache" folder and, when asked for, the compiler module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/d3d_shaders.h"
#include "engine/errorMessage.h"
#include "foundation/paths.h"
#include "tests/engine/fake_shader_device.h"
#include "tests/test_files.h"

extern IDirect3DDevice9* d3d;

namespace fs = std::filesystem;

class ShaderFolder : public ::testing::Test {
 protected:
  fs::path dir;
  FakeShaderDevice device;

  // withCompiler: the module beside the "executable" (tests find it in the build's bin/).
  void setUpFolder(bool withCompiler, bool withCache = true) {
    setenv("TESSARIL_NO_DIALOGS", "1", 1);
    dir = makeTempDir("tess_shaders_");
    std::string base = dir.string() + "/";
    ASSERT_LT(base.size(), sizeof baseDir);
    strcpy(baseDir, base.c_str());
    if (withCache) fs::create_directory(dir / "cache");
    if (withCompiler) {
      const fs::path module = buildBinDir() / HLSL_COMPILER_MODULE;
      ASSERT_TRUE(fs::exists(module)) << module << " (build the hlslcompiler target)";
      fs::create_symlink(module, dir / HLSL_COMPILER_MODULE);
    }
    d3d = &device;
    load_shader_compiler();
    ASSERT_EQ(shader_compiler != nullptr, withCompiler);
    setErrorMessage(nullptr);
  }

  void TearDown() override {
    free_all_shaders();
    d3d = nullptr;
    EXPECT_EQ(FakeShaderObject::live, 0) << "every shader object released";
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }

  void write(const std::string& name, const std::string& text) {
    fs::create_directories((dir / name).parent_path());
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) { return readFile(dir / name); }
  // Modification time in whole seconds, as getFileTime reports it.
  void setTime(const std::string& name, int64_t seconds) {
    auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    fs::last_write_time(dir / name, std::chrono::file_clock::from_sys(sys));
  }
  int64_t timeOf(const std::string& name) { return getFileTime((dir / name).c_str()); }
};

// Standard output of a block, for the log lines.
template <class F>
std::string captureLog(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}

// A shader with an include and a define: the tint comes from the define, the scale from c4.
inline const char* kQuadShader = R"(#include "shaders/common.h"
float4 scale : register(c4);
float4 tint : register(c0);
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V vsh(float2 p : POSITION) {
  V o; o.pos = float4(p * scale.xy, 0, 1); o.uv = p; return o;
}
float4 psh(V i) : SV_Target0 { return shade(tint) * TINT; }
)";
inline const char* kCommonInclude = "float4 shade(float4 c) { return c * 0.5 + 0.25; }\n";
