#pragma once
// Boarding and leaving cars and motorbikes, on the player's character in game B.
//
// Standing in a vehicle's "HandleTrigger" volume within sqrt(7) of its anchor shows the hub's
// get-in button; asking to board (F or pad Y held in the simple mode, the hub's `driving` in the
// touch mode) picks the vehicle. Then one step a frame: the character is made a child of the seat
// anchor with its on-foot parts off, walks and turns to the door anchor until it stands there
// exactly, and plays the boarding states ("Drive Car": the door opens, the character climbs in
// and onto the seat, the door closes) timed by the normalised time of its current animation
// state. Seated, it hands the camera and the controls to the vehicle every frame; asked to leave
// it plays the way out and hands everything back. Leaving puts the character back under the
// parent it came from, at its old place among the siblings (the mission manager picks the
// character by child index).
//
// While seated the player drives the vehicle, in either control mode: it gets a contact detector
// if it has none (robots are run over through it) and sits on the civilians' run-over layer
// (CiviliansAI::kRunOverLayer). Parked cars otherwise keep their own layer, which the on-foot
// camera stops short of and spawned traffic's layer is not. Leaving removes the detectors given
// here and puts the vehicle's own layer back.
//
// The vehicle objective: the first car step of a boarding completes the level's active
// objective while the level record's `vehicleObjective` is set (never the motorbike's). No level
// record or no active objective skips it.
//
// Faults handled rather than trusted: without an animator every step counts as played through
// (one warning); a chosen vehicle without its seat or door anchor, or removed under the
// character, stops the boarding with a warning and gives the character its on-foot parts back;
// missing camera parts, hub, manager or sounds are skipped.

#include "game_b/player/third_person_character.h"
#include "game_b/player/third_person_user_control.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/car_components.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/tag_detector.h"
#include "platform/animation/animator.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

enum class PlayerCarStatus : int { Idle = 0, OpenDoor = 1, inCar = 2, RollDoor = 3, Sit = 4, OutCar = 5, CloseDoor = 6 };
enum class PlayerBikeStatus : int { Idle = 0, GettingOn = 1, Sit = 2, GettingOff = 3 };

// The character's on-foot parts, switched off while it sits in a vehicle. Any may be missing.
struct CharacterComponents {
  Ref<Rigidbody> rigidbody;
  Ref<Collider> collider;
  Ref<NavMeshObstacle> navMeshObstacle;
  Ref<PELMO_ThirdPersonCharacter> myThirdPersonCharacter;
  Ref<PELMO_ThirdPersonUserControl> myThirdPersonUserControl;
  Ref<PELMO_TagDetector> tagDetector;
};

class PELMO_DriveVehicle final : public Behaviour {
  LW_BEHAVIOUR(PELMO_DriveVehicle)
 public:
  static constexpr double kChooseDistanceSq = 7;  // squared distance from the door anchor
  static constexpr double kWalkSpeed = 3;         // units per second to the anchors
  static constexpr double kTurnSpeed = 250;       // degrees per second to the anchors
  static constexpr double kSeatTurnSpeed = 500;   // degrees per second, settling on the seat
  static constexpr double kArrivalSq = 1e-10;
  static constexpr double kArrivalDot = 0.999999;
  static constexpr double kDoorOpen = 45;
  static constexpr double kMarkerDelay = 0.1;

  CharacterComponents characterComponents;
  PlayerCarStatus playerCarStatus = PlayerCarStatus::Idle;
  PlayerBikeStatus playerBikeStatus = PlayerBikeStatus::Idle;
  bool gettingOnCar = false;
  bool gettingOnBike = false;
  Ref<PELMO_CarComponents> carComponents;
  Ref<PELMO_BikeComponents> bikeComponents;
  Ref<PELMO_AIVehicle> m_AIVehicle;  // the vehicle last chosen at a door; never cleared
  Ref<PELMO_VehicleControl> m_VehicleControl;
  Ref<PELMO_BikeControl> m_BikeControl;
  Ref<Transform> handleTrigger;
  Ref<Transform> door;
  Ref<Transform> sitPoint;

  // Switches the on-foot parts: on when `active`; the body is kinematic exactly when not.
  void ComponentsStatus(bool active);
  // One frame of the car or motorbike machine.
  void GetinCar();
  void GetinBike();
  // A boarding is under way (a vehicle chosen and the way out not finished).
  bool boarding() const { return gettingOnCar || gettingOnBike; }
  // Gives the chosen vehicle a contact detector unless it has one; leaving removes only those
  // given here. Returns the vehicle's object, or null when no vehicle is chosen.
  GameObject* GiveVehicleDetector();

  void OnFrame() override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

  static void Describe(ClassBuilder<PELMO_DriveVehicle>& c);

 private:
  double NormalizedTime();
  void RestartAnimation();
  bool WalkAndTurnTo(const Transform& anchor);  // true on arrival
  void SwingDoor(Transform* which, double degrees, double rate);
  bool AsksToLeave() const;
  bool AsksToBoard() const;
  void ShowGetIn(bool shown);
  void AttachToSeat();
  void DetachFromSeat();
  void CheckVehicleObjective();
  void Seated(const CameraViewSetting& views);
  void HandBack();
  void RemoveAddedDetectors();
  void PutOnRunOverLayer(GameObject& vehicle);
  void RestoreVehicleLayer();
  void SetCameras(bool onFoot);
  void PlaySound(bool open);
  bool Lost(const char* what);  // stops a boarding whose parts have gone

  Ref<Animator> animator_;
  bool animatorLooked_ = false;
  Ref<Transform> homeParent_;
  int homeIndex_ = -1;
  bool attached_ = false;
  std::vector<Ref<Component>> addedDetectors_;
  Ref<GameObject> layeredVehicle_;  // the vehicle moved onto the run-over layer, and its own layer
  int vehicleHomeLayer_ = 0;
  WarnOnce warnings_;
};

}  // namespace lw::game_b
