/*
 * Parks the player's car on the point it drives into and reports the objective as done, at once or
 * after the pick-up scene. The trigger handler fixes which car arrived, and DelayUpdateObjective
 * finishes the job for both cases, called directly or by the scheduler. `reached_` guards the
 * first half and OnEnable re-arms it.
 */
#include "game_a/flow/pick_n_drop.h"

#include "game_a/flow/game_manager.h"
#include "game_a/flow/ui_manager.h"
#include "platform/packages/car_controller.h"

namespace lw::game_a {

namespace {

// The object a collider counts as: its rigid body's (a car's cabin belongs to the car).
GameObject& Owner(Collider& c) {
  Rigidbody* body = c.attachedRigidbody();
  return body ? body->gameObject() : c.gameObject();
}

}  // namespace

void KAVO_PickNDrop::OnEnable() {
  reached_ = false;
  arrived_ = nullptr;
}

void KAVO_PickNDrop::OnTriggerEnter(Collider& other) {
  if (reached_) return;
  if (other.gameObject().tag() != "Player" && Owner(other).tag() != "Player") return;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m) {
    log().Warn("KAVO_PickNDrop '{}': no mission manager", gameObject().Path());
    return;
  }
  // The car comes from the manager, not from the collider, which may be only a part of it.
  GameObject* carObj = m->activePlayer.get();
  if (!carObj || !carObj->GetComponent<CarController>()) return;  // on foot, tank or helicopter
  reached_ = true;
  arrived_ = carObj;
  if (Rigidbody* body = carObj->GetComponent<Rigidbody>()) body->drag = kParkedDrag;
  carObj->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  const int current = m->currentObjective;
  const bool pickUp = current >= 0 && current < static_cast<int>(m->objectives.size()) && m->objectives[current] &&
                      m->objectives[current]->name() == "0";
  log().Info("KAVO_PickNDrop: '{}' reached '{}'{}", carObj->name(), gameObject().name(),
             pickUp ? " (the pick-up)" : "");
  if (pickUp) {
    if (m->uiManRef)
      m->uiManRef->PlayPickDropAnim(kPickUpScene);
    else
      log().Warn("KAVO_PickNDrop: no KAVO_UIManager to play the pick-up scene");
    // The point is switched off below while this call is pending, so the pick-up relies on
    // scheduled calls still running for an inactive object.
    ScheduleCall("DelayUpdateObjective", kPickUpDelay);
  } else {
    DelayUpdateObjective();
  }
  gameObject().SetActive(false);
}

void KAVO_PickNDrop::DelayUpdateObjective() {
  // The drag is given back before the objective is reported, since the report may change what the
  // player drives.
  if (GameObject* car = arrived_.get()) {
    if (Rigidbody* body = car->GetComponent<Rigidbody>()) body->drag = kDrivingDrag;
  }
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get())
    m->updateObjective();
  else
    log().Warn("KAVO_PickNDrop '{}': no mission manager to tell", gameObject().Path());
}

void KAVO_PickNDrop::Describe(ClassBuilder<KAVO_PickNDrop>& c) {
  // ScheduleCall finds the method by this name, so the two strings must stay equal.
  c.Op("DelayUpdateObjective", &KAVO_PickNDrop::DelayUpdateObjective);
}

}  // namespace lw::game_a
