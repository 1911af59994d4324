// Measuring (the size an element wants) and arranging (its four rectangles inside the
// parent's content box). The length fields are never changed: automatic values are resolved
// on local copies.
#include <initializer_list>

#include "gui/gui.h"
#include "gui/guiAssert.h"

namespace {
// The em size as a whole number of pixels; 8 without a screen.
float emSize(GuiScreen* screen) { return screen ? (float)(int)screen->getEmSize() : 8.0f; }

// Local copies of width and height with automatic ones replaced by the measured content.
void resolvedSize(GuiElement* e, GuiScreen* screen, GuiLen* w, GuiLen* h) {
  *w = e->width;
  *h = e->height;
  // One measurement serves both axes; with two fixed lengths the children aren't measured at all.
  if (w->isAuto() || h->isAuto()) {
    float cw = 0.0f, ch = 0.0f;
    e->measureContent(screen, &cw, &ch);
    if (w->isAuto()) *w = GuiPx(cw);
    if (h->isAuto()) *h = GuiPx(ch);
  }
}

// Percentages count against the result itself: s = fixed + pct * s, hence s = fixed / (1 - pct). A
// width of 20 pixels with 10 % padding on either side gives 20 / 0.8 = 25, of which each padding
// takes 2.5.
float sumToSize(float px, float em, float pct, float emPixels) {
  const float fixed = px + em * emPixels;
  // A percentage share of 100 or more is ignored rather than dividing by zero or less.
  return pct < 1.0f ? fixed / (1.0f - pct) : fixed;
}
}  // namespace

// Collects a sum in three units. A percentage counts only if it refers to the axis being measured,
// and an automatic length adds nothing.
void addLenTerm(const GuiLen& len, int32_t pctMode, float* px, float* em, float* pct) {
  switch (len.mode) {
    case GUILEN_AUTO: return;
    case GUILEN_PX: *px += len.value; return;
    case GUILEN_EM: *em += len.value; return;
    case GUILEN_PCT_W:
    case GUILEN_PCT_H:
      if (len.mode == pctMode) *pct += len.value * 0.01f;
      return;
  }
  guiAssertFailed("layout", 77, "!\"unknown GuiLen mode\"");
}

void GuiScreen::measureElement(GuiElement* e, float* w, float* h) {
  if (!e) {
    *w = *h = 0.0f;
    return;
  }
  const float em = getEmSize();
  *w = e->width.eval(em, 0.0f, 0.0f, 0.0f);
  *h = e->height.eval(em, 0.0f, 0.0f, 0.0f);
  if (e->text[0] && (e->width.isAuto() || e->height.isAuto())) {
    float tw = 0.0f, th = 0.0f;
    renderer->measureText(e->text, -1, &tw, &th, e->textScale * scale);
    if (e->width.isAuto()) *w = tw;
    if (e->height.isAuto()) *h = th;
  }
}

// Takes the largest of the element's own size and the children's outer sizes, not their sum:
// children are placed independently in the same content box and may overlap.
void GuiElement::measureContent(GuiScreen* screen, float* w, float* h) {
  *w = *h = 0.0f;
  if (screen) screen->measureElement(this, w, h);
  for (int i = 0; i < children.size(); ++i) {
    float cw = 0.0f, ch = 0.0f;
    children[i]->measure(screen, &cw, &ch);
    if (cw > *w) *w = cw;
    if (ch > *h) *h = ch;
  }
}

void GuiElement::measure(GuiScreen* screen, float* w, float* h) {
  const float em = emSize(screen);
  GuiLen lw, lh;
  resolvedSize(this, screen, &lw, &lh);

  float px = 0.0f, ems = 0.0f, pct = 0.0f;
  for (const GuiLen* l : {&margin.left, &border.left, &padding.left, &lw, &padding.right,
                          &border.right, &margin.right})
    addLenTerm(*l, GUILEN_PCT_W, &px, &ems, &pct);
  *w = sumToSize(px, ems, pct, em);

  px = ems = pct = 0.0f;
  for (const GuiLen* l : {&margin.top, &border.top, &padding.top, &lh, &padding.bottom,
                          &border.bottom, &margin.bottom})
    addLenTerm(*l, GUILEN_PCT_H, &px, &ems, &pct);
  *h = sumToSize(px, ems, pct, em);
}

// Automatic margins and paddings count as 0 at first, then split the space left over equally. In
// 100 pixels a size of 40 with both margins automatic gets 30 on each side; with only the near one
// automatic that margin gets 60 and the element sits at the far edge. The size must already be
// resolved, as it never takes a share.
float solveGuiLens(GuiLen& nearMargin, float nearBorder, GuiLen& nearPadding, const GuiLen& size,
                   GuiLen& farPadding, float farBorder, GuiLen& farMargin, float nearEdge,
                   float farEdge, float em, float refWidth, float refHeight) {
  float avail = farEdge - nearEdge;
  if (avail < 0.0f) avail = 0.0f;
  auto px = [&](const GuiLen& l) { return l.eval(em, refWidth, refHeight, 0.0f); };
  const float total = px(nearMargin) + nearBorder + px(nearPadding) + px(size) + px(farPadding) +
                      farBorder + px(farMargin);
  // With nothing left over the automatic lengths stay at 0, and an element that is too large runs
  // past the far edge.
  if (total >= avail) return total;
  GuiLen* flexible[4] = {&nearMargin, &nearPadding, &farPadding, &farMargin};
  int count = 0;
  for (GuiLen* l : flexible) count += l->isAuto();
  if (count == 0) return total;
  const float share = (avail - total) / (float)count;
  for (GuiLen* l : flexible)
    if (l->isAuto()) *l = GuiPx(share);
  return avail;
}

// Needs the parent's contentRect up to date, so the tree is arranged from the top down.
void GuiElement::arrange(GuiScreen* screen) {
  GuiRect ref = parent ? parent->contentRect
                       : screen ? screen->getRootRect() : GuiRect(0.0f, 0.0f, 640.0f, 480.0f);
  const float W = ref.right - ref.left;
  const float H = ref.bottom - ref.top;
  const float em = emSize(screen);

  GuiLen lw, lh;
  resolvedSize(this, screen, &lw, &lh);
  borderWidths = border.eval(em, W, H, 0.0f);
  // solveGuiLens writes pixel shares into these copies. In the fields themselves they would
  // replace the automatic mode, and a later layout at another size would have nothing left to
  // distribute.
  GuiLen4 m = margin;
  GuiLen4 p = padding;

  const float xTotal = solveGuiLens(m.left, borderWidths.left, p.left, lw, p.right,
                                    borderWidths.right, m.right, ref.left, ref.right, em, W, H);
  const float yTotal = solveGuiLens(m.top, borderWidths.top, p.top, lh, p.bottom,
                                    borderWidths.bottom, m.bottom, ref.top, ref.bottom, em, W, H);

  // The arguments run top, left, right, bottom.
  layoutRect = GuiRect(ref.top, ref.left, ref.left + xTotal, ref.top + yTotal);
  // Offsets move the finished box, and the children with it, without changing its size or the
  // shares solved above.
  layoutRect.offsetX(xOffset.eval(em, W, H, 0.0f));
  layoutRect.offsetY(yOffset.eval(em, W, H, 0.0f));

  paddingRect = layoutRect;
  paddingRect.inset(m.eval(em, W, H, 0.0f));
  paddingRect.inset(borderWidths);
  contentRect = paddingRect;
  contentRect.inset(p.eval(em, W, H, 0.0f));

  for (int i = 0; i < children.size(); ++i) children[i]->arrange(screen);
}
