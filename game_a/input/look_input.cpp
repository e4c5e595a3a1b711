/*
 * Samples touch-package input into per-frame fields and turns look input into rotations. The
 * sampler overwrites its fields in OnFrame, and the look behaviour reads lookX and lookY from the
 * sampler on its own object, adds them to two running angles and rebuilds the rotation from a base
 * heading taken on enabling. Nothing here orders those two OnFrame calls, so the look may act on
 * the previous frame's sample. The drag aim shares no state with either: it is driven by pointer
 * events and keeps its own two angles.
 */
#include "game_a/input/look_input.h"

#include "platform/input/input.h"
#include "platform/packages/touch_input.h"
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

namespace lw::game_a {

namespace {

// An angle read back in [0, 360) as the signed angle in (-180, 180].
double Signed(double degrees) {
  // fmod keeps the sign of its input, so the remainder lies between -360 and 360 and one
  // correction is enough: 350 becomes -10, and -180 becomes 180.
  double a = std::fmod(degrees, 360.0);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

}  // namespace

// ---------------------------------------------------------------- KAVO_InputControl

void KAVO_InputControl::OnCreate() {
  if (TouchInput* t = TouchInputOf(engine())) t->RegisterStandardSet();
}

Vec2 KAVO_InputControl::DeadZone(const Vec2& stick) const {
  const double m = std::hypot(stick.x, stick.y);
  // A dead zone of the whole range (or more) leaves nothing to scale into.
  if (!(deadzone < 1) || !std::isfinite(m) || m < deadzone) return {0, 0};
  // With a dead zone of 0, a centred stick gets past the test above and would divide by zero
  // below.
  if (m <= 0.00001) return {0, 0};
  const double k = (m - deadzone) / (1 - deadzone) / m;
  return {stick.x * k, stick.y * k};
}

double KAVO_InputControl::AccelerateInput(float input) const {
  return input * 0.25 * (std::fabs(input) * 4) * time().smoothFrameTime() * 60;
}

// The state flag remembers that a direction was already down, so the press is computed before the
// state is set: two frames at 1 give posPress true, then false. Each direction clears the other's
// state, so swinging straight from right to left still counts as a new press.
void KAVO_InputControl::Pad(double value, const PadAxis& a) {
  if (value > 0) {
    *a.posHold = true;
    *a.negHold = false;
    *a.negState = false;
    *a.posPress = !*a.posState;
    *a.posState = true;
  } else if (value < 0) {
    *a.negHold = true;
    *a.posHold = false;
    *a.posState = false;
    *a.negPress = !*a.negState;
    *a.negState = true;
  } else {
    *a.posHold = *a.negHold = *a.posPress = *a.negPress = *a.posState = *a.negState = false;
  }
  // The branches above leave the opposite press flag alone. If the axis goes from 1 to -1 on the
  // frame after a press, posPress would otherwise stay true beside negPress.
  if (value > 0) *a.negPress = false;
  if (value < 0) *a.posPress = false;
}

// Without the touch package the fields keep their last values; they are not reset.
void KAVO_InputControl::OnFrame() {
  const TouchInput* t = TouchInputOf(engine());
  if (!t) return;
  // Opposite directions held together cancel to 0. The four direction flags are only read here, so
  // they stay set until their setter clears them.
  moveXButton = leftHold && !rightHold ? -1 : rightHold && !leftHold ? 1 : 0;
  moveYButton = forwardHold && !backHold ? 1 : backHold && !forwardHold ? -1 : 0;
  moveInput = DeadZone({t->ReadAxis("Joystick Move X"), t->ReadAxis("Joystick Move Y")});
  lookInput = DeadZone({t->ReadAxis("Joystick Look X"), t->ReadAxis("Joystick Look Y")});
  moveX = moveXButton + moveInput.x;
  moveY = moveYButton + moveInput.y;
  // The mouse axes are added as read; only the stick, already through the dead zone, is squared
  // and scaled by frame time.
  lookX = t->ReadAxis("Mouse X") + AccelerateInput(static_cast<float>(lookInput.x));
  lookY = t->ReadAxis("Mouse Y") + AccelerateInput(static_cast<float>(lookInput.y));
  fireHold = t->ReadAxis("Xbox R Trigger") > 0.1 || t->ReadButton("Fire");
  zoomHold = t->ReadAxis("Xbox L Trigger") > 0.1 || t->ReadButton("Zoom");
  // The pointers are positional and must follow PadAxis: hold, press, state, with the positive
  // direction first in each pair.
  Pad(t->ReadAxis("Xbox Dpad X"), {&xPadRightHold, &xPadLeftHold, &xPadRightPress, &xPadLeftPress, &xPadRightState,
                                   &xPadLeftState});
  Pad(t->ReadAxis("Xbox Dpad Y"),
      {&xPadUpHold, &xPadDownHold, &xPadUpPress, &xPadDownPress, &xPadUpState, &xPadDownState});
  mouseWheel = t->ReadAxis("Mouse Scroll Wheel");

  enum Kind { Held, Pressed, Released };
  struct Flag {
    bool KAVO_InputControl::*flag;
    const char* button;
    Kind kind;
  };
  // A button may have several rows, one per kind: "Use" feeds a held, a pressed and a released
  // flag. The names must match those the touch package knows.
  static constexpr Flag kFlags[] = {
      {&KAVO_InputControl::firePress, "Fire", Pressed},
      {&KAVO_InputControl::zoomPress, "Zoom", Pressed},
      {&KAVO_InputControl::reloadPress, "Reload", Pressed},
      {&KAVO_InputControl::fireModePress, "Fire Mode", Pressed},
      {&KAVO_InputControl::jumpHold, "Jump", Held},
      {&KAVO_InputControl::jumpPress, "Jump", Pressed},
      {&KAVO_InputControl::crouchHold, "Crouch", Held},
      {&KAVO_InputControl::proneHold, "Prone", Held},
      {&KAVO_InputControl::sprintHold, "Sprint", Held},
      {&KAVO_InputControl::leanLeftHold, "Lean Left", Held},
      {&KAVO_InputControl::leanRightHold, "Lean Right", Held},
      {&KAVO_InputControl::useHold, "Use", Held},
      {&KAVO_InputControl::usePress, "Use", Pressed},
      {&KAVO_InputControl::usePressUp, "Use", Released},
      {&KAVO_InputControl::toggleCameraHold, "Toggle Camera", Held},
      {&KAVO_InputControl::toggleCameraDown, "Toggle Camera", Pressed},
      {&KAVO_InputControl::grenadeHold, "Throw Grenade", Held},
      {&KAVO_InputControl::meleePress, "Melee Attack", Pressed},
      {&KAVO_InputControl::flashlightPress, "Toggle Flashlight", Pressed},
      {&KAVO_InputControl::holsterPress, "Holster Weapon", Pressed},
      {&KAVO_InputControl::dropPress, "Drop Weapon", Pressed},
      {&KAVO_InputControl::bulletTimePress, "Bullet Time", Pressed},
      {&KAVO_InputControl::deadzonePress, "Toggle Deadzone Aiming", Pressed},
      {&KAVO_InputControl::helpPress, "Help", Pressed},
      {&KAVO_InputControl::menuPress, "Main Menu", Pressed},
      {&KAVO_InputControl::pausePress, "Pause", Pressed},
      {&KAVO_InputControl::selectNextPress, "Select Next Weapon", Pressed},
      {&KAVO_InputControl::selectPrevPress, "Select Previous Weapon", Pressed},
      {&KAVO_InputControl::selectGrenPress, "Select Next Grenade", Pressed},
      {&KAVO_InputControl::selectWeap1Press, "Select Weapon 1", Pressed},
      {&KAVO_InputControl::selectWeap2Press, "Select Weapon 2", Pressed},
      {&KAVO_InputControl::selectWeap3Press, "Select Weapon 3", Pressed},
      {&KAVO_InputControl::selectWeap4Press, "Select Weapon 4", Pressed},
      {&KAVO_InputControl::selectWeap5Press, "Select Weapon 5", Pressed},
      {&KAVO_InputControl::selectWeap6Press, "Select Weapon 6", Pressed},
      {&KAVO_InputControl::selectWeap7Press, "Select Weapon 7", Pressed},
      {&KAVO_InputControl::selectWeap8Press, "Select Weapon 8", Pressed},
      {&KAVO_InputControl::selectWeap9Press, "Select Weapon 9", Pressed},
      {&KAVO_InputControl::selectWeap0Press, "Select Weapon 0", Pressed},
  };
  // Every listed flag is rewritten each frame, so a value set from outside lasts only until the
  // next pass.
  for (const Flag& f : kFlags) {
    this->*f.flag = f.kind == Held      ? t->ReadButton(f.button)
                    : f.kind == Pressed ? t->ReadButtonDown(f.button)
                                        : t->ReadButtonUp(f.button);
  }
}

void KAVO_InputControl::Describe(ClassBuilder<KAVO_InputControl>& c) {
  c.Field("deadzone", &KAVO_InputControl::deadzone)
      .Field("lookX", &KAVO_InputControl::lookX)
      .Field("lookY", &KAVO_InputControl::lookY)
      .Field("moveX", &KAVO_InputControl::moveX)
      .Field("moveY", &KAVO_InputControl::moveY)
      .Field("fireHold", &KAVO_InputControl::fireHold)
      .Field("zoomHold", &KAVO_InputControl::zoomHold);
}

// ---------------------------------------------------------------- KAVO_SmoothMouseLook

void KAVO_SmoothMouseLook::OnEnable() {
  InputComponent = GetComponent<KAVO_InputControl>();
  if (!InputComponent)
    log().Warn("KAVO_SmoothMouseLook: {} has no KAVO_InputControl; it does not turn", gameObject().Path());
  // Or-ing keeps the body's other constraints while stopping physics from turning it against this
  // behaviour.
  if (Rigidbody* body = GetComponent<Rigidbody>()) body->constraints |= kFreezeRotation;
  // Only the heading is kept, so pitch limits are measured from level.
  originalRotation = math::Euler(0, transform().eulerAngles().y, 0);
  // OnFrame uses this copy, so a change to sensitivity takes effect at the next enabling.
  sensitivityAmt = sensitivity;
  if (Input* in = InputOf(engine())) in->SetCursorVisible(false);
  dzAiming = true;
  ScheduleCall("EnableTouch", kTouchDelay);
}

void KAVO_SmoothMouseLook::EnableTouch() { dzAiming = false; }

// The next OnEnable takes the current heading as its base, so leftover angles would count twice:
// base 90 plus 30 leaves the object at 120, and enabling again with 30 still stored would turn it
// to 150.
void KAVO_SmoothMouseLook::OnDisable() {
  rotationX = 0;
  rotationY = 0;
  inputY = 0;
}

void KAVO_SmoothMouseLook::OnFrame() {
  // In third person this facing is the final rotation; otherwise it is the starting point of the
  // smoothing below.
  if (GameObject* p = playerObj.get()) {
    const Vec3 to = p->transform().position() - transform().position();
    transform().SetRotation(math::LookRotation(to, kVecUp, transform().rotation()));  // zero: stays
  }
  const double scale = time().timeScale();
  const double smooth = time().smoothFrameTime();
  Input* in = InputOf(engine());
  // Also guards the division by scale further down. Returning here freezes the angles during a
  // pause and frees the cursor.
  if (scale == 0 || smooth == 0) {
    if (in) {
      in->SetCursorLocked(false);
      in->SetCursorVisible(true);
    }
    return;
  }
  if (in) {
    in->SetCursorLocked(true);
    in->SetCursorVisible(false);
  }
  const KAVO_InputControl* input = InputComponent.get();
  if (!dzAiming && input) {
    rotationX += input->lookX * sensitivityAmt * scale;
    rotationY += (invertVerticalLook ? -1 : 1) * input->lookY * sensitivityAmt * scale;
  }
  // Wrapping first keeps the heading from growing without bound: 370 becomes 10, the same
  // direction. Each minimum must not exceed its maximum, as std::clamp requires.
  rotationX = std::clamp(std::fmod(rotationX, 360.0), minimumX, maximumX);
  rotationY = std::clamp(std::fmod(rotationY, 360.0), minimumY, maximumY);
  inputY = rotationY;
  xQuaternion = math::AngleAxis(rotationX, kVecUp);
  yQuaternion = math::AngleAxis(rotationY, Vec3{-1, 0, 0});
  if (thirdPerson) return;
  // Heading is applied before pitch, so the tilt is about the turned object's own side axis;
  // swapping them would bring in roll.
  const Quat target = originalRotation * xQuaternion * yQuaternion;
  // At time scale 1 and 1/60 s, smoothSpeed 0.35 covers 35% of the remaining turn per frame.
  // Within 0.1 game seconds of playerMovedTime the target is taken at once, without lag.
  if (time().gameTime() > playerMovedTime + kPlayerMovedWindow) {
    transform().SetRotation(math::Slerp(transform().rotation(), target, smoothSpeed * smooth * 60 / scale));
  } else {
    transform().SetRotation(target);
  }
  // Interpolating between two rotations can add roll, so it is stripped after either path.
  const Vec3 e = transform().eulerAngles();
  transform().SetEulerAngles({e.x, e.y, 0});
}

void KAVO_SmoothMouseLook::Describe(ClassBuilder<KAVO_SmoothMouseLook>& c) {
  c.Field("sensitivity", &KAVO_SmoothMouseLook::sensitivity)
      .Field("rotationX", &KAVO_SmoothMouseLook::rotationX)
      .Field("rotationY", &KAVO_SmoothMouseLook::rotationY)
      .Field("dzAiming", &KAVO_SmoothMouseLook::dzAiming)
      .Field("thirdPerson", &KAVO_SmoothMouseLook::thirdPerson)
      .Field("invertVerticalLook", &KAVO_SmoothMouseLook::invertVerticalLook);
  c.Op("EnableTouch", &KAVO_SmoothMouseLook::EnableTouch);
}

// ---------------------------------------------------------------- KAVO_TouchAim

void KAVO_TouchAim::OnStart() {
  // Sets the rate for the whole engine, not just this element.
  engine().SetTargetFrameRate(60);
  if (Transform* h = objectToRotateH.get()) orbitX = h->localEulerAngles().y;
  if (Transform* v = objectToRotateV.get()) orbitY = Signed(v->localEulerAngles().x);
}

void KAVO_TouchAim::PointerDrag(int, const Vec2&, const Vec2& delta) {
  // A NaN added to orbitX would never leave it, and std::clamp would not remove one from orbitY.
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  // At 0.02 degrees per pixel, a delta of (100, 100) adds 2 to the heading and takes 2 from the
  // pitch.
  orbitX += delta.x * smoothing;
  orbitY = std::clamp(orbitY - delta.y * smoothing, minOrbitY, maxOrbitY);
  if (Transform* h = objectToRotateH.get()) h->SetEulerAngles({0, orbitX, 0});
  if (Transform* v = objectToRotateV.get()) {
    // Read after the heading pivot has turned, so a pitch pivot parented under it keeps the new
    // heading when its angles are written back.
    const Vec3 e = v->eulerAngles();
    v->SetEulerAngles({orbitY, e.y, e.z});
  }
}

void KAVO_TouchAim::Describe(ClassBuilder<KAVO_TouchAim>& c) {
  c.Field("orbitX", &KAVO_TouchAim::orbitX)
      .Field("orbitY", &KAVO_TouchAim::orbitY)
      .Field("minOrbitY", &KAVO_TouchAim::minOrbitY)
      .Field("maxOrbitY", &KAVO_TouchAim::maxOrbitY)
      .Field("smoothing", &KAVO_TouchAim::smoothing);
}

}  // namespace lw::game_a
