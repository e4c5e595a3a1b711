/*
 * Drives a gameplay scene as a chain of steps that share a few flags. OnCreate picks the level and
 * character, then starts the cut-scene routine, which hands over to the typed mission text.
 * Progress runs through UpdateObjective: a caller sets updateOnce and calls it, each accepted call
 * moves objCount one on, and running past the list wins the level unless the player is dead.
 * Vehicle boarding is split into a button step and a delayed activation, with activePlayer telling
 * who is being played. The buttons that load a scene after the loading wait must first claim
 * leaving_.
 */
#include "game_b/flow/game_manager.h"

#include "game_b/flow/camera_smooth_follow.h"
#include "game_b/player/player_camera.h"
#include "game_b/vehicles/vehicle_props.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/helicopter.h"
#include "platform/packages/map.h"
#include "platform/packages/screen_fader.h"
#include "platform/render/camera.h"
#include "platform/scene/scene_loading.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace lw::game_b {

namespace {

// The byte length of the UTF-8 sequence that starts with `lead`; a stray continuation or
// invalid lead byte counts as one, so a broken text still types to its end.
size_t CodePointLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The high bits of the lead byte give the length: 0xC3 masks to 0xC0, so two bytes, and 0xE2
  // masks to 0xE0, so three. A continuation byte such as 0xA9 matches no mask and falls through to
  // one.
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

// An unset reference is skipped, so a scene without one of the dialogs still runs the steps after
// it.
void Show(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

// Switches the component only; the object that carries it stays active. A missing object or
// component is passed over silently.
template <class T>
void SetOn(GameObject* o, bool on) {
  if (!o) return;
  if (T* b = o->GetComponent<T>()) b->SetEnabled(on);
}

// Switches one camera behaviour of the main camera on or off.
template <class T>
void SetOnMainCamera(Engine& engine, bool on) {
  GameObject* cam = engine.mainCameraObject();
  if (!cam) {
    engine.log().Warn("PELMO_GameManager: no main camera to switch a camera behaviour {}", on ? "on" : "off");
    return;
  }
  SetOn<T>(cam, on);
}

void SendProgression(Engine& engine, const std::string& name) {
  if (AnalyticsService* a = AnalyticsOf(engine)) a->ProgressionStarted(name);
}

}  // namespace

void PELMO_LevelStats::Describe(ClassBuilder<PELMO_LevelStats>& c) {
  c.Field("winCash", &PELMO_LevelStats::winCash).Field("animParent", &PELMO_LevelStats::animParent);
  c.Field("hasWeapon", &PELMO_LevelStats::hasWeapon).Field("animScene", &PELMO_LevelStats::animScene);
  c.Field("scenesTime", &PELMO_LevelStats::scenesTime).Field("mainObjectives", &PELMO_LevelStats::mainObjectives);
  c.Field("missionText", &PELMO_LevelStats::missionText);
  c.Field("vehicleObjective", &PELMO_LevelStats::vehicleObjective);
}

// ---- set-up ----

void PELMO_GameManager::OnCreate() {
  subObjCounter = 0;
  ShowCash();
  weaponSelected = false;
  // Pause and the player's death set the time scale to 0 and Restart does not undo it, so the new
  // scene's manager does it here.
  engine().time().SetTimeScale(1);
  // Set before SetLevel and SetPlayer switch objects on, so that behaviours waking with them can
  // already reach the manager.
  instance = this;
  SetLevel();
  SetPlayer();
  StartRoutine(LevelAnims());
  SendProgression(engine(), fmt::format("PELMO_Level{}Start", levelNum + 1));
}

void PELMO_GameManager::OnStart() {
  if (AdService* ads = AdsOf(engine())) ads->ShowBanner();
  // The range takes the starting health, so a playerHealth other than 100 still begins as a full
  // bar.
  if (healthSlider) {
    healthSlider->maxValue = playerHealth;
    healthSlider->value = playerHealth;
  }
}

void PELMO_GameManager::OnDestroy() {
  // Clears only its own entry: if another manager has already taken the place, that one stays
  // reachable.
  if (instance.get() == this) instance = nullptr;
}

// Turns a stored number into a child index of parent. With 12 children a stored 15 gives 11 and a
// stored -1 gives 0. An empty or unset parent also gives 0, which names no child, so callers still
// check the index against the child count.
int PELMO_GameManager::StoredIndex(std::string_view key, const Transform* parent, const char* what) {
  Settings* store = SettingsOf(engine());
  const int stored = store ? store->GetInt(key) : 0;
  const int count = parent ? parent->childCount() : 0;
  if (count == 0) {
    log().Error("PELMO_GameManager: there is no {} to play (stored {} = {})", what, key, stored);
    return 0;
  }
  // A stored value past the list (after the last level's next-level button, or a bad file)
  // plays the nearest one; the key keeps what it holds.
  const int index = std::clamp(stored, 0, count - 1);
  if (index != stored)
    log().Warn("PELMO_GameManager: stored {} = {} names no {}; playing {} {}", key, stored, what, what, index);
  return index;
}

void PELMO_GameManager::SetLevel() {
  levelNum = StoredIndex(keys::kLevelSelected, mainLevels.get(), "level");
  Transform* level = mainLevels && levelNum < mainLevels->childCount() ? mainLevels->GetChild(levelNum) : nullptr;
  activeLevel = level ? &level->gameObject() : nullptr;
  if (activeLevel) activeLevel->SetActive(true);
  levelStatsRef = activeLevel ? activeLevel->GetComponent<PELMO_LevelStats>() : nullptr;
  if (levelStatsRef) {
    // A copy of the record's list; without a record the list is emptied, so no earlier level's
    // objectives remain in it.
    levelObjectives = levelStatsRef->mainObjectives;
  } else {
    levelObjectives.clear();
    if (activeLevel) log().Error("PELMO_GameManager: level {} ({}) has no level record", levelNum, activeLevel->name());
  }
  // Opens the gate for the UpdateObjective call below. That call raises objCount before using it,
  // so a scene value of -1 starts on objective 0.
  updateOnce = true;
  if (levelNo) levelNo->text = fmt::format("Level: {}", levelNum + 1);
  UpdateObjective();
  Settings* store = SettingsOf(engine());
  // levelNum counts from zero, so this is the level labelled 7. With the fee already paid,
  // LevelSeven(1) moves one more objective on and opens the shop without charging again.
  if (levelNum == 6 && store && store->GetInt(keys::kCashSpend) == 1) LevelSeven(1);
}

// The character belonging to playerNum, whether or not it is being played now; null when the index
// lies outside the list. The vehicle code compares it with activePlayer to tell whether the player
// is on foot.
GameObject* PELMO_GameManager::Character() const {
  if (!mainPlayers || playerNum < 0 || playerNum >= mainPlayers->childCount()) return nullptr;
  Transform* t = mainPlayers->GetChild(playerNum);
  return t ? &t->gameObject() : nullptr;
}

void PELMO_GameManager::SetPlayer() {
  playerNum = StoredIndex(keys::kPlayerSelected, mainPlayers.get(), "character");
  activePlayer = Character();
  if (!activePlayer) return;
  const int spawnCount = playerSpawnPoints ? playerSpawnPoints->childCount() : 0;
  if (spawnCount > 0) {
    Transform* spawn = playerSpawnPoints->GetChild(random().Range(0, spawnCount));
    // Only the position is taken from the spawn point, and it is set before the character is
    // switched on, so it never shows at its old place.
    if (spawn) activePlayer->transform().SetPosition(spawn->position());
  } else {
    log().Warn("PELMO_GameManager: no spawn points; {} starts where it stands", activePlayer->name());
  }
  activePlayer->SetActive(true);
  if (mainPlayerCam) {
    mainPlayerCam->target = &activePlayer->transform();
    mainPlayerCam->controller = activePlayer->GetComponent<Rigidbody>();
  }
  changeTargetMiniMap();
}

void PELMO_GameManager::SetPreGameData() {
  SetLevel();
  SetPlayer();
}

void PELMO_GameManager::ShowCash() {
  Settings* store = SettingsOf(engine());
  if (cashTxt) cashTxt->text = fmt::format("\t {}", store ? store->GetInt(keys::kCashReward) : 0);
}

// Hands the map whatever activePlayer holds at this moment, so it must be called after
// activePlayer has been changed, not before.
void PELMO_GameManager::changeTargetMiniMap() {
  MapCanvas* map = engine().FindObjectOfType<MapCanvas>();
  if (!map) return;
  map->SetFollowed(activePlayer.get());
}

// ---- the opening cut-scene and the mission text ----

void PELMO_GameManager::SetHudShown(bool shown) {
  if (!canvas) return;
  // Only the display changes. The canvas object stays active, so the things on it are not switched
  // off along with the picture.
  if (Canvas* c = canvas->GetComponent<Canvas>()) c->targetDisplay = shown ? 0 : kHiddenDisplay;
}

void PELMO_GameManager::SetPlayerViewOn(bool on) {
  if (mainPlayerCam) SetOn<Camera>(&mainPlayerCam->gameObject(), on);
}

// Plays the shots one after another, then opens the mission dialog and starts the typing. Shots
// and times pair by index: three shots with the times 2 and 3 show the first for two seconds, the
// second for three, and skip the last. A level without shots goes straight to the dialog.
Routine PELMO_GameManager::LevelAnims() {
  PELMO_LevelStats* stats = levelStatsRef.get();
  if (stats && !stats->animScene.empty()) {
    SetHudShown(false);
    SetPlayerViewOn(false);
    // Copies: a shot list edited while the cut-scene runs does not move under the loop.
    const std::vector<Ref<GameObject>> shots = stats->animScene;
    const std::vector<double> times = stats->scenesTime;
    for (size_t i = 0; i < shots.size(); ++i) {
      if (!shots[i]) {
        log().Warn("PELMO_GameManager: cut-scene shot {} of level {} is missing; skipped", i, levelNum);
        continue;
      }
      if (i >= times.size()) {
        log().Warn("PELMO_GameManager: cut-scene shot {} of level {} has no time; skipped", i, levelNum);
        continue;
      }
      shots[i]->SetActive(true);
      co_await WaitSeconds{times[i]};
      // Checked again because the shot may have been destroyed during the wait.
      if (shots[i]) shots[i]->SetActive(false);
    }
    // Goes through the reference, not the raw stats pointer taken before the waits, because the
    // record may be gone by now.
    if (levelStatsRef) Show(levelStatsRef->animParent, false);
    SetPlayerViewOn(true);
    SetHudShown(true);
  }
  Show(missionDialog, true);
  StartRoutine(Typer(levelStatsRef ? levelStatsRef->missionText : std::string()));
  co_await WaitFrame{};
}

// Takes the text by value: the routine goes on after its caller has moved on, so a reference could
// outlive the string. Forty ASCII characters take 41 waits of 0.05 seconds, about two seconds in
// all.
Routine PELMO_GameManager::Typer(std::string instruction) {
  // Room for the whole text up front: the label then grows in place, one code point a tick.
  if (missionText) missionText->text.reserve(missionText->text.size() + instruction.size());
  co_await WaitSeconds{kTypeInterval};
  for (size_t at = 0; at < instruction.size();) {
    // The length is cut to what is left, so a text that ends inside a multi-byte character does
    // not read past its end.
    const size_t n = std::min(CodePointLength(static_cast<unsigned char>(instruction[at])), instruction.size() - at);
    if (missionText) {
      if (AudioSource* typing = missionText->GetComponent<AudioSource>()) typing->Play();
      missionText->text.append(instruction, at, n);
    }
    at += n;
    co_await WaitSeconds{kTypeInterval};
  }
  // Shown only after the last character; an empty text reaches this after a single interval.
  Show(missionOkBtn, true);
}

void PELMO_GameManager::DisableMissionDialog() { Show(missionDialog, false); }

// ---- objectives ----

void PELMO_GameManager::UpdateObjective() {
  // A one-shot gate: callers must set updateOnce before each call. It is cleared at once, so a
  // further call without setting it again changes nothing.
  if (!updateOnce) return;
  updateOnce = false;
  if (won_) return;  // a won level stays won: no second payment, event or dialog
  if (!levelStatsRef) {
    log().Warn("PELMO_GameManager: no level record; objectives do not advance");
    return;
  }
  const int count = static_cast<int>(levelObjectives.size());
  // Raised first, then compared: with three objectives, 2 switches on the last one and 3 falls
  // through to the win below.
  ++objCount;
  if (objCount < count) {
    if (objCount < 0) {
      log().Warn("PELMO_GameManager: objective index {} is before the first objective", objCount);
      return;
    }
    activeObjective = levelObjectives[static_cast<size_t>(objCount)];
    if (activeObjective) {
      activeObjective->SetActive(true);
    } else {
      log().Warn("PELMO_GameManager: objective {} of level {} is missing", objCount, levelNum);
    }
    if (levelNum == 11 && objCount == count - 1) {
      // The last level's final objective is the ending, which keeps its own camera.
      SetHudShown(false);
      SetPlayerViewOn(false);
    }
    return;
  }
  // Reaching the end while dead brings no payment and no win dialog, so a level cannot be both
  // lost and won.
  if (dead) {
    log().Info("PELMO_GameManager: the player is dead; the level is not won");
    return;
  }
  // Set before the payment, so that a later advance stops at the check above and cannot pay twice.
  won_ = true;
  EarnCash();
  SendProgression(engine(), fmt::format("PELMO_Level{}Win", levelNum + 1));
  // Indexes 0 to 10 have a level after them and get the win dialog with the sound muted; Leave and
  // GoBacktoStart bring the sound back. Later indexes get the game-complete dialog.
  if (levelNum <= 10) {
    engine().SetMasterVolume(0);
    Show(leveWinDialog, true);
  } else {
    Show(gameCompleteDialog, true);
  }
}

void PELMO_GameManager::EarnCash() {
  Settings* store = SettingsOf(engine());
  if (!store || !levelStatsRef) return;
  // This is the level labelled 8; it pays no win cash once the fee flag is set.
  if (store->GetInt(keys::kCashSpend) != 0 && levelNum == 7) return;
  store->AddInt(keys::kCashReward, levelStatsRef->winCash);  // saturates: a full purse stays full
}

// Counts a finished part one second later. The text must match the name under which Describe
// registers the method.
void PELMO_GameManager::UpdateSubObjective() { ScheduleCall("CheckSubObj", 1.0); }

void PELMO_GameManager::CheckSubObj() {
  ++subObjCounter;
  if (!activeObjective) {
    log().Warn("PELMO_GameManager: an objective part was reported with no active objective");
    return;
  }
  // The active objective needs as many reports as it has children: with three, the third report
  // resets the counter and advances. An objective without children advances on the first report.
  if (subObjCounter >= activeObjective->childCount()) {
    subObjCounter = 0;
    updateOnce = true;
    UpdateObjective();
  }
}

// Moves one objective on in every case. An i of 0 tries to pay the fee, and any other value opens
// the shop. With 45000 cash and an i of 0, 15000 is left and the two extra advances make three in
// all; with 29999 the shop opens and nothing is charged.
void PELMO_GameManager::LevelSeven(int i) {
  updateOnce = true;
  UpdateObjective();
  Settings* store = SettingsOf(engine());
  const int cash = store ? store->GetInt(keys::kCashReward) : 0;
  if (i != 0 || cash < kLevelSevenFee) {
    // The in-level shop beside this manager opens on its main panel at its first product.
    gameObject().SendMessage("InventorySwitcing", std::string("mainInventory"));
    gameObject().SendMessage("GetToFirstProduct");
  } else {
    // The store is known to exist here: without one, cash is 0 and the branch above is taken.
    store->SetInt(keys::kCashReward, cash - kLevelSevenFee);
    store->SetInt(keys::kCashSpend, 1);
    for (int k = 0; k < 2; ++k) {
      updateOnce = true;
      UpdateObjective();
    }
  }
  Show(levelSevenDialog, false);
}

// ---- health and cash ----

void PELMO_GameManager::ReducePlayerHealth(double damage, bool isMeleeAttack) {
  (void)isMeleeAttack;
  // Hits after death are dropped, so the lost dialog and its analytics event come only once.
  if (dead) return;
  playerHealth -= damage;
  // A line per hit, so a run's trace shows what the player went through.
  log().Info("PELMO_GameManager: the player takes {} damage, {} left", damage, std::max(0.0, playerHealth));
  if (healthSlider) healthSlider->value = playerHealth;
  if (playerHealth > 0) return;
  dead = true;
  // A last hit can overshoot: 10 health less 25 damage is -15, which is brought back to 0 for the
  // field and the slider.
  playerHealth = 0;
  if (healthSlider) healthSlider->value = 0;
  if (activePlayer) {
    // The animator may sit on the character itself or on a child model, so both are tried.
    Animator* anim = activePlayer->GetComponent<Animator>();
    if (!anim) anim = activePlayer->GetComponentInChildren<Animator>();
    if (anim) anim->SetTrigger("Death");
  }
  engine().time().SetTimeScale(0);
  Show(leveLoseDialog, true);
  SendProgression(engine(), fmt::format("PELMO_Level{}Loose", levelNum + 1));
}

void PELMO_GameManager::addCash(int earnedCash) {
  Settings* store = SettingsOf(engine());
  if (!store) return;
  store->AddInt(keys::kCashReward, earnedCash);
  ShowCash();
}

// ---- dialog buttons ----

void PELMO_GameManager::Pause() {
  engine().time().SetTimeScale(0);
  Show(pauseDialog, true);
}

void PELMO_GameManager::Resume() {
  engine().time().SetTimeScale(1);
  Show(pauseDialog, false);
  engine().SetMasterVolume(1);
}

bool PELMO_GameManager::BeginLeaving(const char* button) {
  // Nothing clears the flag again in this manager. Without it, two quick taps on NextLevel would
  // raise the stored level twice and start two loads during the wait.
  if (leaving_) {
    log().Info("PELMO_GameManager: {} ignored; the scene is already being left", button);
    return false;
  }
  leaving_ = true;
  return true;
}

void PELMO_GameManager::Leave(const char* scene) {
  StartRoutine(Loading(scene));
  // Undoes the mute of the win dialog at once, while the loading routine is still waiting.
  engine().SetMasterVolume(1);
}

void PELMO_GameManager::Restart() {
  if (BeginLeaving("Restart")) Leave("PELMO_GamePlay");
}

void PELMO_GameManager::Menu() {
  if (!BeginLeaving("Menu")) return;
  // Restart can leave the time scale to the next manager's OnCreate; the menu scene is not this
  // gameplay scene, so it is reset before leaving.
  engine().time().SetTimeScale(1);
  Leave("DownloadGameScene");
}

void PELMO_GameManager::NextLevel() { AdvanceLevel("NextLevel"); }
void PELMO_GameManager::SkipLevel() { AdvanceLevel("SkipLevel"); }

void PELMO_GameManager::AdvanceLevel(const char* button) {
  // The claim comes before the stored level is raised, so an ignored tap does not move the player
  // on.
  if (!BeginLeaving(button)) return;
  // Saturating: a stored level past the last one is bounded by its readers, never wrapped negative.
  if (Settings* store = SettingsOf(engine())) store->AddInt(keys::kLevelSelected, 1);
  Leave("PELMO_GamePlay");
}

void PELMO_GameManager::GoBacktoStart() {
  // Every way back to the container menu restores the app's time scale and sound.
  engine().time().SetTimeScale(1);
  engine().SetMasterVolume(1);
  if (SceneLoader* loader = SceneLoaderOf(engine())) loader->LoadScene("DownloadGameScene");
}

void PELMO_GameManager::OpenInventory() { Show(outerInventory, true); }
void PELMO_GameManager::CloseInventory() { Show(outerInventory, false); }

Routine PELMO_GameManager::Loading(std::string LevelName) {
  Show(LoadingDailog, true);
  // Waits in real time because the time scale can still be 0 after a pause or a death, and a wait
  // in game time would then not end.
  co_await WaitRealSeconds{kLoadDelay};
  if (SceneLoader* loader = SceneLoaderOf(engine())) loader->LoadSceneInBackground(LevelName);
}

// ---- the tank and the helicopter ----

void PELMO_GameManager::DisableAllControls() {
  for (const Ref<GameObject>& c : controls) Show(c, false);
}

// Guards both boarding buttons. The pending flag covers the second between the tap and the
// activation, when activePlayer is still the character and a second tap would otherwise schedule
// another boarding.
bool PELMO_GameManager::VehicleSwitchAllowed(const char* button) const {
  if (activationPending_) {
    log().Info("PELMO_GameManager: {} ignored while a boarding is under way", button);
    return false;
  }
  if (!activePlayer || activePlayer.get() != Character()) {
    log().Info("PELMO_GameManager: {} ignored; the player is not on foot", button);
    return false;
  }
  return true;
}

// The marker doubles as a token for the first boarding: while the vehicle has one, boarding
// removes it and completes the active objective. Once it is gone, boarding again leaves the
// objectives alone.
bool PELMO_GameManager::RemoveMarkerAndAdvance(GameObject* vehicle) {
  if (!vehicle) return false;
  MapMarker* marker = vehicle->GetComponent<MapMarker>();
  if (!marker) return false;
  engine().Destroy(marker, 0.1);
  updateOnce = true;
  UpdateObjective();
  return true;
}


void PELMO_GameManager::PlaceAtChild(GameObject& who, GameObject* vehicle, int child, const char* vehicleName) {
  // Child indexes start at 0, so an exit child of 7 needs a vehicle with at least eight children.
  if (!vehicle || child >= vehicle->childCount()) {
    log().Warn("PELMO_GameManager: the {} has no exit point (child {}); {} steps out where it boarded", vehicleName,
               child, who.name());
    return;
  }
  if (GameObject* exit = vehicle->GetChild(child)) {
    who.transform().SetPosition(exit->transform().position());
    // Stops the motion the character had when it boarded, so it does not slide away from the exit.
    if (Rigidbody* body = who.GetComponent<Rigidbody>()) body->SetVelocity(Vec3{0, 0, 0});
  }
}

void PELMO_GameManager::OnTankEnter() {
  if (!VehicleSwitchAllowed("OnTankEnter")) return;
  activationPending_ = true;
  if (ScreenFader* f = FaderOf(engine())) f->Cover(0.5);
  // The swap waits a second so that it happens behind the screen cover started above.
  ScheduleCall("ActivateTank", 1.0);
}

void PELMO_GameManager::ActivateTank() {
  activationPending_ = false;
  RemoveMarkerAndAdvance(tankPlayer.get());
  // Must run while activePlayer is still the character; further down it becomes the tank, and this
  // call would hide that instead.
  Show(activePlayer, false);
  DisableAllControls();
  SetOnMainCamera<PELMO_PlayerCamera>(engine(), false);
  // The follow camera gets its target before it is switched on, so it does not start on an old
  // one.
  if (GameObject* cam = engine().mainCameraObject())
    if (CarFollowCamera* follow = cam->GetComponent<CarFollowCamera>())
      follow->SetTarget(tankPlayer ? &tankPlayer->transform() : nullptr);
  SetOnMainCamera<CarFollowCamera>(engine(), true);
  Show(tankEnter, false);
  activePlayer = tankPlayer;
  changeTargetMiniMap();
  Show(tankPlayer, true);
  // The tank answers its controls only while the player sits in it.
  SetOn<CarController>(tankPlayer.get(), true);
  SetOn<PELMO_TankFireController>(tankPlayer.get(), true);  // its cannon too
  if (controls.size() > 1) Show(controls[1], true);
  if (ScreenFader* f = FaderOf(engine())) f->Uncover(1.0);
}

void PELMO_GameManager::OnTankExit() {
  // Refuses an exit unless the tank is being played, so a stray tap cannot swap cameras and
  // controls while the player is on foot or in the helicopter.
  if (!tankPlayer || activePlayer.get() != tankPlayer.get()) {
    log().Info("PELMO_GameManager: OnTankExit ignored; the player is not in the tank");
    return;
  }
  if (ScreenFader* f = FaderOf(engine())) f->Cover(0.1);
  SetOnMainCamera<CarFollowCamera>(engine(), false);
  // The tank object stays visible where it stopped; only its driving and its cannon are switched
  // off.
  SetOn<CarController>(tankPlayer.get(), false);
  SetOn<PELMO_TankFireController>(tankPlayer.get(), false);
  DisableAllControls();
  SetOnMainCamera<PELMO_PlayerCamera>(engine(), true);
  activePlayer = Character();
  changeTargetMiniMap();
  if (activePlayer) {
    // Moved to the exit before being switched on, so the character does not appear for a moment
    // where it boarded.
    PlaceAtChild(*activePlayer, tankPlayer.get(), kTankExitChild, "tank");
    activePlayer->SetActive(true);
  }
  if (!controls.empty()) Show(controls[0], true);
  if (ScreenFader* f = FaderOf(engine())) f->Uncover(1.0);
}

void PELMO_GameManager::OnHeliEnter() {
  if (!VehicleSwitchAllowed("OnHeliEnter")) return;
  activationPending_ = true;
  if (ScreenFader* f = FaderOf(engine())) f->Cover(0.5);
  ScheduleCall("ActivateHeli", 1.0);
}

void PELMO_GameManager::ActivateHeli() {
  activationPending_ = false;
  // A kinematic body ignores forces, so this must be cleared before the helicopter can fly by
  // physics.
  if (heliPlayer)
    if (Rigidbody* body = heliPlayer->GetComponent<Rigidbody>()) body->isKinematic = false;
  // The target has to be set before the camera is switched on below, because the camera takes its
  // framing from the followed object at that moment.
  if (GameObject* cam = engine().mainCameraObject())
    if (CameraSmoothFollow* follow = cam->GetComponent<CameraSmoothFollow>())
      follow->target = heliPlayer ? &heliPlayer->transform() : nullptr;
  SetOnMainCamera<CameraSmoothFollow>(engine(), true);
  SetOnMainCamera<PELMO_PlayerCamera>(engine(), false);
  RemoveMarkerAndAdvance(heliPlayer.get());
  Show(activePlayer, false);
  DisableAllControls();
  Show(heliEnter, false);
  // From here on the helicopter counts as the player: the map call below follows it, and
  // OnHeliExit accepts the way out.
  activePlayer = heliPlayer;
  changeTargetMiniMap();
  SetOn<HelicopterController>(heliPlayer.get(), true);
  Show(heliPlayer, true);
  if (controls.size() > 2) Show(controls[2], true);
  Show(joyStick, true);
  if (ScreenFader* f = FaderOf(engine())) f->Uncover(2.0);
}

void PELMO_GameManager::OnHeliExit() {
  if (!heliPlayer || activePlayer.get() != heliPlayer.get()) {
    log().Info("PELMO_GameManager: OnHeliExit ignored; the player is not in the helicopter");
    return;
  }
  if (ScreenFader* f = FaderOf(engine())) f->Cover(0.1);
  DisableAllControls();
  Show(joyStick, false);
  SetOnMainCamera<CameraSmoothFollow>(engine(), false);
  SetOnMainCamera<PELMO_PlayerCamera>(engine(), true);
  activePlayer = Character();
  changeTargetMiniMap();
  // The character is placed while still hidden and is shown further down, once the helicopter's
  // controller is off.
  if (activePlayer) PlaceAtChild(*activePlayer, heliPlayer.get(), kHeliExitChild, "helicopter");
  SetOn<HelicopterController>(heliPlayer.get(), false);
  Show(activePlayer, true);
  if (!controls.empty()) Show(controls[0], true);
  if (ScreenFader* f = FaderOf(engine())) f->Uncover(1.0);
}

void PELMO_GameManager::Describe(ClassBuilder<PELMO_GameManager>& c) {
  c.Field("levelNum", &PELMO_GameManager::levelNum).Field("playerNum", &PELMO_GameManager::playerNum);
  c.Field("objCount", &PELMO_GameManager::objCount).Field("subObjCounter", &PELMO_GameManager::subObjCounter);
  c.Field("playerHealth", &PELMO_GameManager::playerHealth).Field("dead", &PELMO_GameManager::dead);
  c.Field("updateOnce", &PELMO_GameManager::updateOnce).Field("gameOver", &PELMO_GameManager::gameOver);
  c.Field("gamePaused", &PELMO_GameManager::gamePaused).Field("weaponSelected", &PELMO_GameManager::weaponSelected);
  c.Field("activePlayer", &PELMO_GameManager::activePlayer).Field("activeLevel", &PELMO_GameManager::activeLevel);
  c.Field("activeObjective", &PELMO_GameManager::activeObjective);
  // UpdateSubObjective and the two boarding buttons schedule CheckSubObj, ActivateTank and
  // ActivateHeli by these names, so renaming one means changing both places.
  c.Op("UpdateObjective", &PELMO_GameManager::UpdateObjective)
      .Op("UpdateSubObjective", &PELMO_GameManager::UpdateSubObjective)
      .Op("CheckSubObj", &PELMO_GameManager::CheckSubObj)
      .Op("addCash", &PELMO_GameManager::addCash)
      .Op("changeTargetMiniMap", &PELMO_GameManager::changeTargetMiniMap)
      .Op("DisableMissionDialog", &PELMO_GameManager::DisableMissionDialog)
      .Op("Pause", &PELMO_GameManager::Pause)
      .Op("Resume", &PELMO_GameManager::Resume)
      .Op("Restart", &PELMO_GameManager::Restart)
      .Op("Menu", &PELMO_GameManager::Menu)
      .Op("NextLevel", &PELMO_GameManager::NextLevel)
      .Op("SkipLevel", &PELMO_GameManager::SkipLevel)
      .Op("GoBacktoStart", &PELMO_GameManager::GoBacktoStart)
      .Op("LevelSeven", &PELMO_GameManager::LevelSeven)
      .Op("OnTankEnter", &PELMO_GameManager::OnTankEnter)
      .Op("OnTankExit", &PELMO_GameManager::OnTankExit)
      .Op("OnHeliEnter", &PELMO_GameManager::OnHeliEnter)
      .Op("OnHeliExit", &PELMO_GameManager::OnHeliExit)
      .Op("OpenInventory", &PELMO_GameManager::OpenInventory)
      .Op("CloseInventory", &PELMO_GameManager::CloseInventory)
      .Op("SetPreGameData", &PELMO_GameManager::SetPreGameData)
      .Op("ActivateTank", &PELMO_GameManager::ActivateTank)
      .Op("ActivateHeli", &PELMO_GameManager::ActivateHeli)
      .Op("DisableAllControls", &PELMO_GameManager::DisableAllControls);
}

}  // namespace lw::game_b
