// The compiler module called directly: what D3DCompile gives back for good and bad HLSL.
#include "platform/hlslc/d3dcompiler.h"
#include "platform/hlslc/hlsl_blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Include handler over in-memory files; records every Open and Close.
struct MemInclude : ID3DInclude {
  // Open hands out pointers straight into these strings, so an entry must not change while a
  // compile runs. Adding other entries moves nothing, since a std::map keeps its nodes in place.
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
  // Runs parallel to opened: entry i is the parent pointer passed when file i was opened.
  std::vector<const void*> parents;
  // Opens minus Closes; it must be back at 0 after each compile, a failed one included.
  int open = 0;
  // A name that is not in the map fails before anything is recorded, so it adds neither to the log
  // nor to the open count and needs no Close.
  HRESULT Open(D3D_INCLUDE_TYPE, const char* name, const void* parent, const void** data,
               UINT* bytes) override {
    auto it = files.find(name);
    if (it == files.end()) return E_FAIL;
    opened.push_back(name);
    parents.push_back(parent);
    *data = it->second.data();
    *bytes = UINT(it->second.size());
    ++open;
    return S_OK;
  }
  // The data belongs to the map, so there is nothing to free and the pointer is ignored.
  HRESULT Close(const void*) override {
    --open;
    return S_OK;
  }
};

// The view is parsed from the bytes in code, not from the compiler's blob, which is released
// before compile returns. Keep the two together, and do not change code while the view is in use.
struct Result {
  HRESULT hr = E_FAIL;
  std::string glsl, messages;
  hlslblob::View view;
  std::vector<uint8_t> code;
};

// Warnings count as errors here, so a test that compiles with the default flags also proves that
// its source gives no warning.
const UINT kGameFlags = D3DCOMPILE_DEBUG | D3DCOMPILE_OPTIMIZATION_LEVEL3 |
                        D3DCOMPILE_WARNINGS_ARE_ERRORS;

// Compiles one source for one stage: it adds the stage's define, picks the entry point psh or vsh
// with the matching profile, and copies messages and code out of the blobs. On failure code and
// glsl stay empty, and messages holds the reason. Callers check hr themselves, since several tests
// want a failure.
Result compile(const std::string& src, bool pixel, ID3DInclude* inc = nullptr,
               std::vector<D3D_SHADER_MACRO> macros = {}, UINT flags = kGameFlags,
               const char* name = "test.sh") {
  // The value has a leading space, so the compiler must accept a define whose text is not trimmed.
  macros.push_back({pixel ? "PSH" : "VSH", " 1"});
  // A pair of null pointers ends the macro array, which has no length argument. It has to come
  // after all the other defines.
  macros.push_back({nullptr, nullptr});
  Result r;
  ID3DBlob* code = nullptr;
  ID3DBlob* errors = nullptr;
  r.hr = D3DCompile(src.data(), src.size(), name, macros.data(), inc, pixel ? "psh" : "vsh",
                    pixel ? "ps_3_0" : "vs_3_0", flags, 0, &code, &errors);
  // The message blob is read whatever hr says, because a successful compile can still report
  // warnings in it.
  if (errors) {
    r.messages = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
  }
  if (code) {
    auto* p = static_cast<const uint8_t*>(code->GetBufferPointer());
    r.code.assign(p, p + code->GetBufferSize());
    // An EXPECT and not an ASSERT, because an ASSERT returns without a value and so cannot stand
    // in a function that returns a Result.
    EXPECT_TRUE(hlslblob::parse(r.code.data(), r.code.size(), &r.view));
    r.glsl = r.view.glsl;
    code->Release();
  }
  return r;
}

// Looks for the pattern anywhere in the text. A dot does not match a line break, so a pattern that
// spans lines needs \s, as the epilogue check does.
bool has(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

// Both entry points live in one source and share the struct V, so the outputs of the vertex stage
// and the inputs of the pixel stage have the same semantics.
const char* kPassThrough = R"(
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 col : COLOR0; };
V vsh(float3 p : POSITION, float2 uv : TEXCOORD0, float4 c : COLOR0) {
  V o; o.pos = float4(p, 1); o.uv = uv; o.col = c; return o;
}
float4 psh(V i) : SV_Target0 { return i.col * i.uv.x; }
)";

TEST(HlslCompiler, BothStagesGiveGlsl430BlobsWithThePositionEpilogue) {
  Result vs = compile(kPassThrough, false), ps = compile(kPassThrough, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  ASSERT_EQ(ps.hr, S_OK) << ps.messages;
  EXPECT_EQ(vs.view.stage, hlslblob::kVertex);
  EXPECT_EQ(ps.view.stage, hlslblob::kPixel);
  // A reverse search limited to position 0 is a prefix test: the version line must be the very
  // start of the text, as GLSL allows nothing but blanks and comments before it.
  EXPECT_EQ(vs.glsl.rfind("#version 430", 0), 0u);
  EXPECT_TRUE(has(vs.glsl, R"(layout\(std140, binding = 2\) uniform TessPosFix \{ vec4 tessPosFix; \};)"));
  // The offset is multiplied by w so that the later division by w leaves the same shift at any
  // depth. The pattern ends at the closing brace and the end of the text, so no statement may
  // follow the correction.
  EXPECT_TRUE(has(vs.glsl, R"(gl_Position\.xy \+= tessPosFix\.xy \* gl_Position\.w;\s*\}\s*$)"));
  EXPECT_FALSE(has(ps.glsl, "tessPosFix"));
  // The size written in the blob header must equal the real buffer size, since a reader given just
  // the pointer depends on it.
  EXPECT_EQ(hlslblob::claimedSize(vs.code.data()), vs.code.size());
}

// The declarations are deliberately out of order, so a location taken from declaration order would
// show. TEXCOORDn goes to varying location n and COLORn to 12 + n, in both stages. The vertex
// inputs are instead packed without gaps after sorting: TEXCOORD3 gets 2 and TEXCOORD11 gets 3.
TEST(HlslCompiler, SemanticsChooseLocations) {
  const char* src = R"(
struct V { float4 pos : SV_Position; float4 c1 : COLOR1; float2 t7 : TEXCOORD7;
           float3 t0 : TEXCOORD0; float4 c0 : COLOR0; };
V vsh(float4 t11 : TEXCOORD11, float3 n : NORMAL, float4 c1 : COLOR1, float2 t3 : TEXCOORD3,
      float4 c0 : COLOR0, float3 p : POSITION) {
  V o; o.pos = float4(p + n, 1) + t11; o.c1 = c1; o.t7 = t3; o.t0 = n; o.c0 = c0; return o;
}
struct O { float4 a : SV_Target0; float4 b : SV_Target1; float4 c : SV_Target2; float4 d : SV_Target3; };
O psh(V i) { O o; o.a = i.c0; o.b = i.c1; o.c = float4(i.t0, 1); o.d = i.t7.xyxy; return o; }
)";
  Result vs = compile(src, false), ps = compile(src, true);
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  ASSERT_EQ(ps.hr, S_OK) << ps.messages;
  struct Case { const std::string* glsl; std::string decl; } cases[] = {
      // Inputs in (usage, index) order: POSITION, NORMAL, TEXCOORD, COLOR.
      {&vs.glsl, R"(location = 0\) in vec3 p;)"},
      {&vs.glsl, R"(location = 1\) in vec3 n;)"},
      {&vs.glsl, R"(location = 2\) in vec2 t3;)"},
      {&vs.glsl, R"(location = 3\) in vec4 t11;)"},
      {&vs.glsl, R"(location = 4\) in vec4 c0;)"},
      {&vs.glsl, R"(location = 5\) in vec4 c1;)"},
      // Varyings by semantic on both sides, with one name per location.
      {&vs.glsl, R"(location = 0\) out vec3 tess_var0;)"},
      {&vs.glsl, R"(location = 7\) out vec2 tess_var7;)"},
      {&vs.glsl, R"(location = 12\) out vec4 tess_var12;)"},
      {&vs.glsl, R"(location = 13\) out vec4 tess_var13;)"},
      {&ps.glsl, R"(location = 0\) in vec3 tess_var0;)"},
      {&ps.glsl, R"(location = 7\) in vec2 tess_var7;)"},
      {&ps.glsl, R"(location = 12\) in vec4 tess_var12;)"},
      {&ps.glsl, R"(location = 13\) in vec4 tess_var13;)"},
      {&ps.glsl, R"(location = 0\) out vec4)"},
      {&ps.glsl, R"(location = 3\) out vec4)"},
  };
  for (const Case& c : cases) EXPECT_TRUE(has(*c.glsl, c.decl)) << c.decl << "\n" << *c.glsl;

  // A matrix input takes one location per row, each listed for the vertex declaration.
  Result inst = compile("float4 vsh(float3 p : POSITION, float4x4 m : TEXCOORD4) : SV_Position"
                        " { return mul(float4(p, 1), m); }\n", false);
  ASSERT_EQ(inst.hr, S_OK) << inst.messages;
  EXPECT_TRUE(has(inst.glsl, R"(location = 1\) in mat4 m;)")) << inst.glsl;
  std::vector<int> locs;
  // The upper byte of reg is the usage, 5 for TEXCOORD, and the lower byte is the index. Index
  // times 100 plus location packs both into one number: 401 is TEXCOORD4 at location 1, and 704 is
  // TEXCOORD7 at location 4.
  for (const hlslblob::Binding& b : inst.view.bindings)
    if (b.kind == hlslblob::kVertexInput && (b.reg >> 8) == 5) locs.push_back((b.reg & 255) * 100 + b.glBinding);
  EXPECT_EQ(locs, (std::vector<int>{401, 502, 603, 704}));
}

// Every declaration usage at any index 0..15: each pair read gets its own location, and the
// GLSL declares each input at the location the table gives its semantic.
TEST(HlslCompiler, AnyUsageAndIndexGetsItsOwnLocation) {
  // The keys are usage << 8 | index, so 0x0504 is TEXCOORD4. They must be listed in ascending
  // order, because the location of an input is its place in that order. A float4x4 adds four keys
  // in a row.
  struct Case { const char* what; std::string params; std::vector<int> keys; } cases[] = {
      {"every usage",
       "float4 a : POSITION15, float4 b : BLENDWEIGHT0, float4 c : BLENDINDICES1, float4 d : NORMAL2,"
       " float4 e : PSIZE3, float4 f : TEXCOORD4, float4 g : TANGENT5, float4 h : BINORMAL6,"
       " float4 i : TESSFACTOR7, float4 j : POSITIONT8, float4 k : COLOR9, float4 l : FOG10,"
       " float4 m : DEPTH11, float4 n : SAMPLE12",
       {0x000f, 0x0100, 0x0201, 0x0302, 0x0403, 0x0504, 0x0605, 0x0706, 0x0807, 0x0908, 0x0a09,
        0x0b0a, 0x0c0b, 0x0d0c}},
      {"instance records",
       "float4 a : POSITION0, float4 b : NORMAL0, float4 c : TEXCOORD0, float4 d : POSITION10,"
       " float4 e : POSITION11, float4 f : POSITION12, float4 g : POSITION13, float4 h : NORMAL10,"
       " float4 i : NORMAL11, float4 j : COLOR10, float4 k : COLOR11",
       {0x0000, 0x000a, 0x000b, 0x000c, 0x000d, 0x0300, 0x030a, 0x030b, 0x0500, 0x0a0a, 0x0a0b}},
      {"shadow casters",
       "float4 a : POSITION1, float4x4 b : TEXCOORD0, float4x4 c : TEXCOORD4",
       {0x0001, 0x0500, 0x0501, 0x0502, 0x0503, 0x0504, 0x0505, 0x0506, 0x0507}},
      {"land layers", "float4 a : POSITION0, float4 b : POSITION1, float4 c : POSITION2",
       {0x0000, 0x0001, 0x0002}},
  };
  for (const Case& c : cases) {
    // Sum every parameter so none is dropped as unused.
    std::string body, sep;
    // Parameter names have to be single letters from a to n for this loop to find them. A letter
    // that the case does not declare is skipped.
    for (char v = 'a'; v <= 'n'; ++v) {
      std::string name(1, v);
      if (c.params.find(" " + name + " :") == std::string::npos &&
          c.params.rfind("float4 " + name + " :", 0) != 0)
        continue;
      // A matrix adds its first and last row to the sum, yet the table must still list all four
      // rows.
      bool matrix = c.params.find("float4x4 " + name + " ") != std::string::npos;
      body += sep + (matrix ? name + "[0] + " + name + "[3]" : name);
      sep = " + ";
    }
    Result vs = compile("float4 vsh(" + c.params + ") : SV_Position { return " + body + "; }\n", false);
    ASSERT_EQ(vs.hr, S_OK) << c.what << "\n" << vs.messages;
    std::vector<int> keys, locs;
    for (const hlslblob::Binding& b : vs.view.bindings)
      if (b.kind == hlslblob::kVertexInput) {
        keys.push_back(b.reg);
        locs.push_back(b.glBinding);
      }
    EXPECT_EQ(keys, c.keys) << c.what;
    // The records come in key order, so the locations must count up from 0 without a gap.
    for (size_t i = 0; i < locs.size(); ++i) EXPECT_EQ(locs[i], int(i)) << c.what;
    // The GLSL's own locations: one declaration per first row, none beyond the table.
    std::regex declRe(R"(layout\(location = (\d+)\) in )");
    int declared = 0;
    for (auto it = std::sregex_iterator(vs.glsl.begin(), vs.glsl.end(), declRe);
         it != std::sregex_iterator(); ++it, ++declared)
      EXPECT_LT(std::stoi((*it)[1]), int(locs.size())) << c.what;
    // Without this check, a pattern that matches nothing would let the loop above pass without
    // testing anything.
    EXPECT_GT(declared, 0) << vs.glsl;
  }
}

// A register cN is 16 bytes wide and sits at byte N * 16 of its stage's block, so c4 is at 64 and
// c10 at 160. The texture unit comes from the t register and not from the sampler: both textures
// use s0 but land on units 3 and 1.
TEST(HlslCompiler, ConstantRegistersAreBlockOffsetsAndSamplersAreUnits) {
  const char* src = R"(
float4x4 mvp : register(c0);
float4 scale : register(c4);
float4 arr[8] : register(c10);
float4 tint : register(c5);
Texture2D heights : register(t3);
Texture2D diffuse : register(t1);
SamplerState smp : register(s0);
struct V { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
V vsh(float3 p : POSITION, float2 uv : TEXCOORD0) {
  V o; o.pos = mul(float4(p, 1), mvp) * scale.x * tint.y + arr[NUMVEC - 1] + heights.SampleLevel(smp, uv, 0);
  o.uv = uv; return o;
}
float4 psh(V i) : SV_Target0 { return diffuse.Sample(smp, i.uv) * tint; }
)";
  // With the leading space in the value, arr[NUMVEC - 1] must still expand to element 7 of 8.
  std::vector<D3D_SHADER_MACRO> defs = {{"NUMVEC", " 8"}};
  Result vs = compile(src, false, nullptr, defs), ps = compile(src, true, nullptr, defs);
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  ASSERT_EQ(ps.hr, S_OK) << ps.messages;
  EXPECT_TRUE(has(vs.glsl, R"(layout\(binding = 0, std140\) uniform TessVSConsts)"));
  EXPECT_TRUE(has(ps.glsl, R"(layout\(binding = 1, std140\) uniform TessPSConsts)"));
  EXPECT_TRUE(has(vs.glsl, R"(offset = 64\) vec4 scale;)"));
  EXPECT_TRUE(has(vs.glsl, R"(offset = 160\) vec4 arr\[8\];)"));
  EXPECT_TRUE(has(vs.glsl, R"(row_major, offset = 0\) mat4 mvp;)"));
  EXPECT_TRUE(has(vs.glsl, R"(arr\[7\])")) << "NUMVEC - 1 with NUMVEC = ' 8'";
  EXPECT_TRUE(has(ps.glsl, R"(offset = 80\) vec4 tint;)"));
  // GL refuses members whose offsets go down: declared c0, c4, c10, c5, they come out sorted.
  std::vector<long> offsets;
  // Cuts the text down to the constant block, from its name to the first closing brace, so offsets
  // declared elsewhere in the GLSL are not collected.
  std::string block = vs.glsl.substr(vs.glsl.find("TessVSConsts"));
  block = block.substr(0, block.find('}'));
  std::regex offRe(R"(offset = (\d+))");
  for (auto it = std::sregex_iterator(block.begin(), block.end(), offRe); it != std::sregex_iterator(); ++it)
    offsets.push_back(std::stol((*it)[1]));
  EXPECT_EQ(offsets, (std::vector<long>{0, 64, 80, 160})) << block;
  // Vertex-stage texture read on the texture's unit.
  EXPECT_TRUE(has(vs.glsl, R"(layout\(binding = 3\) uniform sampler2D)"));
  EXPECT_TRUE(has(ps.glsl, R"(layout\(binding = 1\) uniform sampler2D)"));

  // Writes each record as kind:register+count@binding, which lets a single string comparison check
  // contents, number and order of the table.
  auto table = [](const Result& r) {
    std::string s;
    for (const hlslblob::Binding& b : r.view.bindings)
      s += std::to_string(b.kind) + ":" + std::to_string(b.reg) + "+" + std::to_string(b.count) +
           "@" + std::to_string(b.glBinding) + " ";
    return s;
  };
  // Only the registers each stage reads: c0..c17 in the vertex stage, c2 in the pixel stage.
  // Vertex inputs: usage << 8 | index at their locations (POSITION0 -> 0, TEXCOORD0 -> 1).
  EXPECT_EQ(table(vs), "0:0+18@0 2:0+1@0 2:1280+1@1 1:3+1@3 ");
  // One constant register from c5 in the block bound at 1, then texture t1 on unit 1. The
  // registers read only by the vertex stage do not appear.
  EXPECT_EQ(table(ps), "0:5+1@1 1:1+1@1 ");

  // The stages have separate registers: a constant of each on c17 is no overlap, and each
  // block holds only what its stage reads.
  const char* perStage = R"(
float4 farRight : register(c17);
float4 flags : register(c17);
float4 vsh(float3 p : POSITION) : SV_Position { return float4(p, 1) + farRight; }
float4 psh() : SV_Target0 { return flags; }
)";
  Result vs17 = compile(perStage, false), ps17 = compile(perStage, true);
  ASSERT_EQ(vs17.hr, S_OK) << vs17.messages;
  ASSERT_EQ(ps17.hr, S_OK) << ps17.messages;
  EXPECT_TRUE(has(vs17.glsl, R"(\{\s*layout\(offset = 272\) vec4 farRight;\s*\})")) << vs17.glsl;
  EXPECT_TRUE(has(ps17.glsl, R"(\{\s*layout\(offset = 272\) vec4 flags;\s*\})")) << ps17.glsl;
}

// The source includes common.h, which includes inner.h, so the handler is asked for a nested file
// as well.
TEST(HlslCompiler, IncludesGoThroughTheHandlerAndAreClosed) {
  MemInclude inc;
  inc.files["shaders/common.h"] = "#include \"shaders/inner.h\"\nfloat4 twice(float4 v) { return inner(v) * 2; }\n";
  inc.files["shaders/inner.h"] = "float4 inner(float4 v) { return v; }\n";
  std::string src = "#include \"shaders/common.h\"\n"
                    "float4 vsh(float3 p : POSITION) : SV_Position { return twice(float4(p, 1)); }\n"
                    "float4 psh() : SV_Target0 { return twice(1); }\n";
  Result vs = compile(src, false, &inc);
  ASSERT_EQ(vs.hr, S_OK) << vs.messages;
  EXPECT_EQ(inc.opened, (std::vector<std::string>{"shaders/common.h", "shaders/inner.h"}));
  // This compares addresses, not text: the handler must get back the very pointer it returned for
  // common.h, because a handler can use it to tell which file is including.
  EXPECT_EQ(inc.parents[1], inc.files["shaders/common.h"].data()) << "parent data is the includer's";
  EXPECT_EQ(inc.open, 0) << "every Open has its Close";

  Result missing = compile("#include \"nowhere.h\"\n" + src, false, &inc);
  EXPECT_NE(missing.hr, S_OK);
  EXPECT_TRUE(has(missing.messages, "test\\.sh:1:.*nowhere\\.h")) << missing.messages;
  EXPECT_EQ(inc.open, 0);
}

TEST(HlslCompiler, ErrorsNameFileAndLine) {
  MemInclude inc;
  // The missing semicolon is on the second line of the included file, so the message has to name
  // the include and its own line number, not those of the main source.
  inc.files["broken.h"] = "float4 ok() { return 1; }\nfloat4 bad() { return 1 }\n";
  // Several cases sit just past a limit. Semantic indices end at 15, so POSITION16 fails, and so
  // does a matrix at TEXCOORD13, which needs 13 to 16. A matrix at TEXCOORD4 covers 4 to 7 and
  // collides with TEXCOORD6. Four matrices and a position need 17 locations, one more than the 16
  // there are. In the last case b fills c2 to c5, which includes a's c3.
  struct Case { std::string src; bool pixel; std::string expect; } cases[] = {
      {"#include \"broken.h\"\nfloat4 vsh() : SV_Position { return 0; }\n", false,
       R"(ERROR: broken\.h:2:)"},
      {"\n\nfloat4 vsh() : SV_Position { return undefined_thing; }\n", false,
       R"(ERROR: test\.sh:3: 'undefined_thing')"},
      {"float4 vsh() : SV_Position { return 0; }\n", true, R"(test\.sh: entry point 'psh' not found)"},
      {"float4 vsh(float4 b : POSITION16) : SV_Position { return b; }\n", false,
       R"(test\.sh: unsupported vertex input semantic 'POSITION16')"},
      {"float4 vsh(float4 b : WEIGHT0) : SV_Position { return b; }\n", false,
       R"(test\.sh: unsupported vertex input semantic 'WEIGHT0')"},
      {"float4 vsh(float4x4 m : TEXCOORD13) : SV_Position { return m[0]; }\n", false,
       R"(test\.sh: unsupported vertex input semantic 'TEXCOORD13')"},
      {"float4 vsh(float4x4 m : TEXCOORD4, float4 t : TEXCOORD6) : SV_Position { return m[0] + t; }\n",
       false, R"(test\.sh: vertex input semantic 'TEXCOORD6' overlaps another)"},
      {"float4 vsh(float4x4 a : TEXCOORD0, float4x4 b : TEXCOORD4, float4x4 c : TEXCOORD8,\n"
       "           float4x4 d : TEXCOORD12, float4 e : POSITION) : SV_Position {\n"
       "  return a[0] + b[0] + c[0] + d[0] + e; }\n",
       false, R"(test\.sh: vertex inputs need more than 16 attribute locations)"},
      {"Texture2D t; SamplerState s;\nfloat4 psh() : SV_Target0 { return t.Sample(s, 0); }\n", true,
       R"(texture 't' needs a register\(tN\))"},
      {"float4 a : register(c3); float4x4 b : register(c2);\n"
       "float4 vsh() : SV_Position { return a + b[0]; }\n", false, R"(test\.sh)"},  // overlap
  };
  for (const Case& c : cases) {
    Result r = compile(c.src, c.pixel, &inc);
    EXPECT_NE(r.hr, S_OK) << c.src;
    // A failed compile must give no code at all, so a caller cannot go on with a partial result.
    EXPECT_TRUE(r.code.empty());
    EXPECT_TRUE(has(r.messages, c.expect)) << c.expect << "\n" << r.messages;
  }
}

// The same source is compiled twice, and the only difference is the flag that turns warnings into
// errors. This shows that the warning alone decides the first result.
TEST(HlslCompiler, WarningsFailOnlyWithWarningsAreErrors) {
  const char* src = "float4 c : register(vs_3_0, c0);\n"
                    "float4 vsh(float3 p : POSITION) : SV_Position { return float4(p, 1) + c; }\n";
  Result strict = compile(src, false);
  EXPECT_NE(strict.hr, S_OK);
  EXPECT_TRUE(has(strict.messages, R"(WARNING: test\.sh:1:)")) << strict.messages;
  Result lax = compile(src, false, nullptr, {}, D3DCOMPILE_OPTIMIZATION_LEVEL3);
  EXPECT_EQ(lax.hr, S_OK) << lax.messages;
  EXPECT_TRUE(has(lax.messages, "WARNING")) << "the warning is still reported";
}

TEST(HlslCompiler, StageDefinesSelectCode) {
  // The stage defines serve both for #ifdef and as values: VSH expands to 1 in the position, and
  // PSH * LEVEL becomes 1 * 2.
  const char* src = R"(
#ifdef VSH
float4 vsh(float3 p : POSITION) : SV_Position { return float4(p, VSH); }
#endif
#ifdef PSH
float4 psh() : SV_Target0 { return PSH * LEVEL; }
#endif
)";
  // The vertex compile succeeds without LEVEL because the pixel code that uses it is removed by
  // the preprocessor. The same source without LEVEL fails for the pixel stage below.
  EXPECT_EQ(compile(src, false).hr, S_OK);
  Result ps = compile(src, true, nullptr, {{"LEVEL", " 2"}});
  EXPECT_EQ(ps.hr, S_OK) << ps.messages;
  EXPECT_NE(compile(src, true).hr, S_OK) << "LEVEL undefined";
}

TEST(HlslCompiler, BadArgumentsFailCleanly) {
  ID3DBlob* code = nullptr;
  ID3DBlob* err = nullptr;
  const char* src = kPassThrough;
  // The source uses no macros or includes, so both arguments can be null and the profile is the
  // one thing wrong with the call.
  EXPECT_NE(D3DCompile(src, strlen(src), "x.sh", nullptr, nullptr, "vsh", "vs_2_0", 0, 0, &code, &err), S_OK);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(has(static_cast<const char*>(err->GetBufferPointer()), "unsupported profile 'vs_2_0'"));
  err->Release();
  EXPECT_EQ(code, nullptr);
  // With nowhere to put the code the call is refused as invalid, although the source itself would
  // compile.
  EXPECT_EQ(D3DCompile(src, strlen(src), "x.sh", nullptr, nullptr, "vsh", "vs_3_0", 0, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
  // Empty source: an error, not a crash.
  EXPECT_NE(D3DCompile(nullptr, 0, "x.sh", nullptr, nullptr, "vsh", "vs_3_0", 0, 0, &code, nullptr), S_OK);
  // The code pointer must still be null after a failure, even when the caller passed no pointer
  // for the messages.
  EXPECT_EQ(code, nullptr);
}

TEST(HlslCompiler, DisassemblyHasTheInstructionSlotLine) {
  Result vs = compile(kPassThrough, false);
  ASSERT_EQ(vs.hr, S_OK);
  ID3DBlob* text = nullptr;
  ASSERT_EQ(D3DDisassemble(vs.code.data(), vs.code.size(), 0, nullptr, &text), S_OK);
  std::string listing = static_cast<const char*>(text->GetBufferPointer());
  text->Release();
  // The line has to stand alone, and its count may not start with 0, so an empty count or a zero
  // fails the match.
  EXPECT_TRUE(has(listing, R"((^|\n)// approximately [1-9][0-9]* instruction slots used\n)")) << listing;
  EXPECT_TRUE(has(listing, "#version 430"));

  // A damaged blob is refused, not read past its end.
  std::vector<uint8_t> cut(vs.code.begin(), vs.code.end() - 4);
  // The header still claims the full size, four bytes more than the buffer now holds, and that
  // mismatch is what must be noticed.
  EXPECT_NE(D3DDisassemble(cut.data(), cut.size(), 0, nullptr, &text), S_OK);
}

TEST(HlslBlob, ParseRejectsDamage) {
  // The binding's fields are kind, register, count and GL binding; the final 5 is the instruction
  // slot count. The checks below read these values back before anything is damaged, so a later
  // rejection comes from the damage.
  std::vector<uint8_t> good = hlslblob::build(hlslblob::kPixel, "#version 430\nvoid main(){}\n",
                                              {{hlslblob::kSampler, 2, 1, 2}}, 5);
  hlslblob::View v;
  ASSERT_TRUE(hlslblob::parse(good.data(), good.size(), &v));
  EXPECT_EQ(v.stage, hlslblob::kPixel);
  EXPECT_EQ(v.instructionSlots, 5u);
  ASSERT_EQ(v.bindings.size(), 1u);
  EXPECT_EQ(v.bindings[0].reg, 2);
  EXPECT_EQ(std::string(v.glsl), "#version 430\nvoid main(){}\n");

  // Each case overwrites one 32-bit header field at the given byte offset. The text length is
  // close to 2^32, so adding a header size in 32 bits would wrap to a small number and pass a
  // careless bounds check.
  struct Case { const char* what; size_t offset; uint32_t value; } cases[] = {
      {"magic", 0, 0x20100715}, {"older version", 4, 1}, {"stage", 8, 2}, {"size", 12, 4096},
      {"text length", 20, 0xfffffff0}, {"binding count", 24, 0x10000000},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one damaged field from hiding the effect of the next.
    std::vector<uint8_t> bad = good;
    hlslblob::wr32(bad.data() + c.offset, c.value);
    EXPECT_FALSE(hlslblob::parse(bad.data(), bad.size(), &v)) << c.what;
  }
  EXPECT_FALSE(hlslblob::parse(good.data(), good.size() - 1, &v)) << "short buffer";
  // A buffer shorter than the header must be refused before the fields beyond its end are read.
  EXPECT_FALSE(hlslblob::parse(good.data(), 16, &v)) << "shorter than the header";
}

}  // namespace
