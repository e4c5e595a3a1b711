// Gunfire and explosions: one muzzle-blast model for the rifle and the machine gun, the
// bazooka's launch and rocket motor, and the explosion's fireball, rumble and debris.

#include "platform/audio/synth_internal.h"

#include <cmath>

namespace lw::synth_detail {

namespace {

struct ShotSpec {
  double length;
  double crackTau;
  double blastTau, blastFrom, blastTo, blastSweep;  // low-pass sweep of the muzzle blast
  double bodyFrom, bodyTo, bodyTau, bodyGain;       // the low thump
  double tailTau, tailGain;
  uint64_t seed;
};

Buf Shot(const ShotSpec& s) {
  Buf x(static_cast<size_t>(Len(s.length)));
  Noise rng(s.seed), tailRng(s.seed + 1);
  Biquad crackHp = Biquad::HighPass(1800), blast = Biquad::LowPass(s.blastFrom), tail = Biquad::LowPass(1300);
  const double kCrack = DecayStep(s.crackTau), kBlast = DecayStep(s.blastTau), kTail = DecayStep(s.tailTau);
  double eCrack = 1, eBlast = 1, eTail = 1;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) blast.SetLowPass(s.blastTo + (s.blastFrom - s.blastTo) * std::exp(-t / s.blastSweep));
    const float w = rng.Next();
    const double onset = 1 - std::exp(-t / 0.012);
    x[i] = static_cast<float>(1.4 * crackHp.Process(w) * eCrack + 1.1 * blast.Process(w) * eBlast +
                              s.tailGain * tail.Process(tailRng.Next()) * eTail * onset);
    eCrack *= kCrack;
    eBlast *= kBlast;
    eTail *= kTail;
  }
  AddTone(x, 0, s.bodyFrom, s.bodyTo, 0.02, s.bodyTau, s.bodyGain);
  return x;
}

}  // namespace

Buf RifleShot() {
  Buf x = Shot({0.7, 0.004, 0.04, 6000, 900, 0.03, 180, 70, 0.06, 0.45, 0.2, 0.12, 101});
  AddEcho(x, 0.09, 0.3, 1800);
  AddEcho(x, 0.21, 0.15, 1200);
  Finish(x, 0.95, 0.05);
  return x;
}

Buf MachineGunShot() {
  Buf x = Shot({0.32, 0.002, 0.022, 8000, 1600, 0.02, 230, 100, 0.03, 0.55, 0.08, 0.1, 202});
  // The bolt going home just after the shot.
  AddBurst(x, 203, 0.045, 0.0005, 0.003, 0.3,
           [b = Biquad::BandPass(3200, 6)](float v) mutable { return b.Process(v); });
  AddEcho(x, 0.07, 0.2, 2200);
  Finish(x, 0.9, 0.03);
  return x;
}

Buf BazookaLaunch() {
  Buf x(static_cast<size_t>(Len(1.5)));
  AddTone(x, 0, 110, 40, 0.05, 0.12, 1.0, 0.003);
  AddBurst(x, 301, 0, 0.001, 0.03, 0.8,
           [b = Biquad::LowPass(2500)](float v) mutable { return b.Process(v); });
  // The motor: a roar whose band rises as the rocket leaves, fading with distance.
  Buf motor(x.size()), hiss(x.size());
  Noise rng(302);
  Biquad band = Biquad::BandPass(700, 1.2), band2 = Biquad::BandPass(700, 1.2), hp = Biquad::HighPass(4000);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) {
      const double fc = 700 + 900 * (1 - std::exp(-t / 0.3));
      band.SetBandPass(fc, 1.2);
      band2.SetBandPass(fc, 1.2);
    }
    const double env = (1 - std::exp(-t / 0.04)) * std::exp(-t / 0.5);
    const float w = rng.Next();
    motor[i] = static_cast<float>(band2.Process(band.Process(w)) * env);
    hiss[i] = static_cast<float>(hp.Process(w) * env);
  }
  synth::Normalize(motor, 1.0f);
  synth::Normalize(hiss, 1.0f);
  AddInto(x, motor, 0.55);
  AddInto(x, hiss, 0.12);
  AddEcho(x, 0.12, 0.25, 1500);
  Finish(x, 0.95, 0.1);
  return x;
}

Buf Explosion() {
  const size_t n = static_cast<size_t>(Len(3.5));
  Buf x(n), body(n), rumble(n), crackle(n);
  Noise rng(401), rumbleRng(402), crackRng(403), lfoRng(404);
  Biquad bodyLp = Biquad::LowPass(3000), bodyLp2 = Biquad::LowPass(3000);
  Biquad rumbleLp = Biquad::LowPass(160), rumbleLp2 = Biquad::LowPass(160), crackHp = Biquad::HighPass(1500);
  Biquad crackLp = Biquad::LowPass(7000);
  double brown = 0, lfo = 0, lfoTarget = 0, spark = 0;
  const double kSpark = DecayStep(0.0015);
  // Envelopes as running products: rises 1 - a, falls b.
  double bodyRise = 1, bodyFall = 1, rumbleRise = 1, rumbleFall = 1;
  const double kBodyRise = DecayStep(0.004), kBodyFall = DecayStep(0.7);
  const double kRumbleRise = DecayStep(0.05), kRumbleFall = DecayStep(1.3);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    if (i % 32 == 0) {
      const double fc = 150 + 2600 * std::exp(-t / 0.2);
      bodyLp.SetLowPass(fc);
      bodyLp2.SetLowPass(fc);
    }
    // The fireball: brown noise, its brightness falling fast, its level slowly.
    brown = 0.996 * brown + 0.06 * rng.Next();
    body[i] = static_cast<float>(bodyLp2.Process(bodyLp.Process(static_cast<float>(brown))) * (1 - bodyRise) *
                                 bodyFall);
    bodyRise *= kBodyRise;
    bodyFall *= kBodyFall;
    // The long rumble rolling between the buildings, with a slow random swell.
    if (i % 2205 == 0) lfoTarget = 0.5 + 0.5 * lfoRng.Next();
    lfo += (lfoTarget - lfo) * 0.0005;
    rumble[i] = static_cast<float>(rumbleLp2.Process(rumbleLp.Process(rumbleRng.Next())) * (0.6 + 0.4 * lfo) *
                                   (1 - rumbleRise) * rumbleFall);
    rumbleRise *= kRumbleRise;
    rumbleFall *= kRumbleFall;
    // Debris crackling, thinning out.
    if (t < 1.8 && crackRng.Next() * 0.5 + 0.5 < 0.003 * rumbleFall * rumbleFall)
      spark = crackRng.Uniform(0.3, 1.0);
    crackle[i] = crackLp.Process(crackHp.Process(static_cast<float>(spark * crackRng.Next())));
    spark *= kSpark;
  }
  synth::Normalize(body, 1.0f);
  synth::Normalize(rumble, 1.0f);
  synth::Normalize(crackle, 1.0f);
  AddInto(x, body, 1.0);
  AddInto(x, rumble, 0.55);
  AddInto(x, crackle, 0.15);
  AddBurst(x, 405, 0, 0.0005, 0.015, 0.9,
           [b = Biquad::HighPass(800)](float v) mutable { return b.Process(v); });
  AddTone(x, 0, 65, 32, 0.3, 0.8, 0.35, 0.004);
  // The leaky brown noise drifts below hearing; that only costs headroom.
  Biquad hp = Biquad::HighPass(30), hp2 = Biquad::HighPass(30);
  for (float& v : x) v = hp2.Process(hp.Process(v));
  Finish(x, 0.95, 0.3);
  return x;
}

}  // namespace lw::synth_detail
