// The reloadable VM on real files: include runs each file once, a missing include does not stop
// the including script, and polling re-runs exactly the changed files, also twice in a second.
#include "script/sqVMReload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/paths.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

class ReloadableVM : public ::testing::Test {
 protected:
  fs::path dir;
  SqReloadableVM rvm;

  void SetUp() override {
    dir = makeTempDir("sqreload-");
    strcpy(baseDir, (dir.string() + "/").c_str());
    ASSERT_TRUE(rvm.openVM(1024));
  }
  void TearDown() override {
    rvm.closeVM();
    fs::remove_all(dir);
  }

  // Writes a file and gives it a time of its own: base + offsetMs, so a test decides whether two
  // writes fall in the same second.
  void write(const std::string& name, const std::string& text, int offsetMs) {
    std::ofstream(dir / name, std::ios::binary) << text;
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(dir / name, base + std::chrono::milliseconds(offsetMs));
  }

  // The root table's integer or text slot as text, "" when missing.
  std::string global(const char* name) {
    HSQUIRRELVM vm = rvm.vm;
    const SQInteger top = sq_gettop(vm);
    std::string r;
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    if (SQ_SUCCEEDED(sq_get(vm, -2))) {
      sq_tostring(vm, -1);
      const SQChar* s = nullptr;
      sq_getstring(vm, -1, &s);
      r = s ? s : "";
    }
    sq_settop(vm, top);
    return r;
  }
};

TEST_F(ReloadableVM, IncludeRunsEachFileOnceAndMissingOnesDoNotStopTheScript) {
  write("main.nut",
        "runs <- 0;\n"
        "include(\"lib.nut\");\n"
        "include(\"LIB.NUT\");\n"  // same path in other letters
        "include(\"" + (dir / "lib.nut").string() + "\");\n"
        "include(\"./sub/../lib.nut\");\n"
        "include(\"absent.nut\");\n"
        "after_missing <- \"yes\";\n",
        0);
  write("lib.nut", "runs += 1;\ninclude(\"main.nut\");\nfunction colour() { return \"blue\"; }\n", 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(rvm.includeScript("main.nut"));
  EXPECT_TRUE(rvm.includeScript(("./" + std::string("main.nut")).c_str()));  // already run
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(global("runs"), "1");
  EXPECT_EQ(global("after_missing"), "yes");
  EXPECT_NE(out.find((dir / "absent.nut").string()), std::string::npos) << out;
  // The missing file is watched too, in the order of first inclusion.
  ASSERT_EQ(rvm.files.size(), 3);
  EXPECT_EQ(std::string(rvm.files[0].path), (dir / "main.nut").string());
  EXPECT_EQ(std::string(rvm.files[1].path), (dir / "lib.nut").string());
  EXPECT_EQ(std::string(rvm.files[2].path), (dir / "absent.nut").string());
  EXPECT_EQ(rvm.files[2].mtime, 0);
  EXPECT_FALSE(rvm.filesChanged());
}

TEST_F(ReloadableVM, EditedIncludeRunsAgainAlsoTwiceWithinOneSecond) {
  write("main.nut", "include(\"lib.nut\");\nmain_runs <- (\"main_runs\" in getroottable()) ? main_runs + 1 : 1;\n", 0);
  write("lib.nut", "function colour() { return \"blue\"; }\nvalue <- colour();\n", 0);
  ASSERT_TRUE(rvm.includeScript("main.nut"));
  EXPECT_EQ(global("value"), "blue");

  const struct { int ms; const char* colour; } edits[] = {{1000, "red"}, {1300, "green"}, {1301, "grey"}};
  for (const auto& e : edits) {
    write("lib.nut", std::string("function colour() { return \"") + e.colour + "\"; }\nvalue <- colour();\n", e.ms);
    EXPECT_TRUE(rvm.filesChanged()) << e.colour;
    EXPECT_TRUE(rvm.reloadScripts(false));
    EXPECT_EQ(global("value"), e.colour);
    EXPECT_FALSE(rvm.filesChanged());
  }
  EXPECT_EQ(global("main_runs"), "1");  // unchanged files stay as they were

  // Touching without a change runs it again; so does an older time.
  write("main.nut", "include(\"lib.nut\");\nmain_runs <- (\"main_runs\" in getroottable()) ? main_runs + 1 : 1;\n", -500);
  EXPECT_TRUE(rvm.filesChanged());
  EXPECT_TRUE(rvm.reloadScripts(false));
  EXPECT_EQ(global("main_runs"), "2");
  EXPECT_TRUE(rvm.reloadScripts(true));
  EXPECT_EQ(global("main_runs"), "3");
}

TEST_F(ReloadableVM, FailureStopsThePassAndIsNotRetriedUntilTheFileChanges) {
  write("a.nut", "include(\"b.nut\");\na <- 1;\n", 0);
  write("b.nut", "b <- 1;\n", 0);
  ASSERT_TRUE(rvm.includeScript("a.nut"));
  write("a.nut", "include(\"b.nut\");\na <- ;\n", 2000);  // a compile error
  write("b.nut", "b <- 2;\n", 2000);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.reloadScripts(false));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("a.nut(2,"), std::string::npos);
  EXPECT_EQ(global("b"), "1");  // after the failure: not run yet
  EXPECT_TRUE(rvm.filesChanged());
  EXPECT_TRUE(rvm.reloadScripts(false));  // only b now: the broken a waits for its next change
  EXPECT_EQ(global("b"), "2");
  EXPECT_FALSE(rvm.filesChanged());

  // A deleted file counts as changed once and fails; then it waits until it exists again.
  fs::remove(dir / "b.nut");
  EXPECT_TRUE(rvm.filesChanged());
  testing::internal::CaptureStdout();
  EXPECT_FALSE(rvm.reloadScripts(false));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(rvm.filesChanged());
  write("b.nut", "b <- 3;\n", 4000);
  EXPECT_TRUE(rvm.reloadScripts(false));
  EXPECT_EQ(global("b"), "3");
}

TEST_F(ReloadableVM, ReopenedVmKeepsItsFileList) {
  write("a.nut", "a <- 7;\n", 0);
  ASSERT_TRUE(rvm.includeScript("a.nut"));
  ASSERT_TRUE(rvm.openVM(1024));
  EXPECT_EQ(global("a"), "");
  EXPECT_TRUE(rvm.includeScript("a.nut"));  // counts as included: not run
  EXPECT_EQ(global("a"), "");
  EXPECT_TRUE(rvm.runScripts(true));
  EXPECT_EQ(global("a"), "7");
  // The math and string libraries are there.
  write("libs.nut", "libs <- format(\"%d\", floor(sqrt(16.0)));\n", 0);
  EXPECT_TRUE(rvm.includeScript("libs.nut"));
  EXPECT_EQ(global("libs"), "4");
}

}  // namespace
