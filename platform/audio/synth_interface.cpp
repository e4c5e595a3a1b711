// The interface's sounds: the click of a button, the tick of typed text, and the short phrases
// that greet a won or a lost mission.

#include "platform/audio/synth_internal.h"

namespace lw::synth_detail {

Buf UiClick() {
  Buf x(static_cast<size_t>(Len(0.05)));
  AddBurst(x, 1701, 0, 0.0002, 0.001, 0.6,
           [b = Biquad::HighPass(2000)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 2300, 2300, 1, 0.008, 1.0, 0.0003);
  AddTone(x, 0, 4100, 4100, 1, 0.004, 0.4, 0.0003);
  Finish(x, 0.7, 0.01);
  return x;
}

Buf TypingTick() {
  Buf x(static_cast<size_t>(Len(0.035)));
  AddBurst(x, 1801, 0, 0.0002, 0.0025, 1.0,
           [b = Biquad::BandPass(5200, 1.5)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 6800, 6800, 1, 0.002, 0.3, 0.0002);
  Finish(x, 0.5, 0.008);
  return x;
}

// C5 E5 G5 C6, each note a bright tone with its octave, the last held longest.
Buf MissionWin() {
  Buf x(static_cast<size_t>(Len(1.3)));
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i) {
    const double at = 0.12 * i;
    const double tau = i == 3 ? 0.45 : 0.14;
    AddTone(x, at, notes[i], notes[i], 1, tau, 1.0, 0.004);
    AddTone(x, at, notes[i] * 2, notes[i] * 2, 1, tau * 0.6, 0.25, 0.004);
  }
  Finish(x, 0.8, 0.05);
  return x;
}

// G3 then E-flat 3 sagging a little flat, with a dull undertone: a door closing on the job.
Buf MissionLose() {
  Buf x(static_cast<size_t>(Len(1.3)));
  AddTone(x, 0, 196.0, 196.0, 1, 0.3, 1.0, 0.006);
  AddTone(x, 0, 98.0, 98.0, 1, 0.3, 0.4, 0.006);
  AddTone(x, 0.32, 155.56, 146.8, 0.5, 0.5, 1.0, 0.006);
  AddTone(x, 0.32, 77.78, 73.4, 0.5, 0.5, 0.4, 0.006);
  Finish(x, 0.8, 0.08);
  return x;
}

}  // namespace lw::synth_detail
