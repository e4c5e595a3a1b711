/*
 * Plays clips through sources whose voices a mixer advances by real time and sums into stereo
 * float blocks. Starting a sound creates a voice and registers its source with the engine's mixer;
 * each engine frame the mixer turns elapsed time into owed sample frames, steps the voices of the
 * registered sources, and lets go of sources that have none left. Without an output the voices
 * still advance, so sounds end on time. The lower part stands apart from the mixer: a ring buffer
 * that hands frames from one writer to one reader, and 16-bit WAV output whose header sizes are
 * filled in when the file is closed.
 */
#include "platform/audio/audio.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace lw {

namespace {

// Bits of AudioSource::warned_: each kind of warning is written once per source.
enum WarnBit : uint32_t {
  kWarnVolume = 1u << 0,
  kWarnPitch = 1u << 1,
  kWarnBlend = 1u << 2,
  kWarnMinDistance = 1u << 3,
  kWarnMaxDistance = 1u << 4,
  kWarnNoClip = 1u << 5,
  kWarnNoMixer = 1u << 6,
  kWarnDisabled = 1u << 7,  // cleared on every enable
  kWarnOneShotClip = 1u << 8,
  kWarnOneShotScale = 1u << 9,
  kWarnTooManyOneShots = 1u << 10,
  kWarnPlaybackTime = 1u << 11,
};

constexpr double kSqrt2 = 1.41421356237309504880;

// Mixes (out != null) or only advances one voice by `frames` output frames. Returns false
// when the voice has reached the end of a clip that does not loop.
template <class Voice>
bool StepVoice(Voice& v, double pitch, bool loop, float gainL, float gainR, float* out, int64_t frames) {
  const AudioClip& c = *v.clip;
  const int64_t n = c.frames();
  if (n <= 0 || c.sampleRate <= 0) return false;
  if (frames <= 0) return true;
  // Clip frames passed per output frame: a clip recorded at half the output rate moves 0.5 per
  // frame at pitch 1.
  const double step = pitch * c.sampleRate / kAudioSampleRate;
  const double len = static_cast<double>(n);
  // The silent path moves only the position. The stored gains and `fresh` stay as they were, so
  // the next audible block ramps from the gains last heard.
  if (!out) {
    v.position += step * static_cast<double>(frames);
    if (v.position >= len) {
      if (!loop) return false;
      v.position = std::fmod(v.position, len);
    }
    return true;
  }
  // The gains move linearly from the last block's to this block's, so a volume or pan change
  // never steps in the middle of a wave (a click).
  const float startL = v.fresh ? gainL : v.gainL;
  // A fresh voice has no earlier gain to move from, so it starts straight at the target and keeps
  // its attack.
  const float startR = v.fresh ? gainR : v.gainR;
  v.fresh = false;
  const float inv = 1.0f / static_cast<float>(frames);
  const float dl = (gainL - startL) * inv, dr = (gainR - startR) * inv;
  const float* d = c.samples.data();
  double pos = v.position;
  for (int64_t i = 0; i < frames; ++i) {
    // The position must lie in [0, len) here, or the read below leaves the clip. The wrap at the
    // end of this loop and the clamp in SetPlaybackTime keep it there.
    const int64_t k = static_cast<int64_t>(pos);
    const float frac = static_cast<float>(pos - static_cast<double>(k));
    const float a = d[k];
    // Past the last sample a looping clip blends into its first one, so the seam is smooth, and
    // any other clip blends into silence. Between samples 0.4 and 0.8 at a fraction of 0.25 the
    // result is 0.5.
    const float b = k + 1 < n ? d[k + 1] : (loop ? d[0] : 0.0f);
    const float x = a + (b - a) * frac;
    const float fi = static_cast<float>(i + 1);  // the block's last frame is at the new gains
    // Added, not stored: all voices share the buffer, which Process clears beforehand.
    out[2 * i] += x * (startL + dl * fi);
    out[2 * i + 1] += x * (startR + dr * fi);
    pos += step;
    if (pos >= len) {
      // The voice's position is not written back here, because the callers discard a voice that
      // returns false.
      if (!loop) return false;
      pos -= len;
      // Needed only when one step is longer than the whole clip, where a single subtraction is not
      // enough.
      if (pos >= len) pos = std::fmod(pos, len);
    }
  }
  v.position = pos;
  v.gainL = gainL;
  v.gainR = gainR;
  return true;
}

// Writing byte by byte, lowest first, gives the little-endian order WAV needs on any machine.
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xff);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
}

constexpr int kWavHeaderBytes = 44;
// The RIFF size field stores 36 plus the data size in 32 bits, so this is the largest data size
// that does not wrap it.
constexpr uint32_t kWavMaxDataBytes = 0xFFFFFFFFu - 36u;

void PutWavHeader(uint8_t* h, int channels, int sampleRate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36 header bytes plus the
  // data. WavWriter::Close rewrites this field and the one at offset 40, so the offsets must
  // agree.
  PutU32(h + 4, 36u + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutU32(h + 16, 16);  // fmt chunk size
  PutU16(h + 20, 1);   // PCM
  PutU16(h + 22, static_cast<uint32_t>(channels));
  PutU32(h + 24, static_cast<uint32_t>(sampleRate));
  PutU32(h + 28, static_cast<uint32_t>(sampleRate * channels * 2));  // bytes per second
  PutU16(h + 32, static_cast<uint32_t>(channels * 2));               // bytes per frame
  PutU16(h + 34, 16);                                                // bits per sample
  std::memcpy(h + 36, "data", 4);
  PutU32(h + 40, dataBytes);
}

int16_t ToPcm16(float x) {
  // Tested before the clamp, which would let NaN through to a rounding with no defined result.
  if (!(x == x)) return 0;  // NaN
  x = std::clamp(x, -1.0f, 1.0f);
  // The same scale on both sides: 1 becomes 32767, -1 becomes -32767 and 0.5 becomes 16384, since
  // lround rounds halves away from zero.
  return static_cast<int16_t>(std::lround(x * 32767.0f));
}

}  // namespace

AudioClipPtr MakeClip(std::string name, std::vector<float> samples, int sampleRate) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  // A rate of zero or less falls back to the output rate, so the clip plays one sample per output
  // frame at pitch 1.
  c->sampleRate = sampleRate > 0 ? sampleRate : kAudioSampleRate;
  c->samples = std::move(samples);
  return c;
}

// ---------------------------------------------------------------- AudioSource

void AudioSource::Describe(ClassBuilder<AudioSource>& c) {
  c.Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop);
  c.Field("mute", &AudioSource::mute).Field("playOnEnable", &AudioSource::playOnEnable);
  c.Field("spatialBlend", &AudioSource::spatialBlend).Field("minDistance", &AudioSource::minDistance);
  c.Field("maxDistance", &AudioSource::maxDistance);
  c.Op("Play", &AudioSource::Play).Op("Stop", &AudioSource::Stop);
  c.Op("Pause", &AudioSource::Pause).Op("UnPause", &AudioSource::UnPause);
}

void AudioSource::Play() {
  if (!isActiveAndEnabled()) {
    if (!(warned_ & kWarnDisabled)) {
      log().Warn("AudioSource on '{}' cannot play while it is disabled or its object is inactive",
                 gameObject().Path());
      warned_ |= kWarnDisabled;
    }
    return;
  }
  if (!clip) {
    if (!(warned_ & kWarnNoClip)) {
      log().Warn("AudioSource on '{}' has no clip to play", gameObject().Path());
      warned_ |= kWarnNoClip;
    }
    // Playing with no clip also ends what was sounding, one-shots included.
    Stop();
    return;
  }
  // A new voice restarts the clip from its beginning. One-shots already sounding are left to
  // finish.
  main_ = Voice{};
  main_.clip = clip;
  playing_ = true;
  paused_ = false;
  Register();
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, double volumeScale) {
  if (!oneShot) {
    if (!(warned_ & kWarnOneShotClip)) {
      log().Warn("AudioSource on '{}': PlayOneShot without a clip", gameObject().Path());
      warned_ |= kWarnOneShotClip;
    }
    return;
  }
  if (!isActiveAndEnabled()) {
    if (!(warned_ & kWarnDisabled)) {
      log().Warn("AudioSource on '{}' cannot play while it is disabled or its object is inactive",
                 gameObject().Path());
      warned_ |= kWarnDisabled;
    }
    return;
  }
  if (!std::isfinite(volumeScale)) {
    if (!(warned_ & kWarnOneShotScale)) {
      log().Warn("AudioSource on '{}': one-shot volume scale {} ignored; playing at 1", gameObject().Path(),
                 volumeScale);
      warned_ |= kWarnOneShotScale;
    }
    volumeScale = 1;
  }
  if (static_cast<int>(oneShots_.size()) >= kMaxOneShots) {
    if (!(warned_ & kWarnTooManyOneShots)) {
      log().Warn("AudioSource on '{}': more than {} one-shots at once; the oldest make way",
                 gameObject().Path(), kMaxOneShots);
      warned_ |= kWarnTooManyOneShots;
    }
    // One-shots are appended in the order they start, so the front one is the oldest.
    oneShots_.erase(oneShots_.begin());
  }
  Voice v;
  v.clip = oneShot;
  // A negative scale becomes 0: the one-shot is silent but still runs its full length and counts
  // as playing. There is no upper limit here; the mixer clamps the final sum.
  v.scale = std::max(0.0, volumeScale);
  oneShots_.push_back(std::move(v));
  Register();
}

// The source stays registered after this; the mixer drops it in its next Process call, once it
// sees no voices.
void AudioSource::Stop() {
  playing_ = false;
  paused_ = false;
  main_ = Voice{};
  oneShots_.clear();
}

void AudioSource::Pause() {
  // Pausing holds the main voice only; one-shots play on.
  if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
  if (!playing_ || !paused_) return;
  paused_ = false;
  // The mixer may have let the source go during the pause. If it did not, this call does nothing.
  Register();
}

bool AudioSource::isPlaying() const {
  // Comparing the clips makes a source whose clip was just replaced read as not playing at once,
  // before the mixer gets round to ending the old voice.
  return (playing_ && !paused_ && main_.clip == clip) || !oneShots_.empty();
}

double AudioSource::playbackTime() const {
  if (!playing_ || !main_.clip || main_.clip->sampleRate <= 0) return 0;
  // Seconds of the clip's own time, so at pitch 2 it runs twice as fast as the clock.
  return main_.position / main_.clip->sampleRate;
}

void AudioSource::SetPlaybackTime(double seconds) {
  if (!std::isfinite(seconds)) {
    if (!(warned_ & kWarnPlaybackTime)) {
      log().Warn("AudioSource on '{}': playback time {} ignored", gameObject().Path(), seconds);
      warned_ |= kWarnPlaybackTime;
    }
    return;
  }
  if (!playing_ || !main_.clip || main_.clip->frames() == 0) return;
  const double last = static_cast<double>(main_.clip->frames() - 1);
  // Clamped to the last frame, not to the length, because StepVoice reads the sample at this
  // position before it checks for the end. A clip of 10 frames allows 0 to 9.
  main_.position = std::clamp(seconds * main_.clip->sampleRate, 0.0, last);
}

void AudioSource::OnEnable() {
  // Each time the source is enabled, the warning about playing while disabled may be written once
  // more.
  warned_ &= ~static_cast<uint32_t>(kWarnDisabled);
  if (playOnEnable && clip) Play();
}

void AudioSource::OnDisable() {
  Stop();
}

void AudioSource::Register() {
  // Set while a mixer holds the source, so repeated plays do not list it twice.
  if (registeredWith_) return;
  AudioMixer* mixer = AudioOf(engine());
  // The voice remains in place without a mixer; one that is installed later picks it up in its
  // constructor.
  if (!mixer) {
    if (!(warned_ & kWarnNoMixer)) {
      log().Warn("AudioSource on '{}': the engine has no AudioMixer, so the sound never advances",
                 gameObject().Path());
      warned_ |= kWarnNoMixer;
    }
    return;
  }
  mixer->AddSource(*this);
}

void AudioSource::SanitizeFields() {
  // Remembers the last finite value of a field and puts it back when NaN or infinity has been
  // written over it. The warning comes once per field, the repair each time.
  auto fix = [this](double& value, double& good, uint32_t bit, const char* field) {
    if (std::isfinite(value)) {
      good = value;
      return;
    }
    if (!(warned_ & bit)) {
      log().Warn("AudioSource on '{}': {} {} ignored; keeping {}", gameObject().Path(), field, value, good);
      warned_ |= bit;
    }
    value = good;
  };
  fix(volume, goodVolume_, kWarnVolume, "volume");
  fix(pitch, goodPitch_, kWarnPitch, "pitch");
  fix(spatialBlend, goodBlend_, kWarnBlend, "spatialBlend");
  fix(minDistance, goodMin_, kWarnMinDistance, "minDistance");
  fix(maxDistance, goodMax_, kWarnMaxDistance, "maxDistance");
  // Kept in range the way a property setter would, so code that moves the volume towards a
  // target above 1 reads back what is heard.
  volume = goodVolume_ = std::clamp(volume, 0.0, 1.0);
  // Pitch and the distances are only made finite here; ProcessSource applies their limits.
  spatialBlend = goodBlend_ = std::clamp(spatialBlend, 0.0, 1.0);
}

// ---------------------------------------------------------------- AudioListener

void AudioListener::OnEnable() {
  if (AudioMixer* m = AudioOf(engine())) m->AddListener(*this);
}

void AudioListener::OnDisable() {
  if (AudioMixer* m = AudioOf(engine())) m->RemoveListener(*this);
}

// ---------------------------------------------------------------- AudioMixer

AudioMixer::AudioMixer(Engine& engine) : engine_(engine) {
  // Whatever was enabled or started before the mixer was installed.
  for (AudioListener* l : engine.FindObjectsOfType<AudioListener>())
    if (l->isActiveAndEnabled()) listeners_.emplace_back(l);
  for (AudioSource* s : engine.FindObjectsOfType<AudioSource>())
    if (s->hasVoices()) AddSource(*s);
}

AudioMixer::~AudioMixer() {
  // Clears the back pointers so that sources outliving this mixer can register with another. A
  // source that has since moved to a different mixer is left alone.
  for (auto& r : sources_)
    if (AudioSource* s = r.get(); s && s->registeredWith_ == this) s->registeredWith_ = nullptr;
}

void AudioMixer::AddSource(AudioSource& source) {
  if (source.registeredWith_ == this) return;
  source.registeredWith_ = this;
  sources_.emplace_back(source);
}

void AudioMixer::AddListener(AudioListener& listener) {
  for (auto& r : listeners_)
    if (r.get() == &listener) return;
  // Dead references go first, so that the emptiness test counts live listeners and front() can be
  // dereferenced in the warning.
  std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
  if (!listeners_.empty() && !warnedListeners_) {
    engine_.log().Warn("more than one AudioListener is enabled ('{}' and '{}'); the first one hears",
                       listeners_.front()->gameObject().Path(), listener.gameObject().Path());
    warnedListeners_ = true;
  }
  listeners_.emplace_back(listener);
}

void AudioMixer::RemoveListener(AudioListener& listener) {
  std::erase_if(listeners_, [&](const Ref<AudioListener>& r) { return !r || r.get() == &listener; });
}

ListenerPose AudioMixer::CurrentListener() {
  auto poseOf = [](const GameObject& o) {
    const Transform& t = o.transform();
    return ListenerPose{t.position(), t.right()};
  };
  // The earliest enabled listener wins. With none active, the main camera's object hears instead,
  // and without a camera the default pose is used.
  for (auto& r : listeners_)
    if (AudioListener* l = r.get(); l && l->isActiveAndEnabled()) return poseOf(l->gameObject());
  GameObject* cam = cameraCache_.get();
  // The cached camera is used only while it would still qualify; otherwise it is looked up again,
  // and the result, even null, replaces the cache.
  if (!cam || cam->isDying() || !cam->activeInHierarchy() || !cam->CompareTag("MainCamera")) {
    cam = engine_.mainCameraObject();
    cameraCache_ = cam;
  }
  if (cam) return poseOf(*cam);
  return ListenerPose{};
}

int AudioMixer::activeSourceCount() const {
  int n = 0;
  for (const auto& r : sources_)
    if (const AudioSource* s = r.get(); s && s->hasVoices()) ++n;
  return n;
}

void AudioMixer::BeginFrame() {
  const double dt = engine_.time().unscaledFrameTime();
  // Written as a negation so that NaN is turned away too; one bad value added to realClock_ would
  // spoil it for good.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  realClock_ += dt;
  // Rounding the running total instead of each step keeps errors from piling up. At 100.4 frames
  // per step the totals are 100, 201 and 301, so 100, 101 and 100 frames are owed.
  const int64_t target = std::llround(realClock_ * kAudioSampleRate);
  const int64_t owed = target - clockedFrames_;
  if (owed <= 0) return;
  clockedFrames_ = target;
  if (!output_) {
    Process(nullptr, owed);
    return;
  }
  // After a stall only the latest part is worth hearing; the rest is skipped, not delayed.
  const int64_t render = std::min<int64_t>(owed, kMaxFramesPerEngineFrame);
  // The skipped part must be advanced first, so that the rendered part is the latest one. With a
  // cap of 2000, 5000 owed frames become 3000 silent and 2000 mixed.
  if (owed > render) Process(nullptr, owed - render);
  scratch_.resize(static_cast<size_t>(render) * kAudioChannels);
  Process(scratch_.data(), render);
  try {
    output_(scratch_.data(), static_cast<int>(render));
  } catch (const std::exception& e) {
    engine_.log().Error("sound output failed: {}; sound output is off from now on", e.what());
    // Clearing the output sends later frames down the silent path above, so sounds still advance
    // and end.
    output_ = nullptr;
  } catch (...) {
    engine_.log().Error("sound output failed; sound output is off from now on");
    output_ = nullptr;
  }
}

void AudioMixer::Render(float* out, int frames) {
  // This moves the voices on by `frames` in addition to whatever BeginFrame advances.
  if (!out || frames <= 0) return;
  Process(out, frames);
}

void AudioMixer::Advance(int64_t frames) {
  if (frames > 0) Process(nullptr, frames);
}

void AudioMixer::Process(float* out, int64_t frames) {
  if (out) std::fill(out, out + frames * kAudioChannels, 0.0f);
  ListenerPose pose;
  bool havePose = false;
  // The list is compacted in place: sources that still have voices move down to `keep` in their
  // old order, and the tail is cut off after the loop.
  size_t keep = 0;
  for (size_t i = 0; i < sources_.size(); ++i) {
    AudioSource* s = sources_[i].get();
    if (!s) continue;
    if (s->hasVoices()) {
      s->SanitizeFields();
      const ListenerPose* lp = nullptr;
      if (out && s->spatialBlend > 0) {
        // The listener is looked up at most once per call, and only if some source being mixed is
        // spatial.
        if (!havePose) pose = CurrentListener(), havePose = true;
        lp = &pose;
      }
      ProcessSource(*s, out, frames, lp);
    }
    // Asked again because ProcessSource may have just ended the last voice.
    if (s->hasVoices()) {
      if (keep != i) sources_[keep] = sources_[i];
      ++keep;
    } else {
      // Without this reset the source's next Play would take it for registered and stay silent.
      s->registeredWith_ = nullptr;
    }
  }
  sources_.resize(keep);
  if (out) {
    // Limited only after all sources are summed, so loud voices can still cancel each other out
    // before the cut.
    for (int64_t i = 0; i < frames * kAudioChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }
}

void AudioMixer::SetPlayerGains(PlayerGains gains) {
  auto check = [this](double& v, double last, const char* what) {
    if (!std::isfinite(v)) {
      // `last` is the gain in force, as gains_ is replaced only after all three checks.
      engine_.log().Warn("audio: the player's {} gain {} is not finite; kept {}", what, v, last);
      v = last;
    }
    v = std::clamp(v, 0.0, 1.0);
  };
  check(gains.master, gains_.master, "master");
  check(gains.music, gains_.music, "music");
  check(gains.effects, gains_.effects, "effects");
  gains_ = gains;
}

double AudioMixer::GainFor(bool music) const {
  return engine_.masterVolume() * gains_.master * (music ? gains_.music : gains_.effects);
}

void AudioMixer::ProcessSource(AudioSource& s, float* out, int64_t frames, const ListenerPose* listener) {
  // Assigning another clip does not start it: the old voice ends here, and the new clip waits for
  // a Play.
  if (s.playing_ && s.main_.clip != s.clip) {  // the clip was replaced: its old voice ends
    s.playing_ = false;
    s.paused_ = false;
    s.main_ = AudioSource::Voice{};
  }
  // Pitch 0 or below holds the voices where they are (silent, still playing).
  if (!(s.pitch > 0)) return;
  const double pitch = std::min(s.pitch, AudioSource::kMaxPitch);

  float gainL = 0, gainR = 0;
  if (out) {
    const double g = GainFor(s.music) * std::clamp(s.volume, 0.0, 1.0) * (s.mute ? 0.0 : 1.0);
    double l = 1, r = 1;
    const double blend = std::clamp(s.spatialBlend, 0.0, 1.0);
    if (blend > 0 && listener) {
      const Vec3 d = s.transform().position() - listener->position;
      const double dist = math::Magnitude(d);
      // The lower limit keeps the minimum distance above zero, and maxD is then never below minD.
      const double minD = std::max(s.minDistance, 1e-3);
      const double maxD = std::max(s.maxDistance, minD);
      // Full volume up to minD, then falling as minD / dist, and cut to nothing beyond maxD. With
      // minD 2, a source 8 away plays at 0.25.
      const double att = dist <= minD ? 1.0 : (dist > maxD ? 0.0 : minD / dist);
      const double pan = dist > 1e-9 ? std::clamp(math::Dot(d, listener->right) / dist, -1.0, 1.0) : 0.0;
      // Maps pan -1 to 1 onto 0 to a quarter turn, so the squares of the two gains keep a constant
      // sum. At pan 0 both sides get sqrt(2) * cos(pi / 4) = 1; at pan 1 the left gets 0 and the
      // right sqrt(2).
      const double angle = (pan + 1) * kPi / 4;
      // The unplaced part goes equally to both sides. Blend 0.5 and attenuation 0.25 straight
      // ahead give 0.5 + 0.125 = 0.625 on each.
      l = (1 - blend) + blend * att * kSqrt2 * std::cos(angle);
      r = (1 - blend) + blend * att * kSqrt2 * std::sin(angle);
    }
    gainL = static_cast<float>(g * l);
    gainR = static_cast<float>(g * r);
  }

  if (s.playing_ && !s.paused_ && s.main_.clip) {
    if (!StepVoice(s.main_, pitch, s.loop, gainL, gainR, out, frames)) {
      s.playing_ = false;
      s.main_ = AudioSource::Voice{};
    }
  }
  std::erase_if(s.oneShots_, [&](AudioSource::Voice& v) {
    const float sc = static_cast<float>(v.scale);
    // One-shots are stepped with loop off whatever the source's own setting, so each is erased
    // when it reaches its end.
    return !v.clip || !StepVoice(v, pitch, false, gainL * sc, gainR * sc, out, frames);
  });
}

// ---------------------------------------------------------------- AudioRing

AudioRing::AudioRing(int capacityFrames, int channels)
    : capacity_(std::max(1, capacityFrames)),
      channels_(std::clamp(channels, 1, 8)),
      data_(static_cast<size_t>(capacity_) * static_cast<size_t>(channels_), 0.0f) {}

int AudioRing::availableFrames() const {
  // Both counters are running totals that are not wrapped, so a full ring (difference = capacity)
  // and an empty one (difference 0) stay distinct.
  return static_cast<int>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

int AudioRing::freeFrames() const {
  return capacity_ - availableFrames();
}

int AudioRing::Write(const float* interleaved, int frames) {
  if (!interleaved || frames <= 0) return 0;
  // Only the writer changes written_, so its own load can be relaxed. The acquire on read_ ensures
  // the reader has finished with the frames about to be overwritten. This holds for one writer and
  // one reader.
  const int64_t w = written_.load(std::memory_order_relaxed);
  const int64_t r = read_.load(std::memory_order_acquire);
  const int room = capacity_ - static_cast<int>(w - r);
  const int n = std::min(frames, room);
  const int start = static_cast<int>(w % capacity_);
  // The copy splits where the ring wraps. With capacity 8, 6 frames written so far and 5 to add, 2
  // go to the end and 3 to the front.
  const int first = std::min(n, capacity_ - start);
  std::memcpy(&data_[static_cast<size_t>(start) * channels_], interleaved,
              sizeof(float) * static_cast<size_t>(first) * channels_);
  if (n > first)
    std::memcpy(data_.data(), interleaved + static_cast<size_t>(first) * channels_,
                sizeof(float) * static_cast<size_t>(n - first) * channels_);
  // Published after the copies, so a reader that sees the new total also sees the samples.
  written_.store(w + n, std::memory_order_release);
  if (n < frames) dropped_.fetch_add(frames - n, std::memory_order_relaxed);
  return n;
}

int AudioRing::Read(float* out, int frames) {
  if (!out || frames <= 0) return 0;
  const int64_t r = read_.load(std::memory_order_relaxed);
  const int64_t w = written_.load(std::memory_order_acquire);
  const int n = std::min(frames, static_cast<int>(w - r));
  const int start = static_cast<int>(r % capacity_);
  const int first = std::min(n, capacity_ - start);
  std::memcpy(out, &data_[static_cast<size_t>(start) * channels_],
              sizeof(float) * static_cast<size_t>(first) * channels_);
  if (n > first)
    std::memcpy(out + static_cast<size_t>(first) * channels_, data_.data(),
                sizeof(float) * static_cast<size_t>(n - first) * channels_);
  // Released only after copying out, since the writer may reuse these frames as soon as it sees
  // the new total.
  read_.store(r + n, std::memory_order_release);
  if (n < frames) {
    // The caller's whole buffer is filled either way: what the ring could not supply becomes
    // silence and is counted.
    std::fill(out + static_cast<size_t>(n) * channels_, out + static_cast<size_t>(frames) * channels_, 0.0f);
    silent_.fetch_add(frames - n, std::memory_order_relaxed);
  }
  return n;
}

// ---------------------------------------------------------------- WAV files

std::vector<uint8_t> EncodeWav(const float* interleaved, int64_t frames, int channels, int sampleRate) {
  channels = std::clamp(channels, 1, 8);
  // A null buffer or a negative count yields a valid file with a header and no samples.
  if (frames < 0 || !interleaved) frames = 0;
  const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels) * 2u;
  const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, kWavMaxDataBytes & ~3u));
  std::vector<uint8_t> out(kWavHeaderBytes + static_cast<size_t>(dataBytes));
  PutWavHeader(out.data(), channels, sampleRate, dataBytes);
  const size_t samples = dataBytes / 2;
  for (size_t i = 0; i < samples; ++i)
    PutU16(&out[kWavHeaderBytes + 2 * i], static_cast<uint16_t>(ToPcm16(interleaved[i])));
  return out;
}

WavWriter::~WavWriter() {
  Close();
}

bool WavWriter::Open(const std::string& path, int sampleRate, int channels, Log& log) {
  // Reopening finishes the previous file first, so its header sizes are written before the state
  // is reused.
  Close();
  log_ = &log;
  if (sampleRate < 1 || sampleRate > 384000 || channels < 1 || channels > 8) {
    log.Error("cannot write sound to '{}': {} Hz, {} channels is not a format we write", path, sampleRate,
              channels);
    return false;
  }
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    log.Error("cannot write sound to '{}': {}", path, std::strerror(errno));
    return false;
  }
  path_ = path;
  channels_ = channels;
  frames_ = 0;
  failed_ = false;
  uint8_t header[kWavHeaderBytes];
  // The data size is not known yet, so it is written as 0 and corrected by Close.
  PutWavHeader(header, channels, sampleRate, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
    log.Error("cannot write sound to '{}': {}", path, std::strerror(errno));
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool WavWriter::Write(const float* interleaved, int frames) {
  if (!file_ || failed_) return false;
  if (frames <= 0) return true;
  if (!interleaved) return false;
  const uint64_t have = static_cast<uint64_t>(frames_) * channels_ * 2u;
  // The frames that still fit below the 32-bit size limit. If the request is larger, the part that
  // fits is written, the call returns false, and later calls write nothing.
  const uint64_t room = (kWavMaxDataBytes - have) / (static_cast<uint64_t>(channels_) * 2u);
  if (static_cast<uint64_t>(frames) > room) {
    log_->Warn("sound file '{}' is full (4 GiB); later sound is not written", path_);
    failed_ = true;
    frames = static_cast<int>(room);
  }
  buffer_.resize(static_cast<size_t>(frames) * channels_);
  for (size_t i = 0; i < buffer_.size(); ++i) {
    // Little endian on disk whatever the machine.
    const uint16_t v = static_cast<uint16_t>(ToPcm16(interleaved[i]));
    uint8_t b[2];
    PutU16(b, v);
    std::memcpy(&buffer_[i], b, 2);
  }
  if (std::fwrite(buffer_.data(), sizeof(int16_t), buffer_.size(), file_) != buffer_.size()) {
    log_->Error("writing sound file '{}' failed: {}", path_, std::strerror(errno));
    failed_ = true;
    return false;
  }
  // Counts only blocks written in full, because Close derives the header sizes from it.
  frames_ += frames;
  return !failed_;
}

bool WavWriter::Close() {
  // Closing twice is harmless, which lets the destructor and Open call this unconditionally.
  if (!file_) return true;
  const uint32_t dataBytes = static_cast<uint32_t>(static_cast<uint64_t>(frames_) * channels_ * 2u);
  uint8_t b[4];
  bool ok = true;
  PutU32(b, 36u + dataBytes);
  ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(b, 1, 4, file_) == 4;
  PutU32(b, dataBytes);
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(b, 1, 4, file_) == 4;
  // fclose stands before the && so that the file is closed even when patching the header failed.
  // Its own result matters too, as buffered data may be written only then.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok && log_) log_->Error("finishing sound file '{}' failed: {}", path_, std::strerror(errno));
  return ok;
}

}  // namespace lw
