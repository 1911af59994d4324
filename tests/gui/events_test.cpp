// Routing, hit testing, the screen's input processing (hover and capture) and the standard
// behaviours with the button's command rule, driven through the real input queue.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/input.h"
#include "gui/gui.h"
#include "platform/sdl_window.h"
#include "tests/gui/recordingRenderer.h"

namespace {

// Records "name.kind" for every input event and checks that input arrives directly.
struct InputLog : GuiEventHandler {
  std::string log;
  // GUIEV_COMMAND is left out of the mask; commands travel by bubbling and would fail the
  // direct-mode check below.
  InputLog() : GuiEventHandler(GUIEV_KEY | GUIEV_ENTER | GUIEV_LEAVE | GUIEV_BUTTON_UP | GUIEV_BUTTON_DOWN | GUIEV_MOVE | GUIEV_WHEEL) {}
  int handleEvent(GuiEvent* e, GuiElement* el, int mode) override {
    EXPECT_EQ(mode, ROUTE_DIRECT);
    // The lookup uses at(), so an event type missing from this table throws instead of being
    // logged wrongly.
    const std::map<int, const char*> kinds = {{GUIEV_KEY, "K"},       {GUIEV_ENTER, "E"}, {GUIEV_LEAVE, "L"},
                                              {GUIEV_BUTTON_UP, "U"}, {GUIEV_BUTTON_DOWN, "D"},
                                              {GUIEV_MOVE, "M"},      {GUIEV_WHEEL, "W"}};
    if (!log.empty()) log += ' ';
    log += std::string(el->name) + "." + kinds.at(e->type);
    return 1;
  }
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}
};

// Records the commands that reach it as "id:value".
struct CommandLog : GuiEventHandler {
  std::string log;
  CommandLog() : GuiEventHandler(GUIEV_COMMAND) {}
  int handleEvent(GuiEvent* e, GuiElement*, int mode) override {
    // Commands start at the button and climb towards the root, where this log is attached.
    EXPECT_EQ(mode, ROUTE_BUBBLE);
    // The cast relies on the constructor's mask, which subscribes this handler to command events
    // only.
    GuiCommandEvent* c = static_cast<GuiCommandEvent*>(e);
    if (!log.empty()) log += ' ';
    log += std::to_string(c->id) + ":" + std::to_string(c->value);
    return 1;
  }
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}
};

GuiElement* box(GuiElement* parent, const char* name, float x, float y, float w, float h) {
  GuiElement* e = new GuiElement;
  e->name = name;
  e->width = GuiPx(w);
  e->height = GuiPx(h);
  e->margin = GuiLen4(GuiPx(y), GuiPx(x), GuiPx(0), GuiPx(0));
  parent->addChild(e, parent->children.size());
  return e;
}

// Pointer input as the window procedure queues it: the key-state mirror changes first, then
// the record is pushed, then the screen consumes it.
class Input : public testing::Test {
 protected:
  // With a 16 pixel font and 40 x 30 cells the screen scale is 1, so the pixel positions in these
  // tests equal the box coordinates.
  RecordingGuiRenderer renderer{640, 480, 16};
  GuiScreen* screen = nullptr;

  // The behaviour registry, the key-state mirror and the input queue are shared by the whole
  // process, so each test starts by putting them in a known state.
  void SetUp() override {
    registerStdGuiBehaviours();
    platformReleaseAllKeys();
    clearInput();
  }
  // This runs before the fixture's members are destroyed, so the tree goes while a handler held as
  // a member, such as the command log of Button, still exists. Deleting a null screen does
  // nothing, so a test may free its screen early if it also resets the pointer.
  void TearDown() override {
    delete screen;
    platformReleaseAllKeys();
    clearInput();
  }
  // Button records carry this position, so the x and y passed along with a press or release are
  // ignored.
  float lastX = 0, lastY = 0;
  // "m x y", "dL", "uL", "dR", "uR", "dM", "uM", "k", "w": one record each, consumed at once.
  // Buttons are pressed where the pointer last moved to.
  void act(const std::string& op, float x = 0, float y = 0) {
    static const std::map<char, int> vk = {{'L', VK_LBUTTON}, {'R', VK_RBUTTON}, {'M', VK_MBUTTON}};
    // These codes come back as the value of the button's command: a middle click on element 42 is
    // logged as "42:4".
    static const std::map<char, int> code = {{'L', 1}, {'R', 2}, {'M', 4}};
    if (op == "m") {
      pushInputEvent(INPUT_MOUSE_MOVE, 0, 0, 0, (int)x, (int)y);
      lastX = x;
      lastY = y;
    } else if (op == "k") {
      // A key record has no pointer position, hence -1, -1; it is delivered to the element that is
      // already hovered.
      pushInputEvent(INPUT_KEY_DOWN, 'X', 0, 0, -1, -1);
    } else if (op == "w") {
      pushInputEvent(INPUT_WHEEL, 1, 0, 0, (int)x, (int)y);
    } else {
      const bool down = op[0] == 'd';
      // The mirror must change before the record is processed, because a release is judged by
      // which buttons are still held. With the old state, a plain left release would look as if
      // left were still down.
      platformUpdateKeyState(vk.at(op[1]), down);
      pushInputEvent(down ? INPUT_BUTTON_DOWN : INPUT_BUTTON_UP, code.at(op[1]), 0, 0, (int)lastX, (int)lastY);
    }
    screen->processInput();
  }
  struct Step {
    const char* op;
    float x, y;
  };
  void run(const std::vector<Step>& steps) {
    for (const Step& s : steps) act(s.op, s.x, s.y);
  }
};

struct PointerScenario {
  const char* what;
  // Each step is an operation for act() and its position; {} stands for 0, 0 and serves operations
  // that don't use one.
  std::vector<std::pair<const char*, std::pair<float, float>>> steps;
  const char* log;
  const char* captured;  // name, or "" for none
  const char* hovered;
};

// A press captures the element under the pointer. While A is captured it gets every move, even
// over B, and only its enter and leave events follow the real position. B gets nothing until the
// capture ends, and the release itself leaves nothing hovered: the next record finds B.
TEST_F(Input, HoverCaptureAndDelivery) {
  const PointerScenario scenarios[] = {
      {"moving from A to B", {{"m", {50, 50}}, {"m", {250, 50}}}, "A.E A.M A.L B.E B.M", "", "B"},
      {"press on A, drag onto B and back, release over B",
       {{"m", {50, 50}}, {"dL", {50, 50}}, {"m", {250, 50}}, {"m", {60, 50}}, {"m", {250, 50}}, {"uL", {}}},
       "A.E A.M A.D A.L A.M A.E A.M A.L A.M A.U", "", ""},
      {"after that release B becomes hovered with the next record",
       {{"m", {50, 50}}, {"dL", {}}, {"m", {250, 50}}, {"uL", {}}, {"m", {251, 50}}},
       "A.E A.M A.D A.L A.M A.U B.E B.M", "", "B"},
      {"the right button holds the capture too",
       {{"m", {50, 50}}, {"dR", {}}, {"m", {250, 50}}}, "A.E A.M A.D A.L A.M", "A", ""},
      {"a press on empty space delivers nothing and captures nothing",
       {{"m", {400, 300}}, {"dL", {}}, {"m", {250, 50}}}, "B.E B.M", "", "B"},
      {"keys and the wheel go to the element under the pointer",
       {{"m", {50, 50}}, {"k", {}}, {"w", {50, 50}}}, "A.E A.M A.K A.W", "", "A"},
  };
  for (const PointerScenario& s : scenarios) {
    GuiElement* root = new GuiElement;
    root->name = "root";
    InputLog log;
    GuiElement* a = box(root, "A", 0, 0, 100, 100);
    GuiElement* b = box(root, "B", 200, 0, 100, 100);
    for (GuiElement* e : {a, b}) {
      // Without solidBox the boxes would not answer the hit test and the log would stay empty. The
      // root has no such behaviour, so a press at 400, 300 meets nothing.
      e->applyBehaviour("solidBox");
      e->addHandler(&log, 0);
    }
    delete screen;
    screen = new GuiScreen(&renderer, root, 40, 30);
    for (const auto& st : s.steps) act(st.first, st.second.first, st.second.second);
    EXPECT_EQ(log.log, s.log) << s.what;
    EXPECT_STREQ(screen->captured ? (const char*)screen->captured->name : "", s.captured) << s.what;
    EXPECT_STREQ(screen->hovered ? (const char*)screen->hovered->name : "", s.hovered) << s.what;
    // The tree goes before the log its handlers point to.
    delete screen;
    // TearDown deletes whatever this points to, so it must not keep the freed screen.
    screen = nullptr;
    // Some scenarios end with a button still down, which would otherwise count as held in the next
    // one.
    platformReleaseAllKeys();
    clearInput();
  }
}

// A screen without a root must still empty the queue, or old records would reach a tree set later.
TEST_F(Input, WithoutARootRecordsAreDropped) {
  screen = new GuiScreen(&renderer, nullptr, 40, 30);
  act("m", 5, 5);
  act("dL", 5, 5);
  EXPECT_EQ(screen->captured, nullptr);
  InputEvent e;
  // An empty queue shows that both records were consumed and not just left unhandled.
  EXPECT_FALSE(popInputEvent(&e));
}

TEST(InputDeath, AnUnknownInputTypeIsFatal) {
  RecordingGuiRenderer r;
  GuiScreen s(&r, new GuiElement, 40, 30);
  GuiInputEvent e;
  e.inputType = 7;
  // The statement runs in a child process, so the fatal exit does not end the test program. The
  // expected text is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(s.routeInput(&e, s.root), testing::ExitedWithCode(100),
              "gui\\(223\\): failed ASSERT\\(!\"unknown input event type\"\\)");
}

// Answers with a configured result per element name and logs the visit.
struct Scripted : GuiEventHandler {
  // An element without an entry answers 0, which lets the routing go on.
  std::map<std::string, int> results;
  std::string log;
  Scripted() : GuiEventHandler(GUIEV_COMMAND) {}
  int handleEvent(GuiEvent*, GuiElement* el, int) override {
    // The element names are single characters, so the log reads directly as the order of visits.
    log += el->name;
    auto it = results.find((const char*)el->name);
    return it == results.end() ? 0 : it->second;
  }
  void onAttach(GuiElement*) override {}
  void onDetach(GuiElement*) override {}
};

// Broadcast walks parents before children, bubble climbs from the target to the root and tunnel
// descends from the root to the target. Any nonzero result ends the routing and is returned,
// except that 2 in a broadcast only skips the subtree: with a answering 2, elements 1 and 2 are
// left out, b and 3 are still visited and the result is 0.
TEST(Routing, EachModeVisitsItsElementsAndStopsAtTheFirstResult) {
  // r -> (a -> (a1, a2), b -> (b1))
  GuiElement* r = new GuiElement;
  r->name = "r";
  GuiElement* a = box(r, "a", 0, 0, 1, 1);
  GuiElement* a1 = box(a, "1", 0, 0, 1, 1);
  box(a, "2", 0, 0, 1, 1);
  GuiElement* b = box(r, "b", 0, 0, 1, 1);
  box(b, "3", 0, 0, 1, 1);
  Scripted h;
  // findByName also checks the element it is called on, so "r" finds the root itself.
  for (const char* n : {"r", "a", "1", "2", "b", "3"}) r->findByName(n)->addHandler(&h, -1);
  struct Case {
    std::map<std::string, int> results;
    GuiElement* target;
    int mode;
    // The stop element is itself visited: it is the last one when bubbling and the first one when
    // tunnelling. Null means the whole path to the root.
    GuiElement* stop;
    const char* visited;
    int result;
  };
  const Case cases[] = {
      {{}, r, ROUTE_BROADCAST, nullptr, "ra12b3", 0},
      {{{"a", 2}}, r, ROUTE_BROADCAST, nullptr, "rab3", 0},    // a's subtree skipped
      {{{"a", 1}}, r, ROUTE_BROADCAST, nullptr, "ra", 1},      // the whole walk ends
      {{{"2", 5}}, r, ROUTE_BROADCAST, nullptr, "ra12", 5},
      {{}, a1, ROUTE_BUBBLE, nullptr, "1ar", 0},
      {{}, a1, ROUTE_BUBBLE, a, "1a", 0},
      {{{"a", 1}}, a1, ROUTE_BUBBLE, nullptr, "1a", 1},
      {{}, a1, ROUTE_TUNNEL, nullptr, "ra1", 0},
      {{}, a1, ROUTE_TUNNEL, a, "a1", 0},
      {{{"r", 3}}, a1, ROUTE_TUNNEL, nullptr, "r", 3},
      {{}, a1, ROUTE_DIRECT, nullptr, "1", 0},
      {{}, a1, 9, nullptr, "", 0},
      {{}, nullptr, ROUTE_BROADCAST, nullptr, "", 0},
  };
  for (const Case& c : cases) {
    h.results = c.results;
    h.log.clear();
    GuiCommandEvent ev(1, nullptr, 0);
    EXPECT_EQ(routeGuiEvent(&ev, c.target, c.mode, c.stop), c.result) << c.visited;
    EXPECT_EQ(h.log, c.visited);
  }
  // No screen owns this tree, so it is deleted here, while the handler its elements point to still
  // exists.
  delete r;
}

TEST(HitTest, FirstAnsweringElementInPreOrderWins) {
  RecordingGuiRenderer renderer(640, 480, 16);
  // applyBehaviour silently ignores unregistered names, so without this no element would answer a
  // hit.
  registerStdGuiBehaviours();
  GuiElement* root = new GuiElement;
  GuiElement* first = box(root, "first", 0, 0, 100, 100);
  // Siblings do not push each other aside: both are placed from the parent's edge, so this one
  // covers 50-150 and overlaps first in 50-100.
  GuiElement* second = box(root, "second", 50, 0, 100, 100);
  GuiElement* hidden = box(root, "hidden", 400, 0, 100, 100);
  GuiElement* inner = box(hidden, "inner", 0, 0, 50, 50);
  GuiElement* transparent = box(root, "transparent", 0, 200, 100, 100);
  GuiElement* solidChild = box(transparent, "solidChild", 0, 0, 10, 10);
  // Padding box 10-20 by 10-20 with borders of 1.
  GuiElement* ring = box(root, "ring", 9, 9, 10, 10);
  ring->border = GuiLen4(GuiPx(1));
  // The box named transparent is not in this list. It never answers itself, but its child does.
  for (GuiElement* e : {first, second, hidden, inner, solidChild, ring}) e->applyBehaviour("solidBox");
  GuiScreen screen(&renderer, root, 40, 30);
  // Hiding comes after the layout, so the boxes keep their places and only the hidden bit decides.
  hidden->setHidden(true);
  struct Case {
    GuiElement* start;
    float x, y;
    GuiElement* hit;
  };
  // The border belongs to the hit area, and the near edge is inside while the far edge is outside.
  // For ring that is 9 up to but not including 21, so 20.9 hits and 21 misses. Its cases start at
  // ring itself because first would win from the root.
  const Case cases[] = {
      {root, 75, 50, first},      // the earlier of two overlapping siblings
      {root, 120, 50, second},    {root, 150, 50, nullptr},  // right edge outside
      {root, 420, 20, inner},     // only the element's own hidden bit counts
      {root, 470, 70, nullptr},   {root, 5, 205, solidChild},  // transparent parents are searched
      {root, 50, 250, nullptr},   {root, 15, 15, first},       // the ring lies under first
      {ring, 9, 15, ring},        {ring, 20.9f, 15, ring},     {ring, 21, 15, nullptr},
      {ring, 15, 9, ring},        {ring, 15, 8.9f, nullptr},   {ring, 15, 20.99f, ring},
      {nullptr, 0, 0, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(guiHitTest(c.start, c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST(Behaviours, RegistryAndTheStandardPair) {
  // Other tests may already have filled the shared registry, so the pair is removed to see how
  // unregistered names are treated.
  unregisterGuiBehaviour(&solidBoxBehaviour);
  unregisterGuiBehaviour(&buttonBehaviour);
  {
    GuiElement e;
    e.applyBehaviour("solidBox");
    e.applyBehaviour("button");
    EXPECT_TRUE(e.handlers.empty());
  }
  registerStdGuiBehaviours();
  // Registering twice must not add duplicates and a null entry is ignored, so the size stays 2.
  registerStdGuiBehaviours();
  registerGuiBehaviour(nullptr);
  EXPECT_EQ(guiBehaviours.size(), 2);
  // Names are compared without regard to case; unknown and null names give null.
  EXPECT_EQ(findGuiBehaviour("BUTTON"), &buttonBehaviour);
  EXPECT_EQ(findGuiBehaviour("SolidBox"), &solidBoxBehaviour);
  EXPECT_EQ(findGuiBehaviour("slider"), nullptr);
  EXPECT_EQ(findGuiBehaviour(nullptr), nullptr);

  GuiElement e;
  e.applyBehaviour("solidBox");
  e.applyBehaviour("button");
  e.applyBehaviour("nothing");
  ASSERT_EQ(e.handlers.size(), 2);
  // The button's handler comes first although solidBox was applied before it.
  EXPECT_NE(dynamic_cast<ButtonEventHandler*>(e.handlers[0]), nullptr);
  // solidBox attaches one shared handler object, so the address can be compared; the unknown name
  // "nothing" added no third entry.
  EXPECT_EQ(e.handlers[1], &guiHittestHandler);
  EXPECT_EQ(e.eventMask, 1266);
}

// A button at 0-100 by 0-100 with the given state children, a plain box at 200-300, and a
// command log on the root.
class Button : public Input {
 protected:
  CommandLog commands;
  GuiElement* button = nullptr;

  void build(bool withOver = true) {
    GuiElement* root = new GuiElement;
    root->addHandler(&commands, -1);
    // The extra level lets a test hide an ancestor while the button's own hidden bit stays clear.
    GuiElement* holder = box(root, "holder", 0, 0, 100, 100);
    button = box(holder, "button", 0, 0, 100, 100);
    // The id is the first half of the logged command, as in "42:1".
    button->id = 42;
    for (const char* n : {".normal", ".over", ".pressed"}) {
      if (!withOver && std::string(n) == ".over") continue;
      box(button, n, 0, 0, 100, 100)->name = n;
    }
    // This box can be hit and so takes the capture when pressed, unlike the empty space around it.
    box(root, "other", 200, 0, 100, 100)->applyBehaviour("solidBox");
    button->applyBehaviour("solidBox");
    button->applyBehaviour("button");
    screen = new GuiScreen(&renderer, root, 40, 30);
  }
  // The state children shown: N, O, P.
  std::string shown() {
    std::string s;
    if (GuiElement* e = button->findByName(".normal"); e && !e->isHidden()) s += 'N';
    if (GuiElement* e = button->findByName(".over"); e && !e->isHidden()) s += 'O';
    if (GuiElement* e = button->findByName(".pressed"); e && !e->isHidden()) s += 'P';
    return s;
  }
};

// A command needs a press that began on the button, a release over it and no other button still
// down; its value is the code of the button released last. With right then left pressed, releasing
// right keeps P and sends nothing, and releasing left then sends 42:1.
TEST_F(Button, SendsItsCommandOnlyForAReleaseOverItWithNoButtonHeld) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::pair<float, float>>> steps;
    const char* states;  // shown after each step
    const char* commands;
  };
  // A press on the other box captures it, so the button stays N until the record after the
  // release. A press on empty space captures nothing: the button shows P when the pointer arrives
  // with left held, but the release sends no command.
  const Case cases[] = {
      {"click", {{"m", {50, 50}}, {"dL", {}}, {"uL", {}}}, "O P O", "42:1"},
      {"drag out and back in", {{"m", {50, 50}}, {"dL", {}}, {"m", {250, 50}}, {"m", {50, 60}}, {"uL", {}}},
       "O P N P O", "42:1"},
      {"press on it, release outside", {{"m", {50, 50}}, {"dL", {}}, {"m", {250, 50}}, {"uL", {}}},
       "O P N N", ""},
      {"press elsewhere, release over it",
       {{"m", {250, 50}}, {"dL", {}}, {"m", {50, 50}}, {"uL", {}}, {"m", {51, 50}}}, "N N N N O", ""},
      {"press on empty space, release over it",
       {{"m", {400, 300}}, {"dL", {}}, {"m", {50, 50}}, {"uL", {}}}, "N N P O", ""},
      {"right press, left held at the release, then the left release",
       {{"m", {50, 50}}, {"dR", {}}, {"dL", {}}, {"uR", {}}, {"uL", {}}}, "O P P P O", "42:1"},
      {"middle click", {{"m", {50, 50}}, {"dM", {}}, {"uM", {}}}, "O P O", "42:4"},
      {"right click", {{"m", {50, 50}}, {"dR", {}}, {"uR", {}}}, "O P O", "42:2"},
  };
  for (const Case& c : cases) {
    build();
    EXPECT_EQ(shown(), "N");
    std::string states;
    for (const auto& st : c.steps) {
      act(st.first, st.second.first, st.second.second);
      states += (states.empty() ? "" : " ") + shown();
    }
    EXPECT_EQ(states, c.states) << c.what;
    EXPECT_EQ(commands.log, c.commands) << c.what;
    // The log belongs to the fixture and outlives each screen, so it is emptied between cases.
    commands.log.clear();
    delete screen;
    screen = nullptr;
    platformReleaseAllKeys();
    clearInput();
  }
}

// Hovering hides .normal even when there is no .over to replace it, so nothing is visible. The
// command does not depend on the state children.
TEST_F(Button, WithoutAnOverStateHoveringShowsNothing) {
  build(false);
  act("m", 50, 50);
  EXPECT_EQ(shown(), "");
  act("dL", 50, 50);
  EXPECT_EQ(shown(), "P");
  act("uL");
  EXPECT_EQ(commands.log, "42:1");
}

TEST_F(Button, AHiddenButtonIgnoresPointerInputAndShowsNormalAgain) {
  build();
  act("m", 50, 50);
  act("dL", 50, 50);
  EXPECT_EQ(shown(), "P");
  button->parent->setHidden(true);  // a hidden ancestor
  // The state falls back as soon as the ancestor is hidden, without waiting for an input record.
  EXPECT_EQ(shown(), "N");
  // This release ends the press made before hiding, and it must not send the command either.
  act("uL");
  act("m", 250, 50);
  act("m", 50, 50);
  act("dL");
  act("uL");
  EXPECT_EQ(commands.log, "");
  EXPECT_EQ(shown(), "N");
  GuiInputEvent ev;
  ev.type = GUIEV_BUTTON_DOWN;
  // Sending the event straight to the button bypasses the hit test, so the 0 shows that the button
  // refuses input by itself while an ancestor is hidden.
  EXPECT_EQ(button->dispatch(&ev, ROUTE_DIRECT), 0);
  button->parent->setHidden(false);
  // Showing the holder again does not bring back the hover or pressed state; the next pointer
  // record has to establish it.
  EXPECT_EQ(shown(), "N");
  act("m", 51, 50);
  act("dL");
  act("uL");
  EXPECT_EQ(commands.log, "42:1");
}

}  // namespace
