#pragma once
// Layouts that follow the shape of a canvas's area, so that a screen built for landscape also
// lays out on a portrait phone: a box placed one way when the area is wider than tall and
// another way when it is taller, and a grid that wraps its cells into as many columns as fit.

#include "platform/ui/ui.h"

namespace lw {

// Where a box sits in its parent (the fields of UiRect).
struct Placement {
  Vec2 anchorMin{0.5, 0.5}, anchorMax{0.5, 0.5}, pivot{0.5, 0.5}, anchoredPosition{0, 0}, sizeDelta{100, 100};
  // A fixed size at a point of the parent (as UiRect::Place).
  static Placement At(const Vec2& anchor, const Vec2& position, const Vec2& size);
  static Placement Of(const UiRect& r);
  void ApplyTo(UiRect& r) const;
};

// A box with a second placement for portrait areas; each frame the one for the canvas's shape
// is applied (so the layout follows a turned phone or a resized window). PlaceInPortrait adds
// one with the box as built for landscape.
class AspectPlacement final : public Behaviour {
  LW_BEHAVIOUR(AspectPlacement)
 public:
  Placement landscape, portrait;

  // Whether the canvas's area of this box is taller than wide.
  bool Portrait() const;
  void Apply();
  void OnEnable() override { Apply(); }
  void OnFrame() override { Apply(); }
};

// Gives `o` (which has a UiRect) a portrait placement; returns it.
AspectPlacement& PlaceInPortrait(GameObject& o, const Placement& portrait);

// Arranges the active children of its box in rows of equal cells, centred, as many to a row as
// fit its width (at least one, at most `maxColumns` when that is above 0), from the top down.
class WrapGrid final : public Behaviour {
  LW_BEHAVIOUR(WrapGrid)
 public:
  Vec2 cell{200, 200};
  Vec2 spacing{20, 20};
  int maxColumns = 0;

  // Columns a row takes at this box's present width.
  int Columns() const;
  void Arrange();
  void OnEnable() override { Arrange(); }
  void OnFrame() override { Arrange(); }
};

}  // namespace lw
