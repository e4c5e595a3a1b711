#pragma once
// Boarding game A's vehicles. One behaviour does all of it: every physics step it casts a short
// ray in front of the player for a vehicle's entry collider (layer 12) and offers the matching
// boarding button; it runs the car boarding and leaving sequences (a double of the player walks
// to the driver's door, the door swings open, the double climbs in, the door shuts; leaving plays
// it backwards), swaps the on-screen control sets, hands the main camera from the shooter camera
// to the car camera and back, and tells the mission manager what the player controls
// (`activePlayer`). The tank and the helicopter are boarded at once and for good: from then on the
// game's own follow camera (KAVO_CameraSmoothFollow) carries the view.
//
// Vehicle set-up the probe relies on: a car's door carries a collider on an object named
// "DoorColliderCar" whose parent is the door that swings; the car's root (its rigid body's object)
// has the enter point as child 1 and the seat as child 2 and carries a CarController. The tank's
// entry collider is "DoorColliderTank" and its root's child 0 is the camera anchor; the
// helicopter's is "DoorColliderHeli", its child 0 the camera anchor and child 1 an object hidden
// once it is boarded.
//
// Car boarding, from the "EnterCar" press: 0 s the double replaces the player and walks to the
// enter point; 1 s `EnterCar` (door opens, the double climbs towards the seat); 2 s `CloseDoor`
// (camera to the car, activePlayer = car, the double sits on the seat); 3 s `CloseDoorReset` (the
// car takes input, its controls show). Leaving, from the "ExitCar" press: 0 s `ExitCar` (door
// opens, the climb-out plays by root motion); 2.5 s `UpDumy`; 4 s `CloseDoorAferExiting`
// (activePlayer = the player); 4.5 s `CloseDoorResetAfterExit` (the player stands where the
// double is, at height 1, on-foot controls and the shooter camera back).
//
// Where a literal reading would break the game, this behaviour is stricter:
//   - presses count only in a state they belong to: entering a car only on foot with a car
//     offered and no sequence running; leaving and the exit button only while driving; the tank
//     and the helicopter only on foot with that vehicle offered;
//   - the probe never takes another car while a sequence runs or while a car is driven;
//   - the "NormalCar" boarding objective counts only while the running mission's objectives are
//     the manager's and the first one is in progress, and its latch is spent only then; a mission
//     accepted later in the same load re-arms it (RearmBoarding);
//   - boarding the tank or the helicopter completes objective 0 only while it is in progress;
//   - the super-car dialog's buttons (CloseBuyDialog) put the time scale back to 1.

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <string>

namespace lw {
class Animator;
class CarController;
}  // namespace lw

namespace lw::game_a {

class KAVO_GameManager1;

// The local axis a door turns about.
enum class DoorAxis { Xaxis = 0, Yaxis = 1, Zaxis = 2 };

class KAVO_CarEnterAnimation final : public Behaviour {
  LW_BEHAVIOUR(KAVO_CarEnterAnimation)
 public:
  static constexpr int kEntryLayer = 12;
  static constexpr int kEnterPointChild = 1;  // of a car's root
  static constexpr int kSeatChild = 2;
  static constexpr int kCameraAnchorChild = 0;  // of the tank's and the helicopter's roots
  static constexpr int kHeliHiddenChild = 1;
  static constexpr int kBuyDialogCashChild = 2;
  static constexpr int kSuperCarLevel = 6;  // the stored "CurrentLevel" that gates the super car
  static constexpr int kNormalCarLevelA = 4;  // missions whose objective 0 is boarding "NormalCar"
  static constexpr int kNormalCarLevelB = 6;
  static constexpr double kExitSpeed = 1;          // the exit button shows below this car speed
  static constexpr double kStandHeight = 1;        // where the player is put back after leaving
  static constexpr double kDumyLift = 0.7;         // the double's height over the seat at UpDumy
  static constexpr double kSlowTimeScale = 0.01;   // while the super-car dialog is open
  static constexpr double kDoorRate = 3;           // the door's approach rate

  Ref<GameObject> player;
  Ref<GameObject> dumyAnimationMan;
  Ref<GameObject> rayCastPoint;
  Ref<GameObject> mainCam;
  Ref<GameObject> buyDailog;
  DoorAxis useDoorAxis = DoorAxis::Xaxis;
  double openDoorAngle = 60;
  double rayForwardDistance = 2;
  double characterMovementSmoothing = 5;
  double characterSittingSmoothing = 5;
  AudioClipPtr doorOpenSound;
  AudioClipPtr doorCloseSound;
  Ref<GameObject> carEnterButton;
  Ref<GameObject> carExitButton;
  Ref<GameObject> tankEnterButton;
  Ref<GameObject> heliEnterButton;
  Ref<GameObject> playerControlles;
  Ref<GameObject> commonControlles;
  Ref<GameObject> carControlles;
  Ref<GameObject> tankControlles;
  Ref<GameObject> heliControlles;
  bool openDailog = true;
  Ref<GameObject> car;
  Ref<GameObject> tank;
  Ref<GameObject> heli;
  Ref<GameObject> carEnterPoint;
  Ref<GameObject> carSitPoint;
  Ref<GameObject> carDoor;
  bool doOnce = true;
  bool openDoor = false;
  bool closeDoor = false;
  bool exitingCar = false;
  bool enteringCar = false;
  bool enteringTank = false;
  bool triggerAnimation = true;
  LayerMask layerMask = LayerBit(kEntryLayer);
  Ref<GameObject> Heli;

  void OnStart() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

  // ---- the sequences' steps, run by name on a schedule (public for it and for tests) ----
  void EnterCar();
  void CloseDoor();
  void CloseDoorReset();
  void ExitCar();
  void UpDumy();
  void CloseDoorAferExiting();
  void CloseDoorResetAfterExit();
  void ResetScript();
  // A new mission in the same load may board "NormalCar" for its objective again.
  void RearmBoarding();
  // The super-car dialog's buttons: the dialog goes and time runs at its normal rate again.
  void CloseBuyDialog();

  // The player sits in the car and no sequence runs.
  bool driving() const;
  // The player walks (no car sequence running, no car, tank or helicopter boarded).
  bool onFoot() const;
  // The last probe's hit, for the developer overlay and tests.
  const std::string& lastProbeHit() const { return lastHit_; }

  static void Describe(ClassBuilder<KAVO_CarEnterAnimation>& c);

 private:
  void Probe();
  void OfferCar(GameObject& root, GameObject& doorCollider);
  void OpenSuperCarDialog();
  void StartBoardingCar();
  void StartLeavingCar();
  void BoardTank();
  void BoardHeli();
  // Objective 0 of the running mission, done by boarding the tank or the helicopter.
  void CompleteBoardingObjective(const char* what);
  void CompleteNormalCarObjective();
  void Approach(GameObject& target, double rate);
  void SwingDoor();
  void HandCameraToFollow(GameObject& vehicle, const char* what);
  void SetShooterCameraMovement(bool on);
  void SetStandardFollow(bool on);
  void FollowOnMap(GameObject* o);
  void PlayDoor(const AudioClipPtr& clip);
  CarController* Controller() const;
  KAVO_GameManager1* Manager();
  GameObject* Child(GameObject& root, int index, const char* what);

  Ref<Animator> anim_;
  Ref<AudioSource> audio_;
  std::string lastHit_;
  WarnOnce warnings_;
};

}  // namespace lw::game_a
