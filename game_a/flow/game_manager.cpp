/*
 * Runs a mission of game A from offer to outcome. A level spot offers a mission, AcceptMission
 * switches on its object under Levels, and StartMission follows at once or after a timed
 * cut-scene; updateObjective then steps through the objectives until the last one schedules the
 * win. Damage or a blown-up tank schedules the loss instead, and both outcomes meet in GameOver.
 * The steps share currentLevel, levelStats, objectives and currentObjective, while the flags
 * deadOnce and callOnce, true while still unused, let death and outcome happen once per run.
 */
#include "game_a/flow/game_manager.h"

#include "game_a/flow/timer.h"
#include "game_a/flow/ui_manager.h"
#include "game_a/camera/smooth_follow.h"
#include "game_a/vehicles/car_enter_animation.h"
#include "game_a/vehicles/tank_controller.h"
#include "game_a/vehicles/vehicle_sounds.h"
#include "game_a/player/shooting_controls.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/ads.h"
#include "platform/packages/analytics.h"
#include "platform/packages/car_controller.h"
#include "platform/packages/map.h"
#include "platform/packages/shooter_template.h"
#include "platform/render/camera.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace lw::game_a {

namespace {

// Scene references may be empty; going through here makes a missing object a no-op.
void Show(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

template <class T>
T* On(const Ref<GameObject>& o) {
  return o ? o->GetComponent<T>() : nullptr;
}

// A placement marker's name as a vehicle index: the whole name must be a decimal integer.
bool ParseIndex(const std::string& name, int& out) {
  const char* end = name.data() + name.size();
  // from_chars takes no leading space or plus sign, and the end test refuses leftovers: "3" gives
  // 3, while "3 (1)" and "+3" fail. "-1" does parse, so the caller still has to check the range.
  auto [p, ec] = std::from_chars(name.data(), end, out);
  return ec == std::errc{} && p == end && !name.empty();
}

}  // namespace

// ---------------------------------------------------------------- KAVO_LevelStats, KAVO_LevelSpot

void KAVO_LevelStats::Describe(ClassBuilder<KAVO_LevelStats>& c) {
  c.Field("otherVehiclePos", &KAVO_LevelStats::otherVehiclePos)
      .Field("levelObjectives", &KAVO_LevelStats::levelObjectives);
  c.Field("levelPoints", &KAVO_LevelStats::levelPoints).Field("levelTime", &KAVO_LevelStats::levelTime);
  c.Field("levelAnim", &KAVO_LevelStats::levelAnim).Field("animLength", &KAVO_LevelStats::animLength);
}

// LinkedLevel is handed on as the mission's index, the same number AcceptMission later uses to
// pick a child of Levels.
void KAVO_LevelSpot::OnTriggerEnter(Collider& other) {
  if (other.gameObject().tag() != "Player") return;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m) {
    log().Warn("KAVO_LevelSpot {}: no mission manager to offer mission {}", gameObject().name(), LinkedLevel);
    return;
  }
  m->ShowMissionStatement(MissionDesc, LinkedLevel);
}

void KAVO_LevelSpot::Describe(ClassBuilder<KAVO_LevelSpot>& c) {
  c.Field("MissionDesc", &KAVO_LevelSpot::MissionDesc).Field("LinkedLevel", &KAVO_LevelSpot::LinkedLevel);
}

// ---------------------------------------------------------------- scene start

void KAVO_GameManager1::OnCreate() {
  // Level spots and cut-scene shots reach the manager through this pointer, so it is set at
  // creation, ahead of OnStart.
  instance = this;
  TimerRef = GetComponent<KAVO_Timer>();
  uiManRef = GetComponent<KAVO_UIManager>();
  if (!TimerRef) log().Warn("KAVO_GameManager1: no KAVO_Timer on {}; missions run without a countdown", gameObject().name());
  if (!uiManRef) log().Warn("KAVO_GameManager1: no KAVO_UIManager on {}; no dialogs will show", gameObject().name());
  activePlayer = playerChar;
}

void KAVO_GameManager1::OnStart() {
  if (AdService* ads = AdsOf(engine())) ads->ShowBanner();
  SetPlayerHealth();

  // The player starts on foot: the shooter template's camera, not a vehicle's.
  if (mainCam) {
    if (CarFollowCamera* car = mainCam->GetComponent<CarFollowCamera>()) car->SetEnabled(false);
    if (auto* follow = mainCam->GetComponent<KAVO_CameraSmoothFollow>()) follow->SetEnabled(false);
    if (ShooterCamera* shooter = mainCam->GetComponent<ShooterCamera>()) shooter->SetEnabled(true);
  } else {
    log().Warn("KAVO_GameManager1: no main camera object; the camera is left as the scene built it");
  }
  FollowOnMap();
  BackgroundSound(true);

  // The skip-intro control shows from the second scene start on.
  Settings* store = SettingsOf(engine());
  GameObject* skip = skipAminCanvas && skipAminCanvas->childCount() > 0 ? skipAminCanvas->GetChild(0) : nullptr;
  if (store && store->GetInt(keys::kShowSkip) != 0) {
    if (skip) skip->SetActive(true);
  } else {
    // First start: the control stays hidden and the flag is stored for the next one. With no
    // settings store it is hidden every time.
    if (skip) skip->SetActive(false);
    if (store) store->SetInt(keys::kShowSkip, 1);
  }
  if (skipAminCanvas && !skip) log().Warn("KAVO_GameManager1: the skip control holder has no child 0");
}

void KAVO_GameManager1::OnDestroy() {
  // Cleared only if it still points here, so a manager created before this one is destroyed keeps
  // its place.
  if (instance.get() == this) instance = nullptr;
}

void KAVO_GameManager1::FollowOnMap() {
  // The map object set in the scene comes first; the search through the scene is the fallback.
  // Call this again after activePlayer changes, since the map is handed the object current at the
  // time of the call.
  MapCanvas* map = On<MapCanvas>(miniMap);
  if (!map) map = engine().FindObjectOfType<MapCanvas>();
  if (map) map->SetFollowed(activePlayer.get());
}

void KAVO_GameManager1::BackgroundSound(bool on) {
  // The music source sits on the main camera's object, so without that object there is no music to
  // switch.
  AudioSource* music = On<AudioSource>(mainCam);
  if (!music) return;
  music->SetEnabled(on);
  if (on) music->Play();
}

bool KAVO_GameManager1::onFoot() const {
  // On foot is whatever the player controls with a gun in hand: the walking character carries the
  // shooting controls, the vehicles do not.
  GameObject* p = activePlayer.get();
  // An inactive character does not count, even if it is still the active player.
  return p && p->activeInHierarchy() && p->GetComponent<KAVO_PlayerShootingControls>() != nullptr;
}

// ---------------------------------------------------------------- offering and accepting

void KAVO_GameManager1::ShowMissionStatement(const std::string& missionDesc, int linkedLevel) {
  // The locked seventh spot opens the installment dialog and changes nothing else: a statement
  // that never shows must not leave the engines silent or the offer pointing at mission 6.
  if (linkedLevel == kLockedLevel) {
    Settings* store = SettingsOf(engine());
    // Despite the key's name, a stored 0 means locked and any other value lets the offer through.
    // With no store the mission counts as locked.
    if (!store || store->GetInt(keys::kLevel7Locked) == 0) {
      if (uiManRef) uiManRef->ShowInstallmentDialog();
      return;
    }
  }
  // Held false while the statement is up; CancelMission and AcceptMission both set it back.
  carAudio = false;
  currentLevel = linkedLevel;
  if (!uiManRef) return;
  Show(uiManRef->missionStatementDialog, true);
  if (uiManRef->missionText) uiManRef->missionText->text = missionDesc;
}

void KAVO_GameManager1::CancelMission() {
  carAudio = true;
  if (uiManRef) {
    uiManRef->PlayButtonSound();
    Show(uiManRef->missionStatementDialog, false);
    if (uiManRef->missionText) uiManRef->missionText->text.clear();
  }
  // 0 is also the index of the first mission, so this does not mark "no mission"; nothing starts
  // until AcceptMission runs.
  currentLevel = 0;
  engine().time().SetTimeScale(1);
}

// Closes the statement, then starts the mission that ShowMissionStatement left in currentLevel.
// The dialog is closed and time runs at normal speed even when the mission turns out not to exist.
void KAVO_GameManager1::AcceptMission() {
  carAudio = true;
  if (uiManRef) {
    uiManRef->PlayButtonSound();
    Show(uiManRef->missionStatementDialog, false);
  }
  engine().time().SetTimeScale(1);

  GameObject* mission = nullptr;
  if (!Levels) {
    log().Warn("KAVO_GameManager1: no Levels parent; mission {} cannot start", currentLevel);
  } else if (currentLevel < 0 || currentLevel >= Levels->childCount()) {
    log().Warn("KAVO_GameManager1: mission {} does not exist ({} missions)", currentLevel, Levels->childCount());
  } else {
    mission = Levels->GetChild(currentLevel);
  }
  // Nothing of the running mission has been touched up to here, so a bad index leaves it as it
  // was.
  if (!mission) return;

  // A mission after another in the same load starts from the beginning, unless the player is dead.
  if (deadOnce) {
    // deadOnce is true while the player lives. These resets open the first objective again and let
    // GameOver report a second outcome; after a death they are skipped, and callOnce keeps
    // whatever state it had.
    currentObjective = 0;
    callOnce = true;
    gameOver = false;
    if (auto* boarding = engine().FindObjectOfType<KAVO_CarEnterAnimation>(true))
      boarding->RearmBoarding();
    else
      log().Info("KAVO_GameManager1: no boarding in this scene to re-arm");
  }
  // Accepting the same mission again leaves its object on; only a different one is switched off.
  if (activeLevel && activeLevel.get() != mission) activeLevel->SetActive(false);
  activeLevel = mission;
  levelStats = mission->GetComponent<KAVO_LevelStats>();
  if (!levelStats) {
    log().Warn("KAVO_GameManager1: mission {} ({}) has no KAVO_LevelStats", currentLevel, mission->name());
    return;
  }
  // Done before the mission's object is switched on, so that it comes up with only its first
  // objective active.
  ResetObjectives();
  mission->SetActive(true);
  // Kept for StartMission, which may run only after the cut-scene.
  targetTime = levelStats->levelTime;
  // The first mission goes without a cut-scene.
  if (currentLevel == 0)
    StartMission();
  else
    PlayPreLevelAnimation();
}

// Leaves objective 0 on and the rest off, undoing what an earlier run of the same mission switched
// on. Needs levelStats to be set.
void KAVO_GameManager1::ResetObjectives() {
  const auto& list = levelStats->levelObjectives;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]) list[i]->SetActive(i == 0);
}

// ---------------------------------------------------------------- the pre-mission cut-scene

void KAVO_GameManager1::ShowHud(bool shown) {
  for (const Ref<GameObject>& g : disableCanvas) Show(g, shown);
}

// Switches on just the two driving groups and leaves the others as they are; after a cut-scene
// those are hidden, because PlayPreLevelAnimation took them all down.
void KAVO_GameManager1::ShowDrivingHud() {
  for (int i : {kDrivingGroupA, kDrivingGroupB}) {
    if (i < static_cast<int>(disableCanvas.size()))
      Show(disableCanvas[i], true);
    else
      log().Warn("KAVO_GameManager1: no HUD group {} for the driving HUD", i);
  }
}

// The picture and the shooter camera's movement go together, so the player can't turn a view that
// is not shown.
void KAVO_GameManager1::SetPlayerView(bool cameraOn) {
  if (!mainCam) return;
  if (Camera* cam = mainCam->GetComponent<Camera>()) cam->SetEnabled(cameraOn);
  if (ShooterCamera* shooter = mainCam->GetComponent<ShooterCamera>()) shooter->cameraMovement = cameraOn;
}

// Clears the screen for the cut-scene and hands over to DelayAnim after animLength seconds. The
// time comes from the mission's stats and not from the cut-scene object, so a mission without that
// object still starts after the same wait.
void KAVO_GameManager1::PlayPreLevelAnimation() {
  engine().time().SetTimeScale(1);
  BackgroundSound(false);
  ShowHud(false);
  Show(carControls, false);
  // Only the walking player's view is switched off; in a vehicle the main camera is left as it is.
  if (onFoot()) SetPlayerView(false);
  GameObject* anim = levelStats ? levelStats->levelAnim.get() : nullptr;
  if (!anim) {
    log().Warn("KAVO_GameManager1: mission {} has no cut-scene; it starts after {} s", currentLevel,
               levelStats ? levelStats->animLength : 0.0);
  } else {
    anim->SetActive(true);
  }
  levelAnimLength = levelStats ? levelStats->animLength : 0;
  // The call is made by name: the string has to match the method's name as Describe registers it,
  // so rename both together.
  ScheduleCall("DelayAnim", levelAnimLength);
}

// End of the cut-scene, or of its first stage. In the two-stage mission child 0 gives way to child
// 1 and the start waits another kSecondStage seconds, even if the second child is missing; other
// missions start right here.
void KAVO_GameManager1::DelayAnim() {
  GameObject* anim = levelStats ? levelStats->levelAnim.get() : nullptr;
  if (currentLevel == kTwoStageLevel) {
    if (anim && anim->childCount() >= 2) {
      anim->GetChild(0)->SetActive(false);
      anim->GetChild(1)->SetActive(true);
    } else if (anim) {
      log().Warn("KAVO_GameManager1: mission {}'s cut-scene has no second stage", currentLevel);
    }
    ScheduleCall("DelayForAnim2", kSecondStage);
    return;
  }
  if (anim) anim->SetActive(false);
  StartMission();
}

void KAVO_GameManager1::DelayForAnim2() {
  // Switching off the parent takes both stages down at once.
  if (levelStats && levelStats->levelAnim) levelStats->levelAnim->SetActive(false);
  StartMission();
}

// ---------------------------------------------------------------- the mission runs

void KAVO_GameManager1::StartMission() {
  // Reached directly for mission 0 and from the delayed calls for the others, so it sets time, HUD
  // and camera itself and does not rely on how it was entered.
  engine().time().SetTimeScale(1);
  // The spots go away so that no other mission can be offered during this one.
  Show(LevelSpots, false);
  if (onFoot()) {
    ShowHud(true);
    SetPlayerView(true);
    Show(carControls, false);
  } else {
    ShowDrivingHud();
    Show(carControls, true);
  }
  // A copy of the list: updateObjective and Objective work on this one, and it is empty when there
  // are no stats.
  objectives = levelStats ? levelStats->levelObjectives : std::vector<Ref<GameObject>>{};
  if (objectives.empty()) log().Warn("KAVO_GameManager1: mission {} has no objectives", currentLevel);
  if (TimerRef) {
    // updateObjective sets stop at the end of a mission, so it has to be cleared for the next
    // countdown.
    TimerRef->stop = false;
    TimerRef->StartTimer(targetTime);
  }
  PlaceVehicles();
  BackgroundSound(true);
  // Counted from 1 for analytics: mission index 2 is reported as "KAVO_Level 3 Start".
  levelForGA = currentLevel + 1;
  if (AnalyticsService* a = AnalyticsOf(engine())) a->ProgressionStarted(fmt::format("KAVO_Level {} Start", levelForGA));
}

// Each marker's name is an index into otherVehicles: a marker named "2" moves otherVehicles[2] to
// its own pose. A bad marker is logged and skipped, and the rest are still placed.
void KAVO_GameManager1::PlaceVehicles() {
  if (!levelStats) return;
  for (const Ref<GameObject>& marker : levelStats->otherVehiclePos) {
    if (!marker) continue;
    int k = -1;
    // The range is tested before the vector is indexed.
    if (!ParseIndex(marker->name(), k) || k < 0 || k >= static_cast<int>(otherVehicles.size()) || !otherVehicles[k]) {
      log().Warn("KAVO_GameManager1: vehicle marker '{}' of mission {} names no vehicle ({} vehicles)", marker->name(),
                 currentLevel, otherVehicles.size());
      continue;
    }
    GameObject& car = *otherVehicles[k];
    car.transform().SetPositionAndRotation(marker->transform().position(), marker->transform().rotation());
    if (Rigidbody* body = car.GetComponent<Rigidbody>()) {
      // Without this a vehicle that was moving would carry its old speed to the new place.
      body->SetVelocity(Vec3{0, 0, 0});
      body->SetAngularVelocity(Vec3{0, 0, 0});
    }
    car.SetActive(true);
  }
}

// Looks up an objective of the running mission and logs why there is none. An index can be in
// range and still give null when the object no longer exists, so callers must test the result;
// `what` names the caller in the log.
GameObject* KAVO_GameManager1::Objective(int index, const char* what) {
  if (index < 0 || index >= static_cast<int>(objectives.size())) {
    log().Warn("KAVO_GameManager1: {}: objective {} of mission {} does not exist ({} objectives)", what, index,
               currentLevel, objectives.size());
    return nullptr;
  }
  GameObject* o = objectives[index].get();
  if (!o) log().Warn("KAVO_GameManager1: {}: objective {} of mission {} is gone", what, index, currentLevel);
  return o;
}

// Completes the current objective. It does not switch the finished object off; whoever reports the
// objective done has to do that, as StopAnimation does.
void KAVO_GameManager1::updateObjective() {
  if (objectives.empty()) {
    log().Warn("KAVO_GameManager1: updateObjective with no objectives (mission {})", currentLevel);
    return;
  }
  // After this step the value is both the number of objectives done and the index of the next one.
  // With three objectives, 1 and 2 open the second and third, and 3 equals the size and means a
  // win.
  ++currentObjective;
  log().Info("KAVO_GameManager1: mission {} objective {} of {} done", currentLevel, currentObjective, objectives.size());
  if (currentObjective < static_cast<int>(objectives.size())) {
    if (GameObject* next = Objective(currentObjective, "updateObjective")) next->SetActive(true);
    return;
  }
  // The countdown must not run out during the delay before the win is shown.
  if (TimerRef) TimerRef->stop = true;
  ScheduleCall("WinDelay", kWinDelay);
}

void KAVO_GameManager1::updateSubObjective() {
  // Dropping the pending check makes a burst of calls end in one check, kCheckDelay after the last
  // call.
  CancelScheduled("checkAfterWait");
  ScheduleCall("checkAfterWait", kCheckDelay);
}

// An objective made of several parts is done when its object has no children left. While some
// remain nothing happens, and the next updateSubObjective asks again.
void KAVO_GameManager1::checkAfterWait() {
  GameObject* group = Objective(currentObjective, "checkAfterWait");
  if (group && group->childCount() == 0) updateObjective();
}

// Ends a cut-scene that is itself an objective. The shot is switched off first, which lets it put
// its HUD groups back, then the main camera returns, and only then does the next objective open;
// that one may be a shot taking the view in its turn.
void KAVO_GameManager1::StopAnimation() {
  GameObject* scene = Objective(currentObjective, "StopAnimation");
  if (!scene) return;
  scene->SetActive(false);
  if (Camera* cam = On<Camera>(mainCam)) cam->SetEnabled(true);
  Show(friendInCar, true);
  updateObjective();
}

// Scheduled calls carry no argument, so each outcome has its own entry.
void KAVO_GameManager1::WinDelay() { GameOver(true); }
void KAVO_GameManager1::LoseDelay() { GameOver(false); }

// ---------------------------------------------------------------- health

void KAVO_GameManager1::SetPlayerHealth() {
  Settings* store = SettingsOf(engine());
  double full = store ? store->GetFloat(keys::kUpgradedHealth) : 0;
  if (!std::isfinite(full)) {
    log().Warn("KAVO_GameManager1: stored {} is not a number; read as 0", keys::kUpgradedHealth);
    full = 0;
  }
  if (full == 0) {
    full = kFullHealth;
    if (store) store->SetFloat(keys::kUpgradedHealth, static_cast<float>(full));
  }
  playerHealth = full;
  if (HealthSlider) HealthSlider->value = playerHealth;
}

void KAVO_GameManager1::SetPlayer() {
  // Set before FollowOnMap, which reads it.
  activePlayer = playerChar;
  FollowOnMap();
  SetPlayerHealth();
}

void KAVO_GameManager1::ReducePlayerHealth(float damage) {
  // A NaN would stick in playerHealth, and since NaN > 0 is false it would pass for a death below.
  if (!std::isfinite(damage)) {
    log().Warn("KAVO_GameManager1: ignored a non-finite damage");
    return;
  }
  playerHealth -= damage;
  log().Info("KAVO_GameManager1: the player takes {} damage, {} left", damage, playerHealth);
  if (HealthSlider) HealthSlider->value = playerHealth;
  // Later hits still lower the health, but death runs once. With 10 left, a hit of 15 gives -5 and
  // goes on; the next hit returns here.
  if (playerHealth > 0 || !deadOnce) return;
  deadOnce = false;
  gameOver = true;
  // On foot the character plays its death and stops walking; anything else the player controls
  // gets an explosion at its place, if a blast is set.
  if (onFoot()) {
    Animator* anim = activePlayer->GetComponent<Animator>();
    if (!anim) anim = activePlayer->GetComponentInChildren<Animator>();
    if (anim) anim->SetTrigger("Dead");
    if (ShooterCharacter* walk = activePlayer->GetComponent<ShooterCharacter>()) walk->movementEnabled = false;
  } else if (activePlayer && blast) {
    GameObject* boom = engine().Instantiate(blast, activePlayer->transform().position(), activePlayer->transform().rotation());
    if (boom) engine().Destroy(boom, kBlastLife);
  }
  DisableShoots();
  // The delay leaves time to see the death before the dialog comes up.
  ScheduleCall("LoseDelay", kLoseDelay);
}

// Kills the player outright, whatever health is left, and leaves playerHealth as it is. It shares
// deadOnce with ReducePlayerHealth, so whichever comes first decides and the other does nothing.
void KAVO_GameManager1::BlastPlayer() {
  if (!deadOnce) return;
  deadOnce = false;
  gameOver = true;
  GameObject* tank = activePlayer.get();
  log().Info("KAVO_GameManager1: the player's tank is blown up");
  if (mainCam) {
    // With no target the follow camera stops moving and keeps its last view of the wreck.
    if (auto* follow = mainCam->GetComponent<KAVO_CameraSmoothFollow>()) follow->target = nullptr;
  }
  if (tank) {
    // Each part is looked up on its own, so a vehicle lacking one of them still has the others
    // switched off.
    if (auto* drive = tank->GetComponent<KAVO_TankController>()) drive->SetEnabled(false);
    if (auto* sound = tank->GetComponent<KAVO_TankSound>()) sound->SetEnabled(false);
    if (auto* audio = tank->GetComponent<AudioSource>()) audio->SetEnabled(false);
    if (Rigidbody* body = tank->GetComponent<Rigidbody>()) {
      // Halts the wreck, which would otherwise keep the speed it had.
      body->SetVelocity(Vec3{0, 0, 0});
      body->SetAngularVelocity(Vec3{0, 0, 0});
    }
    if (blast) {
      if (GameObject* boom = engine().Instantiate(blast, tank->transform().position(), tank->transform().rotation()))
        engine().Destroy(boom, kBlastLife);
    }
  } else {
    log().Warn("KAVO_GameManager1: BlastPlayer with nothing under the player's control");
  }
  ScheduleCall("LoseDelay", kLoseDelay);
}

void KAVO_GameManager1::DisableShoots() {
  for (const Ref<GameObject>& o : disableShoot) Show(o, false);
}

// ---------------------------------------------------------------- the outcome

void KAVO_GameManager1::GameOver(bool status) {
  // A win and a loss can both be pending, for instance when the player dies during the win delay.
  // The first to arrive is shown and the other ends here, until AcceptMission sets callOnce again.
  if (!callOnce) return;
  callOnce = false;
  // Flushed before the dialog, so stored values are written out before the player can leave the
  // scene from there.
  if (Settings* store = SettingsOf(engine())) store->Flush();
  if (uiManRef) uiManRef->GameOverUI(status);
}

void KAVO_GameManager1::Describe(ClassBuilder<KAVO_GameManager1>& c) {
  c.Field("gameOver", &KAVO_GameManager1::gameOver).Field("callOnce", &KAVO_GameManager1::callOnce);
  c.Field("deadOnce", &KAVO_GameManager1::deadOnce).Field("playerHealth", &KAVO_GameManager1::playerHealth);
  c.Field("HealthUpgrade", &KAVO_GameManager1::HealthUpgrade);
  c.Field("currentObjective", &KAVO_GameManager1::currentObjective).Field("targetTime", &KAVO_GameManager1::targetTime);
  c.Field("currentLevel", &KAVO_GameManager1::currentLevel).Field("carAudio", &KAVO_GameManager1::carAudio);
  c.Field("levelAnimLength", &KAVO_GameManager1::levelAnimLength).Field("levelForGA", &KAVO_GameManager1::levelForGA);
  c.Field("activeLevel", &KAVO_GameManager1::activeLevel).Field("activePlayer", &KAVO_GameManager1::activePlayer);
  // The delayed steps are listed along with the public operations: each name given to ScheduleCall
  // in this class appears here.
  c.Op("AcceptMission", &KAVO_GameManager1::AcceptMission)
      .Op("CancelMission", &KAVO_GameManager1::CancelMission)
      .Op("updateObjective", &KAVO_GameManager1::updateObjective)
      .Op("updateSubObjective", &KAVO_GameManager1::updateSubObjective)
      .Op("ReducePlayerHealth", &KAVO_GameManager1::ReducePlayerHealth)
      .Op("BlastPlayer", &KAVO_GameManager1::BlastPlayer)
      .Op("StopAnimation", &KAVO_GameManager1::StopAnimation)
      .Op("SetPlayer", &KAVO_GameManager1::SetPlayer)
      .Op("SetPlayerHealth", &KAVO_GameManager1::SetPlayerHealth)
      .Op("DisableShoots", &KAVO_GameManager1::DisableShoots)
      .Op("GameOver", &KAVO_GameManager1::GameOver)
      .Op("PlayPreLevelAnimation", &KAVO_GameManager1::PlayPreLevelAnimation)
      .Op("DelayAnim", &KAVO_GameManager1::DelayAnim)
      .Op("DelayForAnim2", &KAVO_GameManager1::DelayForAnim2)
      .Op("StartMission", &KAVO_GameManager1::StartMission)
      .Op("checkAfterWait", &KAVO_GameManager1::checkAfterWait)
      .Op("WinDelay", &KAVO_GameManager1::WinDelay)
      .Op("LoseDelay", &KAVO_GameManager1::LoseDelay);
}

}  // namespace lw::game_a
