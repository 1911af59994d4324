// Writes the cache reader's fuzz corpus into the folder named on the command line: one valid
// cache file of a two-stage shader and the damaged files made from it (bad magic, sizes that
// overrun, wrap or disagree with the code, name blocks too long, empty or without their zero,
// odd dependency names, swapped stages, cut-off files).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hlslc/hlsl_blob.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kCacheMagic = 0x20100715;

// Under std140 a vec4 takes 16 bytes, so offset 64 leaves room for four vec4s before scale. The
// position fix is multiplied by w so that the shift stays constant after the perspective divide.
const char* kVertexGlsl = R"(#version 430
#extension GL_ARB_enhanced_layouts : require
layout(binding = 0, std140) uniform TessVSConsts { layout(offset = 64) vec4 scale; } tess_vc;
layout(location = 0) in vec2 p;
layout(location = 0) out vec2 tess_var0;
layout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };
void main() {
  gl_Position = vec4(p * tess_vc.scale.xy, 0.0, 1.0);
  tess_var0 = p;
  gl_Position.xy += tessPosFix.xy * gl_Position.w;
}
)";
const char* kPixelGlsl = R"(#version 430
layout(binding = 1, std140) uniform TessPSConsts { vec4 tint; } tess_pc;
layout(location = 0) out vec4 _entryPointOutput;
void main() { _entryPointOutput = ((tess_pc.tint * 0.5) + vec4(0.25)) * 1.0; }
)";

const Bytes kVertex = hlslblob::build(0, kVertexGlsl, {{0, 4, 1, 0}, {2, 0, 1, 0}}, 11);
const Bytes kPixel = hlslblob::build(1, kPixelGlsl, {{0, 0, 1, 1}}, 7);
// The explicit length keeps the embedded zeros: two names of 8 and 17 bytes, written twice, make
// 50, and the empty name that closes the list makes 51.
const std::string kNames("quad.sh\0shaders/common.h\0quad.sh\0shaders/common.h\0\0", 51);

// Header {magic, name bytes, vertex bytes, pixel bytes} and the parts as given.
Bytes cacheFile(uint32_t magic, uint32_t n, uint32_t v, uint32_t p, const std::string& names,
                const Bytes& first, const Bytes& second) {
  // The 16 header bytes hold four 32-bit fields at offsets 0, 4, 8 and 12. The sizes are never
  // compared with the parts, which lets callers write headers that lie.
  Bytes out(16);
  const uint32_t fields[4] = {magic, n, v, p};
  for (int i = 0; i < 4; i++) hlslblob::wr32(out.data() + 4 * i, fields[i]);
  out.insert(out.end(), names.begin(), names.end());
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}
// The valid shader's code under a header with the given fields.
Bytes withHeader(uint32_t magic, uint32_t n, uint32_t v, uint32_t p, const std::string& names) {
  return cacheFile(magic, n, v, p, names, kVertex, kPixel);
}
// Takes all three sizes from the real parts, so the header agrees with the file and only the names
// themselves can be odd.
Bytes withNames(const std::string& names) {
  return withHeader(kCacheMagic, uint32_t(names.size()), uint32_t(kVertex.size()),
                    uint32_t(kPixel.size()), names);
}
// Expects n to be no larger than b, since resize would otherwise pad with zeros. Cutting at 10
// ends inside the vertex size; cutting at 41 ends right after the first two names (16 + 25).
Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  fs::create_directories(dir);
  const uint32_t n = uint32_t(kNames.size()), v = uint32_t(kVertex.size()), p = uint32_t(kPixel.size());
  const Bytes good = withNames(kNames);
  // With its closing zero the shorter name fills 260 bytes and the longer one 261.
  const std::string a260(260, 'a'), a259(259, 'a');
  // In sizes_wrap the code sizes add up to -32 modulo 2^32, so a 32-bit total is 16 + 51 - 32 =
  // 35, less than the real length. In vertex_size_short the total stays right and only the border
  // between the stages moves by 4 bytes. The swapped stages have their sizes swapped too, so only
  // the kind of code is wrong.
  const struct {
    const char* name;
    Bytes data;
  } files[] = {
      {"good", good},
      {"empty", {}},
      {"bad_magic", withHeader(kCacheMagic + 1, n, v, p, kNames)},
      {"huge_name_block", withHeader(kCacheMagic, 0xFFFFFFF0u, v, p, kNames)},
      {"huge_vertex_code", withHeader(kCacheMagic, n, 0x7FFFFFF0u, p, kNames)},
      {"sizes_wrap", withHeader(kCacheMagic, n, v, uint32_t(0) - v - 32, kNames)},
      {"vertex_size_short", withHeader(kCacheMagic, n, v - 4, p + 4, kNames)},
      {"name_block_without_zero", withHeader(kCacheMagic, 3, v, p, kNames)},
      {"zero_name_block", withNames("")},
      {"no_names", withNames(std::string(1, '\0'))},
      {"long_name_smallest", cacheFile(kCacheMagic, 262, 0, 0, a260 + std::string(2, '\0'), {}, {})},
      {"long_name_with_code", withNames(a260 + std::string(2, '\0'))},
      {"longest_name_with_code", withNames(a259 + std::string(2, '\0'))},
      {"odd_names_with_code",
       withNames(std::string("/etc/hostname\0../../../x\0\\\\back\\slash\0./\0\0", 42))},
      {"pixel_code_as_vertex", cacheFile(kCacheMagic, n, p, v, kNames, kPixel, kVertex)},
      {"truncated_header", cut(good, 10)},
      {"truncated_names", cut(good, 41)},
      {"truncated_code", cut(good, good.size() - 7)},
  };
  for (const auto& f : files) {
    std::ofstream out(dir / (std::string(f.name) + ".cache"), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
    // A failed open also leaves the stream in a failed state, so it is caught here.
    if (!out) {
      fprintf(stderr, "can't write %s\n", (dir / f.name).c_str());
      return 1;
    }
  }
  return 0;
}
