#pragma once
// The player's contact detector: rides on the player's character (and on the vehicle the player
// drives) and turns its contacts with the world into game events: sea water hurts, standing in
// a package's volume for a second collects it, the tank's and the helicopter's door zones show
// their boarding buttons while the player stands in them, a robot (layer 16) hit by the
// player's car above speed 50 takes 50, by the player's motorbike above speed 30 takes 40, and a
// civilian's wake-up zone (layer 28) wakes its civilian while the player is inside.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

class PELMO_TagDetector final : public Behaviour {
  LW_BEHAVIOUR(PELMO_TagDetector)
 public:
  static constexpr double kSeaWaterDamage = 200;
  static constexpr double kCollectTime = 1.0;  // seconds inside a package's volume
  static constexpr int kRunOverLayer = 16;      // a robot's body as vehicles meet it
  static constexpr double kCarRunOverSpeed = 50, kCarRunOverDamage = 50;
  static constexpr double kBikeRunOverSpeed = 30, kBikeRunOverDamage = 40;
  static constexpr int kCivilianZoneLayer = 28;

  double timeCheck = 0;  // seconds spent so far inside the current pick-up volume

  void OnCollisionEnter(const Collision& collision) override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  static void Describe(ClassBuilder<PELMO_TagDetector>& c) { c.Field("timeCheck", &PELMO_TagDetector::timeCheck); }

 private:
  void Collect(GameObject& volume);
  // A robot met by the vehicle this detector rides on.
  void RunOver(GameObject& other);
  // A civilian's wake-up zone switches the civilian, its agent and its walk on or off.
  void WakeCivilian(Collider& zone, bool awake);
  WarnOnce warnings_;
};

}  // namespace lw::game_b
