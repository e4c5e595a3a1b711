/*
 * Plays the closing shots one after another and hands control back to the mission manager. The
 * whole sequence is one routine started from OnStart. It suspends between shots, so whatever it
 * touches after a wait may have been destroyed in the meantime and is looked up or tested again.
 */
#include "game_b/flow/last_scene_anim.h"

#include "game_b/flow/game_manager.h"
#include "game_b/player/player_camera.h"
#include "platform/render/camera.h"

namespace lw::game_b {

namespace {

// A manager without a canvas object, or an object without a Canvas, is left alone, so the sequence
// runs on without a HUD.
void SetHud(PELMO_GameManager& m, int display) {
  if (!m.canvas) return;
  if (Canvas* c = m.canvas->GetComponent<Canvas>()) c->targetDisplay = display;
}

}  // namespace

void PELMO_LastSceneAnim::OnStart() { StartRoutine(Play()); }

Routine PELMO_LastSceneAnim::Play() {
  if (!PELMO_GameManager::instance) {
    log().Warn("PELMO_LastSceneAnim on {}: no mission manager; the cut-scene does not run", gameObject().Path());
    co_return;
  }
  SetHud(*PELMO_GameManager::instance, PELMO_GameManager::kHiddenDisplay);
  // The copy keeps the loop steady if animScene changes during a wait; scenesTime is still read
  // live.
  const std::vector<Ref<GameObject>> shots = animScene;
  for (size_t i = 0; i < shots.size(); ++i) {
    if (!shots[i] || i >= scenesTime.size()) {
      log().Warn("PELMO_LastSceneAnim on {}: shot {} is missing or has no time; skipped", gameObject().Path(), i);
      continue;
    }
    shots[i]->SetActive(true);
    co_await WaitSeconds{scenesTime[i]};
    if (shots[i]) shots[i]->SetActive(false);
  }
  // The manager may have gone with its scene while the shots played.
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  if (!m) co_return;
  m->updateOnce = true;
  m->UpdateObjective();
  if (m->levelNum == 0 && gameObject().childCount() > 0)
    if (GameObject* first = gameObject().GetChild(0)) first->SetActive(false);
  co_await WaitFrame{};
  // Fetched anew because the pointer from before the wait may be stale.
  m = PELMO_GameManager::instance.get();
  if (!m) co_return;
  SetHud(*m, 0);
  if (m->levelNum == 11 && m->mainPlayerCam)
    if (Camera* view = m->mainPlayerCam->GetComponent<Camera>()) view->SetEnabled(false);
}

}  // namespace lw::game_b
