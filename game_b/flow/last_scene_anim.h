#pragma once
// A cut-scene objective: when its objective object starts, it hides the HUD, plays its shots in
// order, then completes the objective through the mission manager. The first level's cut-scene
// also hides its child 0 at the end; the last level's keeps its own camera on afterwards.

#include "platform/scene/engine.h"

#include <vector>

namespace lw::game_b {

class PELMO_LastSceneAnim final : public Behaviour {
  LW_BEHAVIOUR(PELMO_LastSceneAnim)
 public:
  std::vector<Ref<GameObject>> animScene;  // the shots, in order
  std::vector<double> scenesTime;          // seconds each shot is shown

  void OnStart() override;
  Routine Play();

  static void Describe(ClassBuilder<PELMO_LastSceneAnim>& c) {
    c.Field("animScene", &PELMO_LastSceneAnim::animScene).Field("scenesTime", &PELMO_LastSceneAnim::scenesTime);
  }
};

}  // namespace lw::game_b
