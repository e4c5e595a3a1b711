/*
 * Turns stored anchors, pivots, offsets and sizes into UiRect fields, from which the box's
 * rectangle is later computed. A box with two placements gets the one matching its canvas's shape,
 * and a grid writes a fresh place into each active child with a UiRect. Both start again from the
 * current canvas or box size on every call and overwrite what those fields held.
 */
#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>

namespace lw {

Placement Placement::At(const Vec2& anchor, const Vec2& position, const Vec2& size) {
  return {anchor, anchor, anchor, position, size};
}

Placement Placement::Of(const UiRect& r) { return {r.anchorMin, r.anchorMax, r.pivot, r.anchoredPosition, r.sizeDelta}; }

void Placement::ApplyTo(UiRect& r) const {
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.pivot = pivot;
  r.anchoredPosition = anchoredPosition;
  r.sizeDelta = sizeDelta;
}

bool AspectPlacement::Portrait() const {
  const UiRect* r = GetComponent<UiRect>();
  const Canvas* c = r ? r->canvas() : nullptr;
  if (!c) return false;
  const Vec2 s = c->size();
  return s.y > s.x;
}

void AspectPlacement::Apply() {
  if (UiRect* r = GetComponent<UiRect>()) (Portrait() ? portrait : landscape).ApplyTo(*r);
}

AspectPlacement& PlaceInPortrait(GameObject& o, const Placement& portrait) {
  AspectPlacement* p = o.GetComponent<AspectPlacement>();
  if (!p) {
    p = &o.AddComponent<AspectPlacement>();
    // Captured only when the component is first added: on a later call the box may already hold
    // its portrait values.
    if (const UiRect* r = o.GetComponent<UiRect>()) p->landscape = Placement::Of(*r);
  }
  p->portrait = portrait;
  p->Apply();
  return *p;
}

int WrapGrid::Columns() const {
  const UiRect* r = GetComponent<UiRect>();
  const double width = r ? r->LocalRect().w : 0;
  const double step = std::max(1.0, cell.x + spacing.x);
  // n cells need only n - 1 gaps, so one gap is added to the width: (640 + 20) / 220 gives 3
  // columns.
  double fit = std::floor((width + spacing.x) / step);
  if (!std::isfinite(fit)) fit = 1;
  int columns = static_cast<int>(std::clamp(fit, 1.0, 1000.0));
  if (maxColumns > 0) columns = std::min(columns, maxColumns);
  return columns;
}

void WrapGrid::Arrange() {
  const UiRect* own = GetComponent<UiRect>();
  if (!own) return;
  int count = 0;
  for (const auto& child : gameObject().children())
    if (child && child->activeSelf() && child->GetComponent<UiRect>()) ++count;
  if (count == 0) return;
  const int columns = std::min(Columns(), count);
  int i = 0;
  for (const auto& child : gameObject().children()) {
    if (!child || !child->activeSelf()) continue;
    UiRect* r = child->GetComponent<UiRect>();
    if (!r) continue;
    const int row = i / columns, col = i % columns;
    // The last row is centred on its own.
    const int inRow = std::min(columns, count - row * columns);
    // With five cells of 200 and gaps of 20 in three columns, the last row is 420 wide and its
    // centres fall at -110 and 110.
    const double rowWidth = inRow * cell.x + (inRow - 1) * spacing.x;
    const double x = -rowWidth / 2 + cell.x / 2 + col * (cell.x + spacing.x);
    const double y = -cell.y / 2 - row * (cell.y + spacing.y);
    r->Place({0.5, 1}, {x, y}, cell);
    // Place() also set the pivot to the top anchor, but y is the cell's centre.
    r->pivot = {0.5, 0.5};
    ++i;
  }
}

}  // namespace lw
