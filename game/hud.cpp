/*
 * Builds the HUD's element tree once, refreshes it from the player each update step and draws it
 * each frame. createHud hands the tree to a GuiScreen and attaches one command handler to its
 * root, so a click travels from a grid button's id to a cell of spellBar and on to the player.
 * updateSpellSelection opens and closes the grid with Ctrl and tells the mouse look who has the
 * mouse. The element pointers are usable only while hudScreen is set, which is why the entry
 * points test it first.
 */
#include "game/hud.h"

#include <initializer_list>

#include "foundation/input.h"
#include "game/camera.h"
#include "gameplay/castle.h"
#include "gameplay/player.h"
#include "gameplay/spells.h"

GuiScreen* hudScreen = nullptr;
GuiElement* leftSpellButton = nullptr;
GuiElement* rightSpellButton = nullptr;
GuiElement* spellGrid = nullptr;
GuiElement* castleLabel = nullptr;
GuiElement* healthBar = nullptr;
DynArray<GuiElement*> spellGridButtons;
SpellUiHandler spellUiHandler;
uint8_t guiMode = 0;

namespace {
// Grid ids start well above 0, the id that addButton treats as not clickable. With five columns,
// row 1 column 2 gets 100 + 5 + 2 = 107, and handleEvent turns that back into cell 7.
constexpr int32_t kFirstGridId = 100;

GuiLen4 none() { return GuiLen4(GuiEm(0.0f)); }
GuiLen4 block(GuiLen top, GuiLen left, GuiLen right, GuiLen bottom) { return GuiLen4(top, left, right, bottom); }
// The inner and state padding: the text sits an eighth of an em further right and down.
GuiLen4 textPadding() { return block(GuiPx(0), GuiPx(0), GuiEm(-0.125f), GuiEm(-0.125f)); }

void buildHudLayout(GuiElement** rootOut) {
  // Five boxes of 20 percent fill the top edge. Four are placed from the right, so offsets 60, 40,
  // 20 and 0 put their left edges at 20, 40, 60 and 80 percent; the castle box takes the left end.
  const GuiLen boxW = GuiPctW(20), boxH = GuiEm(3);
  GuiElement* root = addGuiElement(GuiPctW(100), GuiPctH(100), none(), none(), nullptr);
  root->name = "root";
  leftSpellButton = addButton(0, root, block(GuiPx(0), GuiAuto(), GuiPctW(20), GuiAuto()), textPadding(), boxW, boxH);
  rightSpellButton = addButton(0, root, block(GuiPx(0), GuiAuto(), GuiPx(0), GuiAuto()), textPadding(), boxW, boxH);

  GuiElement* health = addLabelBox(root, block(GuiPx(0), GuiAuto(), GuiPctW(40), GuiAuto()), textPadding(), boxW, boxH);
  GuiElement* frame = addGuiElement(GuiPctW(90), GuiEm(0.75f), block(GuiEm(0.5f), GuiAuto(), GuiAuto(), GuiAuto()),
                                    none(), health);
  frame->bgColor = 0x33000000;
  // A child of the frame, so its width is a percentage of the frame, and a left margin of 0 makes
  // it shrink towards the left.
  healthBar = addGuiElement(GuiPctW(100), GuiPctH(100), block(GuiAuto(), GuiPx(0), GuiAuto(), GuiAuto()), none(), frame);
  healthBar->bgColor = 0x66990000;
  GuiElement* second = addGuiElement(GuiPctW(90), GuiEm(0.75f), block(GuiAuto(), GuiAuto(), GuiAuto(), GuiEm(0.5f)),
                                     none(), health);
  second->bgColor = 0x33000000;

  addLabelBox(root, block(GuiPx(0), GuiAuto(), GuiPctW(60), GuiAuto()), textPadding(), boxW, boxH);
  castleLabel = addLabelBox(root, block(GuiPx(0), GuiPx(0), GuiAuto(), GuiAuto()), textPadding(), boxW, boxH);

  spellGrid = addGuiElement(GuiPctW(100), GuiAuto(), block(GuiAuto(), GuiPx(0), GuiPx(0), GuiPx(0)), none(), root);
  spellGridButtons.clear();
  for (int r = 0; r < spellBarRows; ++r) {
    for (int c = 0; c < spellBarColumns; ++c) {
      GuiElement* b = addButton(kFirstGridId + r * spellBarColumns + c, spellGrid,
                                block(GuiEm(3.0f * (float)r), GuiPctW(20.0f * (float)c), GuiAuto(), GuiAuto()),
                                textPadding(), boxW, boxH);
      // An empty cell still gets a button, with no caption, so that ids and positions keep
      // matching spellBar.
      const Spell* s = spellBar[r * spellBarColumns + c];
      setButtonCaption(b, s ? s->name : "");
      spellGridButtons.push(b);
    }
  }
  *rootOut = root;
}

void setStateLook(GuiElement* e, const char* name, uint32_t textColor, uint32_t bgColor) {
  e->name = name;
  e->textColor = textColor;
  e->bgColor = bgColor;
  e->hAlign = 0;
  e->vAlign = 0;
}
}  // namespace

GuiElement* addLabelBox(GuiElement* parent, const GuiLen4& margin, const GuiLen4& innerPadding, GuiLen width,
                        GuiLen height) {
  // The outer box carries the margin and size, the inner one the padding, colours and text, so
  // callers set text on the returned element.
  GuiElement* outer = addGuiElement(width, height, margin, none(), parent);
  GuiElement* inner = addGuiElement(GuiPctW(100), GuiPctH(100), none(), innerPadding, outer);
  inner->textColor = 0x66000000;
  inner->bgColor = 0x66777777;
  inner->hAlign = 0;
  inner->vAlign = -1;
  return inner;
}

GuiElement* addButton(int32_t id, GuiElement* parent, const GuiLen4& margin, const GuiLen4& statePadding,
                      GuiLen width, GuiLen height) {
  GuiElement* button = addGuiElement(width, height, margin, none(), parent);
  button->id = id;
  // Each look is a child covering the whole button, and its name is what setButtonCaption searches
  // for. They are added before the behaviours are applied.
  auto state = [&] { return addGuiElement(GuiPctW(100), GuiPctH(100), none(), statePadding, button); };
  setStateLook(state(), ".normal", 0x66000000, 0x66777777);
  if (id != 0) {
    setStateLook(state(), ".over", 0xAA000000, 0xAA999999);
    setStateLook(state(), ".pressed", 0xAAFFFFFF, 0xAA666666);
    button->applyBehaviour("solidBox");
    button->applyBehaviour("button");
  }
  return button;
}

void setButtonCaption(GuiElement* button, const char* text) {
  for (const char* n : {".normal", ".over", ".pressed"})
    if (GuiElement* e = button->findByName(n)) e->text = text;
}

int SpellUiHandler::handleEvent(GuiEvent* event, GuiElement*, int) {
  // The cast holds because the handler is registered for GUIEV_COMMAND alone.
  const GuiCommandEvent* cmd = static_cast<const GuiCommandEvent*>(event);
  const int cell = cmd->id - kFirstGridId;
  // Checks the grid's dimensions and the array's size separately, as they are separate values. An
  // id below 100 gives a negative cell and is ignored.
  if (cell >= 0 && cell < spellBarRows * spellBarColumns && cell < SPELL_BAR_CELLS) {
    Spell* spell = spellBar[cell];
    if (spell && localPlayer) localPlayer->setSpell(cmd->value == 2 ? 1 : 0, spell);
  }
  return 1;
}

void createHud() {
  GuiElement* root = nullptr;
  buildHudLayout(&root);
  hudScreen = new GuiScreen(guiRenderer, root, 50, 30);
  root->addHandler(&spellUiHandler, -1);
  // Closed until Ctrl is seen held: the spell selection runs only while the pointer is in the
  // active window, and until then the grid must not cover the world.
  spellGrid->setHidden(true);
}

void destroyHud() {
  if (!hudScreen) return;
  delete hudScreen;
  hudScreen = nullptr;
  // The pointers are cleared so that none outlives the screen's tree, and a second call returns at
  // the top.
  leftSpellButton = rightSpellButton = spellGrid = castleLabel = healthBar = nullptr;
  spellGridButtons.clear();
}

void resizeHud() {
  if (hudScreen) hudScreen->updateScale();
}

void renderHud(float) {
  if (hudScreen) hudScreen->render();
}

void refreshHud(float) {
  if (!hudScreen) return;
  Player* p = localPlayer;
  // Without a player the captions are empty and the bar has no width.
  setButtonCaption(leftSpellButton, p && p->leftSpell ? p->leftSpell->name : "");
  setButtonCaption(rightSpellButton, p && p->rightSpell ? p->rightSpell->name : "");
  // After a killing bite health lies below 0; the bar never gets a negative width.
  float ratio = p ? p->healthRatio() : 0.0f;
  // Written as a negated test so that NaN also becomes 0.
  if (!(ratio > 0.0f)) ratio = 0.0f;
  if (ratio > 1.0f) ratio = 1.0f;
  // A ratio of 0.35 gives 35 percent of the frame. Just the bar is arranged again, since its width
  // is what changed.
  healthBar->width = GuiPctW(100.0f * ratio);
  healthBar->arrange(hudScreen);
  castleLabel->text = p && p->castle ? "Castle level 3" : "";
  hudScreen->processInput();
}

bool updateSpellSelection(float) {
  // Without a HUD the answer is false, so the mouse keeps turning the camera even with Ctrl held.
  if (!hudScreen) return false;
  const bool held = isKeyDown(VK_CONTROL);
  guiMode = held ? 1 : 0;
  // The grid is shown or hidden before the input is processed, so a click in the frame where Ctrl
  // goes down can already reach a spell, and one after its release cannot.
  spellGrid->setHidden(!held);
  hudScreen->processInput();
  // The free cursor stays visible while the HUD has the mouse.
  mouseLookActive = held ? 0 : 1;
  return held;
}
