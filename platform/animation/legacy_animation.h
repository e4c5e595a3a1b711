#pragma once
// LegacyAnimation: plays one named clip at a time, by timing only, with an optional simple move
// and turn of its object over each play.

#include "platform/core/math.h"
#include "platform/scene/component.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lw {

class AnimationSystem;

// A clip of the legacy player: timing only, plus an optional simple motion of the object over
// each play (moveBy in the parent's frame, turnBy as local Euler degrees, both in equal parts
// of the clip time).
struct LegacyClip {
  std::string name;
  double length = 1;
  bool loop = false;
  double speed = 1;
  Vec3 moveBy{0, 0, 0};
  Vec3 turnBy{0, 0, 0};
};

// Plays one named clip at a time. A clip that does not loop stops at its end.
class LegacyAnimation final : public Behaviour {
  LW_BEHAVIOUR(LegacyAnimation)
 public:
  std::vector<LegacyClip> clips;
  std::string clip;                // the default clip (Play()); empty: the first one
  bool playAutomatically = false;  // plays the default clip when it starts

  LegacyClip& AddClip(std::string name, double length, bool loop = false);
  // Restarts the clip from its beginning. False (an unknown name warns once) when nothing plays.
  bool Play();
  bool Play(std::string_view name);
  void Stop();
  bool IsPlaying(std::string_view name);
  bool isPlaying() const { return playing_ >= 0; }
  // The playing clip's name (empty when none) and its time in seconds of clip time.
  std::string playingClip() const;
  double playbackTime() const { return time_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;

  static void Describe(ClassBuilder<LegacyAnimation>& c);

 private:
  friend class AnimationSystem;
  int FindClip(std::string_view name, bool warn);
  void Tick(double dt);

  int playing_ = -1;
  double time_ = 0;
  std::unordered_set<std::string> warned_;
  AnimationSystem* system_ = nullptr;
};

}  // namespace lw
