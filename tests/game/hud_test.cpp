// The HUD on a recording renderer: its tree and spans, the captions and the health bar each
// step, the spell grid while Ctrl is held and the spell commands from real queued input.
#include "game/hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/input.h"
#include "game/camera.h"
#include "gameplay/castle.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"
#include "platform/sdl_window.h"
#include "tests/gui/recordingRenderer.h"

namespace {

// 1280 x 720 with 8-pixel cells: scale min(720 / 240, 1280 / 400) = 3, so 1 em is 24 pixels.
class Hud : public testing::Test {
 protected:
  RecordingGuiRenderer renderer{1280, 720, 8};
  IGuiRenderer* savedRenderer = nullptr;

  void SetUp() override {
    platformReleaseAllKeys();
    clearInput();
    savedRenderer = guiRenderer;
    guiRenderer = &renderer;
    registerStdGuiBehaviours();
    createPlayer();
    createHud();
  }
  void TearDown() override {
    destroyHud();
    destroyAllObjects();
    freeSpells();
    guiRenderer = savedRenderer;
    platformReleaseAllKeys();
    clearInput();
  }
  static std::string caption(GuiElement* button) { return (const char*)button->findByName(".normal")->text; }
  static void ctrl(bool down) { platformUpdateKeyState(VK_CONTROL, down); }
  // A click with one mouse button (1 left, 2 right, 4 middle) at a point, then one frame of
  // the spell selection consumes the records.
  static void click(int code, float x, float y) {
    const int vk = code == 1 ? VK_LBUTTON : code == 2 ? VK_RBUTTON : VK_MBUTTON;
    pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, (int)x, (int)y);
    updateSpellSelection(0.0f);
    platformUpdateKeyState(vk, true);
    pushInputEvent(INPUT_BUTTON_DOWN, code, 0, 0, (int)x, (int)y);
    updateSpellSelection(0.0f);
    platformUpdateKeyState(vk, false);
    pushInputEvent(INPUT_BUTTON_UP, code, 0, 0, (int)x, (int)y);
    updateSpellSelection(0.0f);
  }
  // The centre of grid cell (row, column).
  static float cellX(int c) { return spellGridButtons[c]->paddingRect.left + 10; }
  static float cellY(int r) { return spellGridButtons[r * 5]->paddingRect.top + 10; }
};

TEST_F(Hud, TopRowSpansAndTheGridAtTheBottomEdge) {
  ASSERT_NE(hudScreen, nullptr);
  EXPECT_EQ(hudScreen->scale, 3);
  struct Span {
    GuiElement* e;
    float left, right;
  };
  GuiElement* healthFrame = healthBar->parent;
  // The inner label boxes end 1/8 em early: their negative padding leaves a gap.
  const Span spans[] = {
      {castleLabel->parent, 0, 256},   {castleLabel, 0, 253},          {leftSpellButton, 768, 1024},
      {rightSpellButton, 1024, 1280},  {healthFrame->parent, 512, 765}, {spellGrid, 0, 1280},
  };
  for (const Span& s : spans) {
    EXPECT_FLOAT_EQ(s.e->paddingRect.left, s.left);
    EXPECT_FLOAT_EQ(s.e->paddingRect.right, s.right);
  }
  EXPECT_FLOAT_EQ(leftSpellButton->paddingRect.top, 0);
  EXPECT_FLOAT_EQ(leftSpellButton->paddingRect.bottom, 72);
  EXPECT_FLOAT_EQ(spellGrid->paddingRect.top, 576);  // 6 em high, against the bottom edge
  EXPECT_FLOAT_EQ(spellGrid->paddingRect.bottom, 720);
  // The health frame: 90 % of its box, centred, half an em below the top.
  EXPECT_FLOAT_EQ(healthFrame->paddingRect.top, 12);
  EXPECT_FLOAT_EQ(healthFrame->paddingRect.left, 512 + 12.8f);
  EXPECT_FLOAT_EQ(healthFrame->paddingRect.height(), 18);

  const char* captions[10] = {"Fireball", "Water globe", "Fracture", "", "",
                              "", "Water sink", "", "", "Castle"};
  ASSERT_EQ(spellGridButtons.size(), 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(spellGridButtons[i]->id, 100 + i);
    EXPECT_EQ(caption(spellGridButtons[i]), captions[i]) << "cell " << i;
    EXPECT_FLOAT_EQ(spellGridButtons[i]->paddingRect.left, 256.0f * (float)(i % 5)) << "cell " << i;
    EXPECT_FLOAT_EQ(spellGridButtons[i]->paddingRect.top, 576.0f + 72.0f * (float)(i / 5)) << "cell " << i;
  }
  // The top boxes are displays without behaviour; the grid buttons have all three looks.
  EXPECT_TRUE(leftSpellButton->handlers.empty());
  EXPECT_EQ(leftSpellButton->findByName(".over"), nullptr);
  EXPECT_NE(spellGridButtons[0]->findByName(".pressed"), nullptr);
  EXPECT_EQ(spellGridButtons[0]->eventMask, 1266);
}

TEST_F(Hud, EachStepRewritesCaptionsHealthAndCastleText) {
  EXPECT_EQ(caption(leftSpellButton), "");
  refreshHud(0.05f);
  EXPECT_EQ(caption(leftSpellButton), "Fireball");
  EXPECT_EQ(caption(rightSpellButton), "Castle");
  EXPECT_STREQ(castleLabel->text, "");
  const float frame = healthBar->parent->paddingRect.width();
  struct Case {
    float health;
    float share;
  };
  const Case cases[] = {{20, 1}, {5, 0.25f}, {0, 0}, {-0.5f, 0}, {25, 1}};
  for (const Case& c : cases) {
    localPlayer->health = c.health;
    refreshHud(0.05f);
    EXPECT_FLOAT_EQ(healthBar->paddingRect.width(), frame * c.share) << "health " << c.health;
    EXPECT_FLOAT_EQ(healthBar->paddingRect.left, healthBar->parent->paddingRect.left);
  }
  new CastleObject(Vec4(10, 0, 10, 1), localPlayer);
  refreshHud(0.05f);
  EXPECT_STREQ(castleLabel->text, "Castle level 3");
  localPlayer->leftSpell = nullptr;
  Player* p = localPlayer;
  localPlayer = nullptr;  // a step without a player shows nothing of it
  refreshHud(0.05f);
  localPlayer = p;
  EXPECT_STREQ(castleLabel->text, "");
  EXPECT_EQ(caption(rightSpellButton), "");
  EXPECT_FLOAT_EQ(healthBar->paddingRect.width(), 0);
}

TEST_F(Hud, CtrlOpensTheGridTakesTheInputAndFreesTheCursor) {
  EXPECT_TRUE(spellGrid->isHidden());  // before the first frame's spell selection too
  mouseLookActive = 1;
  pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, 5, 5);
  EXPECT_FALSE(updateSpellSelection(0.0f));
  EXPECT_EQ(guiMode, 0);
  EXPECT_TRUE(spellGrid->isHidden());
  EXPECT_EQ(mouseLookActive, 1);
  InputEvent e;
  EXPECT_FALSE(popInputEvent(&e));  // the frame consumed the queue

  ctrl(true);
  EXPECT_TRUE(updateSpellSelection(0.0f));
  EXPECT_EQ(guiMode, 1);
  EXPECT_FALSE(spellGrid->isHidden());
  EXPECT_EQ(mouseLookActive, 0);
  renderer.calls.clear();
  renderHud(0.0f);
  const auto texts = renderer.texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Water sink"), texts.end());

  ctrl(false);
  EXPECT_FALSE(updateSpellSelection(0.0f));
  refreshHud(0.05f);
  renderer.calls.clear();
  renderHud(0.0f);
  const auto closed = renderer.texts();
  EXPECT_EQ(std::count(closed.begin(), closed.end(), "Water sink"), 0);
  EXPECT_NE(std::find(closed.begin(), closed.end(), "Castle"), closed.end());  // the top row stays
}

TEST_F(Hud, GridClicksPutTheCellsSpellOnAMouseButton) {
  struct Case {
    const char* what;
    bool ctrl;
    int button, row, column;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"right click on Water sink", true, 2, 1, 1, "Fireball", "Water sink"},
      {"left click on Fracture", true, 1, 0, 2, "Fracture", "Castle"},
      {"middle click goes to the left button", true, 4, 0, 1, "Water globe", "Castle"},
      {"an empty cell changes nothing", true, 2, 0, 4, "Fireball", "Castle"},
      {"with Ctrl up the hidden grid takes no clicks", false, 2, 1, 1, "Fireball", "Castle"},
  };
  for (const Case& c : cases) {
    localPlayer->setSpell(0, spellBar[0]);
    localPlayer->setSpell(1, spellBar[9]);
    ctrl(c.ctrl);
    updateSpellSelection(0.0f);
    click(c.button, cellX(c.column), cellY(c.row));
    refreshHud(0.05f);
    EXPECT_EQ(caption(leftSpellButton), c.left) << c.what;
    EXPECT_EQ(caption(rightSpellButton), c.right) << c.what;
    ctrl(false);
  }
  EXPECT_EQ(localPlayer->rightSpell, spellBar[9]);
}

TEST(HudAbsent, EveryOperationDoesNothingWithoutTheHud) {
  ASSERT_EQ(hudScreen, nullptr);
  mouseLookActive = 1;
  platformUpdateKeyState(VK_CONTROL, true);
  EXPECT_FALSE(updateSpellSelection(0.0f));
  platformUpdateKeyState(VK_CONTROL, false);
  EXPECT_EQ(mouseLookActive, 1);
  refreshHud(0.05f);
  renderHud(0.0f);
  resizeHud();
  destroyHud();
  // Commands outside the grid are ignored and end the routing.
  GuiCommandEvent cmd(110, nullptr, 2);
  EXPECT_EQ(spellUiHandler.handleEvent(&cmd, nullptr, ROUTE_BUBBLE), 1);
  GuiCommandEvent low(99, nullptr, 2);
  EXPECT_EQ(spellUiHandler.handleEvent(&low, nullptr, ROUTE_BUBBLE), 1);
}

}  // namespace
