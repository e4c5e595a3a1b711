#pragma once
// The daily bonus: coming back between one and two days after the last pause opens a dialog
// whose day button for the current streak grants game B's cash.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

#include <vector>

namespace lw::game_b {

class PELMO_DailyBonus final : public Behaviour {
  LW_BEHAVIOUR(PELMO_DailyBonus)
 public:
  Ref<Text> claimedTxt;
  Ref<GameObject> bonusDialog;
  Ref<GameObject> claimedDialog;
  std::vector<Ref<Button>> days7Reward;

  void OnAppPause(bool paused) override;
  void CheckDailyBonus();
  void GiveReward(int reward);
  void CloseClaimedDialog();

  static void Describe(ClassBuilder<PELMO_DailyBonus>& c);
};

}  // namespace lw::game_b
