// Footsteps on concrete, earth, gravel and wood, and a door opening and closing: noise bursts,
// tones and ringing resonances, struck (steps, latch, slam) or rubbed (the hinge's creak).

#include "platform/audio/synth_internal.h"

#include <cmath>

namespace lw::synth_detail {

// Each maker starts from a silent buffer, mixes in short noise bursts and decaying tones at chosen
// times, and ends in Finish, which fades the tail and sets the peak. Gains inside a maker
// therefore only balance its layers against each other. Wood and the hinge go further: they drive
// band-pass filters with a knock or a pulse train and keep the ringing that comes out. Fixed seeds
// make every call give the same samples.
Buf FootstepConcrete() {
  Buf x(static_cast<size_t>(Len(0.25)));
  AddBurst(x, 1101, 0, 0.0005, 0.008, 1.0,
           [b = Biquad::BandPass(2200, 1.2)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1102, 0, 0.001, 0.02, 0.5,
           [b = Biquad::LowPass(500)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 120, 120, 1, 0.025, 0.2);
  AddBurst(x, 1103, 0.055, 0.001, 0.01, 0.3,
           [b = Biquad::BandPass(3000, 1)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepEarth() {
  Buf x(static_cast<size_t>(Len(0.3)));
  // Two low-passes in series cut the highs more steeply than one. Each call builds a new pair, so
  // no burst inherits another's filter state.
  auto lp = [](double hz) {
    return [a = Biquad::LowPass(hz), b = Biquad::LowPass(hz)](float v) mutable {
      return b.Process(a.Process(v));
    };
  };
  AddBurst(x, 1201, 0, 0.004, 0.035, 1.0, lp(350));
  AddTone(x, 0, 75, 75, 1, 0.04, 0.6, 0.004);
  AddBurst(x, 1202, 0.07, 0.004, 0.025, 0.5, lp(300));
  AddBurst(x, 1203, 0.01, 0.005, 0.03, 0.04,
           [b = Biquad::HighPass(3000)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepGravel() {
  Buf x(static_cast<size_t>(Len(0.3)));
  Noise rng(1301);
  for (int k = 0; k < 16; ++k) {
    // Squaring crowds the grains towards the start: u = 0.5 lands at 0.0325 s, a quarter of the
    // way through, with its level scaled by about 0.67. Time and level are drawn from the same
    // generator, so the order of the two draws matters.
    const double u = rng.Next() * 0.5 + 0.5;
    const double t = 0.13 * u * u;  // most grains early, under the heel
    AddBurst(x, 1310 + static_cast<uint64_t>(k), t, 0.0003, 0.0025,
             rng.Uniform(0.3, 1.0) * std::exp(-t / 0.08),
             [b = Biquad::BandPass(3500, 0.8)](float v) mutable { return b.Process(v); });
  }
  AddBurst(x, 1302, 0, 0.001, 0.015, 0.25,
           [b = Biquad::LowPass(400)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf FootstepWood() {
  Buf x(static_cast<size_t>(Len(0.3)));
  // A soft knock rings the hollow boards.
  Buf knock(x.size());
  AddBurst(knock, 1401, 0, 0.0005, 0.004, 1.0,
           [b = Biquad::LowPass(900)](float v) mutable { return b.Process(v); });
  // A resonance rings for about q / (pi * hz) seconds, so the low one lasts longest: near 20 ms at
  // 190 Hz against 2 ms at 1150 Hz.
  Biquad r1 = Biquad::BandPass(190, 12), r2 = Biquad::BandPass(470, 10), r3 = Biquad::BandPass(1150, 8);
  Buf ring(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    ring[i] = r1.Process(knock[i]) + 0.6f * r2.Process(knock[i]) + 0.3f * r3.Process(knock[i]);
  // Filtering changes the level, so the ring is brought to a peak of 1 before the knock is
  // balanced against it.
  synth::Normalize(ring, 1.0f);
  AddInto(x, ring, 1.0);
  AddInto(x, knock, 0.35);
  AddBurst(x, 1402, 0, 0.0005, 0.003, 0.25,
           [b = Biquad::BandPass(1800, 2)](float v) mutable { return b.Process(v); });
  Finish(x, 0.8);
  return x;
}

Buf DoorOpen() {
  Buf x(static_cast<size_t>(Len(1.0)));
  auto latch = [](double hz) {
    return [b = Biquad::BandPass(hz, 3)](float v) mutable { return b.Process(v); };
  };
  AddBurst(x, 1501, 0, 0.0003, 0.003, 1.0, latch(3000));
  AddTone(x, 0, 3400, 3400, 1, 0.012, 0.35);
  AddBurst(x, 1502, 0.03, 0.0003, 0.003, 0.6, latch(2600));
  // The hinge creaks: stick-slip pulses, their rate swelling and falling, ringing the panel.
  Buf creak(x.size());
  Noise rng(1503);
  Biquad r1 = Biquad::BandPass(620, 15), r2 = Biquad::BandPass(1240, 12), r3 = Biquad::BandPass(2100, 10);
  double phase = 0;
  const double from = 0.12, to = 0.85;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    float pulse = 0;
    // The strict bounds keep u inside 0 to 1, where the sine is not negative; the power of 0.7
    // below would give NaN for a negative base.
    if (t > from && t < to) {
      const double u = (t - from) / (to - from);
      // The rate climbs from about 70 pulses a second to 130 halfway and back, give or take 10 of
      // jitter.
      phase += (70 + 60 * std::sin(kPi * u) + 10 * rng.Next()) / kRate;
      if (phase >= 1) {
        // Taking off 1 rather than resetting to 0 keeps the leftover fraction, so the pulse rate
        // stays true.
        phase -= 1;
        // The random factor lies between 0.5 and 1, and the sine lets the creak swell in and die
        // away.
        pulse = static_cast<float>(std::pow(std::sin(kPi * u), 0.7) * (0.5 + 0.25 * (rng.Next() + 1)));
      }
    }
    // The filters run on every sample, pulse or not, so the panel goes on ringing between pulses
    // and after the last one.
    creak[i] = r1.Process(pulse) + 0.7f * r2.Process(pulse) + 0.4f * r3.Process(pulse);
  }
  synth::Normalize(creak, 1.0f);
  AddInto(x, creak, 0.55);
  // This burst asks for 2.45 s but only 0.85 s of the buffer is left, so it is cut there and the
  // final fade closes it.
  AddBurst(x, 1504, 0.15, 0.2, 0.25, 0.08,
           [b = Biquad::LowPass(600)](float v) mutable { return b.Process(v); });
  Finish(x, 0.85, 0.05);
  return x;
}

Buf DoorClose() {
  Buf x(static_cast<size_t>(Len(0.8)));
  // Air pushed ahead of the swinging door, then the slam, the latch and a short rattle.
  Buf swish(static_cast<size_t>(Len(0.12)));
  Noise rng(1601);
  Biquad band = Biquad::BandPass(500, 0.7);
  for (size_t i = 0; i < swish.size(); ++i) {
    const double u = static_cast<double>(i) / swish.size();
    // The square holds the air back until just before the slam: halfway through it is at a quarter
    // of its level.
    swish[i] = static_cast<float>(band.Process(rng.Next()) * u * u);
  }
  synth::Normalize(swish, 1.0f);
  AddInto(x, swish, 0.25);
  // Equal to the length of swish, so the air stops as the door hits; change the two together.
  const double slam = 0.12;
  AddTone(x, slam, 70, 70, 1, 0.08, 1.0, 0.002);
  AddBurst(x, 1602, slam, 0.001, 0.035, 0.9,
           [b = Biquad::LowPass(600)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1603, slam, 0.001, 0.06, 0.4,
           [b = Biquad::BandPass(240, 8)](float v) mutable { return b.Process(v); });
  AddBurst(x, 1604, slam + 0.005, 0.0003, 0.003, 0.45,
           [b = Biquad::BandPass(2800, 3)](float v) mutable { return b.Process(v); });
  // Three rattles at 0.2, 0.245 and 0.29 s, with gains 0.1, 0.05 and 0.033.
  for (int k = 0; k < 3; ++k)
    AddBurst(x, 1610 + static_cast<uint64_t>(k), slam + 0.08 + 0.045 * k, 0.0005, 0.004, 0.1 / (k + 1),
             [b = Biquad::HighPass(2000)](float v) mutable { return b.Process(v); });
  Finish(x, 0.9, 0.05);
  return x;
}

}  // namespace lw::synth_detail
