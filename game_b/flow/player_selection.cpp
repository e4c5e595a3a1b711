/*
 * Runs the showroom, where characters are browsed, bought and selected, and a smaller main menu
 * that loads its scene in the background. In the showroom, vehicleCount is the shared cursor:
 * browsing moves it, ShowAt aims the camera at its entry, and UpdateVehicleData redraws price and
 * buttons from it. Cash, ownership and the final choice live in the settings store, so the display
 * is refreshed from there after a change. Camera movement is spread over frames by OnFrame while
 * changeCamNow is set.
 */
#include "game_b/flow/player_selection.h"

#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/services/url_opener.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

namespace lw::game_b {

namespace {
Settings* Store(Engine& e) { return SettingsOf(e); }
}  // namespace

// ---------------------------------------------------------------- PELMO_PlayerSelection

void PELMO_PlayerSelection::OnStart() {
  myAudio = GetComponent<AudioSource>();
  // Undoes the narrower mask that SelectVehicle applies before leaving.
  SetCameraMask(everythingMask);
  ShowScreens("mainmenu");
  engine().SetScreenNeverSleeps(true);
}

void PELMO_PlayerSelection::OnFrame() {
  if (changeCamNow) ChangeCameraPos();
}

// Plays clickSound as a one-shot, whereas PlayClickSound plays whatever clip the audio source
// itself holds.
void PELMO_PlayerSelection::Click() {
  if (myAudio && clickSound) myAudio->PlayOneShot(clickSound);
}

void PELMO_PlayerSelection::PlayClickSound() {
  if (myAudio) myAudio->Play();
}

void PELMO_PlayerSelection::SetCameraMask(uint32_t mask) {
  if (!mainCam) return;
  if (Camera* cam = mainCam->GetComponent<Camera>()) cam->cullingMask = mask;
}

// Switches between the two screens by name. Any other request changes neither screen and just
// refreshes the cash.
void PELMO_PlayerSelection::ShowScreens(const std::string& request) {
  ShowCash();
  if (request == "mainmenu") {
    if (mainMenuScreen) mainMenuScreen->SetActive(true);
    if (playerSelectionScreen) playerSelectionScreen->SetActive(false);
  } else if (request == "playerselection") {
    if (AdService* ads = AdsOf(engine())) ads->ShowInterstitial();
    if (mainMenuScreen) mainMenuScreen->SetActive(false);
    if (playerSelectionScreen) playerSelectionScreen->SetActive(true);
    // With vehicleCount at its initial -1, this step lands on character 0 and starts the camera
    // glide to it.
    NextVehicle();
    UpdateVehicleData();
  }
}

void PELMO_PlayerSelection::ShowCash() {
  Settings* store = Store(engine());
  // Without a settings store the text shows 0.
  if (pointsTxt) pointsTxt->text = "\t" + std::to_string(store ? store->GetInt(keys::kCashReward) : 0);
}

// Shows the character at `index` and glides the camera to its point; an index outside the
// lists does nothing.
void PELMO_PlayerSelection::ShowAt(int index) {
  if (index < 0 || index >= static_cast<int>(vehicles.size())) return;
  if (Transform* v = vehicles[static_cast<size_t>(index)].get()) v->gameObject().SetActive(true);
  // The character is already visible at this point, so a missing camera point costs only the
  // glide; the camera keeps its former target.
  if (index < static_cast<int>(camPoints.size()) && camPoints[static_cast<size_t>(index)]) {
    targetCamPoint = camPoints[static_cast<size_t>(index)];
    changeCamNow = true;
  } else {
    log().Warn("PELMO_PlayerSelection: no camera point for character {}", index);
  }
}

void PELMO_PlayerSelection::NextVehicle() {
  Click();
  // The cursor stops at kHighestBrowseIndex whatever the list's length, hence the separate size
  // check before ShowAt.
  if (vehicleCount != kHighestBrowseIndex) ++vehicleCount;
  if (vehicleCount < static_cast<int>(vehicles.size())) ShowAt(vehicleCount);
  UpdateVehicleData();
}

void PELMO_PlayerSelection::PrevVehicle() {
  Click();
  // At 0 the cursor stays put and the first character is simply shown again.
  if (vehicleCount != 0) --vehicleCount;
  if (vehicleCount < 0) {
    UpdateVehicleData();
    return;
  }
  ShowAt(vehicleCount);
  UpdateVehicleData();
}

// Brings price, arrows and buy or select buttons in line with vehicleCount and the store. It is
// called after each browse step and purchase, since nothing else redraws them.
void PELMO_PlayerSelection::UpdateVehicleData() {
  Settings* store = Store(engine());
  // The first character is free: its unlock flag is written here if unset, before ownership is
  // read below.
  if (store && store->GetInt(keys::VehicleUnlocked(0)) == 0) store->SetInt(keys::VehicleUnlocked(0), 1);
  ShowCash();
  // vehicleCount can be -1 before the first step, so it must be checked before it indexes the
  // list.
  const bool inRange = vehicleCount >= 0 && vehicleCount < static_cast<int>(vehicles.size());
  if (inRange && priceTxt) {
    Transform* v = vehicles[static_cast<size_t>(vehicleCount)].get();
    PELMO_ProductStats* stats = v ? v->gameObject().GetComponent<PELMO_ProductStats>() : nullptr;
    // A character without product stats is shown at price 0, the same price BuyVehicleViaPoints
    // charges for it.
    priceTxt->text = std::to_string(stats ? stats->pointsPrice : 0);
  }
  const int last = static_cast<int>(vehicles.size()) - 1;
  // The arrows are hidden at the ends: with four characters, next disappears at index 3 and
  // previous at index 0.
  if (NextVehicleBtn) NextVehicleBtn->gameObject().SetActive(vehicleCount != last);
  if (PrevVehicleBtn) PrevVehicleBtn->gameObject().SetActive(vehicleCount != 0);
  if (!inRange) return;
  // Without a store nothing counts as owned, so the buy button and the lock text are shown.
  const bool owned = store && store->GetInt(keys::VehicleUnlocked(vehicleCount)) != 0;
  if (BuyBtn) BuyBtn->SetActive(!owned);
  if (SelectBtn) SelectBtn->SetActive(owned);
  if (lockedTxt) lockedTxt->SetActive(!owned);
}

// One step of the glide. Losing the camera or the target ends it, so OnFrame stops calling.
void PELMO_PlayerSelection::ChangeCameraPos() {
  Transform* target = targetCamPoint.get();
  if (!mainCam || !target) {
    changeCamNow = false;
    return;
  }
  Transform& cam = mainCam->transform();
  // The share of the remaining way covered this frame: at smoothMove 2 and a 0.02 s frame it is
  // 0.04, so the camera slows as it nears. The clamp keeps a long frame from overshooting.
  const double t = math::Clamp01(time().frameTime() * smoothMove);
  cam.SetPosition(math::Lerp(cam.position(), target->position(), t));
  cam.SetRotation(math::Slerp(cam.rotation(), target->rotation(), t));
  // The distance is squared, so the glide ends within 0.00001 units of the point. Rotation is not
  // tested; it advances by the same share each frame.
  if (math::SqrMagnitude(cam.position() - target->position()) < 1e-10) changeCamNow = false;
}

// Buys the character at the cursor with stored cash. The refusal path returns before anything is
// written, so a failed purchase leaves the store unchanged.
void PELMO_PlayerSelection::BuyVehicleViaPoints() {
  Click();
  if (vehicleCount < 0 || vehicleCount >= static_cast<int>(vehicles.size())) return;
  Settings* store = Store(engine());
  if (!store) return;
  Transform* v = vehicles[static_cast<size_t>(vehicleCount)].get();
  PELMO_ProductStats* stats = v ? v->gameObject().GetComponent<PELMO_ProductStats>() : nullptr;
  const int price = stats ? stats->pointsPrice : 0;
  // Exact cash is enough: 500 against a price of 500 passes and leaves 0.
  if (store->GetInt(keys::kCashReward) < price) {
    if (notEnoughPointsTxt) notEnoughPointsTxt->SetActive(true);
    // The call is made by name, so this string must match the operation registered in Describe.
    ScheduleCall("DisableTxt", 1.0);
    return;
  }
  store->SetInt(keys::VehicleUnlocked(vehicleCount), 1);
  store->AddInt(keys::kCashReward, -price);
  // Writes the unlock and the payment out together, after both have been set.
  store->Flush();
  SetCameraMask(everythingMask);
  UpdateVehicleData();
}

void PELMO_PlayerSelection::DisableTxt() {
  if (notEnoughPointsTxt) notEnoughPointsTxt->SetActive(false);
}

// Stores the cursor as the chosen character, then leaves for level selection with the camera
// limited to playerMask.
void PELMO_PlayerSelection::SelectVehicle() {
  if (Settings* store = Store(engine())) store->SetInt(keys::kPlayerSelected, vehicleCount);
  SetCameraMask(playerMask);
  StartRoutine(Loading("PELMO_LevelSelection"));
}

void PELMO_PlayerSelection::BackToMain() {
  Click();
  ShowScreens("mainmenu");
}

void PELMO_PlayerSelection::Main() {
  PlayClickSound();
  StartRoutine(Loading("DownloadGameScene"));
}

void PELMO_PlayerSelection::RateUs() {
  Click();
  OpenUrl(engine(), storePage);
}

void PELMO_PlayerSelection::MoreGames() {
  Click();
  OpenUrl(engine(), developerPage);
}

// Takes the name by value: callers pass a literal, and a reference to that temporary would dangle
// after the wait.
Routine PELMO_PlayerSelection::Loading(std::string name) {
  if (loadingDialog) loadingDialog->gameObject().SetActive(true);
  co_await WaitRealSeconds{kLoadDelay};
  if (SceneLoader* loader = SceneLoaderOf(engine())) loader->LoadScene(name);
}

void PELMO_PlayerSelection::Describe(ClassBuilder<PELMO_PlayerSelection>& c) {
  c.Field("vehicleCount", &PELMO_PlayerSelection::vehicleCount)
      .Field("changeCamNow", &PELMO_PlayerSelection::changeCamNow)
      .Field("smoothMove", &PELMO_PlayerSelection::smoothMove)
      .Field("targetCamPoint", &PELMO_PlayerSelection::targetCamPoint)
      .Field("playerMask", &PELMO_PlayerSelection::playerMask)
      .Field("everythingMask", &PELMO_PlayerSelection::everythingMask);
  c.Op("ShowScreens", &PELMO_PlayerSelection::ShowScreens)
      .Op("NextVehicle", &PELMO_PlayerSelection::NextVehicle)
      .Op("PrevVehicle", &PELMO_PlayerSelection::PrevVehicle)
      .Op("BuyVehicleViaPoints", &PELMO_PlayerSelection::BuyVehicleViaPoints)
      .Op("SelectVehicle", &PELMO_PlayerSelection::SelectVehicle)
      .Op("BackToMain", &PELMO_PlayerSelection::BackToMain)
      .Op("Main", &PELMO_PlayerSelection::Main)
      .Op("RateUs", &PELMO_PlayerSelection::RateUs)
      .Op("MoreGames", &PELMO_PlayerSelection::MoreGames)
      .Op("PlayClickSound", &PELMO_PlayerSelection::PlayClickSound)
      .Op("DisableTxt", &PELMO_PlayerSelection::DisableTxt);
}

// ---------------------------------------------------------------- PELMO_MainMenu

void PELMO_MainMenu::OnStart() {
  myAudio = GetComponent<AudioSource>();
  if (AnalyticsService* a = AnalyticsOf(engine())) a->ProgressionStarted("Main Menu");
  engine().SetScreenNeverSleeps(true);
}

// Copies load progress to the filler bar. Until Loading has set asyncLevelLoad there is nothing to
// show and it returns at once.
void PELMO_MainMenu::OnPhysicsStep() {
  if (!asyncLevelLoad) return;
  if (LoadingFiller)
    LoadingFiller->fillAmount = asyncLevelLoad->progress();
  else
    log().Info("Async not loaded!");
}

void PELMO_MainMenu::PlayButton() {
  PlayClickSound();
  // The dialog comes up before the load begins, so the progress bar is in view from the start.
  if (LoadingDailog) LoadingDailog->gameObject().SetActive(true);
  StartRoutine(Loading("LevelSelection"));
}

// Starts the background load, publishes it in asyncLevelLoad for OnPhysicsStep to read, then waits
// frame by frame until it is done.
Routine PELMO_MainMenu::Loading(std::string LevelName) {
  SceneLoader* loader = SceneLoaderOf(engine());
  if (!loader) co_return;
  asyncLevelLoad = loader->LoadSceneInBackground(LevelName);
  // A second owner of the operation: if another press replaces the field, this routine still polls
  // its own load.
  std::shared_ptr<LoadOperation> load = asyncLevelLoad;
  while (!load->isDone()) co_await WaitFrame{};
}

void PELMO_MainMenu::MoreGamesButton() {
  PlayClickSound();
  OpenUrl(engine(), developerPage);
}

void PELMO_MainMenu::RateUsButton() {
  PlayClickSound();
  OpenUrl(engine(), storePage);
}

void PELMO_MainMenu::PlayClickSound() {
  if (myAudio) myAudio->Play();
}

void PELMO_MainMenu::Describe(ClassBuilder<PELMO_MainMenu>& c) {
  c.Field("LoadingDailog", &PELMO_MainMenu::LoadingDailog).Field("LoadingFiller", &PELMO_MainMenu::LoadingFiller);
  c.Op("PlayButton", &PELMO_MainMenu::PlayButton)
      .Op("MoreGamesButton", &PELMO_MainMenu::MoreGamesButton)
      .Op("RateUsButton", &PELMO_MainMenu::RateUsButton)
      .Op("PlayClickSound", &PELMO_MainMenu::PlayClickSound);
}

}  // namespace lw::game_b
