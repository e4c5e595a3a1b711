/*
 * Runs what surrounds the missions: story scenes and dialogs, the pause and leave buttons, the
 * shop, the installments and the win or lose screens. Cash, ammunition, upgrade levels and
 * installments live in the stored settings and are read afresh when needed, so OnFrame can redraw
 * the shop without being told of a purchase. A story scene hides the HUD groups and the main
 * camera, switches its object on and schedules by name the method that ends it. Time scale 0 holds
 * the game behind the pause and help dialogs, and the handlers that close dialogs set it back to
 * 1.
 */
#include "game_a/flow/ui_manager.h"

#include "game_a/flow/game_manager.h"
#include "game_a/flow/timer.h"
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
#include <cmath>
#include <limits>

namespace lw::game_a {

namespace {

// An unset reference is skipped, so a scene may leave out objects that are only shown or hidden
// through here.
void Show(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

// Writes only on a change, because the shop's labels pass through here every frame.
void SetText(const Ref<Text>& t, const std::string& text) {
  if (t && t->text != text) t->text = text;
}

// a + b for stored counts, held inside the 32-bit range.
int SaturatingAdd(int a, int b) {
  // The sum is taken in 64 bits so the addition itself cannot overflow: 2147483647 + 30 comes back
  // as 2147483647.
  const long long sum = static_cast<long long>(a) + b;
  return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An index that is neither the rifle nor the bazooka gets the machine gun's key, so callers must
// check the range first.
std::string_view AmmoKey(int weaponIndex) {
  switch (weaponIndex) {
    case kRifle:
      return keys::kRiffleAmmo;
    case kBazooka:
      return keys::kMissileAmmo;
    default:
      return keys::kMachineGunAmmo;
  }
}

constexpr Color kSpotOpen{0.0f, 210.0f / 255, 19.0f / 255, 230.0f / 255};
constexpr Color kSpotLocked{1.0f, 0.0f, 0.0f, 230.0f / 255};

}  // namespace

// `player` is looked up before anything else because StatsOf reaches the weapons through it. The
// manager on this same object is preferred, and the static instance is the fallback.
void KAVO_UIManager::OnStart() {
  audio_ = GetComponent<AudioSource>();
  const KAVO_GameManager1* m = GetComponent<KAVO_GameManager1>();
  if (!m) m = KAVO_GameManager1::instance.get();
  GameObject* walker = m ? m->playerChar.get() : nullptr;
  player = walker ? walker->GetComponent<KAVO_PlayerShootingControls>() : nullptr;
  if (!player) log().Warn("KAVO_UIManager: the player character has no KAVO_PlayerShootingControls");
  SetWeaponLevels();
  SetHealthLevels();
  Settings* store = SettingsOf(engine());
  // Two won missions since the last reminder bring the reminder scene instead of the intro story.
  const int wins = store ? store->GetInt(keys::kReminderAnimCount) : 0;
  if (wins < 0 || wins > kReminderAt)
    log().Warn("KAVO_UIManager: stored {} is {}; read as {}", keys::kReminderAnimCount, wins,
               std::clamp(wins, 0, kReminderAt));
  if (std::clamp(wins, 0, kReminderAt) == kReminderAt) {
    PlayReminderStory();
    if (store) store->SetInt(keys::kReminderAnimCount, 0);
  } else {
    PlayInitialStory();
  }
  // The first run owns the rifle and a first clip for it.
  if (store && store->GetInt(keys::WeaponLocked(kRifle)) == 0) {
    // The flag is 1 from now on, so later starts skip this block and leave the rifle's ammunition
    // as the player left it.
    store->SetInt(keys::WeaponLocked(kRifle), 1);
    store->SetInt(keys::kRiffleAmmo, kFirstRifleAmmo);
  }
  ShowCash();
}

void KAVO_UIManager::OnFrame() {
  ShowWeaponsButtons();
  UpdateInventoryInfo();
  ApplyInstallmentState();
}

void KAVO_UIManager::ShowCash() {
  std::string text = fmt::format("{}", Cash());
  for (const Ref<Text>& t : AvailableCashText)
    if (t && t->text != text) t->text = text;
}

// ---------------------------------------------------------------- the pick-up scene

GameObject* KAVO_UIManager::PickDropScene(int no) {
  // A bad index and an empty slot both give null and a warning. The callers then skip the scene
  // itself but still do their other steps, so the view and the HUD come back.
  if (no < 0 || no >= static_cast<int>(animPickDropPoint.size()) || !animPickDropPoint[no]) {
    log().Warn("KAVO_UIManager: no pick-up scene {} ({} scenes)", no, animPickDropPoint.size());
    return nullptr;
  }
  return animPickDropPoint[no].get();
}

// Only the Camera component is switched, not its object, so the ShooterCamera beside it can still
// be reached. `movement` is set apart from the picture: the pick-up scene ends with the camera on
// and its movement off.
void KAVO_UIManager::SetMainView(bool cameraOn, bool movement) {
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  GameObject* cam = m ? m->mainCam.get() : nullptr;
  if (!cam) return;
  if (Camera* c = cam->GetComponent<Camera>()) c->SetEnabled(cameraOn);
  if (ShooterCamera* shooter = cam->GetComponent<ShooterCamera>()) shooter->cameraMovement = movement;
}

void KAVO_UIManager::PlayPickDropAnim(int no) {
  // Kept in a member because the scheduled calls below take no argument and must find the same
  // scene again.
  animNum = no;
  DisableCanvas();
  SetMainView(false, true);
  Show(friendInCar, true);
  if (GameObject* scene = PickDropScene(no)) scene->SetActive(true);
  // Two steps follow by name: first the waiting companion disappears, later the whole scene ends.
  // The objective is not completed from here; KAVO_PickNDrop runs its own delay beside this one.
  ScheduleCall("disableFriend", kFriendBoards);
  ScheduleCall("DisablePickDropAnim", kPickDropLength);
}

// Child 0 of the scene is the companion at the roadside. The passenger in the car, `friendInCar`,
// has been visible since the scene began.
void KAVO_UIManager::disableFriend() {
  GameObject* scene = PickDropScene(animNum);
  if (scene && scene->childCount() > 0)
    scene->GetChild(0)->SetActive(false);
  else if (scene)
    log().Warn("KAVO_UIManager: pick-up scene {} has no waiting companion (child 0)", animNum);
}

void KAVO_UIManager::DisablePickDropAnim() {
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) {
    // Only the groups for driving return, not the whole HUD, because KAVO_PickNDrop starts this
    // scene only for a player in a car. A shorter list simply has fewer groups switched on.
    for (int i : {KAVO_GameManager1::kDrivingGroupA, KAVO_GameManager1::kDrivingGroupB})
      if (i < static_cast<int>(m->disableCanvas.size())) Show(m->disableCanvas[i], true);
  }
  SetMainView(true, false);
  if (GameObject* scene = PickDropScene(animNum)) scene->SetActive(false);
}

// The clamp keeps a damaged stored count from giving a negative remainder or more installments
// than there are.
int KAVO_UIManager::PaidInstallments() const {
  Settings* store = SettingsOf(engine());
  const int paid = store ? store->GetInt(keys::kPaidInstallment) : 0;
  return std::clamp(paid, 0, kInstallments);
}

// Runs every frame. `checkInstallmentsNow` is a request that is cleared as it is served, so the
// dialog opens once and can be closed again.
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
    // Here 1 means that the level is open, whatever the key's name suggests. The comparison first
    // keeps this from writing to the store on every frame.
    if (store && store->GetInt(keys::kLevel7Locked) != 1) store->SetInt(keys::kLevel7Locked, 1);
  }
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  // Child 6 exists only when there are at least seven spots, so a smaller map is left alone.
  if (!m || !m->LevelSpots || m->LevelSpots->childCount() <= KAVO_GameManager1::kLockedLevel) return;
  if (MapMarker* icon = m->LevelSpots->GetChild(KAVO_GameManager1::kLockedLevel)->GetComponent<MapMarker>())
    icon->color = open ? kSpotOpen : kSpotLocked;
}

// ---------------------------------------------------------------- buttons

void KAVO_UIManager::PlayButtonSound() {
  if (audio_) audio_->Play();
}

void KAVO_UIManager::OnPause() {
  // The click is started before the volume goes to 0.
  PlayButtonSound();
  engine().SetMasterVolume(0);
  engine().time().SetTimeScale(0);
  Show(pauseDailog, true);
}

void KAVO_UIManager::OnResume() {
  PlayButtonSound();
  // Volume and time scale go back to fixed values of 1, not to what they were before the pause.
  engine().SetMasterVolume(1);
  engine().time().SetTimeScale(1);
  Show(pauseDailog, false);
}

void KAVO_UIManager::ResumeAfterGameWin() {
  PlayButtonSound();
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  Show(gameWinDailog, false);
  // The mission spots return so that another mission can be accepted without loading the scene
  // again.
  if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) Show(m->LevelSpots, true);
}

// One latch serves restart, main menu and the way back to the start: the first press wins and
// later ones are logged and dropped. It is not cleared here, since the scene is about to be
// replaced.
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
  // The pause dialog has set time scale and volume to 0 on the engine, not on this object, so both
  // are put back before the next scene is loaded.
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

// The name is taken by value because the coroutine still needs it after the wait, when the caller
// has long returned. The wait is in real seconds and does not depend on the time scale.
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

// Also lets time run, because HelpOk leaves the game paused when it asks for this dialog.
void KAVO_UIManager::DisableInstallmentDialog() {
  Show(installmentDialog, false);
  engine().time().SetTimeScale(1);
}

// ---------------------------------------------------------------- story, help and offers

void KAVO_UIManager::PlayOnce(const AudioClipPtr& clip) {
  if (audio_ && clip) audio_->PlayOneShot(clip);
}

void KAVO_UIManager::PlayInitialStory() {
  if (!animInitialStory) {
    // Without its scene there is nothing to watch: the HUD and the main camera stay as they are.
    log().Warn("KAVO_UIManager: no intro story object; the intro is not played");
    return;
  }
  DisableCanvas();
  SetMainView(false, true);  // the story scene brings its own camera
  animInitialStory->SetActive(true);
  // Scheduled by name so that SkipInitialAnim can cancel it.
  ScheduleCall("DisableInitialAnimStory", kIntroLength);
}

// The end of an intro watched to the last second. It leads to the story dialog, whereas a skipped
// intro goes straight to HelpOk.
void KAVO_UIManager::DisableInitialAnimStory() {
  Show(animInitialStory, false);
  SetMainView(true, true);
  EnableCanvas();
  ShowInitialStoryDialog();
}

void KAVO_UIManager::ShowInitialStoryDialog() { Show(storyDailog, true); }

// Each press turns one page: when the count goes from 0 to 1, text and picture 0 are hidden and 1
// is shown. The press that moves past the last page closes the dialog and opens the help screen.
void KAVO_UIManager::CloseStoryDialog() {
  PlayOnce(instructionSound);
  // Saturating, so further presses can never wrap the count round to a negative page number.
  storyCount = SaturatingAdd(storyCount, 1);
  if (storyCount > kStoryPages - 1) {
    Show(storyDailog, false);
    ShowHelpScreen();
    return;
  }
  auto page = [&](const std::vector<Ref<GameObject>>& pages, const char* what, int i, bool shown) {
    // A missing page is only logged; the other pages still turn and the count goes on, so the
    // dialog can always be finished.
    if (i < 0 || i >= static_cast<int>(pages.size()) || !pages[i]) {
      log().Warn("KAVO_UIManager: the story has no {} page {} ({} pages)", what, i, pages.size());
      return;
    }
    pages[i]->SetActive(shown);
  };
  page(initialStoryText, "text", storyCount - 1, false);
  page(initialStoryText, "text", storyCount, true);
  page(initialStorySprites, "picture", storyCount - 1, false);
  page(initialStorySprites, "picture", storyCount, true);
}

void KAVO_UIManager::ShowHelpScreen() {
  // Time stands still until HelpOk, or the installment dialog that it may ask for, sets it going.
  engine().time().SetTimeScale(0);
  Show(helpDailog, true);
}

void KAVO_UIManager::ShowFirstMessage() {
  // Once the first message has been put away, nothing brings it back.
  if (firstMessageRemoved_) return;
  Show(OkButton, true);
  Show(ShowText, true);
}

void KAVO_UIManager::HelpOk() {
  ShowFirstMessage();
  PlayOnce(instructionSound);
  Show(helpDailog, false);
  // With the price of an installment in hand, the installment dialog comes first, still paused.
  if (Cash() >= kInstallmentPrice && PaidInstallments() <= kInstallments - 1) {
    // Only a request: ApplyInstallmentState shows the dialog when OnFrame next runs, and
    // DisableInstallmentDialog then restores the time scale.
    checkInstallmentsNow = true;
  } else {
    engine().time().SetTimeScale(1);
  }
}

void KAVO_UIManager::SkipInitialAnim() {
  Show(animInitialStory, false);
  SetMainView(true, true);
  // Without this the scheduled end of the intro would still come and open the story dialog in the
  // middle of play.
  CancelScheduled("DisableInitialAnimStory");
  EnableCanvas();
  HelpOk();
  ShowFirstMessage();
}

// The loop takes pointers to the members so that it can empty them as well as destroy their
// objects. A second press finds both empty and does nothing.
void KAVO_UIManager::FirstMessage() {
  firstMessageRemoved_ = true;
  for (Ref<GameObject>* o : {&ShowText, &OkButton}) {
    if (*o) engine().Destroy(o->get());
    *o = nullptr;
  }
}

void KAVO_UIManager::PlayReminderStory() {
  // The intro's scene and its dialog both up: the intro is running, the reminder waits its turn.
  if (animInitialStory && animInitialStory->activeSelf() && storyDailog && storyDailog->activeSelf()) return;
  if (!animReminderStory) {
    log().Warn("KAVO_UIManager: no reminder scene object; the reminder is not played");
    return;
  }
  DisableCanvas();
  // As with the intro, the main picture goes off while the scene plays; DisableReminderAnimStory
  // brings it back together with the HUD.
  SetMainView(false, true);
  animReminderStory->SetActive(true);
  ScheduleCall("DisableReminderAnimStory", kReminderLength);
}

void KAVO_UIManager::DisableReminderAnimStory() {
  EnableCanvas();
  SetMainView(true, true);
  Show(animReminderStory, false);
}

void KAVO_UIManager::ShowHealthPopUp() { Show(moreHealthDailog, true); }
void KAVO_UIManager::ShowTimePopUp() { Show(moreTimeDailog, true); }

void KAVO_UIManager::ShowRewardedVideoForHealth() {
  Show(moreHealthDailog, false);
  engine().time().SetTimeScale(1);
}

void KAVO_UIManager::ShowRewardedVideoForTime() {
  Show(moreTimeDailog, false);
  engine().time().SetTimeScale(1);
}

// `deadOnce` is true while the player lives. The health test is written as a negated comparison so
// that a NaN also counts as dead.
void KAVO_UIManager::RewardedVideoCallBackForHealth() {
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m) {
    log().Warn("KAVO_UIManager: no mission manager; the health reward is dropped");
    return;
  }
  // A dead player stays dead, and a reward never takes health away.
  if (!m->deadOnce || !(m->playerHealth > 0)) {
    log().Info("KAVO_UIManager: the health reward comes after the player's death; none given");
    return;
  }
  m->playerHealth = std::max(m->playerHealth, kRewardHealth);
}

void KAVO_UIManager::RewardedVideoCallBackForTime() {
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  // Without a manager the timer is looked for on this object.
  KAVO_Timer* timer = m ? m->TimerRef.get() : GetComponent<KAVO_Timer>();
  // More time only for a countdown that is running: not in free roam, not after the end.
  if (!timer || timer->stop) {
    log().Info("KAVO_UIManager: no countdown runs; the time reward is dropped");
    return;
  }
  // The reward replaces the time left instead of adding to it, and the slider's full range becomes
  // kRewardTime too.
  timer->StartTimer(kRewardTime);
}

void KAVO_UIManager::RewardedVideoNo() {
  engine().time().SetTimeScale(1);
  Show(moreHealthDailog, false);
  Show(moreTimeDailog, false);
}

// ---------------------------------------------------------------- the shop

int KAVO_UIManager::Cash() const {
  // A missing store and a negative stored sum both read as 0, so the price checks never work with
  // a negative purse.
  Settings* store = SettingsOf(engine());
  return store ? std::max(0, store->GetInt(keys::kCash)) : 0;
}

int KAVO_UIManager::Ammo(int weaponIndex) const {
  Settings* store = SettingsOf(engine());
  return store ? std::max(0, store->GetInt(AmmoKey(weaponIndex))) : 0;
}

// The clamp matters to the callers: the level decides how many marks are lit and whether another
// upgrade may be sold.
int KAVO_UIManager::WeaponLevel(int weaponIndex) const {
  Settings* store = SettingsOf(engine());
  return store ? std::clamp(store->GetInt(keys::WeaponUpgradeLevel(weaponIndex)), 0, kMaxUpgrades) : 0;
}

int KAVO_UIManager::HealthLevel() const {
  Settings* store = SettingsOf(engine());
  return store ? std::clamp(store->GetInt(keys::kHealthLevel), 0, kMaxUpgrades) : 0;
}

// The stored flag reads the other way round from its name: 1 means owned, 0 means still to be
// bought. A bad index or a missing store answers false, that is, not owned.
bool KAVO_UIManager::isWeaponLocked(int gunIndex) const {
  if (gunIndex < 0 || gunIndex >= kWeaponCount) return false;
  Settings* store = SettingsOf(engine());
  return store && store->GetInt(keys::WeaponLocked(gunIndex)) == 1;
}

// `why` completes the warning's sentence. Null is a normal answer that callers must handle, for
// instance when OnStart found no shooting controls.
KAVO_WeaponStats* KAVO_UIManager::StatsOf(int weaponIndex, const char* why) {
  GameObject* w = player && weaponIndex >= 0 && weaponIndex < kWeaponCount ? player->weapons[weaponIndex].get() : nullptr;
  KAVO_WeaponStats* stats = w ? w->GetComponent<KAVO_WeaponStats>() : nullptr;
  if (!stats) log().Warn("KAVO_UIManager: weapon {} has no KAVO_WeaponStats to {}", weaponIndex, why);
  return stats;
}

void KAVO_UIManager::ShoPventoryDialog() { Show(inventoryDailog, true); }

void KAVO_UIManager::BackToGameplay() {
  PlayOnce(instructionSound);
  engine().time().SetTimeScale(1);
  Show(inventoryDailog, false);
}

void KAVO_UIManager::NoCash() {
  Show(noCashText, true);
  ScheduleCall("DisableNoCashText", kNoCashNotice);
  PlayButtonSound();
}

void KAVO_UIManager::DisableNoCashText() { Show(noCashText, false); }

// Upgrades are refused with sounds alone; weapons and ammunition use NoCash, which also shows a
// notice for a while.
void KAVO_UIManager::Refuse() {
  PlayOnce(notEnoughMoney);
  PlayButtonSound();
}

void KAVO_UIManager::BuyAmmo(int weaponIndex) {
  PlayButtonSound();
  Settings* store = SettingsOf(engine());
  if (weaponIndex < 0 || weaponIndex >= kWeaponCount) {
    log().Warn("KAVO_UIManager: no weapon {} to buy ammunition for (0 to {})", weaponIndex, kWeaponCount - 1);
    if (store) store->Flush();
    return;
  }
  // One button serves both purchases: for a weapon not yet owned it buys the weapon, and from then
  // on it buys ammunition.
  if (!isWeaponLocked(weaponIndex)) {
    BuyWeapon(weaponIndex);
    return;
  }
  if (!store) return;
  const int price = kAmmoPrice[weaponIndex];
  const int cash = Cash();
  if (cash < price) {
    NoCash();
  } else {
    // Ammunition and payment are both written before the one Flush below.
    store->SetInt(AmmoKey(weaponIndex), SaturatingAdd(Ammo(weaponIndex), kAmmoAmount[weaponIndex]));
    store->SetInt(keys::kCash, cash - price);
  }
  store->Flush();
}

void KAVO_UIManager::BuyWeapon(int buyWeaponIndex) {
  Settings* store = SettingsOf(engine());
  if ((buyWeaponIndex == kBazooka || buyWeaponIndex == kMachineGun) && store && !isWeaponLocked(buyWeaponIndex)) {
    // The prices are settable fields; a negative one counts as 0, since subtracting it would add
    // cash.
    const int price = std::max(0, buyWeaponIndex == kBazooka ? weapon1Price : weapon2Price);
    const int cash = Cash();
    if (cash < price) {
      NoCash();
    } else {
      store->SetInt(keys::kCash, cash - price);
      store->SetInt(keys::WeaponLocked(buyWeaponIndex), 1);
      // The starting ammunition replaces the stored count, unlike a later ammunition purchase,
      // which adds to it.
      store->SetInt(AmmoKey(buyWeaponIndex), kStartAmmo[buyWeaponIndex]);
      store->Flush();
      // The rifle has no lock picture, so the list begins with weapon 1 and the slot is the index
      // less one: weapon 2 uses slot 1.
      const size_t lock = static_cast<size_t>(buyWeaponIndex - 1);
      if (lock < lockedSprite.size()) Show(lockedSprite[lock], false);
      if (KAVO_WeaponStats* stats = StatsOf(buyWeaponIndex, "store its damage")) stats->SetWeaponPreferences();
    }
  } else if (buyWeaponIndex != kBazooka && buyWeaponIndex != kMachineGun) {
    log().Info("KAVO_UIManager: weapon {} is not for sale", buyWeaponIndex);
  }
  UpdateInventoryInfo();
}

// The checks run in order: index, ownership, cash, level. A fully upgraded weapon therefore costs
// nothing, but a player short of cash hears the refusal even there.
void KAVO_UIManager::WeaponUpgrade(int weaponIndex) {
  if (weaponIndex < 0 || weaponIndex >= kWeaponCount) {
    log().Warn("KAVO_UIManager: no weapon {} to upgrade (0 to {})", weaponIndex, kWeaponCount - 1);
    return;
  }
  Settings* store = SettingsOf(engine());
  if (!store || !isWeaponLocked(weaponIndex)) return;
  const int cash = Cash();
  if (cash < kUpgradePrice) {
    Refuse();
    return;
  }
  const int level = WeaponLevel(weaponIndex);
  if (level > kMaxUpgrades - 1) return;
  KAVO_WeaponStats* stats = StatsOf(weaponIndex, "add its upgrade step");
  const std::string damageKey = keys::WeaponDamage(weaponIndex);
  double damage = store->GetFloat(damageKey);
  // A weapon whose record never ran has no stored damage yet: the upgrade starts from its own.
  if ((damage == 0 || !std::isfinite(damage)) && stats) damage = stats->weaponDamage;
  // Reached with a bad number only when the weapon's record is missing or holds one itself; 0
  // keeps it out of the store.
  if (!std::isfinite(damage)) damage = 0;
  store->SetInt(keys::kCash, cash - kUpgradePrice);
  store->SetInt(keys::WeaponUpgradeLevel(weaponIndex), level + 1);
  // The stored damage is the running total: 20 with a step of 5 is stored as 25, and the next
  // upgrade starts from there. Without a record the level rises and the damage stays.
  store->SetFloat(damageKey, static_cast<float>(damage + (stats ? stats->upgradeRate : 0.0)));
  store->Flush();
  SetWeaponLevels();
  if (stats) stats->GetWeaponDetails();
  PlayOnce(buyUpgrade);
}

void KAVO_UIManager::UpgradeHealth() {
  Settings* store = SettingsOf(engine());
  if (!store) return;
  const int cash = Cash();
  if (cash < kUpgradePrice) {
    Refuse();
    return;
  }
  const int level = HealthLevel();
  // At the top level nothing is charged and nothing is stored.
  if (level >= kMaxUpgrades) return;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  const double step = m ? m->HealthUpgrade : 20.0;
  double full = store->GetFloat(keys::kUpgradedHealth);
  // Nothing stored reads as 0 and starts from 100, so with the default step of 20 the first
  // upgrade stores 120 and the second 140. NaN and infinity start from 100 as well.
  if (!(full > 0) || !std::isfinite(full)) full = KAVO_GameManager1::kFullHealth;
  store->SetInt(keys::kCash, cash - kUpgradePrice);
  store->SetInt(keys::kHealthLevel, level + 1);
  store->SetFloat(keys::kUpgradedHealth, static_cast<float>(full + step));
  store->Flush();
  SetHealthLevels();
  if (m) m->SetPlayerHealth();
  PlayOnce(buyUpgrade);
}

void KAVO_UIManager::PayInstallment() {
  // With everything paid the button only closes the dialog and lets time run.
  if (PaidInstallments() > kInstallments - 1) {
    DisableInstallmentDialog();
    return;
  }
  Settings* store = SettingsOf(engine());
  const int cash = Cash();
  if (store && cash >= kInstallmentPrice) {
    store->SetInt(keys::kCash, cash - kInstallmentPrice);
    store->SetInt(keys::kPaidInstallment, PaidInstallments() + 1);
    // Read back after the write above, so the new payment is already counted.
    remainingInstallments = kInstallments - PaidInstallments();
    store->Flush();
  }
  // Reached with or without a payment: too little cash changes nothing in the store, and the
  // dialog is still scheduled to close.
  ScheduleCall("DisableInstallmentDialog", kInstallmentClose);
}

// Marks are only switched on, never off, which is enough because levels only rise here. Level 2
// lights children 0 and 1; the first missing child ends the row after a single warning.
void KAVO_UIManager::SetWeaponLevels() {
  for (int w = 0; w < kWeaponCount; ++w) {
    GameObject* marks = w < static_cast<int>(WeaponUpgradeLevel.size()) ? WeaponUpgradeLevel[w].get() : nullptr;
    if (!marks) continue;
    const int level = WeaponLevel(w);
    for (int k = 0; k < level; ++k) {
      if (k >= marks->childCount()) {
        log().Warn("KAVO_UIManager: {} has no upgrade mark {}", marks->Path(), k);
        break;
      }
      marks->GetChild(k)->SetActive(true);
    }
  }
}

void KAVO_UIManager::SetHealthLevels() {
  const int level = HealthLevel();
  for (int k = 0; k < level; ++k) {
    if (k >= static_cast<int>(HealthUpgradeLevel.size())) {
      // An empty list means that the scene shows no health marks and is passed over quietly; a
      // list that is merely too short is logged.
      if (!HealthUpgradeLevel.empty()) log().Warn("KAVO_UIManager: no health upgrade mark {}", k);
      break;
    }
    Show(HealthUpgradeLevel[k], true);
  }
}

// A button is switched on once its weapon is owned and is not hidden again here.
void KAVO_UIManager::ShowWeaponsButtons() {
  if (missileBtn && isWeaponLocked(kBazooka) && !missileBtn->activeSelf()) missileBtn->SetActive(true);
  if (machineGunBtn && isWeaponLocked(kMachineGun) && !machineGunBtn->activeSelf()) machineGunBtn->SetActive(true);
}

void KAVO_UIManager::UpdateInventoryInfo() {
  for (int i = 0; i < kWeaponCount && i < static_cast<int>(inventoryAmmoText.size()); ++i)
    SetText(inventoryAmmoText[i], fmt::format("Ammo: {}", Ammo(i)));
  ShowCash();
  const Ref<Text>* priceTxt[] = {&weapon1PriceTxt, &weapon2PriceTxt};
  const int price[] = {weapon1Price, weapon2Price};
  for (int w = kBazooka; w <= kMachineGun; ++w) {
    const bool owned = isWeaponLocked(w);
    const size_t lock = static_cast<size_t>(w - 1);
    // Shown while owned, or hidden while not owned, is the wrong state, so equality is what calls
    // for the switch.
    if (lock < lockedSprite.size() && lockedSprite[lock] && lockedSprite[lock]->activeSelf() == owned)
      lockedSprite[lock]->SetActive(!owned);
    // The label follows what BuyAmmo would sell: the weapon's own price until it is owned, then
    // the price of its ammunition.
    SetText(*priceTxt[w - 1], fmt::format("{}", owned ? kAmmoPrice[w] : price[w - 1]));
  }
}

// ---------------------------------------------------------------- the outcome

void KAVO_UIManager::GameOverUI(bool status) {
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  // Without a manager or a mission record the outcome is still shown, with a reward of 0.
  const int points = m && m->levelStats ? m->levelStats->levelPoints : 0;
  const int forGA = m ? m->levelForGA : 0;
  // The leading space is part of the reported name: winning mission 3 gives "KAVO_Level 3 Win".
  const char* outcome = status ? " Win" : " Lose";
  if (status) {
    if (Settings* store = SettingsOf(engine())) {
      store->AddInt(keys::kCash, points);  // saturates: a full purse stays full
      const int count = store->GetInt(keys::kReminderAnimCount);
      // Wins count 0, 1, 2 and then start again at 0. OnStart reads this count at the next scene
      // load to choose between the intro and the reminder.
      store->SetInt(keys::kReminderAnimCount, count < 2 ? count + 1 : 0);
      store->Flush();
    }
    // The reward line is found by position, so the win dialog must keep its text as the second
    // child.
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
      .Field("remainingInstallments", &KAVO_UIManager::remainingInstallments)
      .Field("storyCount", &KAVO_UIManager::storyCount)
      .Field("weapon1Price", &KAVO_UIManager::weapon1Price)
      .Field("weapon2Price", &KAVO_UIManager::weapon2Price);
  // ScheduleCall and CancelScheduled use some of these names as strings, such as "disableFriend"
  // and "DisableNoCashText"; renaming one means changing it in both places.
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
      .Op("DisablePickDropAnim", &KAVO_UIManager::DisablePickDropAnim)
      .Op("ShowInitialStoryDialog", &KAVO_UIManager::ShowInitialStoryDialog)
      .Op("CloseStoryDialog", &KAVO_UIManager::CloseStoryDialog)
      .Op("ShowHelpScreen", &KAVO_UIManager::ShowHelpScreen)
      .Op("HelpOk", &KAVO_UIManager::HelpOk)
      .Op("SkipInitialAnim", &KAVO_UIManager::SkipInitialAnim)
      .Op("FirstMessage", &KAVO_UIManager::FirstMessage)
      .Op("ShowHealthPopUp", &KAVO_UIManager::ShowHealthPopUp)
      .Op("ShowTimePopUp", &KAVO_UIManager::ShowTimePopUp)
      .Op("ShowRewardedVideoForHealth", &KAVO_UIManager::ShowRewardedVideoForHealth)
      .Op("ShowRewardedVideoForTime", &KAVO_UIManager::ShowRewardedVideoForTime)
      .Op("RewardedVideoCallBackForHealth", &KAVO_UIManager::RewardedVideoCallBackForHealth)
      .Op("RewardedVideoCallBackForTime", &KAVO_UIManager::RewardedVideoCallBackForTime)
      .Op("RewardedVideoNo", &KAVO_UIManager::RewardedVideoNo)
      .Op("DisableInitialAnimStory", &KAVO_UIManager::DisableInitialAnimStory)
      .Op("DisableReminderAnimStory", &KAVO_UIManager::DisableReminderAnimStory)
      .Op("ShoPventoryDialog", &KAVO_UIManager::ShoPventoryDialog)
      .Op("BackToGameplay", &KAVO_UIManager::BackToGameplay)
      .Op("BuyAmmo", &KAVO_UIManager::BuyAmmo)
      .Op("WeaponUpgrade", &KAVO_UIManager::WeaponUpgrade)
      .Op("UpgradeHealth", &KAVO_UIManager::UpgradeHealth)
      .Op("PayInstallment", &KAVO_UIManager::PayInstallment)
      .Op("DisableNoCashText", &KAVO_UIManager::DisableNoCashText);
}

}  // namespace lw::game_a
