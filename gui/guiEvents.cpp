// Routing of events through the element tree, the hit test, and the screen's input
// processing with hover and capture.
#include "gui/gui.h"
#include "gui/guiAssert.h"

// Fills in the payload but leaves the event's type alone; notify and routeInput set that before
// routing.
void GuiInputEvent::copyFrom(const InputEvent& e) {
  inputType = e.type;
  code = e.code;
  flags = e.flags;
  ch = e.ch;
  wheelDelta = e.wheelDelta;
  x = e.x;
  y = e.y;
}

// Handlers run in list order and the first nonzero result ends the call. An element whose own mask
// lacks the bit skips its handlers even if one of them asks for the event.
int GuiElement::dispatch(GuiEvent* event, int mode) {
  if (!(eventMask & event->type)) return 0;
  for (int i = 0; i < handlers.size(); ++i) {
    GuiEventHandler* h = handlers[i];
    if (!(h->eventMask & event->type)) continue;
    if (int r = h->handleEvent(event, this, mode)) return r;
  }
  return 0;
}

// A nonzero result ends the route and is handed back. The stop element still receives the event
// itself: tunnelling starts with it and goes down to target, bubbling ends with it. Direct and
// broadcast routes don't use it as a limit.
int routeGuiEvent(GuiEvent* event, GuiElement* target, int mode, GuiElement* stop) {
  if (!target) return 0;
  switch (mode) {
    case ROUTE_TUNNEL:
      if (target != stop && target->parent) {
        if (int r = routeGuiEvent(event, target->parent, ROUTE_TUNNEL, stop)) return r;
      }
      return target->dispatch(event, ROUTE_TUNNEL);
    case ROUTE_BUBBLE:
      for (GuiElement* e = target;; e = e->parent) {
        if (int r = e->dispatch(event, ROUTE_BUBBLE)) return r;
        if (e == stop || !e->parent) return 0;
      }
    case ROUTE_DIRECT:
      return target->dispatch(event, ROUTE_DIRECT);
    case ROUTE_BROADCAST: {
      const int r = target->dispatch(event, ROUTE_BROADCAST);
      // 2 prunes: the children are skipped, yet the caller's loop sees 0 and goes on with the next
      // sibling.
      if (r == 2) return 0;
      if (r) return r;
      for (int i = 0; i < target->children.size(); ++i)
        if (int c = routeGuiEvent(event, target->children[i], ROUTE_BROADCAST, stop)) return c;
      return 0;
    }
  }
  return 0;
}

// Parents are asked before their children, so an outer box that answers wins over everything
// inside it; among siblings the first in the list wins.
GuiElement* guiHitTest(GuiElement* start, float x, float y) {
  GuiHittestEvent ev(x, y);
  if (start && start->dispatch(&ev, ROUTE_BROADCAST) == 0) {
    for (int i = 0; i < start->children.size(); ++i)
      if (routeGuiEvent(&ev, start->children[i], ROUTE_BROADCAST, nullptr)) break;
  }
  return ev.result;
}

bool GuiScreen::processInput() {
  GuiInputEvent ev;
  InputEvent record;
  auto notify = [&](int32_t type, GuiElement* to) {
    ev.type = type;
    routeGuiEvent(&ev, to, ROUTE_DIRECT, root);
  };
  while (popInputEvent(&record)) {
    ev.copyFrom(record);
    GuiElement* target;
    if (captured) {
      target = captured;
      if (isKeyDown(VK_LBUTTON) || isKeyDown(VK_RBUTTON)) {
        GuiElement* h = guiHitTest(root, ev.x, ev.y);
        if (h != hovered) {
          // While an element holds the capture no other element becomes hovered.
          if (hovered) {
            notify(GUIEV_LEAVE, hovered);
            hovered = nullptr;
          }
          if (h == captured) {
            hovered = h;
            notify(GUIEV_ENTER, h);
          }
        }
      } else {
        // Neither button is down any more, so the capture ends, but target still names the old
        // holder: a release reaches it even outside its box. Hover is brought up to date by the
        // next record.
        captured = nullptr;
      }
    } else {
      if (!root) continue;
      GuiElement* h = guiHitTest(root, ev.x, ev.y);
      if (h != hovered) {
        if (hovered) notify(GUIEV_LEAVE, hovered);
        hovered = h;
        if (h) notify(GUIEV_ENTER, h);
      }
      target = h;
    }
    routeInput(&ev, target);
  }
  return false;
}

int GuiScreen::routeInput(GuiInputEvent* event, GuiElement* target) {
  // A press over empty space stores null, which means no capture.
  if (event->inputType == INPUT_BUTTON_DOWN) captured = target;
  switch (event->inputType) {
    case INPUT_KEY_DOWN:
    case INPUT_KEY_UP: event->type = GUIEV_KEY; break;
    case INPUT_BUTTON_DOWN: event->type = GUIEV_BUTTON_DOWN; break;
    case INPUT_BUTTON_UP: event->type = GUIEV_BUTTON_UP; break;
    case INPUT_MOUSE_MOVE: event->type = GUIEV_MOVE; break;
    case INPUT_WHEEL: event->type = GUIEV_WHEEL; break;
    default: guiAssertFailed("gui", 223, "!\"unknown input event type\"");
  }
  return routeGuiEvent(event, target, ROUTE_DIRECT, root);
}
