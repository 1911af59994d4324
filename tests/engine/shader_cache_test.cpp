// Shader cache files: names, layout, freshness, damaged files, and the game without compiler.
#include <cstdint>
#include <vector>

#include "engine/shader_cache.h"
#include "tests/engine/shader_test_support.h"

namespace {

// Most tests build the same small shader in a temporary folder, empty the shader slots and create
// it again; the log then tells whether the second one came from the cache file or from the
// compiler. Before another build, free_all_shaders is followed by load_shader_compiler, and that
// order has to be kept. A cache file starts with four 32-bit numbers: the magic, then the sizes of
// the name block, vertex code and pixel code, with the three blocks behind them. The damage tests
// patch a good file at these offsets, and file times are set by hand so that no test depends on
// the clock.
uint32_t u32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Returns the cache path relative to baseDir, after checking that it starts there. The defines are
// zero-terminated names and values in turn, ended by an empty string, which the literal's own
// final zero supplies.
std::string cacheRel(const char* name, const char* defines) {
  char path[260];
  EXPECT_TRUE(cache_file_name(defines, path, name));
  std::string p = path, base = baseDir;
  EXPECT_EQ(p.rfind(base, 0), 0u) << p;
  return p.substr(base.size());
}

class ShaderCache : public ShaderFolder {
 protected:
  void SetUp() override { setUp(true); }
  // Apart from SetUp, so that derived fixtures can choose a folder without a cache directory or
  // prepare more before the test runs.
  void setUp(bool withCompiler, bool withCache = true) {
    setUpFolder(withCompiler, withCache);
    write("quad.sh", kQuadShader);
    write("shaders/common.h", kCommonInclude);
  }
  // Builds once (writing the cache), then empties the slots again.
  void buildOnce() {
    new_shader("quad.sh", "TINT\0 1\0");
    free_all_shaders();
    load_shader_compiler();
  }
  // Loads and tells whether the cache was used.
  bool loadsFromCache(Shader** out = nullptr) {
    Shader* s = nullptr;
    // The log message is the evidence, so changing its wording in the engine makes this return
    // false. When the cache is not used, the call has compiled the shader and, where there is a
    // cache folder, written the file anew.
    std::string log = captureLog([&] { s = new_shader("quad.sh", "TINT\0 1\0"); });
    if (out) *out = s;
    return log.find("loaded shader 'quad.sh' from cache") != std::string::npos;
  }
  static constexpr const char* kCacheFile = "cache/quad.sh@TINT@_1.cache";
};

TEST_F(ShaderCache, FileNamesCarryTheDefines) {
  // The space in the value becomes an underscore. In the source it also keeps the zero escape
  // apart from the digit, which would otherwise be read as one octal escape.
  EXPECT_EQ(cacheRel("land.sh", "INST\0 1\0"), "cache/land.sh@INST@_1.cache");
  EXPECT_EQ(cacheRel("land.sh", ""), "cache/land.sh.cache");
  EXPECT_EQ(cacheRel("land.sh", nullptr), "cache/land.sh.cache");
  EXPECT_EQ(cacheRel("post.sh", "NUMVEC\0 8\0MODE\0a-b.c\0"), "cache/post.sh@NUMVEC@_8@MODE@a_b_c.cache");
  // A suffix that does not fit: the shader gets no cache file.
  std::string defs;
  // The explicit length keeps the embedded zeros. Thirty entries add 13 or 14 characters each to
  // the name, about 410 in all, well over the 260 of the path buffer.
  for (int i = 0; i < 30; i++) defs += "LONGNAME" + std::to_string(i) + std::string("\0 1\0", 4);
  char path[260];
  EXPECT_FALSE(cache_file_name(defs.c_str(), path, "land.sh"));
  EXPECT_STREQ(path, "");
}

TEST_F(ShaderCache, RoundTripKeepsDuplicateDependencies) {
  ASSERT_FALSE(loadsFromCache());
  std::string file = read(kCacheFile);
  ASSERT_GE(file.size(), 16u);
  EXPECT_EQ(u32(file, 0), 0x20100715u);
  // 8 + 17 bytes for the two names with their zeros, twice, make 50; the zero added next ends the
  // list, so the block is 51 bytes long.
  std::string names("quad.sh\0shaders/common.h\0quad.sh\0shaders/common.h\0", 50);
  names.push_back(0);
  uint32_t n = u32(file, 4), v = u32(file, 8), p = u32(file, 12);
  EXPECT_EQ(n, names.size());
  EXPECT_EQ(file.substr(16, n), names);
  EXPECT_EQ(file.size(), 16u + n + v + p);
  // The size each code blob states about itself must equal the one in the header.
  EXPECT_EQ(hlslblob::claimedSize(file.data() + 16 + n), v);
  EXPECT_EQ(hlslblob::claimedSize(file.data() + 16 + n + v), p);

  free_all_shaders();
  load_shader_compiler();
  int compiledBefore = device.vsCreated;
  Shader* s = nullptr;
  std::string log = captureLog([&] { s = new_shader("quad.sh", "TINT\0 1\0"); });
  EXPECT_NE(log.find("loaded shader 'quad.sh' from cache"), std::string::npos) << log;
  EXPECT_EQ(log.find("instruction slots"), std::string::npos) << "nothing compiled";
  // One vertex shader was created although nothing was compiled, so it was made from the cached
  // code.
  EXPECT_EQ(device.vsCreated, compiledBefore + 1);
  ASSERT_EQ(s->deps.size(), 4);
  EXPECT_STREQ(s->deps[2].name, "quad.sh");
  EXPECT_STREQ(s->deps[3].name, "shaders/common.h");
  EXPECT_EQ(s->deps[3].mtime, timeOf("shaders/common.h")) << "current times, for the reload check";
  EXPECT_FALSE(s->needs_reload());
}

TEST_F(ShaderCache, NewerIncludeIsStaleEqualTimeIsFresh) {
  buildOnce();
  int64_t t = timeOf(kCacheFile);
  setTime("shaders/common.h", t);
  setTime("quad.sh", t - 100);
  EXPECT_TRUE(loadsFromCache()) << "equal time counts as fresh";
  free_all_shaders();
  load_shader_compiler();

  setTime("shaders/common.h", t + 1);
  EXPECT_FALSE(loadsFromCache()) << "an include newer than the cache";
  EXPECT_GE(timeOf(kCacheFile), t) << "rewritten after the compile";
  free_all_shaders();
  load_shader_compiler();
  // The rebuild stamped the file with the current time, which may still lie before the include's t
  // + 1. Raising it to the same value makes it fresh again.
  setTime(kCacheFile, t + 1);
  EXPECT_TRUE(loadsFromCache());
}

TEST_F(ShaderCache, DamagedFilesAreIgnoredAndRewritten) {
  buildOnce();
  const std::string good = read(kCacheFile);
  uint32_t n = u32(good, 4), v = u32(good, 8);
  auto patch = [&](size_t at, uint32_t value) {
    std::string s = good;
    memcpy(&s[at], &value, 4);
    return s;
  };
  // In the wrap case the three sizes add up to 19 modulo 2^32, so a 32-bit sum would seem to fit
  // the file. A name block of 3 bytes ends inside "quad.sh", before any zero. The patches at 16 +
  // n and beyond change the vertex blob itself and leave the header as it was.
  struct Case { const char* what; std::string bytes; } cases[] = {
      {"bad magic", patch(0, 0x20100716)},
      {"truncated header", good.substr(0, 10)},
      {"truncated code", good.substr(0, good.size() - 7)},
      {"huge name block", patch(4, 0xfffffff0)},
      {"huge vertex code", patch(8, 0x7ffffff0)},
      {"sizes wrap around", patch(12, 0xffffffff - n - v + 20)},
      {"name block without its zero", patch(4, 3)},
      {"vertex code not a whole blob", patch(16 + n + 12, v + 4)},
      {"pixel code where the vertex code belongs", patch(16 + n + 8, 1)},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    write(kCacheFile, c.bytes);
    // Newer than the include, so that the damage and not the age has to be the reason for
    // rejecting the file.
    setTime(kCacheFile, timeOf("shaders/common.h") + 10);
    Shader* s = nullptr;
    EXPECT_FALSE(loadsFromCache(&s)) << c.what;
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->empty()) << c.what;
    // Comparing whole files also requires that compiling the same source twice gives the same
    // bytes.
    EXPECT_EQ(read(kCacheFile), good) << c.what << ": the next build rewrote it";
    free_all_shaders();
    load_shader_compiler();
  }
}

// The smallest cache file whose only dependency name is 260 bytes long.
std::string longNameFile() {
  std::string file;
  // 262 is the name's 260 bytes, its zero and the zero that ends the list; both code sizes are 0.
  for (uint32_t v : {0x20100715u, 262u, 0u, 0u}) file.append(reinterpret_cast<const char*>(&v), 4);
  return file + std::string(260, 'a') + std::string("\0\0", 2);
}

TEST_F(ShaderCache, DependencyNamesUpTo259CharactersLoadLongerOnesMakeTheFileDamaged) {
  buildOnce();
  const std::string good = read(kCacheFile);
  uint32_t n = u32(good, 4);
  // Swaps the name block and its size, keeping the magic, the two code sizes and the code, so the
  // name's length is the one thing that can be wrong.
  auto withName = [&](size_t length) {
    std::string names = std::string(length, 'a') + std::string("\0\0", 2);
    uint32_t size = uint32_t(names.size());
    return good.substr(0, 4) + std::string(reinterpret_cast<const char*>(&size), 4) + good.substr(8, 8) +
           names + good.substr(16 + n);
  };
  auto place = [&](const std::string& bytes) {
    write(kCacheFile, bytes);
    setTime(kCacheFile, timeOf("shaders/common.h") + 10);
  };
  place(withName(259));
  Shader* s = nullptr;
  // There is no file of this name, and the cache is still used: a dependency that cannot be found
  // does not make it stale.
  ASSERT_TRUE(loadsFromCache(&s));
  ASSERT_EQ(s->deps.size(), 1);
  EXPECT_EQ(std::string(s->deps[0].name), std::string(259, 'a'));
  free_all_shaders();
  load_shader_compiler();

  // Valid code after the long name, a huge name, and the smallest such file: each is rebuilt.
  for (const std::string& bytes : {withName(260), withName(5000), longNameFile()}) {
    place(bytes);
    EXPECT_FALSE(loadsFromCache(&s));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->empty());
    EXPECT_EQ(read(kCacheFile), good) << "the build rewrote it";
    free_all_shaders();
    load_shader_compiler();
  }
}

TEST_F(ShaderCache, FailedWriteDeletesThePartialFileQuietly) {
  // Every write to the cache file fails, as on a full disk.
  fs::create_symlink("/dev/full", dir / kCacheFile);
  Shader* s = nullptr;
  std::string log = captureLog([&] { s = new_shader("quad.sh", "TINT\0 1\0"); });
  EXPECT_FALSE(s->empty()) << "the build still counts";
  // symlink_status looks at the link itself; following it would find /dev/full, which still
  // exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / kCacheFile))) << "the file at the path is gone";
  EXPECT_EQ(log.find("cache"), std::string::npos) << log;
}

TEST_F(ShaderCache, ShaderCreationFailureFromCacheRebuilds) {
  buildOnce();
  // One failure, spent on the cached pixel code; the creation after the recompile then succeeds.
  device.failPs = 1;
  Shader* s = nullptr;
  EXPECT_FALSE(loadsFromCache(&s));
  EXPECT_FALSE(s->empty());
}

class NoCacheFolder : public ShaderCache {
 protected:
  void SetUp() override { setUp(true, false); }
};

TEST_F(NoCacheFolder, EveryStartCompilesAndNothingIsWritten) {
  EXPECT_FALSE(loadsFromCache());
  free_all_shaders();
  load_shader_compiler();
  EXPECT_FALSE(loadsFromCache());
  // The build does not create the missing folder on its own.
  EXPECT_FALSE(fs::exists(dir / "cache"));
}

class NoCompiler : public ShaderCache {
 protected:
  void SetUp() override {
    // A cache written by a build with the compiler, then the game without it.
    setUp(true);
    buildOnce();
    free_all_shaders();
    // A module once loaded stays known to the process under its path, so the game without
    // the compiler runs from a copy of the folder that never had it.
    fs::remove(dir / HLSL_COMPILER_MODULE);
    fs::path copy = dir.string() + "_nocompiler";
    fs::copy(dir, copy, fs::copy_options::recursive);
    fs::remove_all(dir);
    dir = copy;
    // The engine's base directory has to follow the move, and it ends with a slash because
    // relative names are appended to it.
    strcpy(baseDir, (dir.string() + "/").c_str());
    load_shader_compiler();
    // If a compiler were still found, the tests of this fixture would not be testing the cache
    // alone.
    ASSERT_EQ(shader_compiler, nullptr);
  }
};

TEST_F(NoCompiler, CacheIsUsedUncheckedAndNeverRebuilt) {
  EXPECT_NE(captureLog(load_shader_compiler).find("no shader compiler"), std::string::npos);
  setTime("shaders/common.h", timeOf(kCacheFile) + 100);  // would be stale with the compiler
  Shader* s = nullptr;
  ASSERT_TRUE(loadsFromCache(&s));
  // No times are recorded without a compiler, so needs_reload has nothing to compare and the newer
  // include goes unnoticed.
  for (int i = 0; i < s->deps.size(); i++) EXPECT_EQ(s->deps[i].mtime, 0);
  EXPECT_FALSE(s->needs_reload());
  IDirect3DVertexShader9* vs = s->vs;
  std::string log = captureLog([] { reload_shaders(true); });
  // The same shader object as before: even a requested reload leaves it in place and logs nothing.
  EXPECT_EQ(s->vs, vs);
  EXPECT_EQ(log, "");
}

TEST_F(NoCompiler, MissingOrDamagedCacheIsFatal) {
  // The source is there but has no cache file, and without a compiler the source alone is no help.
  write("other.sh", kQuadShader);
  EXPECT_EXIT(new_shader("other.sh", "TINT\0 1\0"), ::testing::ExitedWithCode(100),
              "can't create shader from cache for 'other.sh'");
  const std::string good = read(kCacheFile);
  // The first file stops 14 bytes into its name block; the second has sizes that add up but a name
  // one character too long.
  for (const std::string& damaged : {good.substr(0, 30), longNameFile()}) {
    write(kCacheFile, damaged);
    EXPECT_EXIT(new_shader("quad.sh", "TINT\0 1\0"), ::testing::ExitedWithCode(100),
                "can't create shader from cache for 'quad.sh'");
  }
}

}  // namespace
