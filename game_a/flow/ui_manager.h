#pragma once
// Game A's dialogs and shop, on the mission manager's object: the mission statement, the win and
// lose outcome, pause and resume, restart and the way back to the container menu (both behind the
// loading cover, 8 s of real time), the intro story or the reminder scene at scene start, the
// four-page story dialog and the help screen, the more-health and more-time offers, and the shop:
// ammunition, the bazooka and the machine gun, damage and health upgrades, and the five
// installments that open the seventh mission.
//
// The store is the shop's only memory: every purchase reads "Cash" and the key it changes, writes
// both and flushes, and the inventory's counters, lock marks and prices are redrawn from the store
// every frame. Stored counts are clamped to their ranges when read (a hand-edited or damaged file
// cannot buy a fourth upgrade or go below no ammunition), and additions saturate.
//
// Leaving the scene is claimed once: after the first restart or main-menu press, later presses
// only log (two loads racing each other would reload the scene twice).

#include "platform/audio/audio.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::game_a {

class KAVO_PlayerShootingControls;
class KAVO_WeaponStats;

class KAVO_UIManager final : public Behaviour {
  LW_BEHAVIOUR(KAVO_UIManager)
 public:
  static constexpr double kLoadDelay = 8.0;  // real seconds behind the loading cover
  static constexpr int kInstallments = 5;
  static constexpr int kInstallmentPrice = 300000;
  static constexpr double kInstallmentClose = 2.0;  // game seconds from a payment to the dialog closing
  static constexpr int kUpgradePrice = 50000;       // a damage or a health upgrade
  static constexpr int kMaxUpgrades = 3;            // per weapon, and for health
  static constexpr double kNoCashNotice = 2.0;      // game seconds the short-of-cash notice shows
  static constexpr double kIntroLength = 20.0;
  static constexpr double kReminderLength = 16.0;
  static constexpr int kStoryPages = 4;
  static constexpr int kReminderAt = 2;        // won missions that bring the reminder instead of the intro
  static constexpr float kRewardTime = 60;     // the more-time offer restarts the countdown here
  static constexpr double kRewardHealth = 50;  // the more-health offer lifts the health to at least this
  static constexpr int kFirstRifleAmmo = 50;

  // The price list of the ammunition, by weapon index (rifle, bazooka, machine gun).
  static constexpr int kAmmoPrice[3] = {5000, 20000, 20000};
  static constexpr int kAmmoAmount[3] = {50, 20, 200};
  static constexpr int kStartAmmo[3] = {0, 20, 50};  // a bought weapon's first load

  Ref<GameObject> missionStatementDialog;
  Ref<Text> missionText;
  Ref<GameObject> pauseDailog;
  Ref<GameObject> LoadingDailog;
  Ref<GameObject> gameWinDailog;
  Ref<GameObject> gameLoseDailog;
  Ref<GameObject> installmentDialog;
  AudioClipPtr gameWin;
  AudioClipPtr gameLose;
  AudioClipPtr instructionSound;
  std::vector<Ref<AudioSource>> stopAudios;
  Ref<GameObject> friendInCar;
  Ref<GameObject> LoadingScreen;
  Ref<Text> remainingInstallmentTxt;
  bool checkInstallmentsNow = false;
  int remainingInstallments = 5;
  std::vector<Ref<Text>> AvailableCashText;  // every place that shows the cash
  std::vector<Ref<GameObject>> animPickDropPoint;  // pick-up scenes by number; child 0 is the waiting companion
  int animNum = 0;                                 // the pick-up scene playing
  Ref<KAVO_PlayerShootingControls> player;  // found at start on the manager's walking character

  // ---- story, help and offers ----
  Ref<GameObject> moreTimeDailog, moreHealthDailog;
  Ref<GameObject> helpDailog, storyDailog;
  Ref<GameObject> animInitialStory, animReminderStory;  // the intro story and the reminder scene
  std::vector<Ref<GameObject>> initialStoryText;        // the story dialog's pages: text...
  std::vector<Ref<GameObject>> initialStorySprites;     // ...and picture, per page
  int storyCount = 0;                                   // the story page showing
  Ref<GameObject> ShowText, OkButton;                   // the first message and its button

  // ---- the shop ----
  Ref<GameObject> inventoryDailog;
  Ref<GameObject> missileBtn, machineGunBtn;     // HUD buttons of weapons 1 and 2
  std::vector<Ref<Text>> inventoryAmmoText;      // ammunition per weapon
  Ref<GameObject> noCashText;                    // the short-of-cash notice
  std::vector<Ref<GameObject>> lockedSprite;     // lock marks over weapons 1 and 2
  std::vector<Ref<GameObject>> WeaponUpgradeLevel;  // per weapon: children 0, 1, 2 are its upgrade marks
  std::vector<Ref<GameObject>> HealthUpgradeLevel;  // the health upgrade marks
  AudioClipPtr buyUpgrade, notEnoughMoney;
  Ref<Text> weapon1PriceTxt, weapon2PriceTxt;
  int weapon1Price = 150000;
  int weapon2Price = 200000;

  void OnStart() override;
  void OnFrame() override;

  // ---- buttons ----
  void PlayButtonSound();
  void OnPause();
  void OnResume();
  void ResumeAfterGameWin();
  void OnRestart();
  void MainMenu();
  void GoBacktoStart();
  void DisableCanvas();
  void EnableCanvas();
  void DisableInstallmentDialog();

  // ---- story, help, the first message and the offers ----
  void ShowInitialStoryDialog();
  void CloseStoryDialog();
  void ShowHelpScreen();
  void HelpOk();
  void SkipInitialAnim();
  void FirstMessage();
  void ShowHealthPopUp();
  void ShowTimePopUp();
  void ShowRewardedVideoForHealth();
  void ShowRewardedVideoForTime();
  void RewardedVideoCallBackForHealth();
  void RewardedVideoCallBackForTime();
  void RewardedVideoNo();
  // Scheduled steps of the intro story and the reminder scene.
  void PlayInitialStory();
  void DisableInitialAnimStory();
  void PlayReminderStory();
  void DisableReminderAnimStory();

  // ---- the shop ----
  void ShoPventoryDialog();
  void BackToGameplay();
  void BuyAmmo(int weaponIndex);
  void BuyWeapon(int buyWeaponIndex);
  void WeaponUpgrade(int weaponIndex);
  void UpgradeHealth();
  void PayInstallment();
  bool isWeaponLocked(int gunIndex) const;  // true when weapon gunIndex is owned
  void DisableNoCashText();
  void SetWeaponLevels();
  void SetHealthLevels();
  void ShowWeaponsButtons();
  void UpdateInventoryInfo();

  // ---- the passenger pick-up scene (a delivery point starts it) ----
  static constexpr double kFriendBoards = 2.5;  // the waiting companion gets in
  static constexpr double kPickDropLength = 8;
  void PlayPickDropAnim(int no);
  void disableFriend();
  void DisablePickDropAnim();

  // ---- called by the mission manager ----
  void GameOverUI(bool status);
  void ShowInstallmentDialog();

  Routine Loading(std::string scene);

  // "PaidInstallment" as the game counts it: 0..5 (more than 5 counts as all paid).
  int PaidInstallments() const;
  // Stored counts as the shop reads them: cash and ammunition never below 0, upgrade levels 0..3.
  int Cash() const;
  int Ammo(int weaponIndex) const;
  int WeaponLevel(int weaponIndex) const;
  int HealthLevel() const;
  // A restart or main-menu press has started leaving the scene.
  bool leaving() const { return leaving_; }

  static void Describe(ClassBuilder<KAVO_UIManager>& c);

 private:
  bool BeginLeaving(const char* button);
  // Restart and main menu: click, time and sound back on, the pause dialog down, the loading one up.
  void LeaveThroughDialog(const char* button, const char* scene);
  void ApplyInstallmentState();
  void ShowCash();
  void ShowFirstMessage();
  void NoCash();
  void Refuse();  // an upgrade refused for want of cash
  void PlayOnce(const AudioClipPtr& clip);
  KAVO_WeaponStats* StatsOf(int weaponIndex, const char* why);
  GameObject* PickDropScene(int no);
  void SetMainView(bool cameraOn, bool movement);

  Ref<AudioSource> audio_;
  bool leaving_ = false;
  bool firstMessageRemoved_ = false;
};

}  // namespace lw::game_a
