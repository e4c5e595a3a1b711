#pragma once
// Game A's look input: a sampler of the touch-input package's sticks, triggers, D-pad and buttons
// into plain fields (KAVO_InputControl), a look behaviour that turns its object from that input
// with clamped, smoothed heading and pitch (KAVO_SmoothMouseLook), and a drag-to-aim element that
// turns a heading pivot and a pitch pivot (KAVO_TouchAim).
//
// Sound behaviour where the literal rules break: a dead zone of 1 or more reads the sticks as 0
// (no division by zero); a zero look direction keeps the current rotation; the touch aim's pitch
// read back in [0, 360) is taken in (-180, 180] before it is clamped, so a pivot looking slightly
// up starts slightly up, not at the upper stop.

#include "platform/core/math.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw::game_a {

class KAVO_InputControl final : public Behaviour {
  LW_BEHAVIOUR(KAVO_InputControl)
 public:
  // ---- hold and press flags of the package's buttons ----
  bool fireHold = false, firePress = false, zoomHold = false, zoomPress = false;
  bool reloadPress = false, fireModePress = false, jumpHold = false, jumpPress = false;
  bool crouchHold = false, proneHold = false, sprintHold = false, leanLeftHold = false, leanRightHold = false;
  bool useHold = false, usePress = false, usePressUp = false, toggleCameraHold = false, toggleCameraDown = false;
  bool grenadeHold = false, meleePress = false, flashlightPress = false, holsterPress = false, dropPress = false;
  bool bulletTimePress = false, deadzonePress = false, helpPress = false, menuPress = false, pausePress = false;
  bool selectNextPress = false, selectPrevPress = false, selectGrenPress = false;
  bool selectWeap1Press = false, selectWeap2Press = false, selectWeap3Press = false, selectWeap4Press = false,
       selectWeap5Press = false, selectWeap6Press = false, selectWeap7Press = false, selectWeap8Press = false,
       selectWeap9Press = false, selectWeap0Press = false;
  double mouseWheel = 0;
  bool leftHold = false, rightHold = false, forwardHold = false, backHold = false;
  double moveXButton = 0, moveYButton = 0;
  double deadzone = 0.25;
  Vec2 moveInput{0, 0}, lookInput{0, 0};
  double moveX = 0, moveY = 0;
  double lookX = 0, lookY = 0;
  // ---- the D-pad: held, pressed on its first frame, and whether that press was reported ----
  bool xPadRightHold = false, xPadLeftHold = false, xPadUpHold = false, xPadDownHold = false;
  bool xPadRightPress = false, xPadLeftPress = false, xPadUpPress = false, xPadDownPress = false;
  bool xPadRightState = false, xPadLeftState = false, xPadUpState = false, xPadDownState = false;

  void OnCreate() override;
  void OnFrame() override;

  // The look stick's accelerating response: input x 0.25 x (|input| x 4) x smoothed frame time x 60.
  double AccelerateInput(float input) const;
  // A stick through the radial dead zone.
  Vec2 DeadZone(const Vec2& stick) const;

  static void Describe(ClassBuilder<KAVO_InputControl>& c);

 private:
  struct PadAxis {
    bool *posHold, *negHold, *posPress, *negPress, *posState, *negState;
  };
  void Pad(double value, const PadAxis& a);
};

class KAVO_SmoothMouseLook final : public Behaviour {
  LW_BEHAVIOUR(KAVO_SmoothMouseLook)
 public:
  static constexpr double kTouchDelay = 1;        // seconds look input is ignored after enabling
  static constexpr double kPlayerMovedWindow = 0.1;

  Ref<KAVO_InputControl> InputComponent;
  Ref<GameObject> playerObj;
  double sensitivity = 4;
  double sensitivityAmt = 4;
  double minimumX = -360, maximumX = 360;
  double minimumY = -85, maximumY = 85;
  double rotationX = 0, rotationY = 0;
  Quat xQuaternion = kQuatIdentity, yQuaternion = kQuatIdentity;
  double inputY = 0;
  double smoothSpeed = 0.35;
  double playerMovedTime = 0;
  Quat originalRotation = kQuatIdentity;
  bool dzAiming = false;
  bool invertVerticalLook = false;
  bool thirdPerson = false;

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  void EnableTouch();

  static void Describe(ClassBuilder<KAVO_SmoothMouseLook>& c);
};

// On a UI element: drags over it turn the heading pivot and tilt the pitch pivot.
class KAVO_TouchAim final : public PointerTarget {
  LW_BEHAVIOUR(KAVO_TouchAim)
 public:
  Ref<Transform> objectToRotateH;
  Ref<Transform> objectToRotateV;
  double orbitX = 0, orbitY = 0;
  double minOrbitY = -20, maxOrbitY = 80;
  double smoothing = 0.02;  // degrees per pixel dragged

  void OnStart() override;
  void PointerDrag(int pointer, const Vec2& position, const Vec2& delta) override;

  static void Describe(ClassBuilder<KAVO_TouchAim>& c);
};

}  // namespace lw::game_a
