// Sound sources, the listener and the mixer: real-time playback at any time scale, pitch,
// one-shots, volumes, distance and pan, enable and disable, bad values; the ring buffer
// between the game thread and the sound device; WAV files.

#include "platform/audio/audio.h"
#include "support/test_world.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

namespace lw::test {
namespace {

// A clip holding one value: the mixer's output is then the gains times that value.
AudioClipPtr Dc(double seconds, float value = 0.5f, std::string name = "dc") {
  // Rounding to the nearest sample keeps a product that lands a hair below a whole number from
  // losing one; 0.25 s gives 11025 samples at 44100 Hz.
  return MakeClip(std::move(name),
                  std::vector<float>(static_cast<size_t>(std::lround(seconds * kAudioSampleRate)), value));
}

// Scaffold for the tests that need a scene and a mixer: Build starts a source and Level samples
// what the mixer makes of it. Level moves playback on as well, so the number of calls matters
// wherever a test checks a position or an end time.
struct AudioWorld {
  TestWorld w;
  // Not owned: the engine holds the subsystem. It stays null when built with withMixer false, and
  // Level must not be called then.
  AudioMixer* mixer = nullptr;

  explicit AudioWorld(bool withMixer = true) {
    if (withMixer) mixer = &w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  }
  // One source on its own object, set up by `setup` before the scene's enable calls.
  AudioSource& Build(const std::function<void(AudioSource&)>& setup, const Vec3& at = {0, 0, 0}) {
    AudioSource* src = nullptr;
    // The properties have to be set inside this callback, since playOnEnable acts when the scene
    // enables the component; a clip assigned after Build returns would come too late for it.
    w.Build([&](Scene& s) {
      GameObject& o = s.CreateObject("Speaker");
      o.transform().SetPosition(at);
      src = &o.AddComponent<AudioSource>();
      setup(*src);
    });
    return *src;
  }
  // Left and right output once the gains have settled (a second block after the first).
  std::pair<float, float> Level() {
    // 32 frames of interleaved left and right. The second Render overwrites the first, so the
    // values returned are the first frame of the second block. Each call therefore consumes 64
    // frames, about 1.45 ms, of whatever is playing.
    std::vector<float> buf(2 * 32);
    mixer->Render(buf.data(), 32);
    mixer->Render(buf.data(), 32);
    return {buf[0], buf[1]};
  }
};

TEST(AudioSource, PlaysInRealTimeAtItsPitchWhateverTheTimeScale) {
  struct Case {
    // realEnd is clip / pitch in real seconds, with the time scale left out on purpose: 0.25 s at
    // pitch 0.5 ends after 0.5 s.
    double clip, pitch, timeScale, realEnd;
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0, 1.0},  {1.0, 2.0, 1.0, 0.5},  {1.0, 2.0, 0.0, 0.5},  // a paused game still plays
      {0.25, 0.5, 1.0, 0.5}, {0.5, 1.0, 0.25, 0.5},
  };
  for (const Case& c : cases) {
    for (bool withOutput : {false, true}) {  // only advancing, or rendering for a device
      SCOPED_TRACE(testing::Message() << "clip " << c.clip << " pitch " << c.pitch << " scale " << c.timeScale
                                      << (withOutput ? " rendering" : " advancing"));
      AudioWorld a;
      int64_t rendered = 0;
      if (withOutput) a.mixer->SetOutput([&](const float*, int frames) { rendered += frames; });
      a.w.engine().time().SetTimeScale(c.timeScale);
      AudioSource& src = a.Build([&](AudioSource& s) {
        s.clip = Dc(c.clip);
        s.pitch = c.pitch;
      });
      ASSERT_TRUE(src.isPlaying());  // playOnEnable
      // The first frame only sets the clock, so n steps pass n - 1 frame times. For the 1 s clip
      // at pitch 2, 30 steps reach 29/60 s and a position of 0.967 s; the 31st step reaches 30/60
      // s, which is the clip's end.
      const int frames = static_cast<int>(std::lround(c.realEnd * 60));
      a.w.step(frames);  // frames - 1 frame times have passed
      EXPECT_TRUE(src.isPlaying());
      EXPECT_NEAR(src.playbackTime(), (frames - 1) / 60.0 * c.pitch, 1e-6);
      a.w.step(1);
      EXPECT_FALSE(src.isPlaying());
      EXPECT_EQ(src.playbackTime(), 0);
      EXPECT_EQ(a.mixer->activeSourceCount(), 0);
      if (withOutput) {
        // Both step calls together cover exactly `frames` frame times, so the device must have
        // been given that much sound: 22050 frames for half a second, with none lost or repeated
        // to rounding.
        EXPECT_EQ(rendered, std::llround(frames / 60.0 * kAudioSampleRate));
      }
      // Game time never moved although the clip ran to its end, which shows that playback follows
      // the real clock.
      if (c.timeScale == 0) {
        EXPECT_EQ(a.w.engine().time().gameTime(), 0);
      }
    }
  }
}

TEST(AudioSource, OneShotsOverlapAndAddUpWithTheirScales) {
  AudioWorld a;
  const AudioClipPtr longer = Dc(0.1, 0.2f), shorter = Dc(0.05, 0.2f);
  AudioSource& src = a.Build([](AudioSource& s) { s.playOnEnable = false; });
  EXPECT_FALSE(src.isPlaying());
  src.PlayOneShot(longer);
  src.PlayOneShot(shorter, 2.5);  // above 1 is allowed
  EXPECT_EQ(src.oneShotCount(), 2);
  EXPECT_TRUE(src.isPlaying());
  auto [l, r] = a.Level();
  EXPECT_NEAR(l, 0.2 + 0.5, 1e-6);
  EXPECT_NEAR(r, 0.2 + 0.5, 1e-6);
  src.volume = 0.5;  // the source's volume scales its one-shots too
  EXPECT_NEAR(a.Level().first, 0.35, 1e-6);
  // The clips are 4410 and 2205 frames long and two Level calls have used 128. This brings the
  // count to 2333, past the short one but not the long one, leaving 0.2 * 0.5 = 0.1. The next
  // Level and Advance reach 4602, past the long one too.
  a.mixer->Advance(static_cast<int64_t>(0.05 * kAudioSampleRate));  // the short one is over
  EXPECT_EQ(src.oneShotCount(), 1);
  EXPECT_NEAR(a.Level().first, 0.1, 1e-6);
  a.mixer->Advance(static_cast<int64_t>(0.05 * kAudioSampleRate));
  EXPECT_EQ(src.oneShotCount(), 0);
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(a.Level().first, 0);

  // A one-shot plays beside the source's own clip, and Stop ends both.
  src.clip = Dc(1.0, 0.1f);
  src.volume = 1;
  src.Play();
  src.PlayOneShot(longer);
  EXPECT_NEAR(a.Level().first, 0.3, 1e-6);
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(src.oneShotCount(), 0);

  // Too many at once: the oldest make way, with one warning.
  for (int i = 0; i < AudioSource::kMaxOneShots + 8; ++i) src.PlayOneShot(longer);
  EXPECT_EQ(src.oneShotCount(), AudioSource::kMaxOneShots);
  EXPECT_TRUE(a.w.HasLog("oldest make way", LogLevel::Warn));
}

TEST(AudioMixer, ListenerVolumeSourceVolumeAndMuteScaleTheOutput) {
  struct Case {
    double master, volume;
    bool mute;
    double expect;
  };
  const Case cases[] = {
      {1, 1, false, 0.4}, {0.5, 1, false, 0.2}, {1, 0.25, false, 0.1}, {0.5, 0.5, false, 0.1},
      {0, 1, false, 0},   {1, 1, true, 0},      {1, 3, false, 0.4},  // volume is used within [0, 1]
      {1, -2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " volume " << c.volume << " mute " << c.mute);
    AudioWorld a;
    a.w.engine().SetMasterVolume(c.master);
    AudioSource& src = a.Build([&](AudioSource& s) {
      s.clip = Dc(0.5, 0.4f);
      s.volume = c.volume;
      s.mute = c.mute;
    });
    auto [l, r] = a.Level();
    EXPECT_NEAR(l, c.expect, 1e-6);
    EXPECT_NEAR(r, c.expect, 1e-6);
    // volume is a plain double member, so the clamped value can be seen here only because it has
    // been written back: 3 reads as 1 and -2 as 0 after the mix.
    EXPECT_EQ(src.volume, std::clamp(c.volume, 0.0, 1.0)) << "reads back what is heard";
    // Silent or not, it plays on and ends on time.
    a.w.step(30);
    EXPECT_TRUE(src.isPlaying());
    // Level used 64 frames and the 30 steps 29/60 s, about 0.485 s of the 0.5 s clip. Two more
    // frames reach 0.518 s, so the end falls between the two checks whatever the volume.
    a.w.step(2);
    EXPECT_FALSE(src.isPlaying());
  }
}

TEST(AudioMixer, ThePlayersGainsMultiplyTheListenerVolumeTheGamesSet) {
  struct Case {
    const char* name;
    double listener;  // the games' volume: 0 while paused, 1 otherwise
    // The brace order is master, music, effects. A source takes the master gain and one of the
    // other two, picked by its music flag: {1, 0.1, 0.5} on an effect gives 0.4 * 0.5 = 0.2, and
    // would give 0.02 if the music gain leaked in.
    PlayerGains gains;
    bool music;
    double expect;  // a DC clip of 0.4 at full source volume
  };
  const Case cases[] = {
      {"untouched", 1, {1, 1, 1}, false, 0.4},
      {"master halves an effect", 1, {0.5, 1, 1}, false, 0.2},
      {"effects gain on an effect", 1, {1, 0.1, 0.5}, false, 0.2},
      {"music gain on music", 1, {1, 0.25, 1}, true, 0.1},
      {"master and music together", 1, {0.5, 0.5, 1}, true, 0.1},
      {"the games' pause still silences", 0, {1, 1, 1}, true, 0},
      {"out of range clamped into [0, 1]", 1, {3, 1, -1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioWorld a;
    a.w.engine().SetMasterVolume(c.listener);
    a.mixer->SetPlayerGains(c.gains);
    a.Build([&](AudioSource& s) {
      s.clip = Dc(0.5, 0.4f);
      s.music = c.music;
    });
    auto [l, r] = a.Level();
    EXPECT_NEAR(l, c.expect, 1e-6);
    EXPECT_NEAR(r, c.expect, 1e-6);
    // The player's gains stay when the games change their volume back.
    a.w.engine().SetMasterVolume(1);
    // The stored gains are the clamped ones, so a master of 3 reads back as 1, and changing the
    // engine's master volume leaves them alone.
    EXPECT_EQ(a.mixer->playerGains().master, std::clamp(c.gains.master, 0.0, 1.0));
  }
  AudioWorld a;
  a.mixer->SetPlayerGains({0.5, 0.5, 0.5});
  // Bad values are refused field by field, not call by call: the NaN leaves master at 0.5 while
  // music in the same call still moves to 0.25.
  a.mixer->SetPlayerGains({std::nan(""), 0.25, 1});
  EXPECT_EQ(a.mixer->playerGains().master, 0.5);
  EXPECT_EQ(a.mixer->playerGains().music, 0.25);
  EXPECT_EQ(a.w.CountLogs(LogLevel::Warn), 1u);
}

TEST(AudioSource, DisablingStopsAndEnablingRestartsAPlayOnEnableLoop) {
  AudioWorld a;
  AudioSource& src = a.Build([](AudioSource& s) {
    s.clip = Dc(0.2);
    s.loop = true;
  });
  // One second is exactly five rounds of the 0.2 s loop, so the position lies right at the seam;
  // the checks ask for a range because rounding may leave it just before the end or just after the
  // start.
  a.w.step(61);  // a second: five times round the loop
  EXPECT_TRUE(src.isPlaying());
  EXPECT_GE(src.playbackTime(), 0);
  EXPECT_LT(src.playbackTime(), 0.2);
  EXPECT_NEAR(a.Level().first, 0.5, 1e-6);

  src.SetEnabled(false);
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(a.Level().first, 0);
  src.SetEnabled(true);
  EXPECT_TRUE(src.isPlaying());
  EXPECT_EQ(src.playbackTime(), 0);  // from the start

  src.gameObject().SetActive(false);  // hiding the object works the same way
  EXPECT_FALSE(src.isPlaying());
  src.gameObject().SetActive(true);
  EXPECT_TRUE(src.isPlaying());

  src.playOnEnable = false;  // without playOnEnable it stays quiet when enabled again
  src.SetEnabled(false);
  src.SetEnabled(true);
  EXPECT_FALSE(src.isPlaying());

  // Needed because playOnEnable is now off: without a sounding source the checks after Destroy
  // would pass without proving that the voice was removed.
  src.Play();
  a.w.engine().Destroy(&src.gameObject());
  a.w.step(1);
  EXPECT_EQ(a.mixer->activeSourceCount(), 0);
  EXPECT_EQ(a.Level().first, 0);
}

TEST(AudioMixer, DistanceAndPanFollowTheListener) {
  const double s2 = std::sqrt(2.0);
  struct Case {
    Vec3 at;
    double blend, minD, maxD;
    // The pan is scaled so that straight ahead gives 1 on both sides. Its power, the sum of the
    // squares, is then 2, so a sound fully to one side gets sqrt(2) there and 0 on the other.
    // Distance multiplies this: at (3, 0, 0) the right gain is sqrt(2) * 1/3. The blend mixes the
    // 2D gain of 1 with the 3D gain: at distance 4 and blend 0.5 it is 0.5 * 1 + 0.5 * 0.25 =
    // 0.625.
    double left, right;  // gains
  };
  const Case cases[] = {
      {{0, 0, 0.5}, 1, 1, 500, 1, 1},          // inside the near distance, straight ahead
      {{0, 0, 4}, 1, 1, 500, 0.25, 0.25},      // 1 / d
      {{0, 0, 10}, 1, 5, 20, 0.5, 0.5},        // min / d
      {{3, 0, 0}, 1, 1, 500, 0, s2 / 3},       // hard right
      {{-2, 0, 0}, 1, 1, 500, s2 / 2, 0},      // hard left
      {{0, 0, 600}, 1, 1, 500, 0, 0},          // past the far distance
      {{0, 0, 4}, 0.5, 1, 500, 0.625, 0.625},  // half 2D, half 3D
      {{3, 0, 0}, 0, 1, 500, 1, 1},            // 2D: no distance, no pan
      {{0, 0, 0}, 1, 1, 500, 1, 1},            // on the listener
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at.x << "," << c.at.y << "," << c.at.z << " blend "
                                    << c.blend);
    AudioWorld a;
    AudioSource* src = nullptr;
    a.w.Build([&](Scene& s) {
      s.CreateObject("Ears").AddComponent<AudioListener>();
      GameObject& o = s.CreateObject("Speaker");
      o.transform().SetPosition(c.at);
      src = &o.AddComponent<AudioSource>();
      src->clip = Dc(1, 0.5f);
      src->spatialBlend = c.blend;
      src->minDistance = c.minD;
      src->maxDistance = c.maxD;
    });
    auto [l, r] = a.Level();
    EXPECT_NEAR(l, 0.5 * c.left, 1e-5);
    EXPECT_NEAR(r, 0.5 * c.right, 1e-5);
    // The pan is constant power: a 3D sound within the near distance keeps the same power
    // wherever it is around the listener.
  }
}

TEST(AudioMixer, ListenerIsTheAudioListenerElseTheMainCameraElseTheOrigin) {
  AudioWorld a;
  AudioSource* src = nullptr;
  GameObject* cam = nullptr;
  AudioListener* ears = nullptr;
  a.w.Build([&](Scene& s) {
    cam = &s.CreateObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({10, 0, 0});
    cam->transform().SetEulerAngles({0, 180, 0});  // looking back along -z: its right is -x
    GameObject& o = s.CreateObject("Speaker");
    o.transform().SetPosition({13, 0, 0});
    src = &o.AddComponent<AudioSource>();
    // minDistance is left at its default, and the factors 1/3 and 1/13 expected below hold only
    // while that default is 1.
    src->clip = Dc(1, 0.5f);
    src->spatialBlend = 1;
  });
  const double s2 = std::sqrt(2.0);
  EXPECT_NEAR(a.mixer->CurrentListener().position.x, 10, 1e-9);
  auto [l, r] = a.Level();  // 3 units off the camera's left
  EXPECT_NEAR(l, 0.5 * s2 / 3, 1e-5);
  EXPECT_NEAR(r, 0, 1e-5);

  // Added after the scene is live, so the mixer has to pick up a listener that appears during
  // playback. The speaker moves from 3 units on the camera's left to 13 units on the new
  // listener's right, which swaps the silent side as well.
  GameObject& earsObject = a.w.scene().CreateObject("Ears");
  ears = &earsObject.AddComponent<AudioListener>();  // at the origin, facing +z: it wins
  std::tie(l, r) = a.Level();
  EXPECT_NEAR(l, 0, 1e-5);
  EXPECT_NEAR(r, 0.5 * s2 / 13, 1e-5);

  ears->SetEnabled(false);  // back to the camera
  EXPECT_NEAR(a.mixer->CurrentListener().position.x, 10, 1e-9);
  cam->SetTag("Untagged");  // no camera either: the origin
  EXPECT_EQ(a.mixer->CurrentListener().position, Vec3(0, 0, 0));
  EXPECT_EQ(a.mixer->CurrentListener().right, Vec3(1, 0, 0));

  // A second enabled listener is reported; the first keeps hearing.
  ears->SetEnabled(true);
  a.w.scene().CreateObject("MoreEars").AddComponent<AudioListener>();
  EXPECT_TRUE(a.w.HasLog("more than one AudioListener", LogLevel::Warn));
  EXPECT_EQ(a.mixer->CurrentListener().position, Vec3(0, 0, 0));
}

TEST(AudioSource, PitchAtOrBelowZeroHoldsAndHugePitchesAreCapped) {
  for (double held : {0.0, -1.0}) {
    AudioWorld a;
    AudioSource& src = a.Build([](AudioSource& s) { s.clip = Dc(1.0); });
    a.w.step(16);  // 0.25 s
    const double at = src.playbackTime();
    src.pitch = held;
    // Two seconds, far longer than what is left of the clip, so a voice that crept forward or
    // ended would be noticed.
    a.w.step(120);
    EXPECT_TRUE(src.isPlaying()) << held;
    EXPECT_DOUBLE_EQ(src.playbackTime(), at);
    EXPECT_EQ(a.Level().first, 0);
    src.pitch = 1;
    // The clock is already running, so each step here counts in full: 0.25 + 44/60 = 0.983 s is
    // still inside the clip, and two more frames reach 1.017 s.
    a.w.step(44);  // the remaining 0.75 s
    EXPECT_TRUE(src.isPlaying());
    a.w.step(2);
    EXPECT_FALSE(src.isPlaying());
  }
  AudioWorld a;
  AudioSource& src = a.Build([](AudioSource& s) {
    s.clip = Dc(1.0);
    s.pitch = 1000;
  });
  // Shows a cap of 16: 2746 frames at 16 samples a frame reach 43936 of the clip's 44100 samples,
  // and 20 more reach 44256. At the requested 1000 the clip would have ended within 45 frames.
  a.mixer->Advance(kAudioSampleRate / 16 - 10);
  EXPECT_TRUE(src.isPlaying());
  a.mixer->Advance(20);
  EXPECT_FALSE(src.isPlaying());
}

TEST(AudioSource, NonFiniteValuesAreIgnoredWithAWarning) {
  AudioWorld a;
  AudioSource& src = a.Build([](AudioSource& s) {
    s.clip = Dc(1.0);
    s.volume = 0.5;
    s.spatialBlend = 0;
  });
  EXPECT_NEAR(a.Level().first, 0.25, 1e-6);
  struct Case {
    // A pointer to member lets one loop cover all five fields; it needs them to be plain doubles
    // and not accessors.
    double AudioSource::*field;
    const char* name;
    double bad;
  };
  const Case cases[] = {
      {&AudioSource::volume, "volume", std::nan("")},
      {&AudioSource::pitch, "pitch", std::nan("")},
      {&AudioSource::spatialBlend, "spatialBlend", std::numeric_limits<double>::infinity()},
      {&AudioSource::minDistance, "minDistance", -std::numeric_limits<double>::infinity()},
      {&AudioSource::maxDistance, "maxDistance", std::nan("")},
  };
  for (const Case& c : cases) {
    // Taken after the previous Level, so it is the value the mixer last accepted. Level is what
    // restores it: the bad number sits in the field until the mixer next reads it.
    const double before = src.*c.field;
    src.*c.field = c.bad;
    EXPECT_NEAR(a.Level().first, 0.25, 1e-6) << c.name;
    EXPECT_EQ(src.*c.field, before) << c.name << " keeps its last good value";
    EXPECT_TRUE(a.w.HasLog(std::string(c.name) + " ", LogLevel::Warn)) << c.name;
  }
  const size_t warnings = a.w.CountLogs(LogLevel::Warn);
  src.volume = std::nan("");  // once per field is enough
  a.Level();
  EXPECT_EQ(a.w.CountLogs(LogLevel::Warn), warnings);
  // Counts the Level calls so far: one at the start, five in the loop and one just above, at 64
  // frames each. Adding or removing a call means changing the 7.
  EXPECT_NEAR(src.playbackTime(), 7 * 64.0 / kAudioSampleRate, 1e-9) << "the pitch stayed 1";

  src.SetPlaybackTime(std::nan(""));
  EXPECT_TRUE(a.w.HasLog("playback time", LogLevel::Warn));
  src.SetPlaybackTime(0.5);
  EXPECT_NEAR(src.playbackTime(), 0.5, 1e-9);
  src.SetPlaybackTime(7);  // clamped into the clip
  EXPECT_LT(src.playbackTime(), 1.0);

  // The source's own clip must be silent before the next level is read. The one-shot alone then
  // gives 0.5 * 1 * 0.5 (the volume still in force) = 0.25.
  src.Stop();
  src.PlayOneShot(Dc(0.1, 0.5f), std::nan(""));  // plays at scale 1
  EXPECT_TRUE(a.w.HasLog("volume scale", LogLevel::Warn));
  EXPECT_NEAR(a.Level().first, 0.25, 1e-6);
}

TEST(AudioSource, ReplacingTheClipStopsItsOwnVoiceButNotItsOneShots) {
  AudioWorld a;
  AudioSource& src = a.Build([](AudioSource& s) { s.clip = Dc(1.0, 0.1f); });
  src.PlayOneShot(Dc(0.1, 0.2f));
  EXPECT_NEAR(a.Level().first, 0.3, 1e-6);
  // Assigning the clip is enough to silence the old voice, and the new clip does not start by
  // itself: the level falls from 0.3 to the one-shot's 0.2, and 0.4 is heard only after Play.
  src.clip = Dc(1.0, 0.4f, "other");
  EXPECT_TRUE(src.isPlaying());  // the one-shot still sounds
  EXPECT_NEAR(a.Level().first, 0.2, 1e-6);
  a.mixer->Advance(kAudioSampleRate / 10);
  EXPECT_FALSE(src.isPlaying());
  src.Play();
  EXPECT_NEAR(a.Level().first, 0.4, 1e-6);
}

TEST(AudioSource, PlayNeedsAnEnabledSourceAClipAndAMixer) {
  {
    AudioWorld a;
    AudioSource& src = a.Build([](AudioSource& s) {
      s.clip = Dc(1.0);
      s.SetEnabled(false);
    });
    src.Play();
    src.PlayOneShot(Dc(0.1));
    EXPECT_FALSE(src.isPlaying());
    EXPECT_TRUE(a.w.HasLog("cannot play while it is disabled", LogLevel::Warn));
  }
  {
    AudioWorld a;
    AudioSource& src = a.Build([](AudioSource& s) { s.playOnEnable = false; });
    src.Play();
    // The repeat is deliberate: a second Play without a clip must not add a second warning to the
    // total checked below.
    src.Play();
    src.PlayOneShot(nullptr);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(a.w.CountLogs(LogLevel::Warn), 2u) << "one for the missing clip, one for the missing one-shot";
  }
  {
    AudioWorld a(/*withMixer=*/false);
    AudioSource& src = a.Build([](AudioSource& s) { s.clip = Dc(0.1); });
    EXPECT_TRUE(a.w.HasLog("no AudioMixer", LogLevel::Warn));
    // 29/60 s is well past the 0.1 s clip, so the source is still playing only because its
    // position is moved by a mixer and not by the source itself.
    a.w.step(30);
    EXPECT_TRUE(src.isPlaying()) << "nothing advances it";
    // A mixer installed later takes over what is already playing.
    AudioMixer& late = a.w.engine().AddSubsystem(std::make_unique<AudioMixer>(a.w.engine()));
    EXPECT_EQ(late.activeSourceCount(), 1);
    // Eight frames leave room for one that brings no time: 7/60 = 0.117 s is already more than the
    // 0.1 s clip.
    a.w.step(8);
    EXPECT_FALSE(src.isPlaying());
  }
}

TEST(AudioSource, PauseHoldsThePositionAndUnPauseGoesOn) {
  AudioWorld a;
  AudioSource& src = a.Build([](AudioSource& s) { s.clip = Dc(1.0); });
  a.w.step(31);  // 0.5 s
  src.Pause();
  EXPECT_FALSE(src.isPlaying());
  EXPECT_TRUE(src.isPaused());
  a.w.step(60);
  // The position is exact because neither the 60 frames nor the rendering moves a paused voice.
  // After UnPause, 29 frames reach 0.983 s and two more pass the end.
  EXPECT_NEAR(src.playbackTime(), 0.5, 1e-9);
  EXPECT_EQ(a.Level().first, 0);
  src.UnPause();
  EXPECT_TRUE(src.isPlaying());
  a.w.step(29);
  EXPECT_TRUE(src.isPlaying());
  a.w.step(2);
  EXPECT_FALSE(src.isPlaying());
  // The clip has ended, so Pause must leave no flag behind; isPaused is true only for a voice that
  // was held.
  src.Pause();  // nothing to pause
  EXPECT_FALSE(src.isPaused());
  src.Play();
  src.Pause();
  src.Play();  // Play restarts and ends the pause
  EXPECT_TRUE(src.isPlaying());
}

TEST(AudioMixer, FrameHookRendersTheRealTimeOwedAndSkipsStalls) {
  Engine engine(EngineConfig{1, false});
  AudioMixer& mixer = engine.AddSubsystem(std::make_unique<AudioMixer>(engine));
  std::vector<int> blocks;
  float loudest = 0;
  mixer.SetOutput([&](const float* s, int frames) {
    blocks.push_back(frames);
    for (int i = 0; i < 2 * frames; ++i) loudest = std::max(loudest, std::fabs(s[i]));
  });
  AudioSource* src = nullptr;
  engine.ReplaceActiveScene("Test", 0, [&](Scene& s) {
    src = &s.CreateObject("Speaker").AddComponent<AudioSource>();
    src->clip = Dc(1.0, 0.5f);
  });
  // Uneven frames and a two-second stall.
  const double times[] = {0, 0.01, 0.0333, 0.05, 2.05, 2.06};
  // The times are absolute. The first call sets the starting point and the later ones owe sound
  // for the difference, so the jump from 0.05 to 2.05 is a single frame owing 88200 audio frames.
  for (double t : times) engine.RunFrame(t);
  // The clock counts the whole stall even though most of it is never rendered. The expectation
  // rounds the absolute time, not each frame's length, so rounding errors cannot pile up.
  EXPECT_EQ(mixer.framesClocked(), std::llround(2.06 * kAudioSampleRate));
  int64_t total = 0;
  for (int b : blocks) {
    EXPECT_LE(b, AudioMixer::kMaxFramesPerEngineFrame);
    total += b;
  }
  // Every frame is rendered in full but the stall, which is cut to kMaxFramesPerEngineFrame: 90846
  // - (88200 - max), or 2646 plus the maximum.
  EXPECT_EQ(total, std::llround(2.06 * kAudioSampleRate) -
                       (std::llround(2.05 * kAudioSampleRate) - std::llround(0.05 * kAudioSampleRate) -
                        AudioMixer::kMaxFramesPerEngineFrame));
  EXPECT_FLOAT_EQ(loudest, 0.5f);
  EXPECT_FALSE(src->isPlaying()) << "the stall counted as real time";
}

TEST(AudioMixer, OutputIsClampedAndSilentWithoutSources) {
  AudioWorld a;
  // Filled with 7 so that silence has to be written: a mixer that returned early without sources
  // would leave the old values in the buffer.
  std::vector<float> buf(2 * 64, 7.0f);
  a.mixer->Render(buf.data(), 64);
  for (float v : buf) EXPECT_EQ(v, 0.0f);
  AudioSource& src = a.Build([](AudioSource& s) { s.playOnEnable = false; });
  for (int i = 0; i < 3; ++i) src.PlayOneShot(Dc(0.1, 0.5f));
  // Three one-shots of 0.5 add up to 1.5, which is cut to 1 in the output.
  EXPECT_EQ(a.Level().first, 1.0f);
  a.mixer->Render(nullptr, 64);  // harmless
  a.mixer->Render(buf.data(), -5);
  a.mixer->Advance(-5);
  EXPECT_EQ(src.oneShotCount(), 3);
}

TEST(AudioRing, WrapsDropsWhenFullAndReadsSilenceWhenEmpty) {
  AudioRing ring(8);
  // Frame n is the pair (n, -n), so a swapped channel, a lost frame or a shift by one sample shows
  // up as a wrong value.
  auto frames = [](int from, int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) v.insert(v.end(), {float(from + i), -float(from + i)});
    return v;
  };
  std::vector<float> out(2 * 10);
  // The vector is a temporary that dies at the end of the statement, so the ring has to copy the
  // samples during Write. Later reads check those copies.
  EXPECT_EQ(ring.Write(frames(0, 5).data(), 5), 5);
  EXPECT_EQ(ring.Read(out.data(), 3), 3);
  EXPECT_EQ(out[4], 2.0f);
  // Two of the five frames written are still unread, leaving 6 of 8 free; the next write of six
  // fills the ring exactly.
  EXPECT_EQ(ring.freeFrames(), 6);
  EXPECT_EQ(ring.Write(frames(5, 6).data(), 6), 6);   // wraps round the end
  EXPECT_EQ(ring.Write(frames(11, 2).data(), 2), 0);  // full
  EXPECT_EQ(ring.droppedFrames(), 2);
  EXPECT_EQ(ring.availableFrames(), 8);
  // Returns the 8 real frames, numbers 3 to 10, though 10 were asked for; the shortfall of 2 is
  // what silentFrames counts.
  EXPECT_EQ(ring.Read(out.data(), 10), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[2 * i], float(3 + i));
    EXPECT_EQ(out[2 * i + 1], -float(3 + i));
  }
  EXPECT_EQ(out[16], 0.0f);  // the two frames it did not have are silence
  EXPECT_EQ(out[19], 0.0f);
  EXPECT_EQ(ring.silentFrames(), 2);
  EXPECT_EQ(ring.Write(nullptr, 4), 0);
  EXPECT_EQ(ring.Read(nullptr, 4), 0);
  EXPECT_EQ(ring.Write(frames(0, 1).data(), -1), 0);
}

TEST(AudioRing, TwoThreadsPassEveryFrameInOrder) {
  AudioRing ring(1024);
  // Frame numbers travel as floats, which hold whole numbers exactly up to 2^24, so this total
  // leaves ample room for exact comparison.
  constexpr int kTotal = 100000;
  std::thread producer([&] {
    std::vector<float> block;
    int sent = 0;
    // The bound on the spins lets a broken ring fail the checks at the end; without it the test
    // would hang. The reader's loop has the same bound, and the join relies on this one.
    for (int spins = 0; sent < kTotal && spins < 50000000; ++spins) {
      const int n = std::min(700, kTotal - sent);
      block.clear();
      for (int i = 0; i < n; ++i) block.insert(block.end(), {float(sent + i), float(-(sent + i))});
      // Write may take fewer frames than offered. Only the accepted ones count as sent, and the
      // next block is built again from that point, so a full ring delays frames without losing
      // them.
      const int put = ring.Write(block.data(), n);
      sent += put;
      if (put == 0) std::this_thread::yield();
    }
  });
  std::vector<float> out(2 * 512);
  int received = 0;
  bool inOrder = true;
  for (int spins = 0; received < kTotal && spins < 50000000; ++spins) {
    const int n = ring.Read(out.data(), 512);
    for (int i = 0; i < n; ++i)
      inOrder = inOrder && out[2 * i] == float(received + i) && out[2 * i + 1] == float(-(received + i));
    received += n;
    if (n == 0) std::this_thread::yield();
  }
  // Has to come before the thread object and the variables it captures go out of scope; destroying
  // a thread that is still joinable ends the program.
  producer.join();
  EXPECT_EQ(received, kTotal);
  EXPECT_TRUE(inOrder);
}

// A file that cannot be opened gives an empty vector, which callers catch by asserting the size
// before they index into it.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
// Little-endian, as WAV stores its numbers. The top byte is widened to unsigned first, because a
// byte of 128 or more shifted by 24 would run into the sign bit of an int. There is no bounds
// check.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
// The cast brings back the sign: bytes 01 80 make 0x8001, or 32769, which becomes -32767.
int16_t S16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

TEST(AudioWav, WriterMakesAPcmFileOfEverythingWritten) {
  TestWorld w;
  // The process id keeps test runs going on at the same time from writing the same file.
  const std::string path = testing::TempDir() + "lawless_audio_test_" + std::to_string(::getpid()) + ".wav";
  const std::vector<float> a{0.5f, -1.0f, 2.0f, std::nanf("")}, b{0.25f, -0.25f};
  {
    WavWriter wav;
    ASSERT_TRUE(wav.Open(path, kAudioSampleRate, 2, w.engine().log()));
    EXPECT_TRUE(wav.Write(a.data(), 2));
    EXPECT_TRUE(wav.Write(b.data(), 1));
    EXPECT_TRUE(wav.Write(b.data(), 0));
    EXPECT_EQ(wav.framesWritten(), 3);
  }  // closing patches the sizes
  const std::vector<uint8_t> file = ReadFile(path);
  std::remove(path.c_str());
  // A 44-byte header plus 3 frames of 2 channels at 2 bytes each, 56 in all. This is an ASSERT
  // because the fixed offsets below would read past the end of a shorter file.
  ASSERT_EQ(file.size(), 44u + 3 * 4);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes of the file: 56 - 8 = 48.
  EXPECT_EQ(U32(file, 4), 36u + 12);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(file[20], 1);  // PCM
  EXPECT_EQ(file[22], 2);  // channels
  EXPECT_EQ(U32(file, 24), 44100u);
  EXPECT_EQ(file[34], 16);  // bits
  EXPECT_EQ(U32(file, 40), 12u);
  // Samples are clamped, multiplied by 32767 and rounded: 0.5 gives 16383.5 and so 16384, and -1
  // gives -32767, so the scale is the same on both sides of zero.
  const int16_t expect[] = {16384, -32767, 32767, 0, 8192, -8192};  // clamped, NaN as silence
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(S16(file, 44 + 2 * i), expect[i]) << i;
  // The one-call encoder gives the same bytes.
  std::vector<float> all = a;
  all.insert(all.end(), b.begin(), b.end());
  EXPECT_EQ(EncodeWav(all.data(), 3, 2, kAudioSampleRate), file);
}

TEST(AudioWav, BadPathsAndFormatsFailWithAnErrorLine) {
  TestWorld w;
  WavWriter wav;
  EXPECT_FALSE(wav.Open("/nonexistent-dir/x/out.wav", kAudioSampleRate, 2, w.engine().log()));
  EXPECT_TRUE(w.HasLog("/nonexistent-dir/x/out.wav", LogLevel::Error));
  const float s[2] = {0, 0};
  // Writing after a failed Open is refused, while Close with nothing open counts as success, so
  // callers may close without checking first.
  EXPECT_FALSE(wav.Write(s, 1));
  EXPECT_TRUE(wav.Close());
  EXPECT_FALSE(wav.Open(testing::TempDir() + "never.wav", kAudioSampleRate, 0, w.engine().log()));
  EXPECT_FALSE(wav.Open(testing::TempDir() + "never.wav", -5, 2, w.engine().log()));
  EXPECT_FALSE(wav.isOpen());
  // With no sample data the frame count is ignored and the result is a bare header.
  EXPECT_EQ(EncodeWav(nullptr, 10, 2, kAudioSampleRate).size(), 44u);
}

TEST(AudioWav, MixerOutputGoesToAFileAsTheHeadlessRunnerWritesIt) {
  AudioWorld a;
  const std::string path = testing::TempDir() + "lawless_mix_" + std::to_string(::getpid()) + ".wav";
  WavWriter wav;
  ASSERT_TRUE(wav.Open(path, kAudioSampleRate, kAudioChannels, a.w.engine().log()));
  // The mixer keeps this callback, which refers to the local writer, so no engine frame may run
  // once wav is gone.
  a.mixer->SetOutput([&](const float* s, int frames) { wav.Write(s, frames); });
  a.Build([](AudioSource& s) { s.clip = Dc(0.25, 0.5f); });
  a.w.step(31);
  // The sizes in the header are right only after Close, so the file must not be read before it.
  ASSERT_TRUE(wav.Close());
  const std::vector<uint8_t> file = ReadFile(path);
  std::remove(path.c_str());
  // 31 steps make 30 frame times, or 22050 frames of 4 bytes. The clip fills the first 11025, so
  // the last sample lies well inside the silence.
  ASSERT_EQ(file.size(), 44u + static_cast<size_t>(a.mixer->framesClocked()) * 4);
  // The very first sample is already at full level: a voice starts at its gains and is not faded
  // in from zero.
  EXPECT_EQ(S16(file, 44), 16384);           // the clip at first
  EXPECT_EQ(S16(file, file.size() - 2), 0);  // silence after it
}

}  // namespace
}  // namespace lw::test
