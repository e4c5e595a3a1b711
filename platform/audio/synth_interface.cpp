// The interface's sounds: the click of a button and the tick of typed text.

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

}  // namespace lw::synth_detail
