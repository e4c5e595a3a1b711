#pragma once
// The developer overlay (F1): ImGui windows with the frame's time split into logic, physics,
// animation and drawing, the frame rate, object and body counts, the renderer's figures, and a
// live tree of the scene's objects with their active flags and their behaviours' fields.

#include "platform/backend/frame_timing.h"
#include "platform/backend/renderer.h"
#include "platform/scene/engine.h"

#include <array>

namespace lw::backend {

class DevOverlay {
 public:
  void Toggle() { visible_ = !visible_; }
  bool visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }

  // Keeps the figures; called once a frame whether shown or not.
  void Record(const FrameTimes& t);
  // Draws the windows (inside an ImGui frame) when shown.
  void Draw(Engine& engine, const RenderStats& render);

 private:
  static constexpr int kHistory = 120;
  bool visible_ = false;
  std::array<float, kHistory> frameMs_{};
  int head_ = 0;
  FrameTimes smooth_;
  bool primed_ = false;
};

}  // namespace lw::backend
