#pragma once
// Process tests start the real game in their own X server and drive it with a shell script
// (xdotool, xwd). Each test gets a fresh folder with an empty settings folder ("config"),
// kept when the test fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/test_files.h"

class GameDriveTest : public ::testing::Test {
 protected:
  explicit GameDriveTest(const char* prefix) : prefix_(prefix) {}
  std::filesystem::path dir;
  void SetUp() override {
    dir = makeTempDir(prefix_);
    std::filesystem::create_directories(dir / "config");
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(dir);
  }
  // Runs the script with DIR (the test's folder) and GAME (the game program) set; the status
  // std::system gives.
  int drive(const char* script) {
    std::ofstream(dir / "drive.sh") << script;
    const std::string cmd = "DIR='" + dir.string() + "' GAME='" + std::string(GAME_BINARY) + "' bash '" +
                            (dir / "drive.sh").string() + "'";
    return std::system(cmd.c_str());
  }

 private:
  std::string prefix_;
};
