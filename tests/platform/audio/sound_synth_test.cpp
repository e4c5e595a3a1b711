// The synthesised sound bank: every sound against its signature (length, attack, decay,
// brightness), the loops joining without a seam, the engine loops' harmonics and pitch
// following through the mixer, and the sounds that must tell apart (footsteps, voices).

#include "platform/audio/sound_synth.h"
#include "support/test_world.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>

namespace lw::test {
namespace {

using namespace sound_analysis;

// Built once for the whole suite: every test reads the same clips.
const SoundBank& Bank() {
  static const SoundBank bank;
  return bank;
}

std::span<const float> Samples(Sound s) {
  return Bank().Get(s)->samples;
}

// Power within +-rel of the spectrum's strongest frequency, over all the power.
double PeakBandFraction(std::span<const float> x, double rel, double* peakHz = nullptr) {
  const std::vector<double> p = PowerSpectrum(x, 4096);
  const double binHz = static_cast<double>(kAudioSampleRate) / 4096;
  size_t peak = 1;
  for (size_t b = 1; b < p.size(); ++b)
    if (p[b] > p[peak]) peak = b;
  const double centre = static_cast<double>(peak) * binHz;
  double in = 0, all = 0;
  for (size_t b = 1; b < p.size(); ++b) {
    all += p[b];
    if (std::fabs(static_cast<double>(b) * binHz - centre) <= rel * centre) in += p[b];
  }
  if (peakHz) *peakHz = centre;
  return all > 0 ? in / all : 0;
}

// Power above `hz` over all the power.
double PowerAbove(std::span<const float> x, double hz) {
  const std::vector<double> p = PowerSpectrum(x, 2048);
  const double binHz = static_cast<double>(kAudioSampleRate) / 2048;
  double above = 0, all = 0;
  for (size_t b = 1; b < p.size(); ++b) {
    all += p[b];
    if (static_cast<double>(b) * binHz > hz) above += p[b];
  }
  return all > 0 ? above / all : 0;
}

struct Signature {
  Sound sound;
  double minLength, maxLength;      // seconds
  double minAttack, maxAttack;      // seconds to full level (one-shots only)
  double maxDecay;                  // last quarter's energy over the first's (one-shots only)
  double minCentroid, maxCentroid;  // Hz
};

constexpr double kLoop = -1;  // attack and decay do not apply

const Signature kSignatures[] = {
    {Sound::RifleShot, 0.4, 1.0, 0, 0.01, 0.02, 300, 1500},
    {Sound::MachineGunShot, 0.15, 0.45, 0, 0.01, 0.02, 400, 2000},
    {Sound::BazookaLaunch, 0.8, 2.5, 0, 0.05, 0.1, 300, 2000},
    {Sound::Explosion, 2.5, 5.0, 0, 0.2, 0.05, 40, 300},
    {Sound::CarEngine, 0.5, 2.0, kLoop, kLoop, kLoop, 100, 400},
    {Sound::BikeEngine, 0.5, 2.0, kLoop, kLoop, kLoop, 400, 1500},
    {Sound::Nitro, 1.0, 4.0, kLoop, kLoop, kLoop, 4000, 12000},
    {Sound::Horn, 0.5, 1.5, 0, 0.05, 1.2, 600, 2500},
    {Sound::Crash, 0.8, 2.0, 0, 0.02, 0.1, 600, 3000},
    {Sound::TyreSkid, 1.0, 3.0, kLoop, kLoop, kLoop, 1400, 2200},
    {Sound::FootstepConcrete, 0.15, 0.4, 0, 0.03, 0.05, 800, 2000},
    {Sound::FootstepEarth, 0.15, 0.4, 0, 0.03, 0.05, 60, 250},
    {Sound::FootstepGravel, 0.15, 0.4, 0, 0.03, 0.05, 3000, 8000},
    {Sound::FootstepWood, 0.15, 0.4, 0, 0.03, 0.05, 300, 700},
    {Sound::DoorOpen, 0.6, 1.5, 0, 0.02, 0.3, 1000, 2500},
    {Sound::DoorClose, 0.4, 1.2, 0.08, 0.2, 0.05, 80, 400},  // the air swish comes before the slam
    {Sound::UiClick, 0.02, 0.1, 0, 0.005, 0.05, 1500, 4000},
    {Sound::TypingTick, 0.01, 0.06, 0, 0.005, 0.05, 4000, 9000},
    {Sound::MissionWin, 1.0, 1.6, 0, 0.4, 0.5, 500, 2500},  // full level at the last note
    {Sound::MissionLose, 1.0, 1.6, 0, 0.4, 0.8, 100, 800},  // and at the second
    {Sound::DeathVoiceGroan, 0.6, 1.6, 0, 0.15, 0.3, 300, 1200},
    {Sound::DeathVoiceCry, 0.6, 1.6, 0, 0.15, 0.3, 300, 1200},
    {Sound::DeathVoiceGasp, 0.6, 1.6, 0, 0.15, 0.3, 300, 1200},
    {Sound::AmbientPad, 4.0, 16.0, kLoop, kLoop, kLoop, 100, 400},
};

TEST(SoundSynth, EverySoundMatchesItsSignature) {
  std::set<Sound> covered;
  for (const Signature& sig : kSignatures) {
    SCOPED_TRACE(SoundName(sig.sound));
    covered.insert(sig.sound);
    AudioClipPtr clip = Bank().Get(sig.sound);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, SoundName(sig.sound));
    EXPECT_EQ(clip->sampleRate, kAudioSampleRate);
    EXPECT_GE(clip->length(), sig.minLength);
    EXPECT_LE(clip->length(), sig.maxLength);
    std::span<const float> x = clip->samples;
    float peak = 0;
    bool finite = true;
    for (float v : x) {
      finite = finite && std::isfinite(v);
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_TRUE(finite);
    EXPECT_LE(peak, 1.0f);
    EXPECT_GE(peak, 0.3f) << "too quiet to use";
    EXPECT_EQ(SoundLoops(sig.sound), sig.maxAttack == kLoop);
    if (sig.maxAttack != kLoop) {
      const double attack = AttackTime(x, kAudioSampleRate);
      EXPECT_GE(attack, sig.minAttack);
      EXPECT_LE(attack, sig.maxAttack);
      EXPECT_LE(LastToFirstQuarterEnergy(x), sig.maxDecay);
      EXPECT_LT(std::fabs(x.back()), 0.01f) << "a one-shot ends in silence, not on a step";
    } else {
      // A loop holds its level: no quarter much louder than another.
      const double ratio = LastToFirstQuarterEnergy(x);
      EXPECT_GT(ratio, 0.5);
      EXPECT_LT(ratio, 2.0);
    }
    // The first three seconds tell (the long pad only repeats itself), and keep this test quick.
    const double centroid =
        SpectralCentroid(x.first(std::min<size_t>(x.size(), 3 * kAudioSampleRate)), kAudioSampleRate);
    EXPECT_GE(centroid, sig.minCentroid);
    EXPECT_LE(centroid, sig.maxCentroid);
  }
  EXPECT_EQ(covered.size(), static_cast<size_t>(kSoundCount)) << "every sound has a signature";
}

TEST(SoundSynth, LoopsJoinWithoutASeam) {
  for (int i = 0; i < kSoundCount; ++i) {
    const Sound s = static_cast<Sound>(i);
    if (!SoundLoops(s)) continue;
    SCOPED_TRACE(SoundName(s));
    std::span<const float> x = Samples(s);
    ASSERT_GT(x.size(), 4096u);
    // The step from the last sample back to the first is no bigger than the loop's own steps.
    double steps = 0;
    for (size_t k = 1; k < x.size(); ++k) steps += (x[k] - x[k - 1]) * static_cast<double>(x[k] - x[k - 1]);
    const double stepRms = std::sqrt(steps / static_cast<double>(x.size() - 1));
    EXPECT_LE(std::fabs(x.front() - x.back()), 3 * stepRms);
    // And the level carries across: the last and the first 50 ms are about as loud.
    const size_t w = kAudioSampleRate / 20;
    const double head = Rms(x.first(w)), tail = Rms(x.last(w));
    EXPECT_GT(head / tail, 0.67);
    EXPECT_LT(head / tail, 1.5);
  }
}

TEST(SoundSynth, EngineLoopsHaveAClearFundamentalWithFourStrokeHarmonics) {
  struct Case {
    Sound sound;
    double firingHz;  // the fundamental
    double cycleHz;   // one engine cycle (two turns of the crank)
  };
  const Case cases[] = {{Sound::CarEngine, 88.2, 22.05}, {Sound::BikeEngine, 147.0, 73.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(SoundName(c.sound));
    std::span<const float> x = Samples(c.sound);
    EXPECT_NEAR(PitchByAutocorrelation(x.first(16384), kAudioSampleRate, 40, 1000), c.firingHz,
                c.firingHz * 0.02);
    const std::vector<double> p = PowerSpectrum(x, 16384);
    const double binHz = static_cast<double>(kAudioSampleRate) / 16384;
    auto at = [&](double hz) {
      const size_t b = static_cast<size_t>(std::lround(hz / binHz));
      return std::max({p[b - 1], p[b], p[b + 1]});
    };
    const double fundamental = at(c.firingHz);
    // Lines at the firing harmonics stand far above the spectrum between them...
    for (int k = 1; k <= 4; ++k)
      EXPECT_GT(at(k * c.firingHz), 30 * at((k + 0.5) * c.firingHz)) << "harmonic " << k;
    // ...the lowest is the strongest of the first three...
    EXPECT_GE(fundamental, at(2 * c.firingHz) * 0.8);
    EXPECT_GE(fundamental, at(3 * c.firingHz));
    // ...and the cylinders' small differences add weak lines at the half orders, between the
    // firing harmonics, as a four-stroke's do (one firing per cylinder every two turns).
    const double halfOrder = c.firingHz / 2;
    EXPECT_GT(at(halfOrder), 4 * at(halfOrder + c.cycleHz / 2));
    EXPECT_LT(at(halfOrder), fundamental / 30);
  }
  // The motorbike runs higher and raspier.
  EXPECT_GT(SpectralCentroid(Samples(Sound::BikeEngine), kAudioSampleRate),
            2 * SpectralCentroid(Samples(Sound::CarEngine), kAudioSampleRate));
}

TEST(SoundSynth, EnginePitchFollowsTheSourcePitchThroughTheMixer) {
  TestWorld w;
  AudioMixer& mixer = w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  AudioSource* src = nullptr;
  w.Build([&](Scene& s) {
    src = &s.CreateObject("Car").AddComponent<AudioSource>();
    src->clip = Bank().Get(Sound::CarEngine);
    src->loop = true;
  });
  ASSERT_TRUE(src->isPlaying());
  std::vector<float> stereo(2 * 16384);
  auto measure = [&] {
    mixer.Render(stereo.data(), 16384);
    std::vector<float> left(16384);
    for (size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
    return PitchByAutocorrelation(left, kAudioSampleRate, 40, 1000);
  };
  const double base = measure();
  EXPECT_NEAR(base, 88.2, 88.2 * 0.02);
  src->pitch = 1.5;  // as the games do: on the playing source, no restart
  const double faster = measure();
  EXPECT_NEAR(faster / base, 1.5, 1.5 * 0.02);
  src->pitch = 0.6;  // an idling car
  EXPECT_NEAR(measure() / base, 0.6, 0.6 * 0.02);
  EXPECT_TRUE(src->isPlaying());
}

TEST(SoundSynth, ExplosionIsABroadbandRumbleThatDarkensAsItDecays) {
  std::span<const float> x = Samples(Sound::Explosion);
  // Not a tone: no narrow band holds most of its power (a sine would hold all of it).
  EXPECT_LT(PeakBandFraction(x, 0.15), 0.5);
  // Bright at the blast, dark in the rumble.
  const double early = PowerAbove(x.first(kAudioSampleRate / 7), 1000);
  const double late = PowerAbove(x.last(x.size() / 2), 1000);
  EXPECT_GT(early, 0.02) << late;
  EXPECT_GT(early, 10 * late);
  // Long: still audible after two seconds, far below the blast.
  const size_t w = kAudioSampleRate / 10;
  const double blast = Rms(x.first(w)), after2s = Rms(x.subspan(2 * kAudioSampleRate, w));
  EXPECT_GT(after2s, 0.003);
  EXPECT_LT(after2s, blast / 5);
}

TEST(SoundSynth, TyreSkidIsANarrowBandSqueal) {
  double peak = 0;
  EXPECT_GT(PeakBandFraction(Samples(Sound::TyreSkid), 0.15, &peak), 0.8);
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 3000);
  // The hiss of nitro is the opposite: spread wide, high up.
  EXPECT_LT(PeakBandFraction(Samples(Sound::Nitro), 0.15), 0.5);
  EXPECT_GT(PowerAbove(Samples(Sound::Nitro), 2500), 0.9);
}

TEST(SoundSynth, FootstepsDifferFromEachOther) {
  const std::vector<AudioClipPtr> steps = Bank().footsteps();
  ASSERT_EQ(steps.size(), 4u);
  std::vector<double> centroid;
  for (const auto& c : steps) {
    ASSERT_TRUE(c);
    centroid.push_back(SpectralCentroid(c->samples, kAudioSampleRate));
  }
  for (size_t i = 0; i < steps.size(); ++i)
    for (size_t j = i + 1; j < steps.size(); ++j)
      EXPECT_GT(std::max(centroid[i], centroid[j]) / std::min(centroid[i], centroid[j]), 1.5)
          << steps[i]->name << " and " << steps[j]->name << " sound alike";
}

TEST(SoundSynth, DeathVoicesAreVoicedWithFallingPitchAndDistinct) {
  const std::vector<AudioClipPtr> voices = Bank().deathVoices();
  ASSERT_EQ(voices.size(), 3u);
  struct Measured {
    double early, late, centroid, length;
  };
  std::vector<Measured> m;
  for (const auto& v : voices) {
    ASSERT_TRUE(v);
    SCOPED_TRACE(v->name);
    std::span<const float> x = v->samples;
    auto pitchAt = [&](double fraction) {
      return PitchByAutocorrelation(x.subspan(static_cast<size_t>(fraction * x.size()), 2048),
                                    kAudioSampleRate, 50, 500);
    };
    const double early = pitchAt(0.25), late = pitchAt(0.75);
    // Voiced (a pitch is found) in a voice's range, and falling as the voice dies.
    EXPECT_GT(early, 70);
    EXPECT_LT(early, 400);
    EXPECT_GT(late, 50);
    EXPECT_LT(late, 0.85 * early);
    m.push_back({early, late, SpectralCentroid(x, kAudioSampleRate), v->length()});
  }
  auto apart = [](double a, double b, double factor) { return std::max(a, b) / std::min(a, b) > factor; };
  for (size_t i = 0; i < m.size(); ++i)
    for (size_t j = i + 1; j < m.size(); ++j)
      EXPECT_TRUE(apart(m[i].early, m[j].early, 1.2) || apart(m[i].centroid, m[j].centroid, 1.2) ||
                  apart(m[i].length, m[j].length, 1.2))
          << voices[i]->name << " and " << voices[j]->name << " sound alike";
}

TEST(SoundSynth, BankIsDeterministicAndChecksNames) {
  // The same samples every time (cheap ones; the bank made the others the same way).
  for (Sound s : {Sound::UiClick, Sound::TypingTick, Sound::FootstepGravel}) {
    AudioClipPtr again = SynthesizeSound(s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->samples, Bank().Get(s)->samples) << SoundName(s);
  }
  EXPECT_EQ(Bank().Find("explosion"), Bank().Get(Sound::Explosion));
  EXPECT_EQ(Bank().all().size(), static_cast<size_t>(kSoundCount));
  EXPECT_EQ(Bank().Get(Sound::Count), nullptr);
  EXPECT_EQ(Bank().Get(static_cast<Sound>(-3)), nullptr);
  EXPECT_EQ(SynthesizeSound(Sound::Count), nullptr);
  EXPECT_STREQ(SoundName(static_cast<Sound>(99)), "");
  TestWorld w;
  EXPECT_EQ(Bank().Find("kazoo", &w.engine().log()), nullptr);
  EXPECT_TRUE(w.HasLog("kazoo", LogLevel::Warn));
  // Names are unique, so lookups by name are unambiguous.
  std::set<std::string> names;
  for (const auto& c : Bank().all()) names.insert(c->name);
  EXPECT_EQ(names.size(), Bank().all().size());
}

TEST(SoundSynth, TheBankMakesEachSoundOnItsFirstRequestOnlyAndKeepsIt) {
  const SoundBank bank;
  EXPECT_EQ(bank.madeCount(), 0);
  // One request makes that one clip; the next gives the very same clip.
  AudioClipPtr tick = bank.Get(Sound::TypingTick);
  ASSERT_TRUE(tick);
  EXPECT_TRUE(bank.IsMade(Sound::TypingTick));
  EXPECT_EQ(bank.madeCount(), 1);
  EXPECT_EQ(bank.Get(Sound::TypingTick), tick);
  EXPECT_EQ(bank.madeCount(), 1);
  // By name, only the named clip; an unknown name or id makes nothing.
  EXPECT_EQ(bank.Find("ui_click"), bank.Get(Sound::UiClick));
  EXPECT_EQ(bank.Find("kazoo"), nullptr);
  EXPECT_EQ(bank.Get(Sound::Count), nullptr);
  EXPECT_FALSE(bank.IsMade(Sound::Count));
  EXPECT_EQ(bank.madeCount(), 2);
  EXPECT_FALSE(bank.IsMade(Sound::AmbientPad));
  // The groups make their members and nothing else.
  EXPECT_EQ(bank.footsteps().size(), 4u);
  EXPECT_EQ(bank.madeCount(), 6);
  EXPECT_TRUE(bank.IsMade(Sound::FootstepWood));
  // Made in another order than the shared bank's, the clips are still the same to the bit: a
  // clip depends on its id alone.
  for (Sound s : {Sound::FootstepWood, Sound::UiClick, Sound::TypingTick, Sound::FootstepConcrete}) {
    SCOPED_TRACE(SoundName(s));
    EXPECT_EQ(bank.Get(s)->samples, Bank().Get(s)->samples);
    EXPECT_EQ(bank.Get(s)->name, SoundName(s));
  }
  EXPECT_FALSE(bank.IsMade(Sound::Explosion));
}

TEST(SoundSynth, EverySoundKeepsItsExactSamples) {
  // Every clip pinned to the bit: its length and an FNV-1a hash over the bits of its floats.
  // Reorganising the code must leave these alone; a sound changed on purpose brings its new
  // row with it.
  struct Pinned {
    Sound sound;
    size_t samples;
    uint64_t hash;
  };
  const Pinned kPinned[] = {
      {Sound::RifleShot, 30870, 0xACCD0B2FAC063C9Cull},
      {Sound::MachineGunShot, 14112, 0x7169DC98302479DFull},
      {Sound::BazookaLaunch, 66150, 0x3CA2A61B1275FAF3ull},
      {Sound::Explosion, 154350, 0xCF7987468C243CFFull},
      {Sound::CarEngine, 44000, 0x4247325EBBA676E9ull},
      {Sound::BikeEngine, 43800, 0x09C499E4CF526615ull},
      {Sound::Nitro, 88200, 0x791671AA3A785826ull},
      {Sound::Horn, 39690, 0x7E7344958E148D4Dull},
      {Sound::Crash, 61740, 0x84114F0338BDF0B1ull},
      {Sound::TyreSkid, 66150, 0xC1CC016DCF6A2B61ull},
      {Sound::FootstepConcrete, 11025, 0x6C5D4F93E87B29B0ull},
      {Sound::FootstepEarth, 13230, 0xFC80DFD3EC8BC492ull},
      {Sound::FootstepGravel, 13230, 0x5FADA4769BFD6983ull},
      {Sound::FootstepWood, 13230, 0xC8EDA2691338C8EBull},
      {Sound::DoorOpen, 44100, 0x6CB2D7918D6837B4ull},
      {Sound::DoorClose, 35280, 0x5EA70B47B097A1DEull},
      {Sound::UiClick, 2205, 0x8736A429B55BD67Full},
      {Sound::TypingTick, 1544, 0x033E28D9F108FC3Bull},
      {Sound::DeathVoiceGroan, 50715, 0xFC91400A60A552B9ull},
      {Sound::DeathVoiceCry, 41895, 0xA83685BF73C9BC65ull},
      {Sound::DeathVoiceGasp, 57330, 0xA69C4DB0CFD9BD5Bull},
      {Sound::AmbientPad, 352800, 0x65C74EA0517BF705ull},
      {Sound::MissionWin, 57330, 0x4C310851DEDCEA98ull},
      {Sound::MissionLose, 57330, 0x883253F0EC6E256Dull},
  };
  auto fnv1a = [](std::span<const float> x) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (float v : x) {
      const uint32_t bits = std::bit_cast<uint32_t>(v);
      for (int byte = 0; byte < 4; ++byte) {
        h ^= (bits >> (8 * byte)) & 0xFFu;
        h *= 0x100000001B3ull;
      }
    }
    return h;
  };
  std::set<Sound> covered;
  for (const Pinned& p : kPinned) {
    SCOPED_TRACE(SoundName(p.sound));
    covered.insert(p.sound);
    AudioClipPtr clip = Bank().Get(p.sound);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples.size(), p.samples);
    EXPECT_EQ(fnv1a(clip->samples), p.hash) << std::hex << std::showbase << fnv1a(clip->samples);
  }
  EXPECT_EQ(covered.size(), static_cast<size_t>(kSoundCount)) << "every sound is pinned";
}

TEST(SoundSynth, AnalysisFindsKnownAnswers) {
  // A 220 Hz sine: its pitch, its centroid, and an attack at once.
  std::vector<float> sine(8192);
  for (size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(0.5 * std::sin(2 * kPi * 220 * i / 44100.0));
  EXPECT_NEAR(PitchByAutocorrelation(sine, 44100, 50, 1000), 220, 1);
  EXPECT_NEAR(SpectralCentroid(sine, 44100), 220, 15);
  EXPECT_LT(AttackTime(sine, 44100), 0.01);
  EXPECT_NEAR(Rms(sine), 0.5 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(LastToFirstQuarterEnergy(sine), 1, 0.05);
  // Noise has no pitch; silence neither; short or empty input is harmless.
  synth::Noise n(5);
  std::vector<float> noise(8192);
  for (float& v : noise) v = n.Next();
  EXPECT_EQ(PitchByAutocorrelation(noise, 44100, 50, 1000), 0);
  EXPECT_EQ(PitchByAutocorrelation(std::vector<float>(8192, 0.0f), 44100, 50, 1000), 0);
  EXPECT_EQ(PitchByAutocorrelation({}, 44100, 50, 1000), 0);
  EXPECT_EQ(SpectralCentroid({}, 44100), 0);
  EXPECT_EQ(AttackTime({}, 44100), 0);
  EXPECT_EQ(LastToFirstQuarterEnergy({}), 0);
  // A loop frequency has a whole number of cycles in the loop.
  EXPECT_DOUBLE_EQ(synth::LoopFrequency(1750.3, 1.5) * 1.5, std::round(1750.3 * 1.5));
}

}  // namespace
}  // namespace lw::test
