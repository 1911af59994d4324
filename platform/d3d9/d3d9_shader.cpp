// Shader objects from compiled blobs (platform/hlslc/hlsl_blob.h) and the programs linked from
// vertex/pixel pairs. Pixel stages get an alpha-test epilogue: core GL has no fixed-function
// alpha test, so D3DRS_ALPHATESTENABLE/ALPHAFUNC/ALPHAREF arrive through uniform block 3.
#include <regex>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/hlslc/hlsl_blob.h"

namespace d3d9gl {

namespace {
// Renames the shader's main to tess_alpha_main and appends a new main that calls it and then tests
// the colour. A return in the old main therefore ends only the inner call, and the test still
// runs.
std::string withAlphaTest(const std::string& src) {
  static const std::regex mainRe(R"(\bvoid\s+main\s*\(\s*(void)?\s*\))");
  static const std::regex outRe(R"(layout\s*\(\s*location\s*=\s*0\s*\)\s*out\s+(?:highp\s+|mediump\s+)?vec4\s+(\w+)\s*;)");
  std::smatch m, o;
  // Without a plain main or a vec4 output at location 0 there is nothing to hook into, and the
  // source is used unchanged.
  if (!std::regex_search(src, m, mainRe) || !std::regex_search(src, o, outRe)) return src;
  const std::string out = o[1].str();
  std::string s = src.substr(0, m.position(0));
  // Placed directly before the old main, so a version line at the top of the source stays first.
  s += "layout(std140, binding = 3) uniform TessAlphaTest { vec4 tessAlphaTest; };\n";
  s += "void tess_alpha_main()";
  s += src.substr(m.position(0) + m.length(0));
  // Alpha is compared as an integer from 0 to 255: 0.5 becomes floor(127.5 + 0.5) = 128, so the
  // reference must use the same scale. Function 0 skips the test, 8 passes everything, and 1
  // matches no case and discards every pixel.
  s += "\nvoid main() {\n"
       "  tess_alpha_main();\n"
       "  int f = int(tessAlphaTest.x);\n"
       "  if (f != 0) {\n"
       "    float a = floor(clamp(" + out + ".a, 0.0, 1.0) * 255.0 + 0.5);\n"
       "    float r = tessAlphaTest.y;\n"
       "    bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
       "                (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
       "    if (!pass) discard;\n"
       "  }\n"
       "}\n";
  return s;
}
}  // namespace

HRESULT compileShaderBlob(const DWORD* function, uint32_t stage, Shader* out) {
  hlslblob::View view;
  const uint32_t size = hlslblob::claimedSize(function);
  if (!size || !hlslblob::parse(function, size, &view) || view.stage != stage) {
    glLogError("shader code is not a %s shader blob", stage == hlslblob::kVertex ? "vertex" : "pixel");
    return D3DERR_INVALIDCALL;
  }
  std::string src(view.glsl, view.glslLength);
  if (stage == hlslblob::kPixel) src = withAlphaTest(src);
  bool guardBand = false;
  if (stage == hlslblob::kVertex) {
    // The last occurrence is replaced. Source without the statement compiles as it is, with
    // guardBand left false.
    const size_t p = src.rfind(hlslblob::kPosFixStatement);
    if (p != std::string::npos) {
      src.replace(p, strlen(hlslblob::kPosFixStatement), hlslblob::kPosFixGuardStatement);
      guardBand = true;
    }
  }
  GLuint sh = glCreateShader(stage == hlslblob::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* text = src.c_str();
  glShaderSource(sh, 1, &text, nullptr);
  glCompileShader(sh);
  GLint ok = 0;
  glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(sh, sizeof log, nullptr, log);
    glLogError("GLSL %s shader does not compile:\n%s", stage == hlslblob::kVertex ? "vertex" : "pixel", log);
    glDeleteShader(sh);
    return D3DERR_INVALIDCALL;
  }
  // Nothing in out is written until the shader has compiled, so a failure leaves it as the caller
  // passed it.
  out->shader = sh;
  out->stage = stage;
  out->guardBand = guardBand;
  // A sampler at register 2 with count 3 sets bits 2, 3 and 4, which is 0x1C; the bound of 32
  // keeps the shift inside the mask. Vertex inputs are kept for Shader::inputLocation.
  for (const hlslblob::Binding& b : view.bindings)
    if (b.kind == hlslblob::kVertexInput) out->inputs.emplace_back(b.reg, b.glBinding);
    else if (b.kind == hlslblob::kSampler)
      for (int u = b.reg; u < b.reg + b.count && u < 32; ++u) out->samplerUnits |= 1u << u;
  return D3D_OK;
}

// Returns a program the caller must delete, or 0 after logging why the link failed.
GLuint linkProgram(const Shader& vs, const Shader& ps) {
  GLuint p = glCreateProgram();
  glAttachShader(p, vs.shader);
  glAttachShader(p, ps.shader);
  glLinkProgram(p);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  // A linked program keeps its own code, so both shaders are detached whatever the result and can
  // be deleted independently.
  glDetachShader(p, vs.shader);
  glDetachShader(p, ps.shader);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glLogError("vertex and pixel shader do not link:\n%s", log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace d3d9gl
