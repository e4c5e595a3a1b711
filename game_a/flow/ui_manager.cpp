#include "game_a/flow/ui_manager.h"

#include "game_a/flow/game_manager.h"
#include "game_a/player/shooting_controls.h"
#include "platform/packages/analytics.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_loading.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <fmt/format.h>

#include <algorithm>

namespace lw::game_a {

namespace {

void Show(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

constexpr Color kSpotOpen{0.0f, 210.0f / 255, 19.0f / 255, 230.0f / 255};
constexpr Color kSpotLocked{1.0f, 0.0f, 0.0f, 230.0f / 255};

}  // namespace

void KAVO_UIManager::OnStart() {
  audio_ = GetComponent<AudioSource>();
  const KAVO_GameManager1* m = GetComponent<KAVO_GameManager1>();
  if (!m) m = KAVO_GameManager1::instance.get();
  GameObject* walker = m ? m->playerChar.get() : nullptr;
  player = walker ? walker->GetComponent<KAVO_PlayerShootingControls>() : nullptr;
  if (!player) log().Warn("KAVO_UIManager: the player character has no KAVO_PlayerShootingControls");
  // The first run owns the rifle and a first clip for it.
  if (Settings* store = SettingsOf(engine()); store && store->GetInt(keys::WeaponLocked(0)) == 0) {
    store->SetInt(keys::WeaponLocked(0), 1);
    store->SetInt(keys::kRiffleAmmo, 50);
  }
  ShowCash();
}

void KAVO_UIManager::OnFrame() {
  ApplyInstallmentState();
  ShowCash();
}

void KAVO_UIManager::ShowCash() {
  if (!cashText) return;
  Settings* store = SettingsOf(engine());
  std::string text = fmt::format("{}", store ? store->GetInt(keys::kCash) : 0);
  if (cashText->text != text) cashText->text = std::move(text);
}

// ---------------------------------------------------------------- the pick-up scene

GameObject* KAVO_UIManager::PickDropScene(int no) {
  if (no < 0 || no >= static_cast<int>(animPickDropPoint.size()) || !animPickDropPoint[no]) {
    log().Warn("KAVO_UIManager: no pick-up scene {} ({} scenes)", no, animPickDropPoint.size());
    return nullptr;
  }
  return animPickDropPoint[no].get();
}

void KAVO_UIManager::SetMainView(bool cameraOn, bool movement) {
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  GameObject* cam = m ? m->mainCam.get() : nullptr;
  if (!cam) return;
  if (Camera* c = cam->GetComponent<Camera>()) c->SetEnabled(cameraOn);
  if (ShooterCamera* shooter = cam->GetComponent<ShooterCamera>()) shooter->cameraMovement = movement;
}

void KAVO_UIManager::PlayPickDropAnim(int no) {
  animNum = no;
  DisableCanvas();
  SetMainView(false, true);
  Show(friendInCar, true);
  if (GameObject* scene = PickDropScene(no)) scene->SetActive(true);
  ScheduleCall("disableFriend", kFriendBoards);
  ScheduleCall("DisablePickDropAnim", kPickDropLength);
}

void KAVO_UIManager::disableFriend() {
  GameObject* scene = PickDropScene(animNum);
  if (scene && scene->childCount() > 0)
    scene->GetChild(0)->SetActive(false);
  else if (scene)
    log().Warn("KAVO_UIManager: pick-up scene {} has no waiting companion (child 0)", animNum);
}

void KAVO_UIManager::DisablePickDropAnim() {
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) {
    for (int i : {KAVO_GameManager1::kDrivingGroupA, KAVO_GameManager1::kDrivingGroupB})
      if (i < static_cast<int>(m->disableCanvas.size())) Show(m->disableCanvas[i], true);
  }
  SetMainView(true, false);
  if (GameObject* scene = PickDropScene(animNum)) scene->SetActive(false);
}

int KAVO_UIManager::PaidInstallments() const {
  Settings* store = SettingsOf(engine());
  const int paid = store ? store->GetInt(keys::kPaidInstallment) : 0;
  return std::clamp(paid, 0, kInstallments);
}

void KAVO_UIManager::ApplyInstallmentState() {
  if (checkInstallmentsNow) {
    checkInstallmentsNow = false;
    Show(installmentDialog, true);
  }
  const int paid = PaidInstallments();
  if (remainingInstallmentTxt) {
    std::string text = fmt::format("{} Remaining Installments of $300,000 each.", kInstallments - paid);
    if (remainingInstallmentTxt->text != text) remainingInstallmentTxt->text = std::move(text);
  }
  const bool open = paid >= kInstallments;
  if (open) {
    Settings* store = SettingsOf(engine());
    if (store && store->GetInt(keys::kLevel7Locked) != 1) store->SetInt(keys::kLevel7Locked, 1);
  }
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m || !m->LevelSpots || m->LevelSpots->childCount() <= KAVO_GameManager1::kLockedLevel) return;
  if (MapMarker* icon = m->LevelSpots->GetChild(KAVO_GameManager1::kLockedLevel)->GetComponent<MapMarker>())
    icon->color = open ? kSpotOpen : kSpotLocked;
}

// ---------------------------------------------------------------- buttons

void KAVO_UIManager::PlayButtonSound() {
  if (audio_) audio_->Play();
}

void KAVO_UIManager::OnPause() {
  PlayButtonSound();
  engine().SetMasterVolume(0);
  engine().time().SetTimeScale(0);
  Show(pauseDailog, true);
}

void KAVO_UIManager::OnResume() {
  PlayButtonSound();
  engine().SetMasterVolume(1);
  engine().time().SetTimeScale(1);
  Show(pauseDailog, false);
}

void KAVO_UIManager::ResumeAfterGameWin() {
  PlayButtonSound();
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  Show(gameWinDailog, false);
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) Show(m->LevelSpots, true);
}

bool KAVO_UIManager::BeginLeaving(const char* button) {
  if (leaving_) {
    log().Info("KAVO_UIManager: {} ignored; the scene is already being left", button);
    return false;
  }
  leaving_ = true;
  return true;
}

void KAVO_UIManager::LeaveThroughDialog(const char* button, const char* scene) {
  if (!BeginLeaving(button)) return;
  PlayButtonSound();
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  Show(pauseDailog, false);
  Show(LoadingDailog, true);
  StartRoutine(Loading(scene));
}

void KAVO_UIManager::OnRestart() { LeaveThroughDialog("OnRestart", "KAVO_GamePlay"); }
void KAVO_UIManager::MainMenu() { LeaveThroughDialog("MainMenu", "DownloadGameScene"); }

void KAVO_UIManager::GoBacktoStart() {
  if (!BeginLeaving("GoBacktoStart")) return;
  // Every way back to the container leaves the app's time and sound running.
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  StartRoutine(Loading("DownloadGameScene"));
}

Routine KAVO_UIManager::Loading(std::string scene) {
  Show(LoadingScreen, true);
  co_await WaitRealSeconds{kLoadDelay};
  if (SceneLoader* loader = SceneLoaderOf(engine()))
    loader->LoadScene(scene);
  else
    log().Error("KAVO_UIManager: no scene loader; '{}' is not loaded", scene);
}

void KAVO_UIManager::DisableCanvas() {
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get())
    for (const Ref<GameObject>& g : m->disableCanvas) Show(g, false);
}

void KAVO_UIManager::EnableCanvas() {
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get())
    for (const Ref<GameObject>& g : m->disableCanvas) Show(g, true);
}

void KAVO_UIManager::ShowInstallmentDialog() { Show(installmentDialog, true); }

void KAVO_UIManager::DisableInstallmentDialog() {
  Show(installmentDialog, false);
  engine().time().SetTimeScale(1);
}

// ---------------------------------------------------------------- the outcome

void KAVO_UIManager::GameOverUI(bool status) {
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  const int points = m && m->levelStats ? m->levelStats->levelPoints : 0;
  const int forGA = m ? m->levelForGA : 0;
  const char* outcome = status ? " Win" : " Lose";
  if (status) {
    if (Settings* store = SettingsOf(engine())) {
      store->AddInt(keys::kCash, points);  // saturates: a full purse stays full
      const int count = store->GetInt(keys::kReminderAnimCount);
      store->SetInt(keys::kReminderAnimCount, count < 2 ? count + 1 : 0);
      store->Flush();
    }
    GameObject* line = gameWinDailog && gameWinDailog->childCount() > 1 ? gameWinDailog->GetChild(1) : nullptr;
    if (Text* t = line ? line->GetComponent<Text>() : nullptr)
      t->text = fmt::format("YOU HAVE EARNED : {} CASH", points);
    else
      log().Warn("KAVO_UIManager: the win dialog has no text at child 1 for the reward");
  }
  Show(status ? gameWinDailog : gameLoseDailog, true);
  const AudioClipPtr& sound = status ? gameWin : gameLose;
  if (audio_ && sound) audio_->PlayOneShot(sound);
  log().Info("KAVO_UIManager: mission {}{}", forGA, outcome);
  if (AnalyticsService* a = AnalyticsOf(engine())) a->ProgressionStarted(fmt::format("KAVO_Level {}{}", forGA, outcome));
  for (const Ref<AudioSource>& s : stopAudios)
    if (s) s->SetEnabled(false);
}

void KAVO_UIManager::Describe(ClassBuilder<KAVO_UIManager>& c) {
  c.Field("checkInstallmentsNow", &KAVO_UIManager::checkInstallmentsNow)
      .Field("remainingInstallments", &KAVO_UIManager::remainingInstallments);
  c.Op("PlayButtonSound", &KAVO_UIManager::PlayButtonSound)
      .Op("OnPause", &KAVO_UIManager::OnPause)
      .Op("OnResume", &KAVO_UIManager::OnResume)
      .Op("ResumeAfterGameWin", &KAVO_UIManager::ResumeAfterGameWin)
      .Op("OnRestart", &KAVO_UIManager::OnRestart)
      .Op("MainMenu", &KAVO_UIManager::MainMenu)
      .Op("GoBacktoStart", &KAVO_UIManager::GoBacktoStart)
      .Op("DisableCanvas", &KAVO_UIManager::DisableCanvas)
      .Op("EnableCanvas", &KAVO_UIManager::EnableCanvas)
      .Op("DisableInstallmentDialog", &KAVO_UIManager::DisableInstallmentDialog)
      .Op("GameOverUI", &KAVO_UIManager::GameOverUI)
      .Op("PlayPickDropAnim", &KAVO_UIManager::PlayPickDropAnim)
      .Op("disableFriend", &KAVO_UIManager::disableFriend)
      .Op("DisablePickDropAnim", &KAVO_UIManager::DisablePickDropAnim);
}

}  // namespace lw::game_a
