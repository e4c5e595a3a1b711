/*
 * Carries mixed audio from the game thread to SDL's callback thread through one ring. Open creates
 * the ring, then the device, and only then points the mixer's output at the ring; Callback drains
 * it once playback is unpaused. Close detaches both users of the ring before freeing it, and also
 * clears up a half-finished Open, so it can be called at any stage.
 */
#include "platform/backend/sound_device.h"

#include <SDL.h>

namespace lw::backend {

namespace {
// About 93 ms: three engine frames at 30 fps, with room for a slow frame.
constexpr int kRingFrames = 4096;
constexpr int kDeviceFrames = 1024;
}  // namespace

SoundDevice::~SoundDevice() {
  Close();
}

bool SoundDevice::Open(AudioMixer& mixer, Log& log) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log.Info("sound: no audio system ({}); the game runs silent", SDL_GetError());
    return false;
  }
  audioInit_ = true;
  ring_ = std::make_unique<AudioRing>(kRingFrames, kAudioChannels);
  SDL_AudioSpec want{};
  want.freq = kAudioSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = kAudioChannels;
  want.samples = kDeviceFrames;
  want.callback = [](void* self, Uint8* stream, int bytes) { Callback(self, stream, bytes); };
  want.userdata = this;
  SDL_AudioSpec have{};
  // SDL converts if the device wants another format: the ring always holds our format.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    log.Info("sound: no sound device ({}); the game runs silent", SDL_GetError());
    Close();
    return false;
  }
  mixer_ = &mixer;
  AudioRing* ring = ring_.get();
  // The lambda holds a bare pointer to the ring, so Close has to clear the output before it frees
  // the ring.
  mixer.SetOutput([ring](const float* interleaved, int frames) { ring->Write(interleaved, frames); });
  SDL_PauseAudioDevice(device_, 0);
  log.Info("sound: {} at {} Hz", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "device",
           have.freq);
  return true;
}

void SoundDevice::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for the callback to finish
    device_ = 0;
  }
  if (mixer_) mixer_->SetOutput(nullptr);
  mixer_ = nullptr;
  ring_.reset();
  if (audioInit_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
  }
}

void SoundDevice::Callback(void* self, uint8_t* stream, int bytes) {
  auto* dev = static_cast<SoundDevice*>(self);
  // A frame is one float per channel: in stereo, 8192 bytes make 1024 frames.
  const int frames = bytes / static_cast<int>(sizeof(float) * kAudioChannels);
  dev->ring_->Read(reinterpret_cast<float*>(stream), frames);
}

}  // namespace lw::backend
