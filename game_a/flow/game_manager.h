#pragma once
// Game A's mission manager: one per "KAVO_GamePlay", on the object that also carries the
// countdown (KAVO_Timer) and the dialogs (KAVO_UIManager). Mission spots in the streets offer
// missions; an accepted mission may play a cut-scene first, then runs against the countdown while
// its objectives are met one after the other. The last objective wins the mission and pays its
// cash; running out of health or time loses it. Every other game-A behaviour reaches the manager
// through `instance`.
//
// Missions are the children of `Levels` (child i is mission i, each with a KAVO_LevelStats); spots
// are the children of `LevelSpots` (each a KAVO_LevelSpot trigger). An objective is an object of
// the mission; what completes it depends on its kind: a group objective when its children (the
// targets) are gone, a cut-scene objective when the scene calls StopAnimation, a delivery or a
// boarding objective when the drop point or the boarding calls updateObjective.
//
// Unlike a literal reading of the mission loop, a second mission in one scene load works:
// accepting re-arms the objective index and the game-over latches while the player lives, and
// puts the mission's objectives back as they were at the start (the first one on, the rest off),
// and lets the boarding count "NormalCar" for the new mission's objective again.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::game_a {

class KAVO_Timer;
class KAVO_UIManager;

// One mission's record, on each child of the manager's `Levels`.
class KAVO_LevelStats final : public Behaviour {
  LW_BEHAVIOUR(KAVO_LevelStats)
 public:
  // Placement markers: each marker's name is the decimal index of a vehicle in otherVehicles.
  std::vector<Ref<GameObject>> otherVehiclePos;
  std::vector<Ref<GameObject>> levelObjectives;
  int levelPoints = 0;
  double levelTime = 0;
  Ref<GameObject> levelAnim;  // the pre-mission cut-scene (brings its own camera)
  double animLength = 0;

  static void Describe(ClassBuilder<KAVO_LevelStats>& c);
};

// A mission spot: entering its trigger volume offers its mission.
class KAVO_LevelSpot final : public Behaviour {
  LW_BEHAVIOUR(KAVO_LevelSpot)
 public:
  std::string MissionDesc;
  int LinkedLevel = 0;

  void OnTriggerEnter(Collider& other) override;

  static void Describe(ClassBuilder<KAVO_LevelSpot>& c);
};

class KAVO_GameManager1 final : public Behaviour {
  LW_BEHAVIOUR(KAVO_GameManager1)
 public:
  static inline Ref<KAVO_GameManager1> instance;

  static constexpr int kLockedLevel = 6;       // the seventh mission, behind the installments
  static constexpr int kTwoStageLevel = 7;     // its cut-scene has a second stage
  static constexpr double kSecondStage = 9.0;  // seconds the second stage plays
  static constexpr double kWinDelay = 3.0;
  static constexpr double kLoseDelay = 3.0;
  static constexpr double kCheckDelay = 1.0;  // a group is re-examined this long after a death
  static constexpr double kBlastLife = 2.0;
  static constexpr double kFullHealth = 100.0;
  static constexpr int kDrivingGroupA = 2;  // the HUD groups also shown while driving
  static constexpr int kDrivingGroupB = 3;

  Ref<GameObject> playerChar;
  std::vector<Ref<GameObject>> otherVehicles;
  Ref<GameObject> Levels;
  Ref<GameObject> LevelSpots;
  Ref<GameObject> mainCam;
  Ref<GameObject> miniMap;  // the map canvas's object
  Prefab blast;             // the explosion where a vehicle of the player is destroyed
  Ref<GameObject> friendInCar;
  std::vector<Ref<GameObject>> disableShoot;
  std::vector<Ref<GameObject>> disableCanvas;
  Ref<Slider> HealthSlider;
  Ref<GameObject> carControls;
  bool gameOver = false;
  bool callOnce = true;
  bool deadOnce = true;
  double levelAnimLength = 0;
  double playerHealth = 0;
  double HealthUpgrade = 20;
  int currentObjective = 0;
  double targetTime = 0;
  Ref<KAVO_Timer> TimerRef;
  int currentLevel = 0;
  Ref<KAVO_UIManager> uiManRef;
  Ref<GameObject> activeLevel;
  Ref<KAVO_LevelStats> levelStats;
  Ref<GameObject> activePlayer;
  std::vector<Ref<GameObject>> objectives;
  bool carAudio = true;
  Ref<GameObject> skipAminCanvas;
  int levelForGA = 0;

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // ---- called by the spots, the dialogs' buttons and other behaviours ----
  void ShowMissionStatement(const std::string& missionDesc, int linkedLevel);
  void AcceptMission();
  void CancelMission();
  void updateObjective();
  void updateSubObjective();
  void ReducePlayerHealth(float damage);
  void BlastPlayer();
  void StopAnimation();
  void SetPlayer();
  void SetPlayerHealth();
  void DisableShoots();
  void GameOver(bool status);

  // ---- steps the scheduler runs by name (public for it and for tests) ----
  void PlayPreLevelAnimation();
  void DelayAnim();
  void DelayForAnim2();
  void StartMission();
  void checkAfterWait();
  void WinDelay();
  void LoseDelay();
  void BackgroundSound(bool on);

  // True while what the player controls (activePlayer) is in the scene and carries the shooting
  // controls: the walking character, not a vehicle.
  bool onFoot() const;

  static void Describe(ClassBuilder<KAVO_GameManager1>& c);

 private:
  GameObject* Objective(int index, const char* what);
  void ShowHud(bool shown);
  void ShowDrivingHud();
  void SetPlayerView(bool cameraOn);
  void PlaceVehicles();
  void ResetObjectives();
  void FollowOnMap();
};

}  // namespace lw::game_a
