/*
 * Turns the collisions and triggers of the object it sits on into game events: damage from sea
 * water, robots run over, enter buttons shown, civilians woken and packages collected. Collecting
 * takes time: OnTriggerStay adds up timeCheck, and leaving a trigger or finishing a pickup sets it
 * back to 0.
 */
#include "game_b/world/tag_detector.h"

#include "game_b/flow/game_manager.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/robots.h"
#include "game_b/world/pedestrians.h"
#include "platform/packages/map.h"

namespace lw::game_b {

namespace {

void ShowButton(const Ref<GameObject>& button, bool shown) {
  if (button) button->SetActive(shown);
}

}  // namespace

void PELMO_TagDetector::OnCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other) return;
  if (other->CompareTag("SeaWater")) {
    if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) m->ReducePlayerHealth(kSeaWaterDamage, false);
  }
  if (other->layer() == kRunOverLayer) RunOver(*other);
}

void PELMO_TagDetector::RunOver(GameObject& other) {
  double damage = 0;
  // The car is looked for first, then the bike. The negated tests let a speed exactly at the
  // limit, or a NaN, do no damage.
  if (const PELMO_VehicleControl* car = GetComponent<PELMO_VehicleControl>()) {
    if (!(car->speed > kCarRunOverSpeed)) return;
    damage = kCarRunOverDamage;
  } else if (const PELMO_BikeControl* bike = GetComponent<PELMO_BikeControl>()) {
    if (!(bike->speed > kBikeRunOverSpeed)) return;
    damage = kBikeRunOverDamage;
  } else {
    return;  // on foot: walking into a robot hurts nobody
  }
  if (auto* robot = other.GetComponent<PELMO_EnemyFireGroundedRobot>()) robot->ReduceEnemyHealth(static_cast<float>(damage));
}

void PELMO_TagDetector::OnTriggerEnter(Collider& other) {
  // Comes before the manager check, so civilians wake even without a mission manager.
  WakeCivilian(other, true);
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  if (!m) return;
  if (other.CompareTag("Doors")) {
    ShowButton(m->tankEnter, true);
  } else if (other.CompareTag("HeliDoor")) {
    ShowButton(m->heliEnter, true);
  }
}

void PELMO_TagDetector::OnTriggerStay(Collider& other) {
  if (!other.CompareTag("PickPackage")) return;
  timeCheck += time().dt();
  // A hair under the full second still counts: the sum of step times drifts below it.
  if (timeCheck >= kCollectTime - 1e-9) Collect(other.gameObject());
}

void PELMO_TagDetector::OnTriggerExit(Collider& other) {
  // Leaving a trigger of whatever tag restarts the count and hides both buttons.
  timeCheck = 0;
  if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) {
    ShowButton(m->tankEnter, false);
    ShowButton(m->heliEnter, false);
  }
  WakeCivilian(other, false);
}

void PELMO_TagDetector::WakeCivilian(Collider& zone, bool awake) {
  // Most callers' zones are not civilian ones, so the layer is tested before a missing civilian
  // counts as worth a warning.
  if (zone.gameObject().layer() != kCivilianZoneLayer) return;
  CiviliansAI* civilian = CivilianOf(zone.gameObject());
  if (!civilian) {
    warnings_.Warn(log(), "no-civilian", "PELMO_TagDetector: wake-up zone {} belongs to no civilian",
                   zone.gameObject().Path());
    return;
  }
  civilian->SetEnabled(awake);
  if (civilian->agent) civilian->agent->SetEnabled(awake);
  if (Animator* anim = civilian->gameObject().GetComponent<Animator>()) anim->SetBool("walk", awake);
}

void PELMO_TagDetector::Collect(GameObject& volume) {
  if (MapMarker* marker = volume.GetComponent<MapMarker>()) engine().Destroy(marker, 0.1);
  // Switched off before the objective is updated, so the volume cannot be collected again.
  volume.SetActive(false);
  timeCheck = 0;
  if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) {
    // Raised first because UpdateObjective advances the objective only when this flag is up.
    m->updateOnce = true;
    m->UpdateObjective();
  } else {
    log().Warn("PELMO_TagDetector: {} collected with no mission manager", volume.name());
  }
}

}  // namespace lw::game_b
