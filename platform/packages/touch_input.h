#pragma once
// The touch-input package: swipe axes of a look area (the drag of this frame, in canvas
// units times a sensitivity; 0 in a frame without drag), named touch buttons, and a cursor
// (the last touched point).

#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lw {

class TouchInput final : public Subsystem {
 public:
  explicit TouchInput(Engine& engine) : engine_(engine) {}

  void RegisterAxis(std::string_view axis);
  bool IsAxis(std::string_view axis) const { return axes_.count(std::string(axis)) > 0; }
  // This frame's swipe; unknown names read 0 with one warning.
  double GetAxis(std::string_view axis) const;
  void AddSwipe(std::string_view axis, double amount);  // accumulates until the next frame
  void Hold(std::string_view axis, double value);       // scripts: this value every frame until released
  void ReleaseHold(std::string_view axis);

  // The standard control set of the package: the sticks, triggers, D-pad and wheel axes, and
  // the named buttons (fire, zoom, reload, ..., the weapon slots) a look-input sampler reads.
  static const std::vector<std::string_view>& StandardAxes();
  static const std::vector<std::string_view>& StandardButtons();
  // Registers the standard axes here and the standard buttons with the virtual buttons.
  void RegisterStandardSet();
  // An axis in either control mode: the touch value (a swipe or a held value) plus, in the simple
  // mode, the engine input's axis of the same name where the input has one (mouse, pad, wheel), in
  // the input's units (the mouse's delta times its sensitivity: look units, like a swipe's).
  double ReadAxis(std::string_view axis) const;
  // A standard button, in either mode (the virtual buttons map keys in the simple mode).
  bool ReadButton(std::string_view button) const;
  bool ReadButtonDown(std::string_view button) const;
  bool ReadButtonUp(std::string_view button) const;

  // The player's factor on look-area drags and whether their vertical look is turned over.
  void SetLookSettings(LookSettings settings);
  LookSettings lookSettings() const { return look_; }

  Vec2 cursor() const { return cursor_; }
  void SetCursor(const Vec2& p) { cursor_ = p; }

  void BeginFrame() override;

 private:
  struct State {
    double pending = 0;
    double value = 0;
    bool held = false;
    double heldValue = 0;
  };
  Engine& engine_;
  std::unordered_map<std::string, State> axes_;
  // Keyed by the unknown axis name itself: that is all this object warns about.
  mutable WarnOnce warnings_;
  Vec2 cursor_{0, 0};
  LookSettings look_{};
};

inline TouchInput* TouchInputOf(Engine& engine) { return engine.GetSubsystem<TouchInput>(); }

// A look area: drags over it feed two swipe axes.
class TouchLookArea final : public PointerTarget {
  LW_BEHAVIOUR(TouchLookArea)
 public:
  std::string horizontalAxis = "Mouse X";
  std::string verticalAxis = "Mouse Y";
  double sensitivity = 0.1;  // axis units per canvas unit dragged

  void OnCreate() override;
  void PointerDown(int pointer, const Vec2& position) override;
  void PointerDrag(int pointer, const Vec2& position, const Vec2& delta) override;
  static void Describe(ClassBuilder<TouchLookArea>& c) {
    c.Field("horizontalAxis", &TouchLookArea::horizontalAxis).Field("verticalAxis", &TouchLookArea::verticalAxis);
  }
};

}  // namespace lw
