// Drawing the element tree: a pre-order walk, background, borders and text before the
// children, no clipping.
#include "gui/gui.h"

namespace {
// -1 and 1 stay; every other value means centre.
int normalAlign(int a) { return a == -1 || a == 1 ? a : 0; }
}  // namespace

void GuiScreen::renderElement(GuiElement* e) {
  if (!e || e->isHidden()) return;
  const GuiRect& p = e->paddingRect;
  const GuiRect& b = e->borderWidths;
  if (e->bgColor) renderer->fillRect(p.left, p.top, p.right, p.bottom, e->bgColor);
  // Four strips that overlap nowhere: each corner belongs to exactly one.
  const GuiColor4& c = e->borderColors;
  if (b.top > 0.0f && c.top) renderer->fillRect(p.left - b.left, p.top - b.top, p.right, p.top, c.top);
  if (b.left > 0.0f && c.left) renderer->fillRect(p.left - b.left, p.top, p.left, p.bottom + b.bottom, c.left);
  if (b.right > 0.0f && c.right) renderer->fillRect(p.right, p.top - b.top, p.right + b.right, p.bottom, c.right);
  if (b.bottom > 0.0f && c.bottom)
    renderer->fillRect(p.left, p.bottom, p.right + b.right, p.bottom + b.bottom, c.bottom);
  if (e->text[0] && e->textColor) {
    const GuiRect& r = e->contentRect;
    const int h = normalAlign(e->hAlign);
    const int v = normalAlign(e->vAlign);
    const float x = h < 0 ? r.left : h > 0 ? r.right : (r.left + r.right) * 0.5f;
    const float y = v < 0 ? r.top : v > 0 ? r.bottom : (r.top + r.bottom) * 0.5f;
    renderer->drawText(e->text, -1, x, y, h, v, e->textColor, e->textScale * scale);
  }
  for (int i = 0; i < e->children.size(); ++i) renderElement(e->children[i]);
}

void GuiScreen::render() {
  if (root) renderElement(root);
}
