/*
 * Takes hits off a car's health and, the first time it reaches 0, turns the car into a wreck.
 * OnCreate finds the renderer that Wreck later gives the damaged material. Wreck uses one position
 * for the car's explosion, the parts' and the blast, and ends by telling the mission manager.
 */
#include "game_b/world/destroy_enemy_cars.h"

#include "game_b/flow/game_manager.h"
#include "platform/packages/map.h"
#include "platform/physics/physics.h"

namespace lw::game_b {

void PELMO_DestroyEnemyCars::OnCreate() {
  MeshRenderer* r = gameObject().GetComponent<MeshRenderer>();
  if (!r && gameObject().childCount() > 0) r = gameObject().GetChild(0)->GetComponent<MeshRenderer>();
  renderer_ = r;
  if (r) temp = r->material;
}

void PELMO_DestroyEnemyCars::ReduceHealth(double damage) {
  health -= damage;
  if (health > 0) return;
  if (!dead) Wreck();
  // Outside the dead test, so a marker still present is also removed by a later hit.
  if (MapMarker* marker = gameObject().GetComponent<MapMarker>()) engine().Destroy(marker, kMarkerDelay);
}

void PELMO_DestroyEnemyCars::Wreck() {
  const Vec3 at = transform().position();
  if (Rigidbody* body = gameObject().GetComponent<Rigidbody>()) {
    body->AddExplosionForce(kWreckForce, at, kWreckRadius);
  } else {
    warnings_.Warn(log(), "no-body", "PELMO_DestroyEnemyCars: {} has no rigid body to blow up", gameObject().Path());
  }
  if (MeshRenderer* r = renderer_.get()) {
    r->material = damageMat;
  } else {
    warnings_.Warn(log(), "no-renderer", "PELMO_DestroyEnemyCars: {} has no renderer for the wreck", gameObject().Path());
  }
  for (const Ref<GameObject>& partRef : destroyChildren) {
    GameObject* part = partRef.get();
    BoxCollider* box = part ? part->GetComponent<BoxCollider>() : nullptr;
    // Only parts with a box collider are thrown off; others stay on the wreck.
    if (!box) continue;
    box->SetEnabled(true);
    if (Rigidbody* partBody = part->GetComponent<Rigidbody>()) {
      // A kinematic body ignores forces, so this must come before the explosion.
      partBody->isKinematic = false;
      partBody->AddExplosionForce(kPartForce, at, kPartRadius);
    } else {
      warnings_.Warn(log(), "part-no-body", "PELMO_DestroyEnemyCars: part {} has no rigid body to fly off with",
                     part->Path());
    }
    part->SetParent(nullptr, true);
  }
  if (blast) {
    if (GameObject* b = engine().Instantiate(blast, at, transform().rotation())) engine().Destroy(b, kBlastSeconds);
  }
  // Set before the manager is told, so a hit dealt from within that call cannot wreck the car
  // twice.
  dead = true;
  if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) {
    m->UpdateSubObjective();
  } else {
    warnings_.Warn(log(), "no-manager", "PELMO_DestroyEnemyCars: {} wrecked with no mission manager",
                   gameObject().Path());
  }
}

void PELMO_DestroyEnemyCars::Describe(ClassBuilder<PELMO_DestroyEnemyCars>& c) {
  c.Field("health", &PELMO_DestroyEnemyCars::health).Field("dead", &PELMO_DestroyEnemyCars::dead);
  c.Op("Disable", &PELMO_DestroyEnemyCars::Disable);
}

}  // namespace lw::game_b
