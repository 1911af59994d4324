// bin/game run as a process, headless, with its own settings store: the start-up record on
// standard output, the orderly end on SIGINT and SIGTERM, and the fatal path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/registry.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// Single quotes for the shell.
std::string shellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct GameRun {
  int exitCode = -1;
  std::string out, err;
  std::vector<std::string> lines;
};

class GameProcess : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = makeTempDir("game-run-");
    fs::create_directories(dir / "config");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Starts the game; with a signal, sends it once the start-up is logged (or after 60 s) and
  // waits for the end. The shell only starts the program and relays the signal.
  GameRun run(const std::string& args, const std::string& signal, const std::string& env = "",
              const std::string& binary = GAME_BINARY) {
    const std::string out = (dir / "out").string(), err = (dir / "err").string();
    const std::string rc = (dir / "rc").string();
    std::string script = "cd " + shellQuoted(dir.string()) + " && XDG_CONFIG_HOME=" +
                         shellQuoted((dir / "config").string()) + " TESSARIL_NO_DIALOGS=1 " + env +
                         " " + shellQuoted(binary) + " " + args + " >" + shellQuoted(out) + " 2>" +
                         shellQuoted(err);
    if (signal.empty()) {
      script += "; echo $? >" + shellQuoted(rc);
    } else {
      script += " & pid=$!; i=0; while [ $i -lt 1200 ] && ! grep -q 'free video memory' " +
                shellQuoted(out) + " && kill -0 $pid 2>/dev/null; do sleep 0.05; i=$((i+1)); done; " +
                "sleep 0.5; kill -" + signal + " $pid; wait $pid; echo $? >" + shellQuoted(rc);
    }
    const std::string cmd = "sh -c " + shellQuoted(script);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    GameRun r;
    r.exitCode = std::atoi(readFile(rc).c_str());
    r.out = readFile(out);
    r.err = readFile(err);
    r.lines = splitLines(r.out);
    return r;
  }

  // Each pattern matches a whole line, after the line the previous one matched.
  static void expectLinesInOrder(const GameRun& r, const std::vector<std::string>& patterns) {
    size_t from = 0;
    for (const std::string& p : patterns) {
      const std::regex re(p);
      size_t i = from;
      while (i < r.lines.size() && !std::regex_match(r.lines[i], re)) i++;
      EXPECT_LT(i, r.lines.size()) << "no line '" << p << "' in order in:\n" << r.out;
      if (i < r.lines.size()) from = i + 1;
    }
  }
};

const std::vector<std::string> kStartUp = {
    "app path: '/.*/'",
    "Graphics quality: high",
    "game_rnd_seed=[0-9]+;",
    "generated hmap in [0-9]+ ms",
    "ht range -?[0-9.e+-]+ \\.\\. -?[0-9.e+-]+",
    "total start-up time: [0-9]+ ms",
    "free video memory: [0-9]+ MB",
};
const std::vector<std::string> kShutdown = {"closing...", "close d3d", "closed all systems"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST_F(GameProcess, StartsGeneratesAndEndsOnSigint) {
  const GameRun r = run("-720", "INT");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectLinesInOrder(r, concat(kStartUp, kShutdown));
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "closed all systems");
  EXPECT_EQ(r.lines.front(), "app path: '" + fs::path(GAME_BINARY).parent_path().string() + "/'");
  EXPECT_EQ(r.err, "");
}

TEST_F(GameProcess, EndsOnSigtermWithStoredLowQuality) {
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ASSERT_TRUE(writeRegistryString("gfx_quality", "LOW"));
  const GameRun r = run("", "TERM");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = concat(kStartUp, kShutdown);
  lines[1] = "Graphics quality: low";
  expectLinesInOrder(r, lines);
  EXPECT_EQ(r.lines.back(), "closed all systems");

  // The command line wins over the stored value.
  const GameRun high = run("-gfx-low -gfx-high", "INT");
  EXPECT_EQ(high.exitCode, 0);
  expectLinesInOrder(high, {"Graphics quality: high", "closed all systems"});
}

TEST_F(GameProcess, EveryRunGeneratesADifferentWorld) {
  const GameRun a = run("", "INT");
  const GameRun b = run("", "INT");
  const std::regex seed("game_rnd_seed=([0-9]+);");
  std::smatch ma, mb;
  ASSERT_TRUE(std::regex_search(a.out, ma, seed));
  ASSERT_TRUE(std::regex_search(b.out, mb, seed));
  EXPECT_NE(ma[1].str(), mb[1].str());
}

TEST_F(GameProcess, FatalErrorDuringStartUpShutsDownAndExits100) {
  const GameRun r = run("", "", "TESSARIL_TEST_FATAL_STARTUP=1");
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_NE(r.err.find("test hook: fatal error before the sky starts"), std::string::npos) << r.err;
  expectLinesInOrder(r, concat({"app path: .*", "Graphics quality: high",
                                "ERROR: test hook: fatal error before the sky starts"},
                               kShutdown));
  EXPECT_EQ(r.out.find("game_rnd_seed"), std::string::npos);  // stopped before the world
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "closed all systems");
}

// Without a usable display the game stops with a fatal message, not invisibly on offscreen GL;
// offscreen GL is there only when asked for.
TEST_F(GameProcess, NoUsableDisplayIsFatalUnlessOffscreenIsAskedFor) {
  const struct {
    const char* env;
    const char* cause;
  } cases[] = {
      {"DISPLAY= WAYLAND_DISPLAY=", "no usable display \\(DISPLAY is not set\\)"},
      {"DISPLAY=:9876 WAYLAND_DISPLAY=", "no usable display \\(can't open DISPLAY ':9876'\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const GameRun r = run("-360", "", c.env);
    EXPECT_EQ(r.exitCode, 100) << r.out << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(std::string("can't create the main window: ") + c.cause)))
        << r.err;
    EXPECT_EQ(r.out.find("init d3d ok"), std::string::npos) << r.out;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "closed all systems");
  }

  // The leak check at exit sometimes cannot stop llvmpipe's offscreen worker threads (a fatal
  // error of LeakSanitizer itself); the runs in Xvfb check the same shutdown for leaks.
  const GameRun r = run("-360", "INT", "DISPLAY= WAYLAND_DISPLAY= TESSARIL_OFFSCREEN=1 ASAN_OPTIONS=detect_leaks=0");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Its offscreen EGL context on llvmpipe has no driver interface that tells the video memory.
  std::vector<std::string> lines = concat(kStartUp, kShutdown);
  lines[kStartUp.size() - 1] = "free video memory: unknown \\(the graphics driver reports no figure\\)";
  expectLinesInOrder(r, lines);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "closed all systems");
}

// An executable whose folder does not fit the program's 260-character names: a clear stop,
// and nothing is taken from the working directory, where a compiler module waits.
TEST_F(GameProcess, FolderTooLongForItsNamesIsFatal) {
  fs::path folder = dir;
  while (folder.string().size() < 300) folder /= std::string(60, 'x');
  fs::create_directories(folder);
  fs::copy_file(GAME_BINARY, folder / "game");
  fs::copy_file(fs::path(GAME_BINARY).parent_path() / "libhlslcompiler.so", dir / "libhlslcompiler.so");
  const GameRun r = run("-360", "", "", (folder / "game").string());
  EXPECT_EQ(r.exitCode, 100) << r.out << r.err;
  const std::string message = "can't determine the program's folder: '" + folder.string() +
                              "/' is longer than 259 characters";
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("shader compiler available"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("app path"), std::string::npos) << r.out;
}
