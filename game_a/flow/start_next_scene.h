#pragma once
// Serves game A's splash scene: loads the scene at position `mNextScene` of the scene list after
// `mPlaySceneInSeconds` of real time (a paused game does not hold it up).

#include "platform/scene/engine.h"

namespace lw::game_a {

class KAVO_StartNextScene final : public Behaviour {
  LW_BEHAVIOUR(KAVO_StartNextScene)
 public:
  int mNextScene = 2;
  double mPlaySceneInSeconds = 6;

  void OnCreate() override;
  Routine LoadNext();

  static void Describe(ClassBuilder<KAVO_StartNextScene>& c);
};

}  // namespace lw::game_a
