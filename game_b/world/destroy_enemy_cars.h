#pragma once
// A destructible enemy car: its health, and the wreck it becomes once, at 0: blown up by an
// explosion, its look swapped for the damaged one, its detachable parts thrown off, a blast made
// where it stood, and its part of the level's objective reported. Later hits lower the health
// further and do nothing else. The car's body is on the missiles' layer; a child collider on the
// bullets' layer takes the player's shots.

#include "platform/core/log.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

class PELMO_DestroyEnemyCars final : public Behaviour {
  LW_BEHAVIOUR(PELMO_DestroyEnemyCars)
 public:
  static constexpr double kWreckForce = 25000, kWreckRadius = 20;
  static constexpr double kPartForce = 400, kPartRadius = 5;
  static constexpr double kBlastSeconds = 2, kMarkerDelay = 0.1;

  double health = 100;
  Prefab blast;                                 // the explosion made at the wreck
  bool dead = false;
  Material damageMat;                           // the wreck's look
  Material temp;                                // a material slot (the look before the wreck)
  std::vector<Ref<GameObject>> destroyChildren;  // parts thrown off the wreck

  void OnCreate() override;
  void ReduceHealth(double damage);
  // Switches the car's object off (for an animation event; nothing else calls it).
  void Disable() { gameObject().SetActive(false); }

  static void Describe(ClassBuilder<PELMO_DestroyEnemyCars>& c);

 private:
  void Wreck();

  Ref<MeshRenderer> renderer_;  // the car's own, else its first child's; found at creation
  WarnOnce warnings_;
};

}  // namespace lw::game_b
