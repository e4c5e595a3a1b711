// LegacyAnimation: plays one named clip at a time, with the clip's optional move and turn of
// its object.

#include "platform/animation/legacy_animation.h"

#include "platform/animation/animation.h"
#include "platform/animation/animation_internal.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

// The reference points into the `clips` vector, so finish setting speed, moveBy and turnBy through
// it before adding another clip, which may move the storage.
LegacyClip& LegacyAnimation::AddClip(std::string n, double length, bool loop) {
  LegacyClip& c = clips.emplace_back();
  c.name = std::move(n);
  c.length = length;
  c.loop = loop;
  return c;
}

void LegacyAnimation::Describe(ClassBuilder<LegacyAnimation>& c) {
  c.Field("clip", &LegacyAnimation::clip);
  c.Field("playAutomatically", &LegacyAnimation::playAutomatically);
}

void LegacyAnimation::OnCreate() {
  if (system_) return;
  if (AnimationSystem* s = AnimationSystem::Of(engine())) {
    s->Add(*this);
  } else if (warned_.insert("nosystem").second) {
    log().Warn("LegacyAnimation on '{}': the engine has no AnimationSystem, so it never plays",
               gameObject().Path());
  }
}

void LegacyAnimation::OnStart() {
  if (playAutomatically) Play();
}

void LegacyAnimation::OnDestroy() {
  if (system_) system_->Remove(*this);
}

int LegacyAnimation::FindClip(std::string_view n, bool warn) {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == n) return static_cast<int>(i);
  // The prefix keeps a clip's name from colliding with the other keys in warned_, such as
  // "noclips". Where names repeat, the first clip in the list is the one found.
  if (warn && warned_.insert(fmt::format("clip:{}", n)).second)
    log().Warn("LegacyAnimation on '{}' has no clip '{}'", gameObject().Path(), n);
  return -1;
}

bool LegacyAnimation::Play() {
  if (clip.empty()) {
    if (clips.empty()) {
      if (warned_.insert("noclips").second)
        log().Warn("LegacyAnimation on '{}' has no clips", gameObject().Path());
      return false;
    }
    playing_ = 0;
    time_ = 0;
    return true;
  }
  return Play(clip);
}

bool LegacyAnimation::Play(std::string_view n) {
  const int i = FindClip(n, true);
  // An unknown name leaves whatever is playing untouched.
  if (i < 0) return false;
  playing_ = i;
  time_ = 0;
  return true;
}

void LegacyAnimation::Stop() {
  playing_ = -1;
  time_ = 0;
}

bool LegacyAnimation::IsPlaying(std::string_view n) {
  const int i = FindClip(n, true);
  return i >= 0 && i == playing_;
}

std::string LegacyAnimation::playingClip() const {
  // `clips` is public and can shrink between ticks, so the index is checked again here.
  return playing_ >= 0 && playing_ < static_cast<int>(clips.size())
             ? clips[static_cast<size_t>(playing_)].name
             : std::string();
}

void LegacyAnimation::Tick(double dt) {
  if (playing_ < 0) return;
  if (playing_ >= static_cast<int>(clips.size())) {  // the list shrank under it
    Stop();
    return;
  }
  const LegacyClip& c = clips[static_cast<size_t>(playing_)];
  const double len = ad::SafeLength(c.length);
  // A speed that is zero, negative or not finite holds the clip at its present time without
  // stopping it.
  const double sp = std::isfinite(c.speed) && c.speed > 0 ? c.speed : 0;
  const double t0 = time_;
  const double t1 = t0 + std::max(0.0, dt) * sp;
  // The share of one play covered by this tick. With len 2, t0 1.5 and t1 2.5, a clip that does
  // not loop gets (2 - 1.5) / 2 = 0.25, so its parts add up to one whole play; a looping clip gets
  // 0.5 and carries on into the next round.
  const double part = c.loop ? (t1 - t0) / len : (std::min(t1, len) - std::min(t0, len)) / len;
  if (part > 0) {
    Transform& tr = transform();
    if (c.moveBy != kVecZero && std::isfinite(glm::dot(c.moveBy, c.moveBy)))
      tr.SetLocalPosition(tr.localPosition() + c.moveBy * part);
    // Multiplied on the right, so the turn is about the object's own axes as they stand after the
    // earlier ticks.
    if (c.turnBy != kVecZero && std::isfinite(glm::dot(c.turnBy, c.turnBy)))
      tr.SetLocalRotation(tr.localRotation() * math::Euler(c.turnBy * part));
  }
  // A looping clip's time is not wrapped, so playbackTime() keeps growing across rounds. Stop()
  // sets it back to 0, which is why it comes after this store.
  time_ = t1;
  if (!c.loop && time_ >= len) Stop();
}

}  // namespace lw
