#pragma once
// Private to the animation implementation files (platform/animation/*.cpp) and their tests: the
// resolved form of a controller asset, the blend weights, and the small helpers those files
// share. Nothing else includes this header.

#include "platform/animation/animator_controller.h"
#include "platform/core/math.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

namespace anim_detail {

constexpr int kMaxBlendClips = 16;
constexpr double kMinLength = 1e-3;  // seconds; shorter states and clips are clamped
constexpr double kTwoPi = 2.0 * kPi;

// The name of a parameter kind, for warnings.
inline const char* TypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float:
      return "float";
    case AnimatorParameterType::Int:
      return "int";
    case AnimatorParameterType::Bool:
      return "bool";
    case AnimatorParameterType::Trigger:
      return "trigger";
  }
  return "?";
}

// The fractional part of a normalised time: how far into its current play a state is.
inline double Frac(double t) {
  return t - std::floor(t);
}

// A length that is safe to divide by.
inline double SafeLength(double len) {
  return std::isfinite(len) ? std::max(len, kMinLength) : 1.0;
}

// Weights of a blend state's clips at parameter (x, y); returns the count written (clips past
// kMaxBlendClips are ignored). `order` is the OneD threshold order.
int BlendWeights(BlendType type, const std::vector<BlendClip>& clips, const std::vector<int>& order, double x,
                 double y, double* weights);

struct CCondition {
  int param = -1;
  AnimatorParameterType type = AnimatorParameterType::Float;
  ConditionMode mode = ConditionMode::If;
  double threshold = 0;
};

struct CTransition {
  int to = -1;
  bool any = false;
  std::vector<CCondition> conditions;
  bool hasExitTime = false;
  double exitTime = 1;
  double duration = 0;
  double offset = 0;
  bool canTransitionToSelf = true;
};

struct CState {
  AnimatorState def;  // lengths clamped, keys and events sorted
  int speedParam = -1;
  int blendX = -1;
  int blendY = -1;
  std::vector<int> order;  // OneD: clips by threshold
  std::vector<CTransition> transitions;
  bool hasRootMotion = false;
};

struct CLayer {
  std::string name;
  double defaultWeight = 1;
  uint32_t boneMask = kAllBones;
  int defaultState = -1;
  std::vector<CState> states;
  std::vector<CTransition> any;
};

struct Compiled {
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<CLayer> layers;
  int FindParameter(std::string_view n) const;
  int FindState(int layer, std::string_view n) const;
};

}  // namespace anim_detail

}  // namespace lw
