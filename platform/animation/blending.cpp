// Blending the clips of a blend state: the weights of each blend type at the parameters, and
// the Animator's mix of a state's length, root motion, turn and pose amount from them.

#include "platform/animation/animator.h"

#include "platform/animation/animation_internal.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

// ---- the weights ----

int ad::BlendWeights(BlendType type, const std::vector<BlendClip>& clips, const std::vector<int>& order,
                     double x, double y, double* w) {
  // The caller's array has room for kMaxBlendClips weights, so clips past that number take no
  // part. The result is the number of weights written.
  const int n = static_cast<int>(std::min(clips.size(), static_cast<size_t>(kMaxBlendClips)));
  for (int i = 0; i < n; ++i) w[i] = 0;
  if (n == 0) return 0;
  if (!std::isfinite(x)) x = 0;
  if (!std::isfinite(y)) y = 0;
  auto clip = [&](int i) -> const BlendClip& { return clips[static_cast<size_t>(i)]; };

  switch (type) {
    case BlendType::None:
    case BlendType::OneD: {
      if (static_cast<int>(order.size()) != n) {  // not resolved: the first clip plays
        w[0] = 1;
        return n;
      }
      const int first = order.front(), last = order.back();
      if (x <= clip(first).threshold) {
        w[first] = 1;
      } else if (x >= clip(last).threshold) {
        w[last] = 1;
      } else {
        for (int k = 0; k + 1 < n; ++k) {
          const int a = order[static_cast<size_t>(k)], b = order[static_cast<size_t>(k + 1)];
          const double ta = clip(a).threshold, tb = clip(b).threshold;
          // This needs `order` sorted by rising threshold. The half-open test cannot match a
          // segment of zero width, so two equal thresholds never divide by zero. Thresholds 0, 2
          // and 6 at x = 3 give f = (3 - 2) / 4 = 0.25, hence weights 0, 0.75 and 0.25.
          if (x >= ta && x < tb) {
            const double f = (x - ta) / (tb - ta);
            w[a] = 1 - f;
            w[b] = f;
            break;
          }
        }
      }
      return n;
    }
    case BlendType::SimpleDirectional2D: {
      constexpr double kEps = 1e-9;
      int centre = -1;
      for (int i = 0; i < n; ++i)
        if (glm::length(clip(i).position) < kEps) {
          centre = i;
          break;
        }
      const double len = std::hypot(x, y);
      if (len < kEps) {
        if (centre >= 0) {
          w[centre] = 1;
        } else {
          for (int i = 0; i < n; ++i) w[i] = 1.0 / n;
        }
        return n;
      }
      const double theta = std::atan2(y, x);
      auto wrap = [](double a) {  // into [0, 2 pi)
        a = std::fmod(a, kTwoPi);
        return a < 0 ? a + kTwoPi : a;
      };
      int cw = -1, ccw = -1;  // the nearest directional clip on each side
      double dcw = kInfinity, dccw = kInfinity;
      for (int i = 0; i < n; ++i) {
        if (i == centre || glm::length(clip(i).position) < kEps) continue;
        const double a = std::atan2(clip(i).position.y, clip(i).position.x);
        const double back = wrap(theta - a), ahead = wrap(a - theta);
        if (back < dcw) dcw = back, cw = i;
        if (ahead < dccw) dccw = ahead, ccw = i;
      }
      if (cw < 0) {  // only the origin clip
        w[centre] = 1;
        return n;
      }
      double f = 0;  // the share of ccw
      const double span = dcw + dccw;
      // Clips at 0 and 90 degrees with the parameters at 30 give dcw = 30 and dccw = 60 (in
      // radians here), so f = 1/3 goes to the 90 degree clip. With one directional clip both sides
      // are the same clip and f stays 0.
      if (cw != ccw && span > 0) f = dcw / span;
      const double ring = (1 - f) * glm::length(clip(cw).position) + f * glm::length(clip(ccw).position);
      // The ring is the distance at which the directional clips take over fully. With clip lengths
      // 1 and 2 and f = 1/3 it is 4/3, so a length of 2/3 leaves half the weight to the centre.
      const double s = centre >= 0 ? math::Clamp01(len / ring) : 1.0;
      // Added rather than assigned: when cw and ccw are the same clip, the second line would
      // otherwise wipe out the first.
      w[cw] += (1 - f) * s;
      w[ccw] += f * s;
      if (centre >= 0) w[centre] += 1 - s;
      return n;
    }
    case BlendType::Freeform2D: {
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        const double dx = x - clip(i).position.x, dy = y - clip(i).position.y;
        const double d2 = dx * dx + dy * dy;
        // Practically on a clip, where 1 / d2 would blow up: that clip takes everything, and the
        // weights already stored by earlier turns of the loop are cleared.
        if (d2 < 1e-18) {
          for (int j = 0; j < n; ++j) w[j] = 0;
          w[i] = 1;
          return n;
        }
        // Inverse square distance, normalised below: clips 1 and 2 units away get 1 and 0.25,
        // which become 0.8 and 0.2.
        w[i] = 1.0 / d2;
        sum += w[i];
      }
      for (int i = 0; i < n; ++i) w[i] /= sum;
      return n;
    }
  }
  return n;
}

// ---- a state's mix at the Animator's parameters ----

Animator::Mixed Animator::MixOf(const ad::CState& s) const {
  Mixed m;
  const AnimatorState& d = s.def;
  if (d.blend == BlendType::None || d.clips.empty()) {
    m.length = d.length;
    m.angular = d.angularVelocity;
    m.amount = d.poseAmount;
    return m;
  }
  double w[ad::kMaxBlendClips];
  const double x = s.blendX >= 0 ? params_[static_cast<size_t>(s.blendX)].f : 0.0;
  const double y = s.blendY >= 0 ? params_[static_cast<size_t>(s.blendY)].f : 0.0;
  // A cache of one entry, keyed by the state's address and the two parameters. Changed clip data
  // does not alter the key, and mixing another blended state replaces the entry.
  if (mixState_ == &s && mixX_ == x && mixY_ == y) return mix_;
  const int n = ad::BlendWeights(d.blend, d.clips, s.order, x, y, w);
  m.length = 0;
  m.blended = true;
  for (int i = 0; i < n; ++i) {
    // Skipping also keeps a non-finite value of an unused clip out of the sums, since 0 times
    // infinity is NaN.
    if (w[i] == 0) continue;
    const BlendClip& k = d.clips[static_cast<size_t>(i)];
    m.length += w[i] * k.length;
    m.velocity += k.velocity * w[i];
    m.angular += w[i] * k.angularVelocity;
    m.amount += w[i] * k.poseAmount;
  }
  m.length = ad::SafeLength(m.length);
  mixState_ = &s;
  mixX_ = x;
  mixY_ = y;
  mix_ = m;
  return m;
}

}  // namespace lw
