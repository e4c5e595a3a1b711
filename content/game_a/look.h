#pragma once
// Game A's look input in its gameplay scene. One object ("LookInput", made before the main camera
// so that it samples first each frame) carries the sampler of the touch-input package's sticks
// and buttons (KAVO_InputControl) and the smoothed, clamped look (KAVO_SmoothMouseLook, in its
// third-person setting: it keeps facing the player and only counts the heading and pitch); the
// touch mode's look area carries the drag-to-aim element (KAVO_TouchAim) over two stand-in pivots.
// KavoOrbitLook hands what they turned each frame to the shooter camera's orbit, which reads no
// axes of its own here: the mouse, a game pad's right stick (both under "Mouse X"/"Mouse Y"), the
// package's look stick ("Joystick Look X"/"Y", with its dead zone and accelerated response) and the
// touch drags all turn the one orbit, so nothing turns the view twice or against another.

#include "game_a/input/look_input.h"
#include "platform/packages/shooter_template.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::content::game_a {

// Turns the shooter camera by the look behaviours' turn of this frame. The smoothed look and the
// touch aim count in look-axis units (sensitivity 1, 0.1 per pixel of drag), so the camera's own
// per-axis sensitivities and pitch limits still decide how far the view goes.
class KavoOrbitLook final : public Behaviour {
  LW_BEHAVIOUR(KavoOrbitLook)
 public:
  Ref<ShooterCamera> orbit;
  Ref<::lw::game_a::KAVO_SmoothMouseLook> look;
  Ref<::lw::game_a::KAVO_TouchAim> touchAim;  // its drags count in the touch mode only
  // Dialogs answered with the pointer while the game runs (the mission statement, the outcome):
  // while one shows, the view stays put and the cursor is free and shown, whatever the smoothed
  // look asked for this frame.
  std::vector<Ref<GameObject>> pointerDialogs;

  void OnFrame() override;

  static void Describe(ClassBuilder<KavoOrbitLook>& c);

 private:
  bool lookPrimed_ = false, aimPrimed_ = false;
  double lastX_ = 0, lastY_ = 0, lastAimX_ = 0, lastAimY_ = 0;
  WarnOnce warnings_;
};

// The look input's object; make it before the main camera.
GameObject& BuildKavoLookInput(Scene& s);
// Wires it to the player, the camera (whose orbit then reads no axes itself) and the touch mode's
// look area (a UI rect, which gets the drag-to-aim element).
void WireKavoLookInput(Scene& s, GameObject& lookInput, GameObject& player, GameObject& camera, GameObject& lookArea);

}  // namespace lw::content::game_a
