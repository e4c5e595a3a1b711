/*
 * Plays one timed camera shot: enabling resets the clock and puts up the caption, each frame moves
 * the camera along an eased line, and disabling takes down what the shot put up. A shot that
 * closes an objective also hides the HUD on its first frame and, once its time is up, calls the
 * mission manager's StopAnimation a single time.
 */
#include "game_a/flow/cut_scene.h"

#include "game_a/flow/game_manager.h"
#include "platform/render/camera.h"

#include <algorithm>

namespace lw::game_a {

void MissionCutScene::OnEnable() {
  elapsed_ = 0;
  reported_ = false;
  Place();
  if (captionLabel) captionLabel->text = caption;
  if (captionBar) captionBar->SetActive(!caption.empty());
  tookView_ = false;
}

// On the shot's first frame, not when it is switched on: the mission that switches it on shows its
// HUD and the player's camera in the same step.
void MissionCutScene::TakeView() {
  // Set ahead of the early return, so the view is taken at most once per enabling.
  tookView_ = true;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!closesObjective || !m) return;
  for (const Ref<GameObject>& g : m->disableCanvas)
    if (g && g->activeSelf()) {
      // Only groups found active are remembered, so OnDisable does not bring up a group that was
      // already hidden.
      g->SetActive(false);
      hidden_.push_back(g);
    }
  if (m->mainCam)
    if (Camera* cam = m->mainCam->GetComponent<Camera>()) cam->SetEnabled(false);
}

void MissionCutScene::OnDisable() {
  // Another shot may already have put its own caption up.
  if (captionLabel && captionLabel->text == caption) {
    captionLabel->text.clear();
    if (captionBar) captionBar->SetActive(false);
  }
  for (const Ref<GameObject>& g : hidden_)
    if (g) g->SetActive(true);
  hidden_.clear();
}

void MissionCutScene::Place() {
  if (!shotCamera) return;
  // A length of 0 or less puts the camera straight at the end position.
  const double t = length > 0 ? std::clamp(elapsed_ / length, 0.0, 1.0) : 1.0;
  // Smoothstep, slow at both ends: 1.5 s into a 6 s shot, t is 0.25 and s is 0.0625 * 2.5 = 0.156.
  const double s = t * t * (3 - 2 * t);
  const Vec3 at = fromPosition + (toPosition - fromPosition) * s;
  shotCamera->SetPosition(at);
  // From the very point it looks at, the camera would have no direction to turn to.
  if (at != lookAt) shotCamera->LookAt(lookAt, {0, 1, 0});
}

void MissionCutScene::OnFrame() {
  if (!tookView_) TakeView();
  elapsed_ += time().frameTime();
  Place();
  if (!closesObjective || reported_ || elapsed_ < length) return;
  // Set before the checks below, so a failed report warns once and not on every frame.
  reported_ = true;
  KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m) {
    log().Warn("MissionCutScene {}: no mission manager to tell the shot is over", gameObject().name());
    return;
  }
  // StopAnimation acts on whichever objective is current, so a shot that is not that objective
  // must not call it. The range tests come first because they guard the index.
  const int current = m->currentObjective;
  if (current < 0 || current >= static_cast<int>(m->objectives.size()) || m->objectives[current].get() != &gameObject()) {
    log().Warn("MissionCutScene {}: over, but it is not the objective in progress", gameObject().name());
    return;
  }
  m->StopAnimation();
}

void MissionCutScene::Describe(ClassBuilder<MissionCutScene>& c) {
  c.Field("length", &MissionCutScene::length).Field("closesObjective", &MissionCutScene::closesObjective);
  c.Field("caption", &MissionCutScene::caption);
}

}  // namespace lw::game_a
