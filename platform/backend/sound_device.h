#pragma once
// The sound device: SDL's default output at 44 100 Hz, stereo, float, fed from the mixer
// through a lock-free ring. The mixer renders each frame's block on the game thread and
// writes it into the ring; SDL's callback thread drains it (silence when it runs dry). No
// device means silence, never a failure.

#include "platform/audio/audio.h"
#include "platform/core/log.h"

#include <cstdint>
#include <memory>

namespace lw::backend {

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the device and points the mixer's output at it. False, with an info line, when
  // there is no device (the mixer then only advances its voices).
  bool Open(AudioMixer& mixer, Log& log);
  // Stops the device and takes the mixer's output back.
  void Close();
  bool isOpen() const { return device_ != 0; }
  const AudioRing* ring() const { return ring_.get(); }

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);

  std::unique_ptr<AudioRing> ring_;
  AudioMixer* mixer_ = nullptr;
  uint32_t device_ = 0;
  bool audioInit_ = false;
};

}  // namespace lw::backend
