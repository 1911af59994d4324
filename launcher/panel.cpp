/*
 * Builds the launcher's settings screen from toolkit elements, feeds it input, paints it and
 * carries out its commands. The option variables are the shared state: loading fills them, clicks
 * change them in LauncherHandler, refreshLauncherUi turns them into colours and row visibility,
 * and saving writes them out. createLauncherUi must come before updating and drawing, which do
 * without a screen after destroyLauncherUi. Start, Quit and Visit site only leave their id in
 * pendingCommand, which updateLauncherUi acts on once input processing has returned.
 */
#include "launcher/panel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/storedSettings.h"
#include "launcher/portico.h"
#include "launcher/swrender.h"
#include "platform/win32_shell.h"
#include "platform/win32_window.h"

bool fullscreen = false;
bool antiAliasing = false;
bool vsync = true;
bool objectShadows = true;
// Index of the lit square in its row: a click sets 0 to 2 here and 0 or 1 for gfxQuality. Any
// other value would light none.
int landShadows = 2;
int gfxQuality = 1;

// onePixel divides by this, so it must not be 0. The 8 holds until createLauncherUi asks the
// loaded font.
int fontCellHeight = 8;
GuiScreen* launcherScreen = nullptr;
GuiElement* landShadowsRow = nullptr;
GuiElement* objectShadowsRow = nullptr;
const char* const noticeText = "Your choices are stored for the next start of the game.";
const char* const siteUrl = "https://www.quorvane-games.example/games/";
LauncherHandler launcherHandler;

namespace {
void endLauncherProcess() {
  shutdownLauncher();
  exit(0);
}

void showLauncherError(const char* text) { showErrorBox(text); }

int32_t pendingCommand = 0;  // Start, Quit or Visit site, carried out after the routing

GuiLen4 noLens() { return GuiLen4(GuiEm(0.0f)); }
GuiLen autoLen() { return GuiLen(); }
GuiLen px(float v) { return GuiPx(v); }
GuiLen em(float v) { return GuiEm(v); }

// One pixel per screen scale step.
GuiLen onePixel() { return GuiEm(1.0f / (float)fontCellHeight); }

// The settings are written before the process is created, so that the game finds the new choices
// when it starts. A failed save is logged but doesn't prevent the start; a failed start is
// reported and leaves the launcher open.
void startGame() {
  saveLauncherSettings();
  char path[260];
  resolvePath(path, "game");
  STARTUPINFOA si = {sizeof(STARTUPINFOA)};
  PROCESS_INFORMATION pi = {};
  // An empty path is tested first, so CreateProcessA isn't called with it, and the message below
  // then gives the length as the reason instead of a system error.
  if (!path[0] || !CreateProcessA(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    char why[128];
    char text[512];
    snprintf(text, sizeof text, "can't start the game '%s': %s", path,
             path[0] ? platformProcessErrorText(GetLastError(), why, sizeof why) : "path too long");
    reportLauncherError(text);
    return;
  }
  logMessage("started '%s'", path);
  endLauncher();
}

void openSite() {
  const intptr_t r = reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", siteUrl, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32; smaller ones are error codes.
  if (r > 32) return;
  char text[512];
  snprintf(text, sizeof text, "can't open %s: %s", siteUrl,
           r == SE_ERR_FNF ? "xdg-open was not found" : "no program opens it");
  reportLauncherError(text);
}
}  // namespace

// Replaceable hooks. The default endLauncher doesn't return, but a replacement may:
// updateLauncherUi then goes on to its failed-child loop, which doesn't touch the element tree.
void (*endLauncher)() = endLauncherProcess;
void (*reportLauncherError)(const char* text) = showLauncherError;

// ---------------------------------------------------------------- settings

void loadLauncherSettings() {
  // Handed over holding the current values, so a field that the read leaves alone keeps its
  // setting.
  StoredSettings s = {fullscreen, antiAliasing, vsync, objectShadows, landShadows, gfxQuality};
  readStoredSettings(s);
  fullscreen = s.fullscreen;
  antiAliasing = s.antiAliasing;
  vsync = s.vsync;
  objectShadows = s.objectShadows;
  landShadows = s.landShadows;
  gfxQuality = s.gfxQuality;
}

bool saveLauncherSettings() {
  const StoredSettings s = {fullscreen, antiAliasing, vsync, objectShadows, landShadows, gfxQuality};
  if (writeStoredSettings(s)) return true;
  logMessage("can't store the settings");
  return false;
}

// ---------------------------------------------------------------- builders

GuiElement* addLauncherLabel(GuiElement* parent, const char* text, uint32_t colour, int textScale, int hAlign,
                             int vAlign, const GuiLen4& margin, const GuiLen4& padding, GuiLen width, GuiLen height) {
  GuiElement* e = addGuiElement(width, height, margin, padding, parent);
  e->text = text;
  e->textColor = colour;
  e->textScale = (int8_t)textScale;
  e->hAlign = (int8_t)hAlign;
  e->vAlign = (int8_t)vAlign;
  return e;
}

GuiElement* addLauncherButton(GuiElement* parent, int32_t id, const char* caption, int textScale, GuiLen childWidth,
                              GuiLen childHeight, const GuiLen4& margin, const GuiLen4& padding) {
  // Automatic in both directions, so the button takes the size of its largest child: childWidth by
  // childHeight plus one pixel of border on each side. The three looks lie on top of each other,
  // and the button handler shows one at a time.
  GuiElement* button = addGuiElement(autoLen(), autoLen(), margin, padding, parent);
  button->id = id;
  static const struct {
    const char* name;
    uint32_t bg, light, dark, text;
    bool shifted;
  } looks[] = {
      {".normal", 0xFF323232u, 0xFF505050u, 0xFF1E1E1Eu, 0xFFC8C8C8u, false},
      {".over", 0xFF646464u, 0xFF828282u, 0xFF464646u, 0xFFFFFFFFu, false},
      {".pressed", 0xFF646464u, 0xFF828282u, 0xFF464646u, 0xFFFFFFFFu, true},
  };
  for (const auto& l : looks) {
    GuiElement* c = addGuiElement(childWidth, childHeight, noLens(), noLens(), button);
    c->name = l.name;
    c->border = GuiLen4(onePixel());
    c->bgColor = l.bg;
    c->borderColors = GuiColor4(l.light, l.light, l.dark, l.dark);
    c->text = caption;
    c->textColor = l.text;
    c->textScale = (int8_t)textScale;
    c->hAlign = 0;
    c->vAlign = 0;
    // Only the picture moves when pressed. The hit area belongs to the button around it and stays
    // where it is.
    if (l.shifted) c->xOffset = c->yOffset = onePixel();
  }
  // Behaviours come after the children, because the button handler looks up the three names when
  // it is attached. solidBox makes the element itself answer the hit test, without which it would
  // get no pointer events.
  button->applyBehaviour("solidBox");
  button->applyBehaviour("button");
  return button;
}

GuiElement* addOptionBox(GuiElement* parent, int32_t id, bool on, GuiLen childWidth, GuiLen childHeight,
                         const GuiLen4& margin, const GuiLen4& padding) {
  GuiElement* box = addGuiElement(autoLen(), autoLen(), margin, padding, parent);
  box->id = id;
  static const struct {
    const char* name;
    uint32_t border;
  } looks[] = {{".normal", 0xFF221100u}, {".over", 0xFF884411u}, {".pressed", 0xFFEE8822u}};
  for (const auto& l : looks) {
    GuiElement* c = addGuiElement(childWidth, childHeight, noLens(), noLens(), box);
    c->name = l.name;
    c->border = GuiLen4(onePixel());
    c->borderColors = GuiColor4(l.border);
  }
  box->applyBehaviour("solidBox");
  box->applyBehaviour("button");
  setOptionColors(box, on, -1);
  return box;
}

// Recolours the three looks for the new state. A negative pressedLook shows the opposite of the
// current state while pressed, which is what a click on a toggle leads to: an option that is on
// previews 0xFF221100. For a choice among several squares 1 is passed, since a click there always
// ends with the square lit.
void setOptionColors(GuiElement* box, bool on, int pressedLook) {
  if (!box) return;
  const bool pressedOn = pressedLook < 0 ? !on : pressedLook != 0;
  if (GuiElement* e = box->findByName(".normal")) e->bgColor = on ? 0xFFAA4411u : 0xFF000000u;
  if (GuiElement* e = box->findByName(".over")) e->bgColor = on ? 0xFFEE8822u : 0xFF221100u;
  if (GuiElement* e = box->findByName(".pressed")) e->bgColor = pressedOn ? 0xFFEE8822u : 0xFF221100u;
}

GuiElement* buildLauncherUi() {
  const GuiLen a = autoLen();
  // Four automatic margins centre the root in the screen's rectangle. In the margins below the
  // order is top, left, right, bottom, and whatever is automatic shares the free space.
  GuiElement* root = addGuiElement(em(40), em(30), GuiLen4(a), noLens(), nullptr);
  root->name = "root";
  root->bgColor = 0xFF222222u;

  addLauncherLabel(root, "Tessaril", 0xFFFFFFFFu, 4, 0, 0, GuiLen4(em(1), a, a, a), noLens());
  addLauncherLabel(root, "Version 0.05 DEMO", 0xFFFFFFFFu, 1, 0, 0, GuiLen4(em(5), a, a, a), noLens());

  static const struct {
    const char* label;
    float top;
    int32_t ids[3];
    int count;
  } rows[] = {
      {"Fullscreen", 6.5f, {CMD_FULLSCREEN}, 1},
      {"VSync", 9.0f, {CMD_VSYNC}, 1},
      {"Graphics quality", 11.5f, {CMD_GFX_QUALITY, CMD_GFX_QUALITY + 1}, 2},
      {"Anti-aliasing", 14.0f, {CMD_ANTIALIASING}, 1},
      {"Land shadows", 16.5f, {CMD_LAND_SHADOWS, CMD_LAND_SHADOWS + 1, CMD_LAND_SHADOWS + 2}, 3},
      {"Object shadows", 19.0f, {CMD_OBJECT_SHADOWS}, 1},
  };
  for (const auto& r : rows) {
    // Rows are 3 em high but only 2.5 em apart, so neighbours overlap by 0.5 em; the 2 em squares
    // centred in them don't.
    GuiElement* row = addGuiElement(em(15), em(3), GuiLen4(em(r.top), a, a, a), noLens(), root);
    if (r.ids[0] == CMD_LAND_SHADOWS) landShadowsRow = row;
    if (r.ids[0] == CMD_OBJECT_SHADOWS) objectShadowsRow = row;
    addLauncherLabel(row, r.label, 0xFFCCCCCCu, 1, -1, 0, GuiLen4(a, px(0), px(0), a), noLens());
    for (int i = 0; i < r.count; ++i) {
      // One square at the right edge; more stand 2.5 em apart to the right of the row.
      const GuiLen right = r.count == 1 ? px(0) : em(-2.5f * (float)i);
      // A negative right margin enlarges the automatic left one. Leaving out the borders, i = 1
      // gives 15 - 2 + 2.5 = 15.5 em, so the square runs from 15.5 to 17.5 em in a row 15 em wide.
      // The state passed here is provisional; refreshLauncherUi sets the real one.
      addOptionBox(row, r.ids[i], true, em(2), em(2), GuiLen4(a, a, right, a), noLens());
    }
  }

  addLauncherLabel(root, noticeText, 0xFF808080u, 1, 0, 0, GuiLen4(a, a, a, em(0.5f)), noLens());
  // Without borders the bottom line of the 40 em root holds Quit from 1 to 12 em, Visit site from
  // 13.5 to 26.5 and Start from 28 to 39, so wider buttons soon collide.
  addLauncherButton(root, CMD_START, "Start", 3, em(11), em(5), GuiLen4(a, a, em(1), em(2)), noLens());
  addLauncherButton(root, CMD_QUIT, "Quit", 3, em(11), em(5), GuiLen4(a, em(1), a, em(2)), noLens());
  addLauncherButton(root, CMD_VISIT_SITE, "Visit site", 2, em(13), em(5), GuiLen4(a, a, a, em(2)), noLens());
  return root;
}

// Must follow every change of an option variable, as the elements keep only colours, not the
// settings. Hiding the shadow rows leaves their values alone, so they are still saved and return
// with the high quality.
void refreshLauncherUi() {
  if (!launcherScreen || !launcherScreen->root) return;
  GuiElement* root = launcherScreen->root;
  setOptionColors(root->findById(CMD_FULLSCREEN), fullscreen, -1);
  setOptionColors(root->findById(CMD_ANTIALIASING), antiAliasing, -1);
  setOptionColors(root->findById(CMD_VSYNC), vsync, -1);
  setOptionColors(root->findById(CMD_OBJECT_SHADOWS), objectShadows, -1);
  for (int i = 0; i < 3; ++i) setOptionColors(root->findById(CMD_LAND_SHADOWS + i), i == landShadows, 1);
  for (int i = 0; i < 2; ++i) setOptionColors(root->findById(CMD_GFX_QUALITY + i), i == gfxQuality, 1);
  // Both shadow settings only matter for the high quality.
  if (landShadowsRow) landShadowsRow->setHidden(gfxQuality == 0);
  if (objectShadowsRow) objectShadowsRow->setHidden(gfxQuality == 0);
}

// ---------------------------------------------------------------- life cycle

void createLauncherUi() {
  loadLauncherSettings();
  softwareGuiRenderer.setFont(softwareGuiRenderer.loadFont("font.tga"));
  // Before the tree is built, because onePixel turns the cell height into border widths and
  // offsets.
  fontCellHeight = softwareGuiRenderer.getFontHeight();
  // The builders apply behaviours by name, so these have to be registered first.
  registerStdGuiBehaviours();
  launcherScreen = new GuiScreen(&softwareGuiRenderer, buildLauncherUi(), 40, 30);
  refreshLauncherUi();
  // Button commands bubble up from the clicked element, so one handler on the root receives them
  // all.
  launcherScreen->root->addHandler(&launcherHandler, -1);
}

// The row pointers lead into the old tree and are cleared with it. A command still pending is
// dropped, or the next screen would carry it out.
void destroyLauncherUi() {
  delete launcherScreen;
  launcherScreen = nullptr;
  landShadowsRow = nullptr;
  objectShadowsRow = nullptr;
  pendingCommand = 0;
}

void updateLauncherUi(float) {
  if (!launcherScreen) return;
  launcherScreen->processInput();
  const int32_t command = pendingCommand;
  // Cleared before the command runs; otherwise a start that failed would be tried again on every
  // update.
  pendingCommand = 0;
  switch (command) {
    case CMD_START:
      startGame();
      break;
    case CMD_QUIT:
      saveLauncherSettings();
      endLauncher();
      break;
    case CMD_VISIT_SITE:
      openSite();
      break;
    default:
      break;
  }
  // An opener that started but found nothing to open the site with.
  char what[260];
  int status = 0;
  while (platformTakeFailedChild(what, sizeof what, &status)) {
    char text[400];
    snprintf(text, sizeof text, "can't open %s: xdg-open ended with status %d", what, status);
    reportLauncherError(text);
  }
}

void drawLauncherUi(uint32_t* pixels, int pitch, int width, int height) {
  softwareGuiRenderer.setTarget(pixels, pitch, width, height);
  // Where the root's opaque background covers every pixel, clearing first changes nothing (both
  // leave alpha 0): one pass over the buffer less on every paint.
  const GuiElement* root = launcherScreen ? launcherScreen->root : nullptr;
  const GuiRect* p = root ? &root->paddingRect : nullptr;
  // Compares rounded edges, since fills work on whole pixels: a left edge at 0.4 rounds to 0 and
  // still covers the first column, while 0.6 rounds to 1 and leaves it bare.
  const bool covered = root && !root->isHidden() && (root->bgColor >> 24) == 255 && std::nearbyint(p->left) <= 0 &&
                       std::nearbyint(p->top) <= 0 && std::nearbyint(p->right) >= width &&
                       std::nearbyint(p->bottom) >= height;
  if (!covered) softwareGuiRenderer.clearTarget(0);
  if (launcherScreen) launcherScreen->render();
}

void relayoutLauncherUi() {
  if (launcherScreen) launcherScreen->updateScale();
}

int LauncherHandler::handleEvent(GuiEvent* event, GuiElement*, int) {
  // The cast below holds only for command events. Anything else that arrives is answered with 1,
  // which ends its route.
  if (event->type != GUIEV_COMMAND) return 1;
  const int32_t id = static_cast<GuiCommandEvent*>(event)->id;
  switch (id) {
    case CMD_START:
    case CMD_QUIT:
    case CMD_VISIT_SITE:
      // Deferred because the sending button is still at work further up the call stack and writes
      // to its handler afterwards; ending the launcher here could destroy it. With several
      // commands in one round of input the last one wins.
      pendingCommand = id;
      return 1;
    case CMD_FULLSCREEN:
      // Options change in memory only, until Start or Quit saves them.
      fullscreen = !fullscreen;
      break;
    case CMD_ANTIALIASING:
      antiAliasing = !antiAliasing;
      break;
    case CMD_VSYNC:
      vsync = !vsync;
      break;
    case CMD_OBJECT_SHADOWS:
      objectShadows = !objectShadows;
      break;
    case CMD_LAND_SHADOWS:
    case CMD_LAND_SHADOWS + 1:
    case CMD_LAND_SHADOWS + 2:
      // The id's distance from the first one is the value, so CMD_LAND_SHADOWS + 2 gives 2. The
      // ids of a row must therefore stay consecutive and free of other commands.
      landShadows = id - CMD_LAND_SHADOWS;
      break;
    case CMD_GFX_QUALITY:
    case CMD_GFX_QUALITY + 1:
      gfxQuality = id - CMD_GFX_QUALITY;
      break;
    default:
      return 1;
  }
  refreshLauncherUi();
  return 1;
}
