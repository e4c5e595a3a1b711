/*
 * Opens the level buttons the player has reached, records the chosen level and moves to another
 * scene. OnStart reads the stored level once to set up the buttons. SelectLevel and BackToMenu
 * then both go through Loading, which shows the dialog, waits and asks the scene loader for the
 * named scene.
 */
#include "game_b/flow/level_selection.h"

#include "platform/packages/analytics.h"
#include "platform/scene/scene_loading.h"
#include "platform/store/settings_service.h"
#include "shell/stored_keys.h"

namespace lw::game_b {

void PELMO_LevelSelection::OnStart() {
  myAudio = GetComponent<AudioSource>();
  Settings* store = SettingsOf(engine());
  unlocklevels = store ? store->GetInt(keys::kLevelSelected) : 0;
  if (unlocklevels >= 0) {
    // Up to the stored level, and no further than the last button.
    const int last = std::min(unlocklevels, static_cast<int>(levelBtns.size()) - 1);
    // Stored level 4 with ten buttons opens indices 0 to 4; with three buttons it stops at 2, and
    // with none the loop does not run. Buttons are only switched on here, so a locked one relies
    // on the scene having it off.
    for (int i = 0; i <= last; ++i)
      if (GameObject* o = levelBtns[static_cast<size_t>(i)].get())
        if (Button* b = o->GetComponent<Button>()) b->interactable = true;
  } else {
    log().Warn("PELMO_LevelSelection: stored level {} is negative; the scene's buttons stay as they are", unlocklevels);
  }
  if (AnalyticsService* a = AnalyticsOf(engine())) a->ProgressionStarted("PELMO_Level Selection");
  engine().SetScreenNeverSleeps(true);
}

void PELMO_LevelSelection::SelectLevel(int levelNo) {
  // Kept zero-based, so level 1 is stored as 0.
  if (Settings* store = SettingsOf(engine())) store->SetInt(keys::kLevelSelected, levelNo - 1);
  StartRoutine(Loading("PELMO_GamePlay"));
}

void PELMO_LevelSelection::BackToMenu() {
  PlayClickSound();
  StartRoutine(Loading("PELMO_MainSelection"));
}

void PELMO_LevelSelection::PlayClickSound() {
  if (myAudio) myAudio->Play();
}

// The name is taken by value because the routine outlives the caller's temporary string.
Routine PELMO_LevelSelection::Loading(std::string LevelName) {
  if (LoadingDailog) LoadingDailog->gameObject().SetActive(true);
  co_await WaitRealSeconds{kLoadDelay};
  if (SceneLoader* loader = SceneLoaderOf(engine())) loader->LoadScene(LevelName);
}

void PELMO_LevelSelection::Describe(ClassBuilder<PELMO_LevelSelection>& c) {
  c.Field("unlocklevels", &PELMO_LevelSelection::unlocklevels).Field("levelBtns", &PELMO_LevelSelection::levelBtns);
  c.Op("SelectLevel", &PELMO_LevelSelection::SelectLevel)
      .Op("BackToMenu", &PELMO_LevelSelection::BackToMenu)
      .Op("PlayClickSound", &PELMO_LevelSelection::PlayClickSound);
}

}  // namespace lw::game_b
