// The settings panel with the real font: its default look at known pixels, scripted clicks on
// the squares and buttons (what changes, what is hidden, that nothing is stored before Start
// or Quit and what is stored after), reading the stored settings, and Start and Visit site
// with stand-in programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/input.h"
#include "foundation/paths.h"
#include "foundation/registry.h"
#include "foundation/tga.h"
#include "launcher/panel.h"
#include "launcher/portico.h"
#include "launcher/screenBuffer.h"
#include "launcher/swrender.h"
#include "platform/sdl_window.h"
#include "tests/test_files.h"

namespace fs = std::filesystem;

namespace {

int ended = 0;
std::vector<std::string> reports;
void recordEnd() { ++ended; }
void recordReport(const char* text) { reports.push_back(text); }

const fs::path kRegistryFile = fs::path("registry") / "SOFTWARE" / "Quorvane Games" / "Tessaril.reg";

class Panel : public testing::Test {
 protected:
  fs::path dir;
  std::string savedPath;

  void SetUp() override {
    dir = makeTempDir("launcher-panel-");
    fs::create_directories(dir / "config");
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    savedPath = getenv("PATH") ? getenv("PATH") : "";
    fs::copy_file(buildBinDir() / "font.tga", dir / "font.tga");
    snprintf(baseDir, sizeof baseDir, "%s/", dir.c_str());
    endLauncher = recordEnd;
    reportLauncherError = recordReport;
    ended = 0;
    reports.clear();
    platformReleaseAllKeys();
    clearInput();
  }
  void TearDown() override {
    destroyLauncherUi();
    freeScreenBuffer();
    softwareGuiRenderer.releaseFonts();
    // The next panel starts from the defaults again.
    fullscreen = antiAliasing = false;
    vsync = objectShadows = true;
    landShadows = 2;
    gfxQuality = 1;
    setenv("PATH", savedPath.c_str(), 1);
    platformReleaseAllKeys();
    clearInput();
    fs::remove_all(dir);
  }

  void open(int w = 640, int h = 480) {
    resizeScreenBuffer(w, h);
    createLauncherUi();
  }
  void draw() { drawLauncherUi(screenBuffer.ptr(), 4 * screenWidth, screenWidth, screenHeight); }
  uint32_t pixel(float x, float y) { return screenBuffer[(int)y * screenWidth + (int)x] & 0xFFFFFFu; }
  GuiElement* byId(int id) { return launcherScreen->root->findById(id); }
  GuiElement* state(int id, const char* name) { return byId(id)->findByName(name); }
  float cx(GuiElement* e) { return (e->paddingRect.left + e->paddingRect.right) / 2; }
  float cy(GuiElement* e) { return (e->paddingRect.top + e->paddingRect.bottom) / 2; }

  void move(float x, float y) {
    pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, (int)x, (int)y);
    updateLauncherUi(0);
  }
  void button(int code, bool down) {
    const int vk = code == 1 ? VK_LBUTTON : code == 2 ? VK_RBUTTON : VK_MBUTTON;
    platformUpdateKeyState(vk, down);
    float x, y;
    getMousePos(&x, &y);
    pushInputEvent(down ? INPUT_BUTTON_DOWN : INPUT_BUTTON_UP, code, 0, 0, (int)x, (int)y);
    updateLauncherUi(0);
  }
  void click(int id, int code = 1) {
    GuiElement* e = byId(id);
    move(cx(e), cy(e));
    button(code, true);
    button(code, false);
    move(1, 1);  // off every square, so the normal looks show
  }
  bool stored() { return fs::exists(dir / "config" / kRegistryFile); }
  void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }
  // Runs the panel's updates until pred holds or the time (10 ms steps) is up.
  template <class Pred>
  bool waitFor(Pred pred, int steps = 500) {
    for (int i = 0; i < steps && !pred(); ++i) {
      updateLauncherUi(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
  }
};

TEST_F(Panel, DefaultLookFillsTheWindowAtScaleOne) {
  open();
  draw();
  EXPECT_EQ(launcherScreen->scale, 1);  // 16-pixel font cells, 40 x 30 cells
  const GuiRect& root = launcherScreen->root->paddingRect;
  EXPECT_EQ(root.left, 0);
  EXPECT_EQ(root.top, 0);
  EXPECT_EQ(root.right, 640);
  EXPECT_EQ(root.bottom, 480);
  EXPECT_EQ(pixel(2, 2), 0x222222u);

  // Fullscreen and anti-aliasing off, vsync and object shadows on, land shadows 2, high.
  const struct {
    int id;
    uint32_t colour;
  } squares[] = {{CMD_FULLSCREEN, 0x000000}, {CMD_VSYNC, 0xAA4411},         {CMD_GFX_QUALITY, 0x000000},
                 {CMD_GFX_QUALITY + 1, 0xAA4411}, {CMD_ANTIALIASING, 0x000000}, {CMD_LAND_SHADOWS, 0x000000},
                 {CMD_LAND_SHADOWS + 1, 0x000000}, {CMD_LAND_SHADOWS + 2, 0xAA4411}, {CMD_OBJECT_SHADOWS, 0xAA4411}};
  for (const auto& s : squares) {
    SCOPED_TRACE(s.id);
    GuiElement* n = state(s.id, ".normal");
    EXPECT_EQ(pixel(cx(n), cy(n)), s.colour);
    EXPECT_EQ(n->paddingRect.width(), 32);  // 2 em inside its 1-pixel borders
    EXPECT_EQ(pixel(n->paddingRect.left - 1, n->paddingRect.top - 1), 0x221100u);  // its border
  }
  // The rows are 15 em wide and centred (200 - 440): the first square's border ends at the
  // row's right edge, further squares stand 2.5 em apart to the right of it.
  EXPECT_EQ(state(CMD_LAND_SHADOWS, ".normal")->paddingRect.right + 1, 440);
  EXPECT_EQ(state(CMD_LAND_SHADOWS + 2, ".normal")->paddingRect.left - state(CMD_LAND_SHADOWS, ".normal")->paddingRect.left, 80);
  EXPECT_EQ(state(CMD_GFX_QUALITY + 1, ".normal")->paddingRect.left - state(CMD_GFX_QUALITY, ".normal")->paddingRect.left, 40);

  // Buttons: face, light top-left border, dark bottom-right border; Quit left, Start right.
  GuiElement* start = state(CMD_START, ".normal");
  const GuiRect& p = start->paddingRect;
  EXPECT_EQ(pixel(p.left + 1, p.top + 1), 0x323232u);
  EXPECT_EQ(pixel(p.left + 1, p.top - 1), 0x505050u);
  EXPECT_EQ(pixel(p.right, p.bottom), 0x1E1E1Eu);
  // Start 1 em from the right, Quit 1 em from the left, both 2 em above the bottom (borders
  // included); Visit site between them.
  EXPECT_EQ(p.right + 1, 624);
  EXPECT_EQ(p.bottom + 1, 448);
  EXPECT_EQ(state(CMD_QUIT, ".normal")->paddingRect.left - 1, 16);
  EXPECT_EQ(cx(state(CMD_VISIT_SITE, ".normal")), 320);

  // The captions and the title are drawn: text and its shadow inside the boxes.
  auto count = [&](const GuiRect& r, uint32_t colour) {
    int n = 0;
    for (int y = (int)r.top; y < (int)r.bottom; ++y)
      for (int x = (int)r.left; x < (int)r.right; ++x) n += pixel(x, y) == colour;
    return n;
  };
  EXPECT_GT(count(p, 0xC8C8C8u), 0);
  EXPECT_LT(count(p, 0x323232u), p.width() * p.height() - 500);
  GuiElement* title = launcherScreen->root->children.last();  // created first, drawn last
  EXPECT_STREQ(title->text, "Tessaril");
  EXPECT_GT(count(title->paddingRect, 0xFFFFFFu), 100);
  EXPECT_LT(count(title->paddingRect, 0x222222u), title->paddingRect.width() * title->paddingRect.height() - 1000);
  EXPECT_FALSE(stored());
}

TEST_F(Panel, WithAnEightPixelFontTheScaleIsTwoAndTheSameTreeFillsTheWindow) {
  // A 128 x 128 font: 8-pixel cells, every glyph a 4 x 6 block.
  std::vector<uint32_t> px(128 * 128, 0x00FFFFFFu);
  for (int g = 33; g < 256; ++g)
    for (int y = 1; y < 7; ++y)
      for (int x = 1; x < 5; ++x) px[((g / 16) * 8 + y) * 128 + (g % 16) * 8 + x] = 0xFFFFFFFFu;
  fs::remove(dir / "font.tga");
  ASSERT_TRUE(saveTGA("font.tga", px.data(), 128, 128, 4 * 128));
  open();
  EXPECT_EQ(fontCellHeight, 8);
  EXPECT_EQ(launcherScreen->scale, 2);
  const GuiRect& root = launcherScreen->root->paddingRect;
  EXPECT_EQ(root.right - root.left, 640);
  EXPECT_EQ(root.bottom - root.top, 480);
  // The borders are one pixel per scale step: two here.
  GuiElement* start = state(CMD_START, ".normal");
  EXPECT_EQ(start->borderWidths.top, 2);
  EXPECT_EQ(start->paddingRect.right + start->borderWidths.right, 624);
}

TEST_F(Panel, PressedLooksShowWhatAClickWillChooseAndAReleaseOutsideChoosesNothing) {
  open();
  const struct {
    int id;
    uint32_t pressed;
  } cases[] = {{CMD_VSYNC, 0x221100}, {CMD_FULLSCREEN, 0xEE8822}, {CMD_LAND_SHADOWS, 0xEE8822},
               {CMD_LAND_SHADOWS + 2, 0xEE8822}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    GuiElement* e = byId(c.id);
    move(cx(e), cy(e));
    button(1, true);
    draw();
    GuiElement* pressed = state(c.id, ".pressed");
    EXPECT_FALSE(pressed->isHidden());
    EXPECT_EQ(pixel(cx(pressed), cy(pressed)), c.pressed);
    move(1, 1);
    button(1, false);
  }
  EXPECT_FALSE(fullscreen);
  EXPECT_TRUE(vsync);
  EXPECT_EQ(landShadows, 2);
}

TEST_F(Panel, ScriptedClicksChangeTheSettingsAndQuitStoresThem) {
  struct Stored {
    uint32_t flags, land;
    const char* quality;
  };
  const struct Case {
    const char* what;
    std::vector<int> clicks;  // ids; negative: right button
    bool fs, aa, vs, os;
    int land, quality;
    Stored after;
  } cases[] = {
      {"nothing", {}, false, false, true, true, 2, 1, {12, 2, "high"}},
      {"fullscreen twice", {4, 4}, false, false, true, true, 2, 1, {12, 2, "high"}},
      {"every toggle", {4, 5, 6, 7}, true, true, false, false, 2, 1, {3, 2, "high"}},
      {"right button", {-4}, true, false, true, true, 2, 1, {13, 2, "high"}},
      {"land shadows", {9}, false, false, true, true, 1, 1, {12, 1, "high"}},
      {"low quality", {8, 11}, false, false, true, true, 0, 0, {12, 0, "low"}},
      {"low and back", {9, 11, 12}, false, false, true, true, 1, 1, {12, 1, "high"}},
      // With "low" the shadow rows are hidden: a click where a square was does nothing.
      {"hidden row", {11, 10, 7}, false, false, true, true, 2, 0, {12, 2, "low"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    open();
    // The squares' places before anything is hidden.
    std::vector<std::pair<float, float>> at(13);
    for (int id = 4; id <= 12; ++id) at[id] = {cx(byId(id)), cy(byId(id))};
    for (int id : c.clicks) {
      const int code = id < 0 ? 2 : 1;
      move(at[std::abs(id)].first, at[std::abs(id)].second);
      button(code, true);
      button(code, false);
      move(1, 1);
    }
    EXPECT_EQ(fullscreen, c.fs);
    EXPECT_EQ(antiAliasing, c.aa);
    EXPECT_EQ(vsync, c.vs);
    EXPECT_EQ(objectShadows, c.os);
    EXPECT_EQ(landShadows, c.land);
    EXPECT_EQ(gfxQuality, c.quality);
    EXPECT_EQ(landShadowsRow->isHidden(), c.quality == 0);
    EXPECT_EQ(objectShadowsRow->isHidden(), c.quality == 0);
    draw();
    GuiElement* square = state(CMD_LAND_SHADOWS, ".normal");
    if (c.quality == 0) {
      EXPECT_EQ(pixel(cx(square), cy(square)), 0x222222u);  // not drawn
    }
    // The selected land-shadow square shows as chosen.
    if (c.quality == 1) {
      GuiElement* chosen = state(CMD_LAND_SHADOWS + c.land, ".normal");
      EXPECT_EQ(pixel(cx(chosen), cy(chosen)), 0xAA4411u);
    }
    EXPECT_FALSE(stored()) << "stored before Quit";
    EXPECT_EQ(ended, 0);

    click(CMD_QUIT);
    EXPECT_EQ(ended, 1);
    uint32_t flags = 99, land = 99;
    char quality[8] = {};
    EXPECT_TRUE(readRegistryDword("flags", &flags));
    EXPECT_TRUE(readRegistryDword("land_shadows", &land));
    EXPECT_TRUE(readRegistryString("gfx_quality", quality, sizeof quality));
    EXPECT_EQ(flags, c.after.flags);
    EXPECT_EQ(land, c.after.land);
    EXPECT_STREQ(quality, c.after.quality);
    TearDown();
  }
}

TEST_F(Panel, StoredSettingsAreReadWhenThePanelOpens) {
  const struct {
    const char* what;
    uint32_t flags;
    uint32_t land;
    const char* quality;
    bool fs, vs;
    int landShadows, gfx;
  } cases[] = {
      {"flags 16: all four off", 16, 0, "low", false, false, 0, 0},
      {"capital HIGH", 1, 1, "HIGH", true, false, 1, 1},
      {"no quality word keeps high", 4, 2, "medium", false, true, 2, 1},
      // The game uses 2 for anything above: the launcher shows what the game will do.
      {"land shadows out of range", 4, 7, "high", false, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_TRUE(writeRegistryDword("flags", c.flags));
    ASSERT_TRUE(writeRegistryDword("land_shadows", c.land));
    ASSERT_TRUE(writeRegistryString("gfx_quality", c.quality));
    open();
    EXPECT_EQ(fullscreen, c.fs);
    EXPECT_EQ(vsync, c.vs);
    EXPECT_EQ(landShadows, c.landShadows);
    EXPECT_EQ(gfxQuality, c.gfx);
    EXPECT_EQ(landShadowsRow->isHidden(), c.gfx == 0);
    TearDown();
  }
}

TEST_F(Panel, StartRunsTheGameBesideTheLauncherAfterStoringTheSettings) {
  // The stand-in records its arguments and what is stored when it runs.
  writeScript(dir / "game", "printf '%s|' \"$0\" \"$@\" >\"$(dirname \"$0\")/ran\"\n"
                            "cat \"$XDG_CONFIG_HOME/registry/SOFTWARE/Quorvane Games/Tessaril.reg\" >\"$(dirname \"$0\")/seen\"\n");
  open();
  click(CMD_FULLSCREEN);
  click(CMD_START);
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(reports.empty()) << reports[0];
  ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "seen") && fs::file_size(dir / "seen") > 0; }));
  EXPECT_EQ(readFile(dir / "ran"), (dir / "game").string() + "|");  // its path only
  EXPECT_NE(readFile(dir / "seen").find("flags"), std::string::npos);
  uint32_t flags = 0;
  EXPECT_TRUE(readRegistryDword("flags", &flags));
  EXPECT_EQ(flags, 13u);
}

TEST_F(Panel, AGameThatCannotStartIsReportedAndTheLauncherStays) {
  const struct {
    const char* what;
    bool create, executable;
  } cases[] = {{"missing", false, false}, {"not executable", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.create) std::ofstream(dir / "game") << "#!/bin/sh\n";
    open();
    click(CMD_START);
    EXPECT_EQ(ended, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("can't start the game '" + (dir / "game").string() + "'"), std::string::npos) << reports[0];
    EXPECT_TRUE(stored());  // Start stores first
    TearDown();
  }
}

TEST_F(Panel, VisitSiteRunsTheOpenerWithTheAddressAndReportsWhenItFails) {
  const struct {
    const char* what;
    const char* script;  // null: no xdg-open at all
    const char* report;
  } cases[] = {
      {"opened", "printf '%s|' \"$@\" >\"${0%/*}/opened\"\n", nullptr},
      {"nothing opens it", "printf '%s|' \"$@\" >\"${0%/*}/opened\"\nexit 3\n", "xdg-open ended with status 3"},
      {"no opener", nullptr, "xdg-open was not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    fs::create_directories(dir / "path");
    if (c.script) writeScript(dir / "path" / "xdg-open", c.script);
    setenv("PATH", (dir / "path").c_str(), 1);
    open();
    click(CMD_VISIT_SITE);
    if (c.script) {
      ASSERT_TRUE(waitFor([&] { return fs::exists(dir / "path" / "opened") && fs::file_size(dir / "path" / "opened"); }));
      EXPECT_EQ(readFile(dir / "path" / "opened"), std::string(siteUrl) + "|");
    }
    if (c.report) {
      ASSERT_TRUE(waitFor([] { return !reports.empty(); }));
      EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
      EXPECT_NE(reports[0].find(siteUrl), std::string::npos) << reports[0];
    } else {
      waitFor([] { return false; }, 50);  // a while for a late failure to show
      EXPECT_TRUE(reports.empty()) << reports[0];
    }
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(stored());
    TearDown();
  }
}

TEST_F(Panel, ShutdownIsSafeBeforeStartUpAndTwice) {
  shutdownLauncher();
  open();
  shutdownLauncher();
  shutdownLauncher();
  EXPECT_EQ(launcherScreen, nullptr);
  EXPECT_EQ(screenWidth, 0);
}

}  // namespace
