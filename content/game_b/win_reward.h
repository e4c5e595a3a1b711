#pragma once
// The reward a won level shows: the cash earned in the level and the new total, counting up
// from the total the level started with while the win dialog is up.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw::content {

class WinReward final : public Behaviour {
  LW_BEHAVIOUR(WinReward)
 public:
  static constexpr double kCountTime = 1.5;  // real seconds the count takes
  static constexpr double kSteps = 10;       // the count's steps
  Ref<GameObject> dialog;                     // the win dialog; the count starts when it shows
  Ref<Text> text;

  void OnStart() override;
  void OnFrame() override;
  // The text at `shown` of the way (0..1) from the starting total to the final one.
  static std::string Caption(int earned, int startTotal, double shown);

 private:
  int startTotal_ = 0;
  int finalTotal_ = 0;
  double shownAt_ = -1;  // real time the dialog showed; below 0 while it is hidden
};

// Adds the reward line to a win dialog's panel (between its title and its buttons).
WinReward& AddWinReward(Scene& s, GameObject& holder, GameObject& dialog, GameObject& panel);

}  // namespace lw::content
