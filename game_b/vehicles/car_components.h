#pragma once
// What a car or motorbike tells the boarding about itself: its door anchor (carrying the
// "HandleTrigger" trigger volume the character stands in), its driver's door (cars), its seat,
// the views the vehicle camera uses, and its own non-player driver model.
//
// While `driving` is true the driver model is kept on the seat. Once the player's boarding sets
// it false the driver is thrown out: its rigid bodies turn non-kinematic and its colliders on,
// a death voice picked by the engine's random source plays from a source of its own at the
// driver's place (so that removing the driver does not cut it off), and the driver is detached
// and destroyed (a car's at once, standing at the door anchor; a motorbike's after 0.5 s). A
// driver leaves once and never returns. An empty death-voice list plays nothing.

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

// What the vehicle camera uses for one vehicle.
struct CameraViewSetting {
  std::vector<Ref<Transform>> cameraViews;  // fixed views (a bonnet view, a cockpit view)
  double distance = 5;
  double height = 1;
  double Angle = 20;
};

class PELMO_CarComponents final : public Behaviour {
  LW_BEHAVIOUR(PELMO_CarComponents)
 public:
  Ref<Transform> handleTrigger;  // door anchor: where the character stands to get in and out
  Ref<Transform> door;           // driver's door, swung about its local up axis
  Ref<Transform> passengerDoor;
  Ref<Transform> sitPoint;  // seat anchor
  Ref<Transform> driver;    // the car's own non-player driver, or none
  Ref<GameObject> myPlayer, ragdollPlayer, ragdollPoint;
  std::vector<AudioClipPtr> deathSoundClips;
  CameraViewSetting cameraViewSetting;
  bool driving = true;  // the non-player driver is at the wheel

  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_CarComponents>& c);
};

class PELMO_BikeComponents final : public Behaviour {
  LW_BEHAVIOUR(PELMO_BikeComponents)
 public:
  static constexpr double kDriverLinger = 0.5;  // seconds the thrown rider stays before it goes

  Ref<Transform> handleTrigger;
  Ref<Transform> sitPoint;
  Ref<Transform> driver;
  std::vector<AudioClipPtr> deathSoundClips;
  bool driving = true;
  CameraViewSetting cameraViewSetting;

  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_BikeComponents>& c);
};

namespace boarding {
// Turns every rigid body below (and on) `root` non-kinematic and enables every collider.
void MakeRagdoll(GameObject& root);
// Plays one of `clips` (picked by the engine's random source) from a new source at `at`, which
// removes itself when the clip has played. Nothing when `clips` is empty or the clip is null.
void PlayDetached(Engine& engine, const std::vector<AudioClipPtr>& clips, const Vec3& at);
}  // namespace boarding

}  // namespace lw::game_b
