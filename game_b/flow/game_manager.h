#pragma once
// Game B's mission manager: one per gameplay scene. At creation it switches on the level and the
// character that the stored keys name, places the character, runs the level's opening cut-scene
// and mission text, then walks through the level's objectives, keeps the player's health and
// cash, moves the player into and out of the tank and the helicopter, and ends the level with
// the won, game-complete or lost dialog. Every other game-B behaviour of the scene reaches it
// through `instance`.

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::game_b {

class PELMO_PlayerCamera;

// One level's record, on each level object under the manager's `mainLevels`.
class PELMO_LevelStats final : public Behaviour {
  LW_BEHAVIOUR(PELMO_LevelStats)
 public:
  int winCash = 0;
  Ref<GameObject> animParent;  // hidden when the opening cut-scene ends
  bool hasWeapon = false;
  std::vector<Ref<GameObject>> animScene;  // the opening cut-scene's shots, in order
  std::vector<double> scenesTime;          // seconds each shot is shown
  std::vector<Ref<GameObject>> mainObjectives;
  std::string missionText;
  bool vehicleObjective = false;  // boarding a car or motorbike completes the active objective

  static void Describe(ClassBuilder<PELMO_LevelStats>& c);
};

class PELMO_GameManager final : public Behaviour {
  LW_BEHAVIOUR(PELMO_GameManager)
 public:
  static inline Ref<PELMO_GameManager> instance;

  static constexpr double kTypeInterval = 0.05;  // seconds of game time per typed character
  static constexpr double kLoadDelay = 8.0;      // seconds of real time before a load
  static constexpr int kLevelSevenFee = 30000;
  static constexpr int kTankExitChild = 7;
  static constexpr int kHeliExitChild = 4;
  static constexpr int kHiddenDisplay = 2;  // the HUD canvas sent here is not drawn

  Ref<Text> levelNo;
  Ref<Text> missionText;
  Ref<GameObject> missionOkBtn;
  Ref<GameObject> missionDialog;
  Ref<GameObject> canvas;
  Ref<GameObject> miniMap;
  Ref<GameObject> outerInventory;
  Ref<GameObject> levelSevenDialog;
  std::vector<Ref<GameObject>> controls;  // 0 on foot, 1 tank, 2 helicopter
  Ref<GameObject> joyStick;
  Ref<GameObject> tankEnter;
  Ref<GameObject> heliEnter;
  Ref<GameObject> tankPlayer;
  Ref<GameObject> heliPlayer;
  Ref<GameObject> LoadingDailog;
  Ref<GameObject> leveWinDialog;
  Ref<GameObject> gameCompleteDialog;
  Ref<GameObject> leveLoseDialog;
  Ref<GameObject> pauseDialog;
  Ref<GameObject> activeObjective;
  Ref<GameObject> activeLevel;
  Ref<GameObject> activePlayer;
  std::vector<Ref<GameObject>> levelObjectives;
  Ref<PELMO_PlayerCamera> mainPlayerCam;
  int levelNum = 0;
  int playerNum = 0;
  int objCount = 0;
  Ref<Transform> enemyWayPoints;
  Ref<Transform> mainLevels;
  Ref<Transform> mainPlayers;
  Ref<Transform> playerSpawnPoints;
  Ref<PELMO_LevelStats> levelStatsRef;
  bool dead = false;
  bool gameOver = false;
  bool updateOnce = false;
  bool gamePaused = false;
  double playerHealth = 100;
  Ref<Slider> healthSlider;
  bool weaponSelected = false;
  Ref<Text> cashTxt;
  int subObjCounter = 0;

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  // ---- called by other behaviours ----
  void UpdateObjective();
  void UpdateSubObjective();
  void ReducePlayerHealth(double damage, bool isMeleeAttack);
  void addCash(int earnedCash);
  void changeTargetMiniMap();

  // ---- called by the scene's buttons ----
  void DisableMissionDialog();
  void Pause();
  void Resume();
  void Restart();
  void Menu();
  void NextLevel();
  void SkipLevel();
  void GoBacktoStart();
  void LevelSeven(int i);
  void OnTankEnter();
  void OnTankExit();
  void OnHeliEnter();
  void OnHeliExit();
  void OpenInventory();
  void CloseInventory();
  void SetPreGameData();

  // ---- internal steps, public for the scheduler and for tests ----
  void SetLevel();
  void SetPlayer();
  void ShowCash();
  void EarnCash();
  void CheckSubObj();
  void DisableAllControls();
  void ActivateTank();
  void ActivateHeli();
  Routine LevelAnims();
  Routine Typer(std::string instruction);
  Routine Loading(std::string LevelName);

  // The level has been won in this scene (later advances change nothing).
  bool levelWon() const { return won_; }
  // A dialog button has started leaving the scene (later ones are ignored).
  bool leaving() const { return leaving_; }

  static void Describe(ClassBuilder<PELMO_GameManager>& c);

 private:
  int StoredIndex(std::string_view key, const Transform* parent, const char* what);
  void SetHudShown(bool shown);
  void SetPlayerViewOn(bool on);
  // Claims the one way out of the scene; false when another button already took it.
  bool BeginLeaving(const char* button);
  void Leave(const char* scene);
  void AdvanceLevel(const char* button);
  GameObject* Character() const;  // child playerNum of mainPlayers
  void PlaceAtChild(GameObject& who, GameObject* vehicle, int child, const char* vehicleName);
  bool VehicleSwitchAllowed(const char* button) const;
  bool RemoveMarkerAndAdvance(GameObject* vehicle);

  bool won_ = false;
  bool leaving_ = false;
  bool activationPending_ = false;
};

}  // namespace lw::game_b
