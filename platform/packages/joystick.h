#pragma once
// The on-screen joystick package: named axes in [-1, 1] that on-screen sticks set while a
// pointer drags them, exactly 0 when released. Input scripts can hold them by name.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace lw {

class JoystickAxes final : public Subsystem {
 public:
  explicit JoystickAxes(Engine& engine) : engine_(engine) {}

  void Register(std::string_view axis);
  bool IsRegistered(std::string_view axis) const { return axes_.count(std::string(axis)) > 0; }
  // Unknown names read 0 with one warning.
  double GetAxis(std::string_view axis) const;
  void Set(std::string_view axis, double value);  // clamped to [-1, 1]
  // A script's hold wins over the sticks until released.
  void Hold(std::string_view axis, double value);
  void ReleaseHold(std::string_view axis);

  void AppPause(bool paused) override;

 private:
  struct State {
    double value = 0;
    bool held = false;
    double heldValue = 0;
  };
  Engine& engine_;
  std::unordered_map<std::string, State> axes_;
  // Keyed by the unknown axis name itself: that is all this object warns about.
  mutable WarnOnce warnings_;
};

inline JoystickAxes* JoystickOf(Engine& engine) { return engine.GetSubsystem<JoystickAxes>(); }

// An on-screen stick: the pointer's offset from the stick's centre, over `radius` canvas
// units, gives the two axes.
class OnScreenJoystick final : public PointerTarget {
  LW_BEHAVIOUR(OnScreenJoystick)
 public:
  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  double radius = 90;  // canvas units
  Vec2 knob{0, 0};     // the knob's offset for drawing, -1..1 per axis

  void OnCreate() override;
  void OnDisable() override;
  void PointerDown(int pointer, const Vec2& position) override;
  void PointerDrag(int pointer, const Vec2& position, const Vec2& delta) override;
  void PointerUp(int pointer, const Vec2& position, bool inside) override;
  static void Describe(ClassBuilder<OnScreenJoystick>& c) {
    c.Field("horizontalAxis", &OnScreenJoystick::horizontalAxis).Field("verticalAxis", &OnScreenJoystick::verticalAxis);
  }

 private:
  void Move(const Vec2& position);
  void Center();
};

}  // namespace lw
