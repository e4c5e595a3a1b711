#pragma once
// The window's drawing, as the engine's last subsystem: in the frame's draw step it renders
// the cameras, then the UI and the developer overlay through Dear ImGui. The run loop swaps.

#include "platform/backend/dev_overlay.h"
#include "platform/backend/frame_timing.h"
#include "platform/backend/renderer.h"
#include "platform/backend/ui_painter.h"
#include "platform/backend/window.h"
#include "platform/scene/engine.h"
#include "platform/services/display.h"

#include <optional>

union SDL_Event;
struct ImDrawList;

namespace lw::backend {

class Presenter final : public Subsystem {
 public:
  Presenter(Engine& engine, Window& window, FrameClock& clock);
  ~Presenter() override;

  // Makes ImGui's context, its SDL2 and OpenGL3 backends, the fonts and the renderer. False
  // when the renderer cannot run (the error is logged); the window then shows only the UI.
  bool Init(const RenderSettings& settings);

  void Draw() override;

  // The player's display wishes (DisplayOptions), applied when their revision moves: full
  // screen at once, the quality tier's drawing settings (the shadow map keeps the size it was
  // made with; a new size takes effect at the next start). `shadowMapSize` is --shadow-map.
  // Returns the frame cap to pace by (0: none).
  int ApplyDisplay(std::optional<int> shadowMapSize);

  // The overlay takes events while it is shown and the pointer or keyboard is over it.
  bool HandleEvent(const SDL_Event& e);
  DevOverlay& overlay() { return overlay_; }
  Renderer& renderer() { return renderer_; }
  bool drewThisFrame() const { return drew_; }
  void ResetFrame() { drew_ = false; }

 private:
  void DrawDebugLabels(ImDrawList& list, const Vec2& pixels, const Vec2& pixelsPerPoint);
  Engine& engine_;
  Window& window_;
  FrameClock& clock_;
  Renderer renderer_;
  UiPainter painter_;
  DevOverlay overlay_;
  bool imgui_ = false;
  bool rendererOk_ = false;
  bool drew_ = false;
  int displayRevision_ = -1;
  int frameCap_ = 0;
};

}  // namespace lw::backend
