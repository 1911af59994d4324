#pragma once
// The GUI toolkit: a tree of plain element records with lengths in pixels, em, percent or
// automatic; a screen that owns the tree, derives an integer scale from a design size in font
// cells, lays it out, routes input to it and draws it through an IGuiRenderer; handlers that
// give elements their behaviour, and the named behaviours "solidBox" and "button".
//
// Coordinates are float pixels, y growing downwards from the screen's top-left corner. A
// colour of 0 draws nothing. Handler results: 0 not handled, 1 handled (routing stops), 2 in
// a broadcast: skip this element's subtree.
#include <cstdint>

#include "cont/DynArray.h"
#include "foundation/input.h"
#include "gui/guiRenderer.h"
#include "misc/FixedString.h"

// ---------------------------------------------------------------- lengths and boxes

enum : int32_t {
  GUILEN_AUTO = 0,   // the caller supplies the value
  GUILEN_PX = 1,     // pixels
  GUILEN_EM = 2,     // multiples of the em size (font cell height x screen scale)
  GUILEN_PCT_W = 3,  // percent of the reference box's width
  GUILEN_PCT_H = 4,  // percent of the reference box's height
};

struct GuiLen {
  float value = 0.0f;
  int32_t mode = GUILEN_AUTO;

  GuiLen() = default;
  GuiLen(float v, int32_t m) : value(v), mode(m) {}
  bool isAuto() const { return mode == GUILEN_AUTO; }
  // Pixels; percentages of width/height; autoValue for an automatic length. An unknown mode
  // is fatal.
  float eval(float em, float width, float height, float autoValue) const;
};

inline GuiLen GuiPx(float v) { return GuiLen(v, GUILEN_PX); }
inline GuiLen GuiEm(float v) { return GuiLen(v, GUILEN_EM); }
inline GuiLen GuiPctW(float v) { return GuiLen(v, GUILEN_PCT_W); }
inline GuiLen GuiPctH(float v) { return GuiLen(v, GUILEN_PCT_H); }
inline GuiLen GuiAuto() { return GuiLen(); }

struct GuiRect {
  float top = 0.0f, left = 0.0f, right = 0.0f, bottom = 0.0f;

  GuiRect() = default;
  explicit GuiRect(float all) : top(all), left(all), right(all), bottom(all) {}
  GuiRect(float t, float l, float r, float b) : top(t), left(l), right(r), bottom(b) {}
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  void inset(const GuiRect& r) {
    left += r.left;
    right -= r.right;
    top += r.top;
    bottom -= r.bottom;
  }
  void outset(const GuiRect& r) {
    left -= r.left;
    right += r.right;
    top -= r.top;
    bottom += r.bottom;
  }
  void offsetX(float dx) {
    left += dx;
    right += dx;
  }
  void offsetY(float dy) {
    top += dy;
    bottom += dy;
  }
};

// Four lengths in the order top, left, right, bottom.
struct GuiLen4 {
  GuiLen top, left, right, bottom;

  GuiLen4() = default;
  explicit GuiLen4(GuiLen all) : top(all), left(all), right(all), bottom(all) {}
  GuiLen4(GuiLen vertical, GuiLen horizontal)
      : top(vertical), left(horizontal), right(horizontal), bottom(vertical) {}
  GuiLen4(GuiLen t, GuiLen horizontal, GuiLen b) : top(t), left(horizontal), right(horizontal), bottom(b) {}
  GuiLen4(GuiLen t, GuiLen l, GuiLen r, GuiLen b) : top(t), left(l), right(r), bottom(b) {}
  GuiRect eval(float em, float width, float height, float autoValue) const;
};

// Four ARGB colours in the order top, left, right, bottom.
struct GuiColor4 {
  uint32_t top, left, right, bottom;

  explicit GuiColor4(uint32_t all = 0) : top(all), left(all), right(all), bottom(all) {}
  GuiColor4(uint32_t t, uint32_t l, uint32_t r, uint32_t b) : top(t), left(l), right(r), bottom(b) {}
};

// ---------------------------------------------------------------- events

enum : int32_t {
  GUIEV_COMMAND = 1,
  GUIEV_HITTEST = 2,
  GUIEV_KEY = 4,
  GUIEV_ENTER = 16,
  GUIEV_LEAVE = 32,
  GUIEV_BUTTON_UP = 64,
  GUIEV_BUTTON_DOWN = 128,
  GUIEV_MOVE = 256,
  GUIEV_WHEEL = 512,
  GUIEV_VISIBILITY = 1024,
};

enum : int32_t {
  ROUTE_TUNNEL = 0,     // ancestors from the stop element (or the root) down, then the target
  ROUTE_BUBBLE = 1,     // the target, then its ancestors up to the stop element (or the root)
  ROUTE_DIRECT = 2,     // the target only
  ROUTE_BROADCAST = 3,  // the target, then each child subtree in order, depth first
};

struct GuiElement;

class GuiEvent {
 public:
  int32_t type;  // exactly one GUIEV_ bit
  explicit GuiEvent(int32_t t) : type(t) {}
  virtual ~GuiEvent() = default;
};

// One input record; type is set per delivery (enter, leave, or from the input type).
class GuiInputEvent : public GuiEvent {
 public:
  int32_t inputType = 0;  // INPUT_KEY_DOWN ... INPUT_WHEEL
  int32_t code = 0;
  int32_t flags = 0;
  int32_t ch = 0;
  int32_t wheelDelta = 0;
  float x = 0.0f, y = 0.0f;

  GuiInputEvent() : GuiEvent(0) {}
  void copyFrom(const InputEvent& e);
};

class GuiNotifyEvent : public GuiEvent {
 public:
  GuiElement* element;  // whose hidden flag changed
  GuiNotifyEvent(int32_t t, GuiElement* e) : GuiEvent(t), element(e) {}
};

class GuiCommandEvent : public GuiEvent {
 public:
  int32_t id;
  int32_t value;        // for buttons: the mouse button released (1 left, 2 right, 4 middle)
  GuiElement* element;  // the sender
  GuiCommandEvent(int32_t i, GuiElement* e, int32_t v) : GuiEvent(GUIEV_COMMAND), id(i), value(v), element(e) {}
};

class GuiHittestEvent : public GuiEvent {
 public:
  float x, y;
  GuiElement* result = nullptr;
  GuiHittestEvent(float px, float py) : GuiEvent(GUIEV_HITTEST), x(px), y(py) {}
};

// ---------------------------------------------------------------- handlers

// Not owned by the elements it is attached to; one handler may serve many elements.
class GuiEventHandler {
 public:
  int32_t eventMask;  // OR of the GUIEV_ bits it wants

  explicit GuiEventHandler(int32_t mask) : eventMask(mask) {}
  // element: the element the handler is attached to; mode: the route mode.
  virtual int handleEvent(GuiEvent* event, GuiElement* element, int mode) = 0;
  virtual void onAttach(GuiElement* element) = 0;
  // Also when the element is destroyed; a handler that belongs to one element frees itself.
  virtual void onDetach(GuiElement* element) = 0;

 protected:
  ~GuiEventHandler() = default;
};

// Makes an element answer hit tests over its padding box plus borders.
class GuiHittestHandler : public GuiEventHandler {
 public:
  GuiHittestHandler() : GuiEventHandler(GUIEV_HITTEST) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int mode) override;
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}
  // Left and top edges inside, right and bottom edges outside.
  virtual bool containsPoint(GuiElement* element, float x, float y);
};
extern GuiHittestHandler guiHittestHandler;

// Shows one of the descendants ".normal", ".over", ".pressed" at a time and sends a command
// with the element's id when a mouse button is released over it with neither the left nor
// the right button still held, after a press on it (not one on empty space).
class ButtonEventHandler final : public GuiEventHandler {
 public:
  GuiElement* element = nullptr;
  GuiElement* normalState = nullptr;
  GuiElement* overState = nullptr;
  GuiElement* pressedState = nullptr;
  bool armed = false;  // pressed on this button since the last release with no button held

  ButtonEventHandler()
      : GuiEventHandler(GUIEV_VISIBILITY | GUIEV_BUTTON_DOWN | GUIEV_BUTTON_UP | GUIEV_LEAVE | GUIEV_ENTER) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int mode) override;
  void onAttach(GuiElement* element) override;
  void onDetach(GuiElement* element) override;  // frees the handler
  void showState(GuiElement* state);
};

// A named recipe that attaches handlers. Behaviours are static and never freed.
class GuiBehaviour {
 public:
  virtual const char* getName() = 0;
  virtual void applyTo(GuiElement* element) = 0;

 protected:
  ~GuiBehaviour() = default;
};

class SolidBoxBehaviour : public GuiBehaviour {
 public:
  const char* getName() override { return "solidBox"; }
  void applyTo(GuiElement* element) override;
};
class ButtonBehaviour : public GuiBehaviour {
 public:
  const char* getName() override { return "button"; }
  void applyTo(GuiElement* element) override;
};
extern SolidBoxBehaviour solidBoxBehaviour;
extern ButtonBehaviour buttonBehaviour;
extern DynArray<GuiBehaviour*> guiBehaviours;  // in registration order

void registerGuiBehaviour(GuiBehaviour* behaviour);
void unregisterGuiBehaviour(GuiBehaviour* behaviour);
// Compared without regard to letter case; null when none matches.
GuiBehaviour* findGuiBehaviour(const char* name);
// solidBox, then button.
void registerStdGuiBehaviours();

// ---------------------------------------------------------------- elements

class GuiScreen;

// A plain record, owned by its parent (the root by its screen).
struct GuiElement {
  GuiRect contentRect;   // padding box minus padding: children and text go here
  GuiRect paddingRect;   // layout box minus margins and borders: background, borders, hits
  GuiRect layoutRect;    // the margin box, offsets included
  GuiRect borderWidths;  // the border block in pixels, from the last layout
  FixedString<64> name;
  GuiElement* parent = nullptr;
  DynArray<GuiElement*> children;  // drawing and hit-test order
  uint32_t bgColor = 0;
  GuiColor4 borderColors{0xFF808080u};
  FixedString<256> text;
  uint32_t textColor = 0xFFFFFFFFu;
  int8_t textScale = 1;  // times the screen scale
  int8_t hAlign = 0;     // -1 left, 1 right, other values centre
  int8_t vAlign = 0;     // -1 top, 1 bottom, other values centre
  uint8_t flags = 0;     // bit 0: hidden
  GuiLen width;          // auto: measured content width
  GuiLen height;
  GuiLen xOffset{0.0f, GUILEN_EM};
  GuiLen yOffset{0.0f, GUILEN_EM};
  GuiLen4 padding{GuiEm(0.0f)};
  GuiLen4 border{GuiEm(0.0f)};
  GuiLen4 margin{GuiEm(0.0f)};
  DynArray<GuiEventHandler*> handlers;  // dispatch order, not owned
  int32_t eventMask = 0;                // OR of the handlers' masks
  int32_t id = 0;                       // command id; 0 = none

  GuiElement() = default;
  GuiElement(const GuiElement&) = delete;
  GuiElement& operator=(const GuiElement&) = delete;
  // Leaves the parent, deletes the children (last first), detaches the handlers (last first).
  ~GuiElement();

  bool isHidden() const { return flags & 1; }
  // Broadcasts GUIEV_VISIBILITY into the subtree when the bit changes.
  void setHidden(bool hidden);
  // Neither this element nor an ancestor is hidden.
  bool isVisible() const;
  // A negative index is added to the child count, then clamped to 0 ... count: -1 inserts
  // before the last child. The child leaves its old parent first. Adding the element itself
  // or one of its ancestors is fatal (it would make a cycle).
  void addChild(GuiElement* child, int index);
  void removeFromParent();
  // Pre-order, this element first; null for a null or empty name, and for id 0.
  GuiElement* findByName(const char* name);
  GuiElement* findById(int32_t id);

  // Layout. screen may be null (em 8, reference box 640 x 480 for a root).
  void measure(GuiScreen* screen, float* w, float* h);
  void measureContent(GuiScreen* screen, float* w, float* h);
  void arrange(GuiScreen* screen);

  // Handlers: the index as in addChild.
  void addHandler(GuiEventHandler* handler, int index);
  void removeHandler(GuiEventHandler* handler);
  // An unknown name is ignored.
  void applyBehaviour(const char* name);

  // This element's handlers whose mask has the event's type; the first nonzero result.
  int dispatch(GuiEvent* event, int mode);
};

// The first nonzero handler result along the route, or 0.
int routeGuiEvent(GuiEvent* event, GuiElement* target, int mode, GuiElement* stop);
// The first element in pre-order from start that answers the hit test, or null.
GuiElement* guiHitTest(GuiElement* start, float x, float y);

// One axis of arrange: the margins and paddings may be resolved in place (automatic ones share
// what is left of far - near). Returns the axis' total size.
float solveGuiLens(GuiLen& nearMargin, float nearBorder, GuiLen& nearPadding, const GuiLen& size,
                   GuiLen& farPadding, float farBorder, GuiLen& farMargin, float nearEdge,
                   float farEdge, float em, float refWidth, float refHeight);
// One term of measure's sums; pctMode is GUILEN_PCT_W horizontally, GUILEN_PCT_H vertically.
void addLenTerm(const GuiLen& len, int32_t pctMode, float* px, float* em, float* pct);

// A new element with these lengths, added to parent (when not null) with addChild(e, -1).
// Blocks of four are top, left, right, bottom.
GuiElement* addGuiElement(GuiLen width, GuiLen height, const GuiLen4& margin, const GuiLen4& padding,
                          GuiElement* parent);

// ---------------------------------------------------------------- screen

class GuiScreen {
 public:
  GuiElement* root;      // owned
  GuiElement* captured;  // received the last button press
  GuiElement* hovered;   // under the pointer
  int32_t scale;         // >= 1
  int32_t designWidth, designHeight;  // in font cells, both > 0
  IGuiRenderer* renderer;             // not owned; must outlive the screen

  // Takes ownership of root, computes the scale and lays the tree out.
  GuiScreen(IGuiRenderer* renderer, GuiElement* root, int32_t designWidth, int32_t designHeight);
  GuiScreen(const GuiScreen&) = delete;
  GuiScreen& operator=(const GuiScreen&) = delete;
  virtual ~GuiScreen();

  virtual float getEmSize();
  virtual GuiRect getRootRect();
  // The element's own size (its fixed lengths or its text), without children.
  virtual void measureElement(GuiElement* element, float* w, float* h);
  virtual void renderElement(GuiElement* element);
  virtual void render();
  // Consumes every queued input record (hover, capture, delivery); returns false.
  virtual bool processInput();
  virtual int routeInput(GuiInputEvent* event, GuiElement* target);
  // Scale from the renderer's size and font, then a new layout of the tree.
  virtual void updateScale();
};
