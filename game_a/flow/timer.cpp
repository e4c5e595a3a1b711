/*
 * Counts a mission's time down frame by frame, shows it on a slider and a text, and reports the
 * loss to the mission manager. StartTimer arms it and the `stop` flag ends it, so a finished
 * countdown stays idle until StartTimer runs again.
 */
#include "game_a/flow/timer.h"

#include "game_a/flow/game_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lw::game_a {

void KAVO_Timer::StartTimer(float length) {
  double from = length;
  if (!std::isfinite(from)) {
    log().Warn("KAVO_Timer: a countdown of {} cannot start; 0 s used", from);
    from = 0;
  }
  stop = false;
  timeLeft = from;
  totalTime = from;
  if (timeSlider) {
    timeSlider->maxValue = from;
    timeSlider->value = from;
  }
}

void KAVO_Timer::OnFrame() {
  if (stop) return;
  timeLeft -= time().frameTime();
  // fmod keeps the sign of timeLeft: just below zero, seconds read -1 and minutes -1.
  seconds = std::min(std::floor(std::fmod(timeLeft, 60.0)), 59.0);
  // 125.7 s gives 2 minutes and 5 seconds, shown as 2:05. At -0.2 s the floor gives minute -1,
  // which is the sign of a run-out.
  minutes = std::floor(timeLeft / 60.0);
  if (minutes < 0) {
    minutes = seconds = 0;
    // Stopped before the manager is told, so the loss is reported once.
    stop = true;
    log().Info("KAVO_Timer: the countdown has run out");
    if (KAVO_GameManager1* m = KAVO_GameManager1::instance.get()) {
      m->gameOver = true;
      m->GameOver(false);
    }
  }
  if (timeSlider) timeSlider->value = timeLeft;
  if (timeText) timeText->text = fmt::format("{}:{:02}", static_cast<int>(minutes), static_cast<int>(std::max(0.0, seconds)));
}

void KAVO_Timer::Describe(ClassBuilder<KAVO_Timer>& c) {
  c.Field("timeLeft", &KAVO_Timer::timeLeft).Field("stop", &KAVO_Timer::stop);
  c.Field("minutes", &KAVO_Timer::minutes).Field("seconds", &KAVO_Timer::seconds);
  c.Field("totalTime", &KAVO_Timer::totalTime);
  c.Op("StartTimer", &KAVO_Timer::StartTimer);
}

}  // namespace lw::game_a
