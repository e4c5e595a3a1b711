#pragma once
// A delivery point of a mission, on the objective object itself: the player's car driving into
// its trigger volume parks on the point and completes the objective. When the objective in
// progress is the passenger pick-up (its object is named "0"), the pick-up scene plays first and
// the objective completes 10 s later, the car held by a drag of 10 meanwhile.
//
// Counted once per activation of the point, however many of the car's colliders enter it in one
// step; the drag is given back (0.5) to the car that arrived, whatever the player drives by then.
// On foot, in the tank or in the helicopter the point does nothing.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_a {

class KAVO_PickNDrop final : public Behaviour {
  LW_BEHAVIOUR(KAVO_PickNDrop)
 public:
  static constexpr double kParkedDrag = 10;
  static constexpr double kDrivingDrag = 0.5;
  static constexpr double kPickUpDelay = 10;
  static constexpr int kPickUpScene = 0;

  void OnEnable() override;
  void OnTriggerEnter(Collider& other) override;
  void DelayUpdateObjective();

  bool reached() const { return reached_; }

  static void Describe(ClassBuilder<KAVO_PickNDrop>& c);

 private:
  bool reached_ = false;
  Ref<GameObject> arrived_;  // the car that reached the point
};

}  // namespace lw::game_a
