/*
 * Turns lengths into pixels, links elements and handlers into a tree, and fits that tree to the
 * renderer's size. Elements own their children but not their handlers, which are told when they
 * are attached and detached. The screen owns the root; updateScale picks a whole-number scale and
 * then arranges the tree, so it has to run again when the renderer's size or font changes.
 */
#include "gui/gui.h"

#include <cstring>

#include "gui/guiAssert.h"

// ---------------------------------------------------------------- lengths

float GuiLen::eval(float em, float width, float height, float autoValue) const {
  switch (mode) {
    case GUILEN_AUTO: return autoValue;
    case GUILEN_PX: return value;
    case GUILEN_EM: return value * em;
    case GUILEN_PCT_W: return value * 0.01f * width;
    case GUILEN_PCT_H: return value * 0.01f * height;
  }
  // Reached only with a mode outside the enum. No value is returned here, so this call must not
  // come back.
  guiAssertFailed("gui", 100, "!\"unknown GuiLen mode\"");
}

GuiRect GuiLen4::eval(float em, float width, float height, float autoValue) const {
  GuiRect r;
  r.top = top.eval(em, width, height, autoValue);
  r.left = left.eval(em, width, height, autoValue);
  r.right = right.eval(em, width, height, autoValue);
  r.bottom = bottom.eval(em, width, height, autoValue);
  return r;
}

// ---------------------------------------------------------------- element tree

namespace {
// A negative index counts from the end (-1: before the last entry), then 0 ... count.
int insertionIndex(int index, int count) {
  // With 3 entries, -1 becomes 2 and -5 becomes -2, then 0; in an empty list -1 also ends at 0.
  if (index < 0) index += count;
  if (index > count) index = count;
  return index < 0 ? 0 : index;
}
}  // namespace

GuiElement::~GuiElement() {
  // Unlinking first keeps the parent from holding a dead pointer. It also ends the loop below,
  // since each deleted child shortens this list.
  removeFromParent();
  while (!children.empty()) delete children.last();  // each child leaves this list itself
  while (!handlers.empty()) {
    GuiEventHandler* h = handlers.last();
    // Popped before the call, because onDetach may free the handler.
    handlers.pop();
    h->onDetach(this);
  }
  if (!children.empty()) guiAssertFailed("gui", 28, "children.empty()");
  if (!handlers.empty()) guiAssertFailed("gui", 29, "handlers.empty()");
}

void GuiElement::setHidden(bool hidden) {
  if (isHidden() == hidden) return;
  if (hidden)
    flags |= 1;
  else
    flags &= uint8_t(~1u);
  // The flag is already changed here, so handlers that ask isVisible see the new state.
  GuiNotifyEvent ev(GUIEV_VISIBILITY, this);
  routeGuiEvent(&ev, this, ROUTE_BROADCAST, nullptr);
}

bool GuiElement::isVisible() const {
  for (const GuiElement* e = this; e; e = e->parent)
    if (e->isHidden()) return false;
  return true;
}

void GuiElement::addChild(GuiElement* child, int index) {
  if (!child) return;
  bool cycle = false;
  for (GuiElement* e = this; e; e = e->parent)
    if (e == child) cycle = true;
  ASSERT(!cycle);  // the child is this element or one of its ancestors
  // Removed before the index is worked out, so a move within one parent counts without the child:
  // moving A in A, B, C with -1 gives B, A, C.
  child->removeFromParent();
  const int at = insertionIndex(index, children.size());
  children.insert(at, child);
  child->parent = this;
}

void GuiElement::removeFromParent() {
  if (!parent) return;
  DynArray<GuiElement*>& list = parent->children;
  // Searched from the end because the destructor deletes the last child first and so finds it at
  // once.
  for (int i = list.size() - 1; i >= 0; --i) {
    if (list[i] == this) {
      list.remove(i);
      break;
    }
  }
  parent = nullptr;
}

GuiElement* GuiElement::findByName(const char* n) {
  if (!n || !*n) return nullptr;
  if (strcmp(name, n) == 0) return this;
  for (int i = 0; i < children.size(); ++i)
    if (GuiElement* e = children[i]->findByName(n)) return e;
  return nullptr;
}

GuiElement* GuiElement::findById(int32_t wanted) {
  // Elements without a command id hold 0, so a search for 0 would match the first of them.
  if (wanted == 0) return nullptr;
  if (id == wanted) return this;
  for (int i = 0; i < children.size(); ++i)
    if (GuiElement* e = children[i]->findById(wanted)) return e;
  return nullptr;
}

// ---------------------------------------------------------------- handlers on elements

void GuiElement::addHandler(GuiEventHandler* handler, int index) {
  if (!handler) return;
  handlers.insert(insertionIndex(index, handlers.size()), handler);
  handler->onAttach(this);
  // Merged after onAttach, so a mask that the handler sets there is included.
  eventMask |= handler->eventMask;
}

void GuiElement::removeHandler(GuiEventHandler* handler) {
  if (!handler) return;
  int at = -1;
  for (int i = handlers.size() - 1; i >= 0 && at < 0; --i)
    if (handlers[i] == handler) at = i;
  if (at < 0) return;
  handlers.remove(at);
  handler->onDetach(this);
  // Rebuilt from the handlers that remain, since another one may want the same event bits.
  eventMask = 0;
  for (int i = 0; i < handlers.size(); ++i) eventMask |= handlers[i]->eventMask;
}

void GuiElement::applyBehaviour(const char* behaviourName) {
  if (GuiBehaviour* b = findGuiBehaviour(behaviourName)) b->applyTo(this);
}

// ---------------------------------------------------------------- screen

GuiScreen::GuiScreen(IGuiRenderer* r, GuiElement* rootElement, int32_t dw, int32_t dh)
    : root(rootElement), captured(nullptr), hovered(nullptr), scale(1), designWidth(dw),
      designHeight(dh), renderer(r) {
  ASSERT(renderer);
  ASSERT(designWidth>0 && designHeight>0);
  // Needs the checks above, as it divides by the design sizes.
  updateScale();
}

GuiScreen::~GuiScreen() {
  captured = hovered = nullptr;
  if (root) {
    delete root;
    root = nullptr;
  }
}

GuiElement* addGuiElement(GuiLen width, GuiLen height, const GuiLen4& margin, const GuiLen4& padding,
                          GuiElement* parent) {
  GuiElement* e = new GuiElement;
  e->width = width;
  e->height = height;
  e->margin = margin;
  e->padding = padding;
  // -1 inserts before the last child, so adding A, B, C in turn gives B, C, A.
  if (parent) parent->addChild(e, -1);
  return e;
}

float GuiScreen::getEmSize() { return (float)(renderer->getFontHeight() * scale); }

GuiRect GuiScreen::getRootRect() {
  return GuiRect(0.0f, 0.0f, (float)renderer->getWidth(), (float)renderer->getHeight());
}

void GuiScreen::updateScale() {
  // A font of no height would divide by zero below; no renderer reports one.
  const int h = renderer->getFontHeight();
  ASSERT(h>0);
  // Whole-number division: 1920 x 1080 with font height 16 and a 40 x 30 design gives sx = 3 and
  // sy = 2, so scale 2 and an em of 32.
  const int sy = renderer->getHeight() / (h * designHeight);
  const int sx = renderer->getWidth() / (h * designWidth);
  scale = sx < sy ? sx : sy;
  // A renderer smaller than the design gives 0, which would shrink every em length to nothing.
  if (scale < 1) scale = 1;
  if (root) root->arrange(this);
}
