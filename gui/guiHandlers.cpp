// The hit-test handler, the button handler and the behaviour registry.
#include <strings.h>

#include <initializer_list>

#include "gui/gui.h"

// One handler serves all solid boxes, since its methods work only on their arguments.
GuiHittestHandler guiHittestHandler;
SolidBoxBehaviour solidBoxBehaviour;
ButtonBehaviour buttonBehaviour;
DynArray<GuiBehaviour*> guiBehaviours;

int GuiHittestHandler::handleEvent(GuiEvent* event, GuiElement* element, int) {
  if (!element || event->type != GUIEV_HITTEST || element->isHidden()) return 0;
  GuiHittestEvent* hit = static_cast<GuiHittestEvent*>(event);
  if (!containsPoint(element, hit->x, hit->y)) return 0;
  hit->result = element;
  return 1;
}

// Half-open on both axes, borders included, margins not: padding from 10 to 20 with 1-pixel
// borders takes 9 <= x < 21, so adjoining boxes never share a point.
bool GuiHittestHandler::containsPoint(GuiElement* e, float x, float y) {
  const GuiRect& p = e->paddingRect;
  const GuiRect& b = e->borderWidths;
  return p.left - b.left <= x && x < p.right + b.right && p.top - b.top <= y && y < p.bottom + b.bottom;
}

// The state children are looked up once, here, so they must exist and bear their names before the
// handler is attached. A missing one stays null and is skipped.
void ButtonEventHandler::onAttach(GuiElement* e) {
  element = e;
  normalState = e->findByName(".normal");
  overState = e->findByName(".over");
  pressedState = e->findByName(".pressed");
  showState(normalState);
}

// The handler owns itself, so it must come from new, as in ButtonBehaviour::applyTo.
void ButtonEventHandler::onDetach(GuiElement*) { delete this; }

void ButtonEventHandler::showState(GuiElement* state) {
  for (GuiElement* s : {normalState, overState, pressedState})
    if (s) s->setHidden(s != state);
}

int ButtonEventHandler::handleEvent(GuiEvent* event, GuiElement*, int) {
  // A press made before a visibility change can't send a command after it.
  if (event->type == GUIEV_VISIBILITY) {
    armed = false;
    showState(normalState);
    return 0;  // the broadcast goes on into the subtree
  }
  if (!element->isVisible()) return 0;
  // Every other type in the mask is an input event.
  GuiInputEvent* in = static_cast<GuiInputEvent*>(event);
  const bool held = (in->flags & (INPUT_LBUTTON | INPUT_RBUTTON)) != 0;
  switch (event->type) {
    case GUIEV_ENTER: showState(held ? pressedState : overState); return 1;
    case GUIEV_LEAVE: showState(normalState); return 1;
    case GUIEV_BUTTON_DOWN:
      armed = true;
      showState(pressedState);
      return 1;
    case GUIEV_BUTTON_UP: {
      // A captured release may happen outside the button. The search starts at the button itself,
      // which therefore needs a hit-test handler of its own to be found.
      const bool inside = guiHitTest(element, in->x, in->y) == element;
      showState(held ? pressedState : inside ? overState : normalState);
      // A press on empty space captures nothing, so its release reaches the button under
      // the pointer: only a button that took the press sends the command.
      if (!held && inside && armed) {
        GuiCommandEvent cmd(element->id, element, in->code);
        // The command climbs to the top of the tree. The armed flag is written after this call, so
        // no receiver may detach this handler, which would delete it.
        routeGuiEvent(&cmd, element, ROUTE_BUBBLE, nullptr);
      }
      if (!held) armed = false;
      return 1;
    }
  }
  return 1;
}

void SolidBoxBehaviour::applyTo(GuiElement* e) { e->addHandler(&guiHittestHandler, -1); }

void ButtonBehaviour::applyTo(GuiElement* e) { e->addHandler(new ButtonEventHandler, -1); }

// Duplicates are recognised by pointer, not by name; of two behaviours with the same name
// findGuiBehaviour returns the one earlier in the list.
void registerGuiBehaviour(GuiBehaviour* b) {
  if (!b) return;
  for (int i = 0; i < guiBehaviours.size(); ++i)
    if (guiBehaviours[i] == b) return;
  guiBehaviours.push(b);
}

void unregisterGuiBehaviour(GuiBehaviour* b) {
  for (int i = 0; i < guiBehaviours.size(); ++i) {
    if (guiBehaviours[i] == b) {
      guiBehaviours.removeFast(i);
      return;
    }
  }
}

GuiBehaviour* findGuiBehaviour(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < guiBehaviours.size(); ++i)
    if (strcasecmp(guiBehaviours[i]->getName(), name) == 0) return guiBehaviours[i];
  return nullptr;
}

void registerStdGuiBehaviours() {
  registerGuiBehaviour(&solidBoxBehaviour);
  registerGuiBehaviour(&buttonBehaviour);
}
