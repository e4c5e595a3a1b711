/*
 * Declares the price record, the showroom and the main menu. The showroom finds a character's
 * price by looking for the price record on that character's object, while the menu shares its
 * running load between the routine that starts it and the physics step that draws its progress.
 */
#pragma once
// Game B's main screen and character showroom, and the simpler main menu with its
// background-loading play button.

#include "platform/audio/audio.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene_loading.h"
#include "platform/ui/ui.h"

#include <memory>
#include <string>
#include <vector>

namespace lw::game_b {

// The price of a character (or of a shop product), in game B's cash.
class PELMO_ProductStats final : public Behaviour {
  LW_BEHAVIOUR(PELMO_ProductStats)
 public:
  int pointsPrice = 0;
  static void Describe(ClassBuilder<PELMO_ProductStats>& c) { c.Field("pointsPrice", &PELMO_ProductStats::pointsPrice); }
};

// vehicles and camPoints are parallel lists: entry i of one belongs to entry i of the other, and
// vehicleCount indexes both.
class PELMO_PlayerSelection final : public Behaviour {
  LW_BEHAVIOUR(PELMO_PlayerSelection)
 public:
  // Last index NextVehicle will step to, so four characters can be browsed.
  static constexpr int kHighestBrowseIndex = 3;
  static constexpr double kLoadDelay = 6.0;

  Ref<GameObject> mainCam;
  std::vector<Ref<Transform>> vehicles;
  Ref<Transform> loadingDialog;
  // The browsing cursor; -1 means none shown yet, so that the first NextVehicle arrives at 0.
  int vehicleCount = -1;
  Ref<Text> pointsTxt;
  Ref<Text> priceTxt;
  Ref<Button> NextVehicleBtn;
  Ref<Button> PrevVehicleBtn;
  // Both masks start with all bits set, which draws every layer until the scene narrows them.
  uint32_t playerMask = 0xFFFFFFFFu;
  uint32_t everythingMask = 0xFFFFFFFFu;
  Ref<GameObject> BuyBtn;
  Ref<GameObject> SelectBtn;
  Ref<GameObject> lockedTxt;
  Ref<GameObject> notEnoughPointsTxt;
  // Glide rate per second; higher values close the gap to the camera point faster.
  int smoothMove = 2;
  // True while a glide is under way: ShowAt raises it and ChangeCameraPos clears it on arrival.
  bool changeCamNow = false;
  Ref<Transform> targetCamPoint;
  std::vector<Ref<Transform>> camPoints;
  AudioClipPtr clickSound;
  Ref<AudioSource> myAudio;
  Ref<GameObject> mainMenuScreen;
  Ref<GameObject> playerSelectionScreen;
  // The store and developer pages (settings of the scene, with defaults).
  std::string storePage;
  std::string developerPage;

  void OnStart() override;
  void OnFrame() override;

  void ShowScreens(const std::string& request);
  void NextVehicle();
  void PrevVehicle();
  void BuyVehicleViaPoints();
  void SelectVehicle();
  void BackToMain();
  void Main();
  void RateUs();
  void MoreGames();
  void PlayClickSound();
  void ShowCash();
  void UpdateVehicleData();
  void ChangeCameraPos();
  void DisableTxt();
  Routine Loading(std::string name);

  static void Describe(ClassBuilder<PELMO_PlayerSelection>& c);

 private:
  void Click();
  void ShowAt(int index);
  void SetCameraMask(uint32_t mask);
};

class PELMO_MainMenu final : public Behaviour {
  LW_BEHAVIOUR(PELMO_MainMenu)
 public:
  Ref<Transform> LoadingDailog;
  Ref<Image> LoadingFiller;
  // Null until play is pressed.
  std::shared_ptr<LoadOperation> asyncLevelLoad;
  Ref<AudioSource> myAudio;
  std::string storePage;
  std::string developerPage;

  void OnStart() override;
  void OnPhysicsStep() override;
  void PlayButton();
  void MoreGamesButton();
  void RateUsButton();
  void PlayClickSound();
  Routine Loading(std::string LevelName);

  static void Describe(ClassBuilder<PELMO_MainMenu>& c);
};

}  // namespace lw::game_b
