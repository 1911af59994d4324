#pragma once
// Compiled shader code as the HLSL compiler module hands it out and the D3D9 layer consumes it
// (CreateVertexShader / CreatePixelShader take these bytes as their "function" pointer).
// Header-only, no GL or SDL: the engine, the compiler module and the layer all include it.
//
// Byte layout, every integer unsigned little-endian:
//   offset  size  field
//    0      4     magic 'TSHB' (0x42485354)
//    4      4     version (2; blobs of another version are refused, so an old cache is rebuilt)
//    8      4     stage: 0 vertex, 1 pixel
//   12      4     total size of the blob in bytes (header, text and table)
//   16      4     instruction slots (approximate; for the disassembly line)
//   20      4     GLSL length L in bytes, without the terminating zero
//   24      4     binding count B
//   28      4     reserved, 0
//   32      L+1   GLSL 4.30 core source ("#version 430 ..."), then one zero byte,
//                 then zero bytes up to the next multiple of 4
//   ...     8*B   binding table: {kind u8, 0 u8, register u16, count u16, gl binding u16}
//
// The GLSL carries its own explicit bindings and locations; the table is informational (which
// registers a stage really uses, so the layer can upload only that range):
//   kind 0 (constants): float4 registers [register, register + count) of the stage's uniform
//          block, GL uniform block binding 0 (vertex) or 1 (pixel); register N = byte offset N*16;
//   kind 1 (sampler):   D3D sampler register N, `count` consecutive units, GL binding N;
//   kind 2 (vertex input, vertex stage only): register = D3DDECLUSAGE << 8 | usage index,
//          count 1, gl binding = the attribute location (one entry per location, so a
//          float4x4 at TEXCOORD4 gives TEXCOORD4..7). The layer binds declaration elements
//          by this map alone.
// Rules the GLSL obeys (the layer relies on them):
//   - vertex inputs: any usage (POSITION .. SAMPLE) with index 0..15; the pairs the shader
//     reads get locations 0, 1, 2 ... in (usage, index) order, at most 16 in all;
//   - varyings by semantic: TEXCOORDn -> location n, COLORn -> 12 + n (named tess_var<loc>);
//   - pixel outputs SV_Target0..3 -> location 0..3;
//   - every vertex stage declares
//       layout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };
//     and ends with gl_Position.xy += tessPosFix.xy * gl_Position.w;
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hlslblob {

constexpr uint32_t kMagic = 0x42485354;  // 'TSHB'
constexpr uint32_t kVersion = 2;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kBindingSize = 8;

enum Stage : uint32_t { kVertex = 0, kPixel = 1 };
enum BindingKind : uint8_t { kConstants = 0, kSampler = 1, kVertexInput = 2 };

// Uniform block bindings and the position-fix block shared by every vertex stage.
constexpr int kVertexConstBinding = 0;
constexpr int kPixelConstBinding = 1;
constexpr int kPosFixBinding = 2;
// The last statement of every vertex stage: D3D9's half-pixel offset (tessPosFix.xy), then the
// scale of the layer's guard band (tessPosFix.z, 1 without one).
constexpr const char* kPosFixStatement = "    gl_Position.xy += tessPosFix.xy * gl_Position.w;\n";
constexpr const char* kPosFixGuardStatement =
    "    gl_Position.xy = (gl_Position.xy + tessPosFix.xy * gl_Position.w) * tessPosFix.z;\n";
constexpr int kConstRegisters = 256;  // float4 registers per stage

// Vertex inputs: attribute locations per shader, usage indices per usage.
constexpr int kMaxVertexInputs = 16;
constexpr int kMaxUsageIndex = 15;
// Varying locations by semantic.
constexpr int kVaryTexcoord0 = 0, kVaryColor0 = 12;

struct Binding {
  uint8_t kind;
  uint16_t reg;
  uint16_t count;
  uint16_t glBinding;
};

struct View {
  uint32_t stage = 0;
  uint32_t size = 0;               // total bytes
  uint32_t instructionSlots = 0;
  const char* glsl = nullptr;      // zero-terminated
  uint32_t glslLength = 0;
  std::vector<Binding> bindings;
};

inline uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

inline uint32_t textBytes(uint32_t glslLength) { return (glslLength + 1 + 3) & ~3u; }

// The size the header claims, or 0 when `data` does not start like a blob. For callers that get
// only a pointer (CreateVertexShader): they must trust the claimed size.
inline uint32_t claimedSize(const void* data) {
  if (!data) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (rd32(p) != kMagic || rd32(p + 4) != kVersion) return 0;
  return rd32(p + 12);
}

// Checks the whole layout against `available` bytes (pass claimedSize() when nothing better is
// known). False for anything malformed: wrong magic/version/stage, sizes that do not add up,
// text without its zero.
inline bool parse(const void* data, size_t available, View* out) {
  if (!data || available < kHeaderSize) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (rd32(p) != kMagic || rd32(p + 4) != kVersion) return false;
  uint32_t stage = rd32(p + 8), size = rd32(p + 12), slots = rd32(p + 16);
  uint32_t len = rd32(p + 20), count = rd32(p + 24);
  if (stage > kPixel || size > available || size < kHeaderSize) return false;
  if (len > size || count > size) return false;  // keeps the sums below in range
  uint64_t expect = uint64_t(kHeaderSize) + textBytes(len) + uint64_t(count) * kBindingSize;
  if (expect != size) return false;
  const char* text = reinterpret_cast<const char*>(p + kHeaderSize);
  if (text[len] != 0 || std::memchr(text, 0, len)) return false;
  if (out) {
    out->stage = stage;
    out->size = size;
    out->instructionSlots = slots;
    out->glsl = text;
    out->glslLength = len;
    out->bindings.clear();
    const uint8_t* b = p + kHeaderSize + textBytes(len);
    for (uint32_t i = 0; i < count; ++i, b += kBindingSize)
      out->bindings.push_back({b[0], rd16(b + 2), rd16(b + 4), rd16(b + 6)});
  }
  return true;
}

// Builds a blob; also for tests that wrap hand-written GLSL.
inline std::vector<uint8_t> build(uint32_t stage, const std::string& glsl,
                                  const std::vector<Binding>& bindings = {},
                                  uint32_t instructionSlots = 0) {
  uint32_t len = uint32_t(glsl.size());
  uint32_t size = kHeaderSize + textBytes(len) + uint32_t(bindings.size()) * kBindingSize;
  std::vector<uint8_t> out(size, 0);
  uint8_t* p = out.data();
  wr32(p, kMagic);
  wr32(p + 4, kVersion);
  wr32(p + 8, stage);
  wr32(p + 12, size);
  wr32(p + 16, instructionSlots);
  wr32(p + 20, len);
  wr32(p + 24, uint32_t(bindings.size()));
  std::memcpy(p + kHeaderSize, glsl.data(), len);
  uint8_t* b = p + kHeaderSize + textBytes(len);
  for (const Binding& e : bindings) {
    b[0] = e.kind;
    wr16(b + 2, e.reg);
    wr16(b + 4, e.count);
    wr16(b + 6, e.glBinding);
    b += kBindingSize;
  }
  return out;
}

}  // namespace hlslblob
