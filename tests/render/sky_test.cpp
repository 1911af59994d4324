// The sky's colours from scripts run in the sky's VM (no device needed): what the script gives
// for a sun direction, the defaults and the single error box for broken scripts, the blend
// between update steps, and a saved script applied at once.
#include "render/sky.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/paths.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// Colour i = (angle, i, 0.5): the angle the script was given shows in every entry.
const char kEchoScript[] =
    "function get_sky_colors(angle) {\n"
    "  local out = [];\n"
    "  for (local i = 0; i < 10; i += 1) out.append([angle, i, 0.5]);\n"
    "  return out;\n"
    "}\n";

// The search resumes one character after each hit, so overlapping matches count too.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The first three components may be off by 1e-4, but w has to be exactly 0.
void expectColor(Vec4 v, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(v.x(), x, 1e-4) << what;
  EXPECT_NEAR(v.y(), y, 1e-4) << what;
  EXPECT_NEAR(v.z(), z, 1e-4) << what;
  EXPECT_EQ(v.w(), 0.0f) << what;
}

class Sky : public ::testing::Test {
 protected:
  fs::path dir;

  void SetUp() override {
    dir = makeTempDir("sky-");
    strcpy(baseDir, (dir.string() + "/").c_str());
  }
  // skyVM is global and outlives the fixture, so its script and its list of watched files are
  // dropped before the folder goes.
  void TearDown() override {
    releaseSky();
    skyVM.files.clear();
    fs::remove_all(dir);
  }

  // The file time is set by hand from a base shared by all calls, so offsetMs alone decides how
  // far apart two saves appear, however fast the test runs.
  void write(const std::string& name, const std::string& text, int offsetMs = 0) {
    std::ofstream(dir / name, std::ios::binary) << text;
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(dir / name, base + std::chrono::milliseconds(offsetMs));
  }

  // The sky's script start: a fresh VM running sky.nut, the function bound.
  void startScript(const std::string& text) {
    releaseSky();
    // The file list survives closing the VM, and a listed file counts as already included. Without
    // the clear, a second start in the same test would not run the new sky.nut.
    skyVM.files.clear();
    write("sky.nut", text);
    ASSERT_TRUE(skyVM.openVM(1024));
    ASSERT_TRUE(skyVM.includeScript("sky.nut"));
    bindSkyScript();
  }
};

TEST_F(Sky, ScriptGetsTheSunsAngleFromTheZenith) {
  startScript(kEchoScript);
  ASSERT_FALSE(skyColorsFunc.isNull());
  // The expected angle is the arc cosine of y in degrees: y = 0.5 gives 60, and y = 0 gives 90.
  const struct { Vec4 dir; float angle; } cases[] = {
      {Vec4(0, 1, 0, 0), 0},
      {Vec4(1, 0, 0, 0), 90},
      {Vec4(0, -1, 0, 0), 180},
      {Vec4(0, 1.0000001f, 0, 0), 0},  // a hair above 1 must not give NaN
      {Vec4(0, 0.5f, 0.8660254f, 0), 60},
  };
  for (const auto& c : cases) {
    Vec4 out[SCRIPT_SKY_COLORS];
    evalSkyColors(out, c.dir);
    for (int i = 0; i < SCRIPT_SKY_COLORS; ++i)
      expectColor(out[i], c.angle, (float)i, 0.5f, "angle " + std::to_string(c.angle) + " entry " + std::to_string(i));
  }
  // An entry left on the script stack by each evaluation would pile up over the frames.
  EXPECT_EQ(sq_gettop(skyVM.vm), 0);
}

TEST_F(Sky, BrokenScriptsGiveTheDefaultsAndOneBoxPerVersion) {
  const struct {
    const char* what;
    const char* script;
    // Where only the heading is given, the test leaves the rest of the error text open.
    const char* message;  // in the box; null: no box
  } cases[] = {
      {"no function", "colours <- 1;\n", nullptr},
      {"text component",
       "function get_sky_colors(a) { local o = []; for (local i = 0; i < 10; i += 1) o.append([1, \"red\", 2]); return o; }",
       "Error in sky script:\nsq_get*() failed (type error)"},
      {"nine items",
       "function get_sky_colors(a) { local o = []; for (local i = 0; i < 9; i += 1) o.append([1, 2, 3]); return o; }",
       "Error in sky script:\n"},
      {"throws", "function get_sky_colors(a) { throw \"no sky\"; }", "Error in sky script:\nSqFunc<> call failed"},
      {"not a container", "function get_sky_colors(a) { return 5; }", "Error in sky script:\n"},
  };
  for (const auto& c : cases) {
    startScript(c.script);
    testing::internal::CaptureStdout();
    // Three evaluations of the same script: the first failure brings the box, the other two only
    // the "still failing" lines, hence the count of 2 below.
    for (int k = 0; k < 3; ++k) {
      Vec4 out[SCRIPT_SKY_COLORS];
      // The nines make an entry that evalSkyColors() left unwritten stand out from a default.
      for (Vec4& v : out) v = Vec4(9, 9, 9, 9);
      evalSkyColors(out, Vec4(0, 1, 0, 0));
      for (int i = 0; i < SCRIPT_SKY_COLORS; ++i) {
        const Vec4 d = defaultSkyColors[i];
        expectColor(out[i], d.x(), d.y(), d.z(), std::string(c.what) + " entry " + std::to_string(i));
      }
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "ERROR: Error in sky script:\n"), c.message ? 1u : 0u) << c.what << "\n" << out;
    if (c.message) {
      EXPECT_NE(out.find(std::string("ERROR: ") + c.message), std::string::npos) << c.what << "\n" << out;
      EXPECT_EQ(count(out, "sky script still failing: "), 2u) << c.what;  // logged, no box
    }
    // The stack has to be level after a failure as well, even when the script threw halfway.
    EXPECT_EQ(sq_gettop(skyVM.vm), 0) << c.what;
  }
}

TEST_F(Sky, FramesBlendTowardsTheLatestStepAndTheDerivedColoursFollow) {
  for (int i = 0; i < SCRIPT_SKY_COLORS; ++i) {
    prevSkyColors[i] = Vec4(0, 0, 0, 0);
    newSkyColors[i] = Vec4(1, 2, 4, 0);
  }
  prevSunDir = Vec4(1, 0, 0, 0);
  newSunDir = Vec4(0, 1, 0, 0);
  // Colours are blended linearly, (0, 0, 0) to (1, 2, 4) giving (0.5, 1, 2). The sun's midpoint
  // (0.5, 0.5, 0) is also brought back to unit length, hence 0.7071.
  interpSky(0.5f);
  expectColor(curSunDir, 0.70710677f, 0.70710677f, 0, "sun halfway");
  expectColor(curSkyColors[0], 0.5f, 1, 2, "blended");
  // 10 = c0 + c1 exp(-c2 / 0.2), 11 = c0 + c1 exp(-c2), with c0 = c1 = c2 = (0.5, 1, 2).
  const float c[3] = {0.5f, 1, 2};
  expectColor(curSkyColors[10], c[0] + c[0] * std::exp(-c[0] / 0.2f), c[1] + c[1] * std::exp(-c[1] / 0.2f),
              c[2] + c[2] * std::exp(-c[2] / 0.2f), "derived low");
  // The derived colours come from the blended ones and are not blended themselves. The x of entry
  // 11 is 0.5 + 0.5 exp(-0.5), about 0.803; halving the value derived from the new colours would
  // give about 0.684.
  expectColor(curSkyColors[11], c[0] + c[0] * std::exp(-c[0]), c[1] + c[1] * std::exp(-c[1]), c[2] + c[2] * std::exp(-c[2]),
              "derived zenith");
  interpSky(2.0f);  // a late frame extrapolates
  expectColor(curSkyColors[0], 2, 4, 8, "extrapolated");
  prevSunDir = Vec4(1, 0, 0, 0);
  newSunDir = Vec4(-1, 0, 0, 0);
  // The midpoint of opposite directions has length 0, so normalising it would divide by zero.
  interpSky(0.5f);
  expectColor(curSunDir, 0, 0, 0, "opposite suns give the zero vector");

  // setSunDir: the script's colours for the new sun; at once, or over the step.
  startScript(kEchoScript);
  // The length 2 and the w of 7 must both disappear. The sun then stands at the zenith, so the
  // echo script gives entry 3 as (0, 3, 0.5).
  setSunDir(false, Vec4(0, 2, 0, 7));
  expectColor(curSunDir, 0, 1, 0, "at once");
  expectColor(curSkyColors[3], 0, 3, 0.5f, "at once");
  // With true, the new sun is only the target of the blend; the current values wait for
  // interpSky().
  setSunDir(true, Vec4(1, 0, 0, 0));
  expectColor(curSunDir, 0, 1, 0, "not before the frame");
  interpSky(1.0f);
  expectColor(curSunDir, 1, 0, 0, "frame at the step's end");
  expectColor(curSkyColors[3], 90, 3, 0.5f, "frame at the step's end");
  stepSky(0.05f);
  // A factor of 0 shows the start of the blend. It reads 90 only because stepSky() made the
  // reached sun the new starting point; otherwise the angle would still be 0.
  interpSky(0.0f);
  expectColor(curSkyColors[3], 90, 3, 0.5f, "completed by the step");
}

TEST_F(Sky, SavedScriptAppliesAtOnceAlsoTwiceWithinOneSecond) {
  startScript("function get_sky_colors(a) { local o = []; for (local i = 0; i < 10; i += 1) o.append([1, 1, 1]); return o; }");
  setSunDir(false, Vec4(0, 1, 0, 0));
  // The saves lie 400 ms apart, so file times compared in whole seconds could miss the second one.
  const struct { int ms; int value; } saves[] = {{2000, 2}, {2400, 3}};
  for (const auto& s : saves) {
    write("sky.nut", "function get_sky_colors(a) { local o = []; for (local i = 0; i < 10; i += 1) o.append([" +
                         std::to_string(s.value) + ", 0, 0]); return o; }",
          s.ms);
    reloadSkyIfChanged();
    expectColor(curSkyColors[0], (float)s.value, 0, 0, "current");
    // The previous colours must change too, or the next frames would fade in from the old script's
    // sky.
    expectColor(prevSkyColors[0], (float)s.value, 0, 0, "previous: no blend");
    const float v = (float)s.value;  // c0 = c1 = c2 = (v, 0, 0)
    // For the save with value 2 this is 2 + 2 exp(-2), about 2.271, so the derived entries have to
    // be recomputed on reload as well.
    expectColor(curSkyColors[11], v + v * std::exp(-v), 0, 0, "derived");
  }
  // A broken save keeps the function the script had; a throwing one shows one box.
  testing::internal::CaptureStdout();
  // This text does not compile, so the function from the save with value 3 stays bound.
  write("sky.nut", "function get_sky_colors(a) { return [; }", 3000);
  reloadSkyIfChanged();
  expectColor(curSkyColors[0], 3, 0, 0, "old function kept");
  // This one compiles and replaces the function, then fails when called, so the defaults take
  // over.
  write("sky.nut", "function get_sky_colors(a) { throw \"late\"; }", 3500);
  reloadSkyIfChanged();
  // A second evaluation of the same failing script, which must not add another box.
  refreshSky();
  const std::string out = testing::internal::GetCapturedStdout();
  expectColor(curSkyColors[0], 1, 1, 1, "defaults");
  EXPECT_NE(out.find("sky.nut(1,"), std::string::npos) << out;
  EXPECT_EQ(count(out, "ERROR: Error in sky script:\nSqFunc<> call failed"), 1u) << out;
}

}  // namespace
