#pragma once
// The in-game HUD: one GUI screen over the world with the castle status, the health bar and
// the two assigned spells along the top edge and, while Ctrl is held, the spell bar as a grid
// of buttons along the bottom edge from which the mouse buttons pick their spells.
//
// Refreshed, fed with input and drawn only in game mode. Every operation does nothing (or
// returns false) while there is no HUD.
#include <cstdint>

#include "cont/DynArray.h"
#include "gui/gui.h"
#include "gui/orvGuiRenderer.h"  // guiRenderer, which the HUD's screen draws through

extern GuiScreen* hudScreen;
extern GuiElement* leftSpellButton;   // the player's left-button spell
extern GuiElement* rightSpellButton;  // the right-button spell
extern GuiElement* spellGrid;         // hidden while Ctrl is up
extern GuiElement* castleLabel;
extern GuiElement* healthBar;
extern DynArray<GuiElement*> spellGridButtons;  // row by row
extern uint8_t guiMode;  // Ctrl held in game mode: the spell grid is open, no spell is cast

// The grid buttons' commands (they bubble up to the root): the spell of the cell goes to the
// right button for a right click, to the left one for any other.
class SpellUiHandler : public GuiEventHandler {
 public:
  SpellUiHandler() : GuiEventHandler(GUIEV_COMMAND) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int mode) override;
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}  // static, never freed
};
extern SpellUiHandler spellUiHandler;

// Element builders (and addGuiElement of gui/gui.h); blocks of four are top, left, right,
// bottom.
// An outer box holding a translucent grey inner one with top-centred text; returns the inner.
GuiElement* addLabelBox(GuiElement* parent, const GuiLen4& margin, const GuiLen4& innerPadding,
                        GuiLen width, GuiLen height);
// With id 0 a plain display (".normal" only); otherwise a clickable button with its three looks.
GuiElement* addButton(int32_t id, GuiElement* parent, const GuiLen4& margin, const GuiLen4& statePadding,
                      GuiLen width, GuiLen height);
void setButtonCaption(GuiElement* button, const char* text);

// After the player, the spell bar and the GUI behaviours exist.
void createHud();
void destroyHud();
// After a device reset: new scale and layout.
void resizeHud();
// Once per frame in game mode, inside the frame's text batch.
void renderHud(float t);
// At the end of every update step in game mode: captions, health bar, castle text, input.
void refreshHud(float dt);
// Once per frame in game mode from the mouse look: whether Ctrl is held (the HUD then takes
// the queued input and the mouse look is off).
bool updateSpellSelection(float t);
