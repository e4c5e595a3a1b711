// The background pad: a slowly beating minor-seventh chord over soft air, an eight-second loop.

#include "platform/audio/synth_internal.h"

#include <array>
#include <cmath>

namespace lw::synth_detail {

// Five chord notes, each a pair of detuned wavetable voices under its own slow swell, are summed
// into one buffer, then filtered noise is laid on top and the whole is dulled and levelled.
// Whatever varies over time completes whole cycles in T, and the filters run circularly, so the
// end meets the start. A new modulation or filter has to keep to that.
Buf AmbientPad() {
  const double T = 8.0;
  Buf x(static_cast<size_t>(Len(T)));
  const synth::Wavetable soft({1, 0.25, 0.11, 0.0625, 0.04, 0.028});
  const std::array<double, 5> notes{110.0, 164.81, 196.0, 261.63, 329.63};  // A minor seventh
  for (size_t k = 0; k < notes.size(); ++k) {
    const double f = synth::LoopFrequency(notes[k], T);
    // A quarter hertz is two cycles in 8 s, so both voices still close: 110 Hz becomes 109.75 and
    // 110.25, which make 878 and 882 cycles.
    const double fa = f - 0.25, fb = f + 0.25;  // a slow beat between two voices
    const double gain = 1.0 / (1 + 0.3 * static_cast<double>(k));
    const double cycles = 1.0 + static_cast<double>(k % 2), offset = 1.3 * static_cast<double>(k);
    double pa = 0.1 * static_cast<double>(k), pb = 0.37 * static_cast<double>(k), a = 0;
    float* d = x.data();
    for (size_t i = 0; i < x.size(); ++i) {
      // The swell moves slowly enough to be refreshed every 32 samples, which spares a sine per
      // sample. It runs from 0.1 to 1.0 of the note's gain.
      if (i % 32 == 0)
        a = gain * (0.55 + 0.45 * std::sin(2 * kPi * cycles * static_cast<double>(i) / x.size() + offset));
      d[i] += static_cast<float>(a) * (soft.At(pa) + soft.At(pb));
      pa += fa / kRate;
      pb += fb / kRate;
      if (pa >= 1) pa -= 1;
      if (pb >= 1) pb -= 1;
    }
  }
  Buf air(x.size());
  Noise rng(2201);
  for (float& v : air) v = rng.Next();
  synth::FilterCircular(air, [a = Biquad::LowPass(600), b = Biquad::LowPass(600)](float v) mutable {
    return b.Process(a.Process(v));
  });
  synth::Normalize(x, 1.0f);
  synth::Normalize(air, 1.0f);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] +=
        static_cast<float>(0.05 * (0.6 + 0.4 * std::sin(2 * kPi * 3 * static_cast<double>(i) / x.size()))) *
        air[i];
  synth::FilterCircular(x, [b = Biquad::LowPass(2500)](float v) mutable { return b.Process(v); });
  synth::Normalize(x, 0.35f);
  return x;
}

}  // namespace lw::synth_detail
