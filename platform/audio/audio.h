#pragma once
// Sound: clips, sources, the listener and the mixer.
//
// Sound runs in real time. The mixer advances every playing voice by the real (unscaled)
// frame time times its pitch, so the time scale never slows or stops playback (a click in a
// paused game still plays) and a clip of 1 s at pitch 2 ends after 0.5 s of real time.
//
// The mixer works on the game thread only. Once a frame, in its BeginFrame, it works out how
// many output frames (44 100 a second, stereo) the real time since the last frame owes, and
// either renders them and hands them to its output (the sound device's ring buffer in a
// window, a WAV file headless) or, with no output, only advances the voices by as much. The
// sound device never calls into the mixer: it drains an AudioRing from its own thread.
//
// Sources:
//   - Play() restarts the source's clip; PlayOneShot(clip, scale) adds an overlapping voice
//     that lives until its clip ends (a scale above 1 is allowed). Stop() ends both.
//   - isPlaying() is true while the source's own voice plays (not paused) or any of its
//     one-shots still sounds.
//   - A pitch of 0 or below holds every voice of the source where it is: it stays playing
//     and silent until the pitch is positive again. Pitches above kMaxPitch play at kMaxPitch.
//   - volume and spatialBlend are kept within [0, 1]: the mixer clamps the fields once a block.
//     A NaN or infinite value in any of the numeric fields is ignored with a warning (the
//     last good value is put back).
//   - Replacing clip while it plays stops the source's own voice (one-shots go on).
//   - Disabling the source (or hiding its object) stops it; enabling it again starts it
//     again when playOnEnable is set.
//
// Loudness of one voice in each channel:
//   master volume * volume * (one-shot scale) * (mute ? 0 : 1) * spatial gain, where
//   spatial gain = (1 - spatialBlend) + spatialBlend * distance gain * pan gain;
//   distance gain is 1 up to minDistance, minDistance / d up to maxDistance and 0 past it;
//   pan gain is constant power from the listener's right vector, scaled so a centred sound
//   has gain 1 in both channels (sqrt(2) cos and sqrt(2) sin of the pan angle).
// The listener is the first enabled AudioListener, else the active object tagged
// "MainCamera", else the origin looking along +z. The mixed output is clamped to [-1, 1].

#include "platform/core/math.h"
#include "platform/scene/engine.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw {

constexpr int kAudioSampleRate = 44100;
constexpr int kAudioChannels = 2;  // the mixer's output: interleaved left, right

// PCM sound, mono, samples in [-1, 1]. Shared and never changed once made.
struct AudioClip {
  std::string name;
  int sampleRate = kAudioSampleRate;
  std::vector<float> samples;

  int64_t frames() const { return static_cast<int64_t>(samples.size()); }
  double length() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

AudioClipPtr MakeClip(std::string name, std::vector<float> samples, int sampleRate = kAudioSampleRate);

class AudioMixer;

class AudioSource final : public Behaviour {
  LW_BEHAVIOUR(AudioSource)
 public:
  static constexpr double kMaxPitch = 16.0;
  static constexpr int kMaxOneShots = 32;  // per source; a further one replaces the oldest

  AudioClipPtr clip;
  double volume = 1;
  double pitch = 1;
  bool loop = false;
  bool mute = false;
  bool playOnEnable = true;  // starts the clip whenever the source becomes enabled
  bool music = false;        // heard under the player's music gain; every other source is an effect
  double spatialBlend = 0;   // 0: 2D (no distance, no pan), 1: fully 3D
  double minDistance = 1;
  double maxDistance = 500;

  // Restarts the clip from its beginning (and ends a pause).
  void Play();
  // An extra voice of `oneShot` at volume * volumeScale; several overlap.
  void PlayOneShot(const AudioClipPtr& oneShot, double volumeScale = 1.0);
  void Stop();
  void Pause();
  void UnPause();
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  int oneShotCount() const { return static_cast<int>(oneShots_.size()); }
  // The playback position of the source's own voice in seconds of its clip (0 when stopped).
  // `time` is taken by the behaviour's clock, hence the longer name.
  double playbackTime() const;
  void SetPlaybackTime(double seconds);  // clamped into the clip; NaN is ignored

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(ClassBuilder<AudioSource>& c);

 private:
  friend class AudioMixer;
  struct Voice {
    AudioClipPtr clip;
    double position = 0;         // in samples of the clip
    double scale = 1;            // one-shot volume scale
    float gainL = 0, gainR = 0;  // the gains of the last rendered block, ramped from
    bool fresh = true;           // no block rendered yet: start at the target gains
  };
  void Register();
  // Puts back the last good value of every numeric field that holds NaN or infinity.
  void SanitizeFields();
  bool hasVoices() const { return (playing_ && !paused_) || !oneShots_.empty(); }

  Voice main_;
  bool playing_ = false;  // main_ holds a voice (paused or not)
  bool paused_ = false;
  std::vector<Voice> oneShots_;
  AudioMixer* registeredWith_ = nullptr;
  double goodVolume_ = 1, goodPitch_ = 1, goodBlend_ = 0, goodMin_ = 1, goodMax_ = 500;
  uint32_t warned_ = 0;  // which fields have warned since they were last good
};

// Where the mixer hears from. Put it on the camera (or the player); without one the main
// camera's object is the listener.
class AudioListener final : public Behaviour {
  LW_BEHAVIOUR(AudioListener)
 public:
  void OnEnable() override;
  void OnDisable() override;
};

struct ListenerPose {
  Vec3 position{0, 0, 0};
  Vec3 right{1, 0, 0};
};

// The player's own gains, each in [0, 1]. They multiply the listener volume the games set
// (`Engine::masterVolume`, which the games switch to 0 and back on pause), never replace it.
struct PlayerGains {
  double master = 1;
  double music = 1;
  double effects = 1;
};

class AudioMixer final : public Subsystem {
 public:
  // Most output frames a single engine frame renders; a longer stall is skipped silently
  // (the voices still advance by the whole real time).
  static constexpr int kMaxFramesPerEngineFrame = kAudioSampleRate / 4;

  using Output = std::function<void(const float* interleaved, int frames)>;

  explicit AudioMixer(Engine& engine);
  ~AudioMixer() override;

  // Each frame's samples go here; without an output the mixer only advances the voices.
  void SetOutput(Output output) { output_ = std::move(output); }
  bool hasOutput() const { return static_cast<bool>(output_); }

  // Renders the next `frames` stereo frames of every playing voice into out (interleaved,
  // overwritten) and advances the voices by as much. The frame hook calls this; tests and
  // tools may call it directly instead of running frames. Negative counts render nothing.
  void Render(float* out, int frames);
  // Advances every playing voice by `frames` output frames without rendering.
  void Advance(int64_t frames);

  // The listener as the next block will hear it.
  ListenerPose CurrentListener();
  // Sources with a voice that is advancing (playing, not paused, or with one-shots).
  int activeSourceCount() const;
  // Output frames owed to real time and handled by the frame hook so far.
  int64_t framesClocked() const { return clockedFrames_; }

  // Each gain clamped to [0, 1]; a non-finite one keeps its last value (with a warning).
  void SetPlayerGains(PlayerGains gains);
  PlayerGains playerGains() const { return gains_; }
  // The gain a source of this kind gets before its own volume: listener volume times the player's.
  double GainFor(bool music) const;

  void BeginFrame() override;

  // ---- used by AudioSource and AudioListener ----
  void AddSource(AudioSource& source);
  void AddListener(AudioListener& listener);
  void RemoveListener(AudioListener& listener);

 private:
  // Renders (out != null) or only advances one block of every source.
  void Process(float* out, int64_t frames);
  // One block of one source whose fields are sane; listener is null for a 2D block.
  void ProcessSource(AudioSource& s, float* out, int64_t frames, const ListenerPose* listener);

  Engine& engine_;
  Output output_;
  std::vector<Ref<AudioSource>> sources_;
  std::vector<Ref<AudioListener>> listeners_;
  Ref<GameObject> cameraCache_;
  std::vector<float> scratch_;
  double realClock_ = 0;       // real seconds the frame hook has seen
  int64_t clockedFrames_ = 0;  // output frames the frame hook has rendered or skipped
  bool warnedListeners_ = false;
  PlayerGains gains_{};
};

inline AudioMixer* AudioOf(Engine& engine) {
  return engine.GetSubsystem<AudioMixer>();
}

// A single-producer, single-consumer ring of interleaved stereo frames between the game
// thread (writes each frame's block) and the sound device's callback (reads what it needs).
// No locks: the producer owns the write counter, the consumer the read counter, and each
// publishes its own with release and reads the other's with acquire. A full ring drops the
// newest frames (Write returns how many fitted); an empty one reads as silence and counts
// the missing frames. Size it for the latency wanted: two or three engine frames of audio
// (a 4096-frame ring is about 93 ms).
class AudioRing {
 public:
  explicit AudioRing(int capacityFrames, int channels = kAudioChannels);
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  int capacityFrames() const { return capacity_; }
  int channels() const { return channels_; }
  int availableFrames() const;  // readable now
  int freeFrames() const;       // writable now

  // Producer side. Returns the frames written (fewer when the ring is full).
  int Write(const float* interleaved, int frames);
  // Consumer side: fills out with `frames` frames, silence past what is available. Returns
  // the frames that came from the ring.
  int Read(float* out, int frames);
  // Frames the consumer asked for and got silence instead (underruns), and frames the
  // producer could not place (overruns).
  int64_t silentFrames() const { return silent_.load(std::memory_order_relaxed); }
  int64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  int capacity_;
  int channels_;
  std::vector<float> data_;
  std::atomic<int64_t> written_{0};
  std::atomic<int64_t> read_{0};
  std::atomic<int64_t> silent_{0};
  std::atomic<int64_t> dropped_{0};
};

// Writes a WAV file (16-bit PCM) as samples arrive: a header first, the sizes patched on
// Close. The headless runner's --audio-out sets the mixer's output to one of these.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False (with an error line) when the file cannot be made or the format is out of range.
  bool Open(const std::string& path, int sampleRate, int channels, Log& log);
  // Samples are clamped to [-1, 1]. False when not open or on a write error (logged once).
  bool Write(const float* interleaved, int frames);
  // Patches the sizes and closes; false on an error. Harmless when not open.
  bool Close();
  bool isOpen() const { return file_ != nullptr; }
  int64_t framesWritten() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  Log* log_ = nullptr;
  std::string path_;
  int channels_ = 0;
  int64_t frames_ = 0;
  bool failed_ = false;
  std::vector<int16_t> buffer_;
};

// The bytes of a whole 16-bit PCM WAV file of interleaved samples (clamped to [-1, 1]).
std::vector<uint8_t> EncodeWav(const float* interleaved, int64_t frames, int channels, int sampleRate);

}  // namespace lw
