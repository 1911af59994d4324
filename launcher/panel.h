#pragma once
// The launcher's settings panel: title, version, six setting rows of clickable squares, a
// notice line and the Start, Quit and Visit site buttons, built with the GUI toolkit and drawn
// by the software renderer. It keeps the launcher's copies of the stored settings: read once
// when the panel is created, written only by Start and Quit.
#include <cstdint>

#include "gui/gui.h"

enum : int32_t {
  CMD_START = 1,
  CMD_QUIT = 2,
  CMD_VISIT_SITE = 3,
  CMD_FULLSCREEN = 4,
  CMD_ANTIALIASING = 5,
  CMD_VSYNC = 6,
  CMD_OBJECT_SHADOWS = 7,
  CMD_LAND_SHADOWS = 8,  // 8, 9, 10: quality 0, 1, 2
  CMD_GFX_QUALITY = 11,  // 11, 12: "low", "high"
};

// The launcher's settings, with the values they have when nothing is stored.
extern bool fullscreen;     // false
extern bool antiAliasing;   // false
extern bool vsync;          // true
extern bool objectShadows;  // true
extern int landShadows;     // 2
extern int gfxQuality;      // 1: index into gfxQualityNames

extern int fontCellHeight;  // 8 until the font is loaded
extern GuiScreen* launcherScreen;
extern GuiElement* landShadowsRow;
extern GuiElement* objectShadowsRow;
extern const char* const noticeText;
extern const char* const siteUrl;

class LauncherHandler final : public GuiEventHandler {
 public:
  LauncherHandler() : GuiEventHandler(GUIEV_COMMAND) {}
  // Always 1. Start, Quit and Visit site are only noted here and carried out once the input
  // routing is over (they may end the launcher and free the tree the routing walks).
  int handleEvent(GuiEvent* event, GuiElement* element, int mode) override;
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}
};
extern LauncherHandler launcherHandler;

void loadLauncherSettings();
// False (and logged) when the store could not be written.
bool saveLauncherSettings();

void createLauncherUi();
void destroyLauncherUi();
// Every queued input record, then the command a button sent, if any.
void updateLauncherUi(float dt);
void drawLauncherUi(uint32_t* pixels, int pitch, int width, int height);
void relayoutLauncherUi();

GuiElement* buildLauncherUi();
GuiElement* addLauncherLabel(GuiElement* parent, const char* text, uint32_t colour, int textScale, int hAlign,
                             int vAlign, const GuiLen4& margin, const GuiLen4& padding, GuiLen width = GuiLen(),
                             GuiLen height = GuiLen());
GuiElement* addLauncherButton(GuiElement* parent, int32_t id, const char* caption, int textScale, GuiLen childWidth,
                              GuiLen childHeight, const GuiLen4& margin, const GuiLen4& padding);
GuiElement* addOptionBox(GuiElement* parent, int32_t id, bool on, GuiLen childWidth, GuiLen childHeight,
                         const GuiLen4& margin, const GuiLen4& padding);
// pressedLook -1: the pressed square shows the opposite of on (a toggle shows what it will
// switch to); 0 or 1: that look.
void setOptionColors(GuiElement* box, bool on, int pressedLook);
void refreshLauncherUi();

// What Start, Quit and a failed start end with: the launcher's shutdown and exit code 0.
// Tests put their own in.
extern void (*endLauncher)();
// Reports a failure the player should see: logged and shown in the error box.
extern void (*reportLauncherError)(const char* text);
