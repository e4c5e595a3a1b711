#pragma once
// Game A's dialogs, on the mission manager's object: the mission statement, the win and lose
// outcome, pause and resume, restart and the way back to the container menu (both behind the
// loading cover, 8 s of real time), and the installment dialog that the locked seventh spot
// opens. The shop (ammunition, weapons, upgrades, paying installments), the intro story, the help
// screen and the rewarded offers are the same behaviour's other side and come with the shop.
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

class KAVO_UIManager final : public Behaviour {
  LW_BEHAVIOUR(KAVO_UIManager)
 public:
  static constexpr double kLoadDelay = 8.0;  // real seconds behind the loading cover
  static constexpr int kInstallments = 5;
  static constexpr int kInstallmentPrice = 300000;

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
  Ref<Text> cashText;  // the HUD's cash
  std::vector<Ref<GameObject>> animPickDropPoint;  // pick-up scenes by number; child 0 is the waiting companion
  int animNum = 0;                                 // the pick-up scene playing
  Ref<KAVO_PlayerShootingControls> player;  // found at start on the manager's walking character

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
  // A restart or main-menu press has started leaving the scene.
  bool leaving() const { return leaving_; }

  static void Describe(ClassBuilder<KAVO_UIManager>& c);

 private:
  bool BeginLeaving(const char* button);
  // Restart and main menu: click, time and sound back on, the pause dialog down, the loading one up.
  void LeaveThroughDialog(const char* button, const char* scene);
  void ApplyInstallmentState();
  void ShowCash();
  GameObject* PickDropScene(int no);
  void SetMainView(bool cameraOn, bool movement);

  Ref<AudioSource> audio_;
  bool leaving_ = false;
};

}  // namespace lw::game_a
