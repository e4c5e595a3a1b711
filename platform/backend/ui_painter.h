#pragma once
// Draws our UI widgets with Dear ImGui's draw lists. ImGui only draws here: the widgets, their
// layout and their pointer handling are our own (platform/ui/ui.h).
//
// Canvases are drawn in sort order, only shown ones, each subtree in tree order (later on top).
// Images: colour, fill (horizontal, vertical, radial), sprite pictures by id, or a camera's
// render texture by its id. Texts: size scaled with the canvas, colour, alignment, UTF-8,
// newlines and word wrap. Sliders: track, fill and handle. Buttons tint their image: darker
// while pressed, grey when not interactable. The on-screen stick and buttons are drawn in the
// touch control mode only. Immediate-mode labels come last.

#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <functional>
#include <string_view>

struct ImDrawList;
struct ImFont;

namespace lw::backend {

// Screen pixels (origin bottom left, as the widgets have them) to ImGui's points (origin top
// left; a high-DPI framebuffer has several pixels a point).
struct ScreenMapping {
  Vec2 screenPixels{1280, 720};
  Vec2 pixelsPerPoint{1, 1};
};

class UiPainter {
 public:
  // Adds the fonts to ImGui's atlas (DejaVu Sans and Sans Bold where installed, else ImGui's
  // own font) before the renderer backend builds it. Needs a current ImGui context.
  void LoadFonts(Log& log);

  // The GL texture of a render texture id, 0 when there is none.
  using TextureLookup = std::function<uint32_t(std::string_view id)>;
  void Paint(Engine& engine, ImDrawList& list, const ScreenMapping& mapping, const TextureLookup& textures);

  bool hasTrueTypeFont() const { return trueType_; }

 private:
  ImFont* FontFor(double pixels, bool bold) const;

  static constexpr int kSizes = 3;
  ImFont* regular_[kSizes] = {};
  ImFont* bold_[kSizes] = {};
  float sizes_[kSizes] = {};
  ImFont* overlay_ = nullptr;
  bool trueType_ = false;
};

// Draws the little picture of a sprite id into a box (ImGui points). False for unknown ids.
bool DrawSpritePicture(ImDrawList& list, std::string_view sprite, float x0, float y0, float x1, float y1,
                       float alpha);

}  // namespace lw::backend
