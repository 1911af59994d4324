// The HLSL compiler module: D3DCompile and D3DDisassemble over glslang (HLSL -> SPIR-V) and
// SPIRV-Cross (SPIR-V -> GLSL 4.30). The GLSL follows the rules in hlsl_blob.h, so the D3D9
// layer can bind constants, samplers, vertex inputs and varyings by their D3D names.
#include "platform/hlslc/d3dcompiler.h"
#include "platform/hlslc/hlsl_blob.h"

#include <glslang/Include/Types.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>
#include <spirv-tools/optimizer.hpp>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#define HLSLC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class Blob final : public ID3DBlob {
 public:
  explicit Blob(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void* GetBufferPointer() override { return bytes_.data(); }
  size_t GetBufferSize() override { return bytes_.size(); }

 private:
  ~Blob() = default;
  std::vector<uint8_t> bytes_;
  std::atomic<uint32_t> refs_{1};
};

// Hands out a blob; null when allocation fails (the caller reports E_OUTOFMEMORY).
ID3DBlob* makeBlob(std::vector<uint8_t> bytes) { return new (std::nothrow) Blob(std::move(bytes)); }

ID3DBlob* makeTextBlob(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return makeBlob(std::move(bytes));
}

// ---- errors ----------------------------------------------------------------------------------

// Messages of one compile; glslang's own ("ERROR: file:line: ...") and ours in the same form.
struct Messages {
  std::string text;
  bool failed = false;
  void error(const std::string& file, int line, const std::string& msg) {
    text += "ERROR: " + file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
            msg + "\n";
    failed = true;
  }
};

// ---- #include through the caller's handler ---------------------------------------------------

class IncludeBridge : public glslang::TShader::Includer {
 public:
  IncludeBridge(ID3DInclude* handler, const std::string& sourceName, const void* sourceData)
      : handler_(handler) {
    dataByName_[sourceName] = sourceData;
  }

  IncludeResult* includeLocal(const char* name, const char* includer, size_t) override {
    return open(D3D_INCLUDE_LOCAL, name, includer);
  }
  IncludeResult* includeSystem(const char* name, const char* includer, size_t) override {
    return open(D3D_INCLUDE_SYSTEM, name, includer);
  }
  void releaseInclude(IncludeResult* r) override {
    if (!r) return;
    if (handler_ && r->userData) handler_->Close(r->headerData);
    delete r;
  }

 private:
  IncludeResult* open(D3D_INCLUDE_TYPE type, const char* name, const char* includer) {
    if (!handler_ || !name) return nullptr;
    const void* parent = nullptr;
    auto it = dataByName_.find(includer ? includer : "");
    if (it != dataByName_.end()) parent = it->second;
    const void* data = nullptr;
    UINT bytes = 0;
    if (FAILED(handler_->Open(type, name, parent, &data, &bytes)) || (!data && bytes)) {
      return nullptr;
    }
    static const char empty[1] = {0};
    // userData marks results whose data belongs to the handler.
    auto* r = new IncludeResult(name, data ? static_cast<const char*>(data) : empty, bytes,
                                data ? const_cast<void*>(data) : nullptr);
    dataByName_[name] = data;
    return r;
  }

  ID3DInclude* handler_;
  std::map<std::string, const void*> dataByName_;
};

// ---- SPIR-V -> GLSL ---------------------------------------------------------------------------

// Semantic name and index ("TEXCOORD3" -> TEXCOORD, 3); upper case.
void splitSemantic(const char* semantic, std::string* name, int* index) {
  std::string s = semantic ? semantic : "";
  size_t digits = s.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
  *index = digits < s.size() ? std::atoi(s.c_str() + digits) : 0;
  name->clear();
  for (size_t i = 0; i < digits; ++i) name->push_back(char(std::toupper((unsigned char)s[i])));
}

// D3DDECLUSAGE code of a vertex input semantic name; -1 for names a declaration cannot carry.
int vertexInputUsage(const std::string& name) {
  static const char* const kUsages[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL",
                                        "PSIZE",    "TEXCOORD",    "TANGENT",      "BINORMAL",
                                        "TESSFACTOR", "POSITIONT", "COLOR",        "FOG",
                                        "DEPTH",    "SAMPLE"};
  for (int u = 0; u < int(sizeof kUsages / sizeof kUsages[0]); ++u)
    if (name == kUsages[u]) return u;
  return -1;
}

int varyingLocation(const std::string& name, int index) {
  if (name == "TEXCOORD" && index < 12) return hlslblob::kVaryTexcoord0 + index;
  if (name == "COLOR" && index < 4) return hlslblob::kVaryColor0 + index;
  return -1;
}

int pixelOutputLocation(const std::string& name, int index) {
  if ((name == "SV_TARGET" || name == "COLOR") && index < 4) return index;
  return -1;
}

struct CrossContext {
  spvc_context ctx = nullptr;
  std::string error;
  CrossContext() {
    spvc_context_create(&ctx);
    spvc_context_set_error_callback(
        ctx, [](void* user, const char* msg) { *static_cast<std::string*>(user) += msg; }, &error);
  }
  ~CrossContext() {
    if (ctx) spvc_context_destroy(ctx);
  }
};

// Locations occupied by a stage variable (matrices and arrays take several).
unsigned locationCount(spvc_compiler comp, spvc_type_id typeId) {
  spvc_type t = spvc_compiler_get_type_handle(comp, typeId);
  unsigned n = 1;
  for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(t); ++d)
    n *= std::max(1u, unsigned(spvc_type_get_array_dimension(t, d)));
  unsigned cols = spvc_type_get_columns(t);
  return n * std::max(1u, cols);
}

// The semantic a stage variable carries, for messages: its own name when it has none.
std::string semanticOf(spvc_compiler comp, const spvc_reflected_resource& r) {
  const char* semantic = spvc_compiler_get_decoration_string(comp, r.id, SpvDecorationHlslSemanticGOOGLE);
  return semantic && *semantic ? semantic : (r.name ? r.name : "");
}

// Vertex inputs: every (usage, index) pair the shader reads gets its own attribute location,
// handed out in (usage, index) order so the map does not depend on the parameter order. A matrix
// takes consecutive indices and locations. The table carries the map to the layer.
bool mapVertexInputs(spvc_compiler comp, spvc_resources res, const std::string& file,
                     std::vector<hlslblob::Binding>* table, Messages* msgs) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
  struct Input {
    int key;  // usage << 8 | first index
    unsigned rows;
    size_t resource;
  };
  std::vector<Input> inputs;
  for (size_t i = 0; i < count; ++i) {
    std::string semantic = semanticOf(comp, list[i]), name;
    int index = 0;
    splitSemantic(semantic.c_str(), &name, &index);
    const int usage = vertexInputUsage(name);
    const unsigned rows = locationCount(comp, list[i].type_id);
    if (usage < 0 || index + rows > hlslblob::kMaxUsageIndex + 1) {
      msgs->error(file, 0, "unsupported vertex input semantic '" + semantic + "'");
      continue;
    }
    inputs.push_back({usage << 8 | index, rows, i});
  }
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.key < b.key; });
  int loc = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    if (i > 0 && inputs[i - 1].key + int(inputs[i - 1].rows) > in.key &&
        (inputs[i - 1].key >> 8) == (in.key >> 8)) {
      msgs->error(file, 0, "vertex input semantic '" + semanticOf(comp, list[in.resource]) +
                               "' overlaps another");
      continue;
    }
    if (loc + int(in.rows) > hlslblob::kMaxVertexInputs) {
      msgs->error(file, 0, "vertex inputs need more than " +
                               std::to_string(hlslblob::kMaxVertexInputs) + " attribute locations");
      return false;
    }
    spvc_compiler_set_decoration(comp, list[in.resource].id, SpvDecorationLocation, unsigned(loc));
    for (unsigned k = 0; k < in.rows; ++k)
      table->push_back({hlslblob::kVertexInput, uint16_t(in.key + int(k)), 1, uint16_t(loc + int(k))});
    loc += int(in.rows);
  }
  return !msgs->failed;
}

// Varyings and pixel outputs: locations by semantic.
bool mapInterface(spvc_compiler comp, spvc_resources res, spvc_resource_type type, bool isVertex,
                  const std::string& file, Messages* msgs) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(res, type, &list, &count);
  const bool isOutput = type == SPVC_RESOURCE_TYPE_STAGE_OUTPUT;
  const bool isPixelOutput = !isVertex && isOutput;
  const char* what = isPixelOutput ? "pixel output" : "varying";
  std::vector<bool> used(64, false);
  for (size_t i = 0; i < count; ++i) {
    std::string semantic = semanticOf(comp, list[i]), name;
    int index = 0;
    splitSemantic(semantic.c_str(), &name, &index);
    const int loc = isPixelOutput ? pixelOutputLocation(name, index) : varyingLocation(name, index);
    if (loc < 0) {
      msgs->error(file, 0, std::string("unsupported ") + what + " semantic '" + semantic + "'");
      continue;
    }
    unsigned n = locationCount(comp, list[i].type_id);
    for (unsigned k = 0; k < n; ++k) {
      if (loc + k >= used.size() || used[loc + k]) {
        msgs->error(file, 0, std::string(what) + " semantic '" + semantic + "' overlaps another");
        break;
      }
      used[loc + k] = true;
    }
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationLocation, unsigned(loc));
    if (!isPixelOutput) {
      // Varyings also share names, so the two stages match by name as well as by location.
      std::string v = "tess_var" + std::to_string(loc);
      spvc_compiler_set_name(comp, list[i].id, v.c_str());
    }
  }
  return !msgs->failed;
}

// Counts instructions inside function bodies: the figure behind the listing's slot line.
uint32_t countInstructions(const std::vector<uint32_t>& spirv) {
  uint32_t n = 0;
  bool inFunction = false;
  for (size_t i = 5; i < spirv.size();) {
    uint32_t words = spirv[i] >> 16, op = spirv[i] & 0xffff;
    if (words == 0) break;
    switch (op) {
      case 54: inFunction = true; break;    // OpFunction
      case 56: inFunction = false; break;   // OpFunctionEnd
      case 55: case 59: case 248:           // OpFunctionParameter, OpVariable, OpLabel
      case 8: case 317: case 246: case 247: // OpLine, OpNoLine, OpLoopMerge, OpSelectionMerge
        break;
      default:
        if (inFunction) ++n;
    }
    i += words;
  }
  return n;
}

// GLSL wants block members in increasing offset order; registers come in any order. Members
// are reached by name, so sorting the member lines of the declaration changes nothing else.
bool sortBlockMembers(std::string* text, const std::string& block) {
  size_t at = text->find("uniform " + block + "\n{\n");
  if (at == std::string::npos) return true;
  size_t begin = text->find("{\n", at) + 2;
  size_t end = text->find("\n}", begin);
  if (end == std::string::npos) return false;
  std::vector<std::pair<long, std::string>> members;
  size_t pos = begin;
  while (pos <= end) {
    size_t eol = text->find('\n', pos);
    if (eol == std::string::npos || eol > end) eol = end;
    std::string line = text->substr(pos, eol - pos);
    size_t off = line.find("offset = ");
    // Without explicit offsets the members already are in their natural (rising) order.
    if (off == std::string::npos) return true;
    members.emplace_back(std::strtol(line.c_str() + off + 9, nullptr, 10), line);
    pos = eol + 1;
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string sorted;
  for (size_t i = 0; i < members.size(); ++i) sorted += (i ? "\n" : "") + members[i].second;
  text->replace(begin, end - begin, sorted);
  return true;
}

bool toGlsl(const std::vector<uint32_t>& spirv, bool isVertex, const std::string& file,
            std::string* glsl, std::vector<hlslblob::Binding>* table, Messages* msgs) {
  CrossContext cc;
  spvc_parsed_ir ir = nullptr;
  spvc_compiler comp = nullptr;
  if (spvc_context_parse_spirv(cc.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(cc.ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                   &comp) != SPVC_SUCCESS) {
    msgs->error(file, 0, "SPIR-V translation failed: " + cc.error);
    return false;
  }
  spvc_compiler_options opts = nullptr;
  spvc_compiler_create_compiler_options(comp, &opts);
  spvc_compiler_options_set_uint(opts, SPVC_COMPILER_OPTION_GLSL_VERSION, 430);
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  spvc_compiler_options_set_bool(opts, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
  spvc_compiler_install_compiler_options(comp, opts);

  // Texture + sampler pairs become combined samplers on the texture's unit: Texture2D t :
  // register(tN) is D3D sampler N whichever SamplerState it is read with. A texture read only
  // by Load (no SamplerState) is paired with a dummy sampler, so it gets its unit too.
  spvc_variable_id dummySampler = 0;
  spvc_compiler_build_dummy_sampler_for_combined_images(comp, &dummySampler);
  spvc_compiler_build_combined_image_samplers(comp);
  const spvc_combined_image_sampler* combined = nullptr;
  size_t combinedCount = 0;
  spvc_compiler_get_combined_image_samplers(comp, &combined, &combinedCount);
  std::map<unsigned, unsigned> samplerUnits;  // unit -> unit count
  for (size_t i = 0; i < combinedCount; ++i) {
    unsigned unit = spvc_compiler_get_decoration(comp, combined[i].image_id, SpvDecorationBinding);
    spvc_compiler_set_decoration(comp, combined[i].combined_id, SpvDecorationBinding, unit);
    std::string name = "tess_s" + std::to_string(unit);
    if (samplerUnits.count(unit)) name += "_" + std::to_string(i);
    spvc_compiler_set_name(comp, combined[i].combined_id, name.c_str());
    samplerUnits[unit] = 1;
  }

  spvc_resources res = nullptr;
  spvc_compiler_create_shader_resources(comp, &res);
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;

  // Combined samplers written as such in the source (sampler2D) keep their registers.
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    unsigned unit = spvc_compiler_get_decoration(comp, list[i].id, SpvDecorationBinding);
    samplerUnits[unit] = 1;
  }

  // Global constants: one block per stage, register cN at offset N*16.
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  for (size_t i = 0; i < count; ++i) {
    std::string blockName = list[i].name ? list[i].name : "";
    if (blockName != "$Global") {
      msgs->error(file, 0, "constant buffer '" + blockName +
                               "' is not supported: declare constants with register(cN)");
      continue;
    }
    unsigned binding = isVertex ? hlslblob::kVertexConstBinding : hlslblob::kPixelConstBinding;
    spvc_compiler_set_decoration(comp, list[i].id, SpvDecorationBinding, binding);
    spvc_compiler_unset_decoration(comp, list[i].id, SpvDecorationDescriptorSet);
    spvc_compiler_set_name(comp, list[i].base_type_id, isVertex ? "TessVSConsts" : "TessPSConsts");
    spvc_compiler_set_name(comp, list[i].id, isVertex ? "tess_vc" : "tess_pc");
    // The table lists the registers this stage really reads.
    const spvc_buffer_range* ranges = nullptr;
    size_t rangeCount = 0;
    spvc_compiler_get_active_buffer_ranges(comp, list[i].id, &ranges, &rangeCount);
    // (Its ranges assume members in offset order; registers need not be, so sizes come from
    // the member types.)
    spvc_type blockType = spvc_compiler_get_type_handle(comp, list[i].base_type_id);
    size_t lo = SIZE_MAX, hi = 0;
    for (size_t r = 0; r < rangeCount; ++r) {
      size_t size = 0;
      spvc_compiler_get_declared_struct_member_size(comp, blockType, ranges[r].index, &size);
      lo = std::min(lo, ranges[r].offset);
      hi = std::max(hi, ranges[r].offset + size);
    }
    if (rangeCount > 0) {
      size_t first = lo / 16, last = (hi + 15) / 16;
      if (last > size_t(hlslblob::kConstRegisters)) {
        msgs->error(file, 0, "constants beyond register c255");
        continue;
      }
      table->push_back({hlslblob::kConstants, uint16_t(first), uint16_t(last - first),
                        uint16_t(binding)});
    }
  }
  spvc_resources_get_resource_list_for_type(res, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, &list, &count);
  if (count) msgs->error(file, 0, "storage buffers are not supported");

  if (isVertex)
    mapVertexInputs(comp, res, file, table, msgs);
  else
    mapInterface(comp, res, SPVC_RESOURCE_TYPE_STAGE_INPUT, isVertex, file, msgs);
  mapInterface(comp, res, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, isVertex, file, msgs);
  if (msgs->failed) return false;

  for (auto& [unit, n] : samplerUnits)
    table->push_back({hlslblob::kSampler, uint16_t(unit), uint16_t(n), uint16_t(unit)});

  const char* source = nullptr;
  if (spvc_compiler_compile(comp, &source) != SPVC_SUCCESS || !source) {
    msgs->error(file, 0, "GLSL translation failed: " + cc.error);
    return false;
  }
  std::string text = source;
  if (!sortBlockMembers(&text, isVertex ? "TessVSConsts" : "TessPSConsts")) {
    msgs->error(file, 0, "GLSL translation gave an unexpected constant block");
    return false;
  }

  // gl_FragCoord keeps GL's origin: with the layer's upper-left clip control that already is
  // D3D's top-down pixel position.
  const std::string upperLeft = "layout(origin_upper_left) in vec4 gl_FragCoord;\n";
  if (size_t p = text.find(upperLeft); p != std::string::npos) text.erase(p, upperLeft.size());

  if (isVertex) {
    // The position epilogue: D3D9's half-pixel offset, filled in by the layer.
    size_t p = text.find("void main()");
    if (p == std::string::npos || text.find("void main()", p + 1) != std::string::npos) {
      msgs->error(file, 0, "GLSL translation gave no single main()");
      return false;
    }
    text.replace(p, 11, "void tess_main()");
    text +=
        "\nlayout(std140, binding = 2) uniform TessPosFix { vec4 tessPosFix; };\n\n"
        "void main()\n{\n    tess_main();\n" +
        std::string(hlslblob::kPosFixStatement) + "}\n";
  }
  *glsl = std::move(text);
  return true;
}

// ---- the compile -----------------------------------------------------------------------------

std::once_flag glslangInit;
bool glslangStarted = false;

// The module is loaded and unloaded with the shader system: glslang's process-wide tables
// (some megabytes) go with it instead of staying behind, lost, after every unload.
__attribute__((destructor)) void finishGlslang() {
  if (glslangStarted) glslang::FinalizeProcess();
}

std::string macroPreamble(const D3D_SHADER_MACRO* defines) {
  std::string pre;
  for (const D3D_SHADER_MACRO* m = defines; m && m->Name; ++m) {
    std::string value = m->Definition ? m->Definition : "";
    // A definition is one line: a line break would end the directive.
    std::replace(value.begin(), value.end(), '\n', ' ');
    std::replace(value.begin(), value.end(), '\r', ' ');
    pre += "#define " + std::string(m->Name) + " " + value + "\n";
  }
  return pre;
}

// glslang's log, with the closing summary lines dropped; warnings count as errors on request.
void takeLog(const char* log, bool warningsAreErrors, Messages* msgs) {
  if (!log) return;
  std::string all = log;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line.find("compilation errors.  No code generated.") != std::string::npos)
      continue;
    if (line.rfind("ERROR: ", 0) == 0) msgs->failed = true;
    if (line.rfind("WARNING: ", 0) == 0 && warningsAreErrors) msgs->failed = true;
    msgs->text += line + "\n";
  }
}

HRESULT compile(const void* srcData, size_t srcSize, const char* sourceName,
                const D3D_SHADER_MACRO* defines, ID3DInclude* include, const char* entryPoint,
                const char* target, UINT flags1, ID3DBlob** code, ID3DBlob** errorMsgs) {
  std::string file = sourceName ? sourceName : "";
  Messages msgs;
  auto finish = [&](std::vector<uint8_t>* blob) -> HRESULT {
    if (errorMsgs && !msgs.text.empty()) *errorMsgs = makeTextBlob(msgs.text);
    if (msgs.failed || !blob) return E_FAIL;
    *code = makeBlob(std::move(*blob));
    return *code ? S_OK : E_OUTOFMEMORY;
  };

  EShLanguage stage;
  std::string profile = target ? target : "";
  if (profile == "vs_3_0") {
    stage = EShLangVertex;
  } else if (profile == "ps_3_0") {
    stage = EShLangFragment;
  } else {
    msgs.error(file, 0, "unsupported profile '" + profile + "' (vs_3_0 or ps_3_0)");
    return finish(nullptr);
  }
  if (!srcData && srcSize) {
    msgs.error(file, 0, "no source text");
    return finish(nullptr);
  }
  if (srcSize > size_t(INT32_MAX)) {
    msgs.error(file, 0, "source text too large");
    return finish(nullptr);
  }
  if (!entryPoint || !*entryPoint) {
    msgs.error(file, 0, "no entry point");
    return finish(nullptr);
  }
  std::call_once(glslangInit, [] { glslangStarted = glslang::InitializeProcess(); });

  const bool warningsAreErrors = (flags1 & D3DCOMPILE_WARNINGS_ARE_ERRORS) != 0;
  std::string preamble = macroPreamble(defines);
  const char* text = srcData ? static_cast<const char*>(srcData) : "";
  int length = int(srcSize);
  const char* name = file.c_str();

  glslang::TShader shader(stage);
  shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
  shader.setPreamble(preamble.c_str());
  shader.setEntryPoint("main");
  shader.setSourceEntryPoint(entryPoint);
  shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
  shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
  shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
  shader.setEnvTargetHlslFunctionality1();  // keeps the semantics for location mapping
  EShMessages messages =
      EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules | EShMsgHlslOffsets);
  IncludeBridge includer(include, file, srcData);
  bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
  takeLog(shader.getInfoLog(), warningsAreErrors, &msgs);
  if (!parsed) msgs.failed = true;
  if (msgs.failed) return finish(nullptr);

  glslang::TProgram program;
  program.addShader(&shader);
  bool linked = program.link(messages);
  std::string linkLog = program.getInfoLog() ? program.getInfoLog() : "";
  if (linkLog.find("Entry point not found") != std::string::npos) {
    msgs.error(file, 0, "entry point '" + std::string(entryPoint) + "' not found");
    return finish(nullptr);
  }
  takeLog(linkLog.c_str(), warningsAreErrors, &msgs);
  if (!linked) msgs.failed = true;
  if (msgs.failed) return finish(nullptr);

  // Every texture names its unit: glslang would quietly put an unregistered one on unit 0.
  program.buildReflection();
  for (int i = 0; i < program.getNumUniformVariables(); ++i) {
    const glslang::TObjectReflection& u = program.getUniform(i);
    if (u.getType() && u.getType()->isTexture() && u.getBinding() < 0)
      msgs.error(file, 0, "texture '" + u.name + "' needs a register(tN)");
  }
  if (msgs.failed) return finish(nullptr);

  std::vector<uint32_t> spirv;
  spv::SpvBuildLogger logger;
  glslang::SpvOptions spvOptions;
  spvOptions.disableOptimizer = (flags1 & D3DCOMPILE_SKIP_OPTIMIZATION) != 0;
  const glslang::TIntermediate& intermediate = *program.getIntermediate(stage);
  glslang::GlslangToSpv(intermediate, spirv, &logger, &spvOptions);
  // Each stage has its own constant registers: a global only the other stage reads may share a
  // register with one of ours. Drop the members this stage never reads (the rest keep their
  // offsets), then validate, so only a real overlap within the stage is an error.
  if (!spirv.empty()) {
    spvtools::Optimizer dropUnused(SPV_ENV_VULKAN_1_0);
    dropUnused.RegisterPass(spvtools::CreateEliminateDeadMembersPass());
    spvtools::OptimizerOptions runOptions;
    runOptions.set_run_validator(false);
    std::vector<uint32_t> reduced;
    if (dropUnused.Run(spirv.data(), spirv.size(), &reduced, runOptions)) spirv.swap(reduced);
    glslang::SpirvToolsValidate(intermediate, spirv, &logger, spvOptions.disableOptimizer);
  }
  std::string spvLog = logger.getAllMessages();
  if (!spvLog.empty()) {
    // The SPIR-V back end reports without a location: name the file.
    msgs.text += file + ": " + spvLog;
    if (spvLog.find("error") != std::string::npos || warningsAreErrors) msgs.failed = true;
  }
  if (msgs.failed || spirv.empty()) {
    msgs.failed = true;
    return finish(nullptr);
  }

  std::string glsl;
  std::vector<hlslblob::Binding> table;
  if (!toGlsl(spirv, stage == EShLangVertex, file, &glsl, &table, &msgs)) return finish(nullptr);
  std::vector<uint8_t> blob = hlslblob::build(
      stage == EShLangVertex ? hlslblob::kVertex : hlslblob::kPixel, glsl, table,
      countInstructions(spirv));
  return finish(&blob);
}

}  // namespace

HLSLC_EXPORT HRESULT D3DCompile(const void* srcData, size_t srcSize, const char* sourceName,
                                const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                                const char* entryPoint, const char* target, UINT flags1,
                                UINT flags2, ID3DBlob** code, ID3DBlob** errorMsgs) {
  if (errorMsgs) *errorMsgs = nullptr;
  if (!code) return D3DERR_INVALIDCALL;
  *code = nullptr;
  try {
    return compile(srcData, srcSize, sourceName, defines, include, entryPoint, target, flags1,
                   code, errorMsgs);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HLSLC_EXPORT HRESULT D3DDisassemble(const void* srcData, size_t srcSize, UINT flags,
                                    const char* comments, ID3DBlob** disassembly) {
  if (!disassembly) return D3DERR_INVALIDCALL;
  *disassembly = nullptr;
  hlslblob::View view;
  if (!hlslblob::parse(srcData, srcSize, &view)) return D3DERR_INVALIDCALL;
  try {
    std::string out;
    if (comments && *comments) out += "// " + std::string(comments) + "\n";
    out += view.stage == hlslblob::kVertex ? "// vs_3_0 as GLSL 4.30\n" : "// ps_3_0 as GLSL 4.30\n";
    for (const hlslblob::Binding& b : view.bindings) {
      char line[128];
      if (b.kind == hlslblob::kConstants)
        std::snprintf(line, sizeof line, "// constants c%u..c%u -> uniform block %u\n", b.reg,
                      b.reg + b.count - 1, b.glBinding);
      else if (b.kind == hlslblob::kSampler)
        std::snprintf(line, sizeof line, "// sampler s%u -> texture unit %u\n", b.reg,
                      b.glBinding);
      else
        std::snprintf(line, sizeof line, "// input usage %u index %u -> location %u\n",
                      b.reg >> 8, b.reg & 255, b.glBinding);
      out += line;
    }
    out += "//\n";
    out += std::string(view.glsl, view.glslLength);
    if (!out.empty() && out.back() != '\n') out += "\n";
    out += "// approximately " + std::to_string(view.instructionSlots) + " instruction slots used\n";
    *disassembly = makeTextBlob(out);
    return *disassembly ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
