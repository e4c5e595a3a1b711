#pragma once
// A cut-scene shot of game A: its own camera glides from one place to another while the shot
// shows, with an optional caption on the cut-scene bar. A mission's pre-mission cut-scene is made
// of such shots; as a mission objective (`closesObjective`), the shot tells the mission manager
// when it is over (StopAnimation), so the mission goes on; while such a shot plays, the HUD
// groups that were showing and the main camera are off (the shot has its own camera), and the
// groups come back when the shot is switched off.

#include "platform/core/math.h"
#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <string>
#include <vector>

namespace lw::game_a {

class MissionCutScene final : public Behaviour {
  LW_BEHAVIOUR(MissionCutScene)
 public:
  Ref<Transform> shotCamera;  // the camera's object, moved every frame
  Vec3 fromPosition{0, 0, 0};
  Vec3 toPosition{0, 0, 0};
  Vec3 lookAt{0, 0, 0};
  double length = 6;  // seconds of game time
  bool closesObjective = false;
  std::string caption;
  Ref<Text> captionLabel;    // shared by the shots; shows `caption` while this one plays
  Ref<GameObject> captionBar;

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

  double elapsed() const { return elapsed_; }

  static void Describe(ClassBuilder<MissionCutScene>& c);

 private:
  void Place();
  void TakeView();
  bool tookView_ = false;
  std::vector<Ref<GameObject>> hidden_;  // HUD groups this shot took down
  double elapsed_ = 0;
  bool reported_ = false;
};

}  // namespace lw::game_a
