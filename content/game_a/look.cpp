#include "content/game_a/look.h"

#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"

#include <cmath>

namespace lw::content::game_a {

namespace {

using ::lw::game_a::KAVO_InputControl;
using ::lw::game_a::KAVO_SmoothMouseLook;
using ::lw::game_a::KAVO_TouchAim;

constexpr double kDragUnits = 0.1;  // look units per pixel dragged, as the mouse gives them
// The stand-in pivots' pitch stops lie far beyond the camera's own, so a drag is never eaten.
constexpr double kNoStop = 1e6;

}  // namespace

void KavoOrbitLook::OnFrame() {
  ShooterCamera* cam = orbit.get();
  if (!cam) {
    warnings_.Warn(log(), "no-orbit", "KavoOrbitLook: {} has no shooter camera to turn", gameObject().Path());
    return;
  }
  double x = 0, y = 0;
  const KAVO_SmoothMouseLook* l = look.get();
  if (l && l->isActiveAndEnabled()) {
    // The heading is kept in (-360, 360) by a remainder: a wrap is not a turn.
    double dx = l->rotationX - lastX_;
    dx -= 360 * std::round(dx / 360);
    if (lookPrimed_) x += dx, y += l->rotationY - lastY_;
    lastX_ = l->rotationX;
    lastY_ = l->rotationY;
    lookPrimed_ = true;
  } else {
    lookPrimed_ = false;  // it starts from 0 again when it comes back
  }
  const KAVO_TouchAim* a = touchAim.get();
  if (a) {
    const VirtualButtons* vb = VirtualButtonsOf(engine());
    const bool touch = vb && vb->scheme() == ControlScheme::Touch;
    // Its pitch grows downwards; the look axes' y grows upwards.
    if (aimPrimed_ && touch) x += a->orbitX - lastAimX_, y -= a->orbitY - lastAimY_;
    lastAimX_ = a->orbitX;
    lastAimY_ = a->orbitY;
    aimPrimed_ = true;
  }
  for (const Ref<GameObject>& d : pointerDialogs) {
    if (!d || !d->activeInHierarchy()) continue;
    if (Input* in = InputOf(engine())) {
      in->SetCursorLocked(false);
      in->SetCursorVisible(true);
    }
    return;
  }
  if (x != 0 || y != 0) cam->AddLook(x, y);
}

void KavoOrbitLook::Describe(ClassBuilder<KavoOrbitLook>& c) {
  c.Field("orbit", &KavoOrbitLook::orbit)
      .Field("look", &KavoOrbitLook::look)
      .Field("touchAim", &KavoOrbitLook::touchAim);
}

GameObject& BuildKavoLookInput(Scene& s) {
  GameObject& o = s.CreateObject("LookInput");
  o.AddComponent<KAVO_InputControl>();
  return o;
}

void WireKavoLookInput(Scene& s, GameObject& lookInput, GameObject& player, GameObject& camera, GameObject& lookArea) {
  auto& look = lookInput.AddComponent<KAVO_SmoothMouseLook>();
  look.playerObj = &player;
  look.thirdPerson = true;  // the orbit camera places the view; this counts the turn
  look.sensitivity = 1;     // degrees per look unit: the turn stays in look units
  GameObject& heading = s.CreateObject("AimHeading", &lookInput);
  GameObject& pitch = s.CreateObject("AimPitch", &heading);
  auto& aim = lookArea.AddComponent<KAVO_TouchAim>();
  aim.objectToRotateH = &heading.transform();
  aim.objectToRotateV = &pitch.transform();
  aim.smoothing = kDragUnits;
  aim.minOrbitY = -kNoStop;
  aim.maxOrbitY = kNoStop;
  auto& bridge = lookInput.AddComponent<KavoOrbitLook>();
  bridge.look = &look;
  bridge.touchAim = &aim;
  if (auto* orbit = camera.GetComponent<ShooterCamera>()) {
    bridge.orbit = orbit;
    orbit->lookXAxis.clear();
    orbit->lookYAxis.clear();
    orbit->touchLookXAxis.clear();
    orbit->touchLookYAxis.clear();
  } else {
    s.engine().log().Warn("game A: {} has no shooter camera; the look input turns nothing", camera.Path());
  }
}

}  // namespace lw::content::game_a
