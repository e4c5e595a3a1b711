#pragma once
// Game A's mission countdown, on the mission manager's object. It counts game time down while
// `stop` is false (so it pauses with the game) and loses the mission once the time left drops
// below zero; a mission finished with exactly 0 s left is still won.

#include "platform/scene/engine.h"
#include "platform/ui/ui.h"

namespace lw::game_a {

class KAVO_Timer final : public Behaviour {
  LW_BEHAVIOUR(KAVO_Timer)
 public:
  double timeLeft = 300;
  bool stop = true;  // a new scene does not count down
  Ref<Slider> timeSlider;
  Ref<Text> timeText;  // optional "m:ss" beside the slider
  double minutes = 0;
  double seconds = 0;
  double totalTime = 0;

  void StartTimer(float from);
  void OnFrame() override;

  static void Describe(ClassBuilder<KAVO_Timer>& c);
};

}  // namespace lw::game_a
