// The shader system with the compiler module: building, dependencies, constants and reload.
#include <regex>
#include <vector>

#include "tests/engine/shader_test_support.h"

namespace {

// Returns the dependency names in the order they were recorded, repeats included. The characters
// are copied out of each name's buffer into std::string, so a whole list can be compared in one
// EXPECT_EQ and printed when it differs.
std::vector<std::string> depNames(const Shader* s) {
  std::vector<std::string> names;
  for (int i = 0; i < s->deps.size(); i++) names.push_back(s->deps[i].name.buf);
  return names;
}

// setUpFolder has to run first because it makes the temporary folder that write fills. The
// compiler is loaded before the sources exist, which works because a source is read when
// new_shader builds it.
class Shaders : public ShaderFolder {
 protected:
  void SetUp() override {
    setUpFolder(true);
    write("quad.sh", kQuadShader);
    write("shaders/common.h", kCommonInclude);
  }
};

TEST_F(Shaders, IncludeAndDefineCompileIntoBothStages) {
  // The fixture has already loaded the compiler, so it is released and loaded again here to
  // capture the log line.
  free_all_shaders();
  EXPECT_NE(captureLog(load_shader_compiler).find("shader compiler available"), std::string::npos);
  Shader* s = nullptr;
  // Defines are name and value strings, each ended by a zero, and the literal's own terminator
  // ends the list. The space after \0 matters: without it a following digit would join the octal
  // escape, so that \02 would be a single character.
  std::string log = captureLog([&] { s = new_shader("quad.sh", "TINT\0 0.75\0"); });
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->empty());
  ASSERT_NE(s->ps, nullptr);
  EXPECT_STREQ(s->name, "quad.sh");
  // Both stages read the source and its include, in open order, duplicates kept.
  EXPECT_EQ(depNames(s), (std::vector<std::string>{"quad.sh", "shaders/common.h",
                                                   "quad.sh", "shaders/common.h"}));
  for (int i = 0; i < s->deps.size(); i++) EXPECT_GT(s->deps[i].mtime, 0);
  EXPECT_TRUE(std::regex_search(FakeShaderDevice::glslOf(s->ps), std::regex("0\\.75")))
      << "the define's value reached the pixel stage\n" << FakeShaderDevice::glslOf(s->ps);
  // A register holds four floats, 16 bytes, so a constant at c4 starts at 4 * 16 = 64.
  EXPECT_TRUE(std::regex_search(FakeShaderDevice::glslOf(s->vs), std::regex("offset = 64\\) vec4 scale")));
  // The listing's slot line for each stage.
  EXPECT_TRUE(std::regex_search(log, std::regex("quad\\.sh \\(vsh\\):  ?approximately [0-9]+ instruction slots used")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("quad\\.sh \\(psh\\):"))) << log;
  EXPECT_FALSE(s->needs_reload());

  // The same file with other defines is another shader in another slot.
  Shader* t = new_shader("quad.sh", "TINT\0 2\0");
  EXPECT_NE(t, s);
  // Freeing empties the slot but leaves the Shader object readable, so t can still be asked
  // whether it is empty. A null pointer is accepted too.
  free_shader(t);
  EXPECT_TRUE(t->empty());
  free_shader(nullptr);
}

TEST_F(Shaders, StageDefineAndMissingDefineFailTheRightStage) {
  // Each stage sees its own stage define and not the other.
  write("stage.sh", R"(#if defined(VSH) == defined(PSH)
#error exactly one stage define
#endif
#ifdef VSH
float4 vsh(float3 p : POSITION) : SV_Position { return float4(p, VSH); }
#endif
#ifdef PSH
float4 psh() : SV_Target0 { return PSH; }
#endif
)");
  // A null define list is accepted. The stage defines also carry a value, since the source uses
  // VSH and PSH inside expressions.
  EXPECT_FALSE(new_shader("stage.sh", nullptr)->empty());

  // TINT undefined: the vertex stage builds, the pixel stage does not, so the shader is fatal
  // at start-up.
  write("bad.sh", kQuadShader);
  // The exit happens in a child process, so this process carries on with its own shader slots.
  EXPECT_EXIT(new_shader("bad.sh", nullptr), ::testing::ExitedWithCode(100),
              "can't create shader from 'bad.sh'");
}

TEST_F(Shaders, SetShaderAndConstantsGoToTheDevice) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  set_shader(s);
  EXPECT_EQ(device.boundVs, s->vs);
  EXPECT_EQ(device.boundPs, s->ps);
  const float scale[8] = {2, 3, 0, 0, 9, 9, 9, 9};
  // The last argument counts registers, not floats: 2 registers are the 8 floats compared below.
  set_vs_consts(4, scale, 2);
  const float tint[4] = {1, 0, 0, 1};
  set_ps_consts(0, tint, 1);
  ASSERT_EQ(device.consts.size(), 2u);
  EXPECT_FALSE(device.consts[0].pixel);
  EXPECT_EQ(device.consts[0].start, 4u);
  EXPECT_EQ(device.consts[0].data, std::vector<float>(scale, scale + 8));
  EXPECT_TRUE(device.consts[1].pixel);
  EXPECT_EQ(device.consts[1].start, 0u);
  set_shader(nullptr);
  EXPECT_EQ(device.boundVs, nullptr);
  EXPECT_EQ(device.boundPs, nullptr);
}

TEST_F(Shaders, TouchingAnIncludeRebuildsEvenWhenItsTimeGoesBack) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  Shader* other = new_shader("quad.sh", "TINT\0 3\0");
  int64_t t = timeOf("shaders/common.h");
  std::string quiet = captureLog([] { reload_shaders(false); });
  EXPECT_EQ(quiet.find("reloaded shader"), std::string::npos) << "nothing changed";

  // First later, then earlier than the time the previous build recorded. The check must look for a
  // different time, not a newer one, or putting back an old copy of an include would go unnoticed.
  for (int64_t when : {t + 10, t - 1000}) {
    setTime("shaders/common.h", when);
    IDirect3DVertexShader9* before = s->vs;
    int built = device.vsCreated;
    std::string log = captureLog([] { reload_shaders(false); });
    EXPECT_NE(log.find("reloaded shader 'quad.sh'"), std::string::npos) << log;
    EXPECT_EQ(device.vsCreated, built + 2) << "both shaders that include it, at " << when;
    // The old object is still alive while its replacement is made, so the two addresses cannot
    // coincide.
    EXPECT_NE(s->vs, before);
    EXPECT_FALSE(other->empty());
    // Index 1 is the include as the vertex stage opened it; index 0 is quad.sh.
    EXPECT_EQ(s->deps[1].mtime, when);
    EXPECT_FALSE(s->needs_reload());
  }
  // Two shaders with one vertex and one pixel object each make 4; a leak in either pass would
  // raise the count.
  EXPECT_EQ(FakeShaderObject::live, 4) << "the replaced pairs were released";

  // force rebuilds everything in use.
  std::string log = captureLog([] { reload_shaders(true); });
  EXPECT_NE(log.find("reloaded shader"), std::string::npos);
}

TEST_F(Shaders, BrokenEditKeepsTheOldShaderAndShowsTheErrors) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  IDirect3DVertexShader9* oldVs = s->vs;
  IDirect3DPixelShader9* oldPs = s->ps;

  write("shaders/common.h", "float4 shade(float4 c) { return c * 0.5 + }\n");
  // Times are compared in whole seconds, so an edit made within the same second as the first build
  // would look unchanged. Moving the time forward makes it visible.
  setTime("shaders/common.h", timeOf("shaders/common.h") + 5);
  reload_shaders(false);
  EXPECT_EQ(s->vs, oldVs);
  EXPECT_EQ(s->ps, oldPs);
  std::string msg = getErrorMessage();
  // rfind limited to position 0 is a prefix test: the message must start with the vertex stage's
  // heading.
  EXPECT_EQ(msg.rfind("HLSL 'quad.sh', func 'vsh':\n", 0), 0u) << msg;
  EXPECT_NE(msg.find("shaders/common.h:1:"), std::string::npos) << "the compiler's text with file and line\n" << msg;
  EXPECT_NE(msg.find("\nFAILED to reload shader 'quad.sh'"), std::string::npos) << msg;

  // Not retried until a file changes; the deps hold the times the failed build read.
  EXPECT_FALSE(s->needs_reload());
  int built = device.vsCreated;
  reload_shaders(false);
  EXPECT_EQ(device.vsCreated, built);
  EXPECT_EQ(std::string(getErrorMessage()), msg) << "the message stays until the next rebuild";

  // The fix: the next rebuild clears the message first.
  write("shaders/common.h", kCommonInclude);
  // Writing the file set its time to the present again. The failed build recorded a time 5 seconds
  // ahead, so this step uses 10: another 5 could land on the recorded second and the rebuild would
  // be skipped.
  setTime("shaders/common.h", timeOf("shaders/common.h") + 10);
  std::string log = captureLog([] { reload_shaders(false); });
  EXPECT_NE(log.find("reloaded shader 'quad.sh'"), std::string::npos);
  EXPECT_STREQ(getErrorMessage(), "");
  EXPECT_NE(s->vs, oldVs);
}

TEST_F(Shaders, ShaderObjectFailureKeepsTheOldPair) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  IDirect3DVertexShader9* oldVs = s->vs;
  IDirect3DPixelShader9* oldPs = s->ps;
  // Each row points into the fixture's device, so the loop can make one kind of object creation
  // fail while the source still compiles.
  struct Case { int* fail; const char* line; } cases[] = {
      {&device.failVs, "can't create vertex shader from 'quad.sh'"},
      {&device.failPs, "can't create pixel shader from 'quad.sh'"},
  };
  for (const Case& c : cases) {
    *c.fail = 1;
    // No file has changed, so the rebuild has to be forced.
    std::string log = captureLog([] { reload_shaders(true); });
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find("reloaded shader"), std::string::npos) << log;
    EXPECT_EQ(s->vs, oldVs);
    EXPECT_EQ(s->ps, oldPs);
    // The 2 are the old pair. A vertex shader made for a new pair whose pixel shader then fails
    // must not be left behind.
    EXPECT_EQ(FakeShaderObject::live, 2) << c.line << ": what the failed build made is released";
    EXPECT_NE(std::string(getErrorMessage()).find("FAILED to reload shader 'quad.sh'"),
              std::string::npos);
  }
}

TEST_F(Shaders, WarningFailsTheRebuild) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  // The unknown attribute draws a warning rather than an error, and the rebuild must still report
  // it and leave a usable shader in the slot.
  write("shaders/common.h", std::string("[nonsense] ") + kCommonInclude);
  setTime("shaders/common.h", timeOf("shaders/common.h") + 5);
  reload_shaders(false);
  EXPECT_FALSE(s->empty());
  EXPECT_NE(std::string(getErrorMessage()).find("WARNING: shaders/common.h:1:"), std::string::npos)
      << getErrorMessage();
}

TEST_F(Shaders, UnreadableSourceIsAnErrorNamingTheFileAndIsRetried) {
  Shader* s = new_shader("quad.sh", "TINT\0 1\0");
  IDirect3DVertexShader9* oldVs = s->vs;
  fs::remove(dir / "quad.sh");
  std::string log = captureLog([] { reload_shaders(false); });
  EXPECT_EQ(s->vs, oldVs);
  std::string msg = getErrorMessage();
  EXPECT_NE(msg.find("quad.sh: can't read shader source file"), std::string::npos) << msg;
  EXPECT_NE(log.find("FAILED to compile HLSL shader 'quad.sh', func 'vsh'"), std::string::npos);
  // The failed build drops the old list and a failed open records nothing, so the list ends up
  // empty. Empty must count as changed: with no recorded time to compare, the restored file would
  // otherwise never be picked up.
  EXPECT_TRUE(s->deps.empty());
  EXPECT_TRUE(s->needs_reload()) << "with no dependencies it is tried on every pass";

  write("quad.sh", kQuadShader);
  // No setTime is needed, since the empty dependency list already causes the attempt.
  reload_shaders(false);
  EXPECT_NE(s->vs, oldVs);
  EXPECT_STREQ(getErrorMessage(), "");
}

TEST_F(Shaders, IncludeHandlerHandsOutWholeFilesAndRecordsWhatItOpened) {
  write("empty.h", "");
  Shader owner;
  // The handler is driven directly, without the compiler, and records what it opens in owner.
  MyShaderInclude include(&owner);
  const void* data = nullptr;
  UINT size = 0;
  ASSERT_EQ(include.Open(D3D_INCLUDE_LOCAL, "shaders/common.h", nullptr, &data, &size), S_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), kCommonInclude);
  EXPECT_EQ(include.Close(data), S_OK);
  // An empty file is a success with size 0, distinct from the failures below.
  ASSERT_EQ(include.Open(D3D_INCLUDE_LOCAL, "empty.h", nullptr, &data, &size), S_OK);
  EXPECT_EQ(size, 0u);
  include.Close(data);
  for (const char* bad : {"missing.h", "shaders", ""}) {
    // Both outputs start with other values, so the checks prove that a failed Open resets them
    // rather than leaving them alone.
    data = &size;
    size = 7;
    EXPECT_EQ(include.Open(D3D_INCLUDE_LOCAL, bad, nullptr, &data, &size), D3DERR_INVALIDCALL) << bad;
    EXPECT_EQ(data, nullptr) << bad;
    EXPECT_EQ(size, 0u) << bad;
  }
  // The three failed opens left no entry.
  EXPECT_EQ(depNames(&owner), (std::vector<std::string>{"shaders/common.h", "empty.h"}));
  EXPECT_EQ(owner.deps[0].mtime, timeOf("shaders/common.h"));
  EXPECT_EQ(include.Close(nullptr), S_OK);

  // Without an owner the handler still reads files and skips the recording.
  MyShaderInclude unowned(nullptr);
  ASSERT_EQ(unowned.Open(D3D_INCLUDE_LOCAL, "quad.sh", nullptr, &data, &size), S_OK);
  unowned.Close(data);
  EXPECT_DEATH(include.Open(D3D_INCLUDE_LOCAL, "quad.sh", nullptr, nullptr, &size),
               "failed ASSERT\\(data\\)");
  EXPECT_DEATH(include.Open(D3D_INCLUDE_LOCAL, "quad.sh", nullptr, &data, nullptr),
               "failed ASSERT\\(size\\)");
}

TEST_F(Shaders, SlotAndLengthLimitsAreFatal) {
  // One shader more than MAX_SHADERS is requested, so the last call finds no free slot. The loop
  // runs in the child process and leaves the parent's slots as they were.
  EXPECT_EXIT(
      {
        for (int i = 0; i <= MAX_SHADERS; i++) new_shader("quad.sh", "TINT\0 1\0");
      },
      ::testing::ExitedWithCode(100), "reached maximum shader count!");
  std::string longName(260, 'a');
  EXPECT_EXIT(new_shader(longName.c_str(), nullptr), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(l<BS\\)");
  std::string defs;
  // The explicit length 4 keeps the zeros, where a plain conversion would stop at the first one.
  // Names 0 to 9 take 9 bytes each and 10 to 59 take 10, so the list is 590 bytes long.
  for (int i = 0; i < 60; i++) defs += "NAME" + std::to_string(i) + std::string("\0 1\0", 4);
  EXPECT_EXIT(new_shader("quad.sh", defs.c_str()), ::testing::ExitedWithCode(100),
              "failed ASSERT\\(l<BS\\)");
}

// The module is taken from the program's folder only: not from the working directory when the
// folder is unknown, and a folder too long for the module's name is fatal, not a search.
TEST_F(Shaders, CompilerComesOnlyFromTheProgramsFolder) {
  // The fixture loaded the module already; it is released so that the next load depends on the
  // changed baseDir.
  free_all_shaders();
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);  // the module is here
  baseDir[0] = 0;
  std::string log = captureLog(load_shader_compiler);
  EXPECT_EQ(shader_compiler, nullptr);
  EXPECT_NE(log.find("no shader compiler"), std::string::npos) << log;

  // Grows in steps of 5 characters until it has at least 250. That still fits baseDir, but the
  // module's 18 characters bring the path to 268 or more, over the limit of 259.
  std::string deep = dir.string() + "/";
  while (deep.size() < 250) deep += "deep/";
  strcpy(baseDir, deep.c_str());
  EXPECT_EXIT(load_shader_compiler(), ::testing::ExitedWithCode(100),
              "can't load the shader compiler: '" + deep + "libhlslcompiler.so' is longer than 259 characters");
  // The working directory belongs to the whole process, and TearDown deletes this folder, so later
  // tests must not be left standing in it.
  fs::current_path(cwd);
}

}  // namespace
