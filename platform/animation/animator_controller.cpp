// Building controller assets (the AnimatorTransition, AnimatorState, AnimatorLayer and
// AnimatorController calls), and resolving one into anim_detail::Compiled: names become indices,
// bad values are clamped or what uses them dropped, each with a warning.

#include "platform/animation/animator_controller.h"

#include "platform/animation/animation_internal.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

namespace {

// Collects an animation controller's description through unchecked builder calls, then turns it
// into a validated form on first use. The builders only append entries or set fields, so a bad
// name or number goes unnoticed until Compile runs. Compile works on copies and leaves the source
// asset untouched. It takes parameters first, then for each layer its states, its default state
// and its transitions, because each stage looks up names the earlier ones accepted.
// AnimatorController::compiled caches the result until MarkChanged or an assignment clears it.
const char* ModeName(ConditionMode m) {
  switch (m) {
    case ConditionMode::If:
      return "If";
    case ConditionMode::IfNot:
      return "IfNot";
    case ConditionMode::Greater:
      return "Greater";
    case ConditionMode::Less:
      return "Less";
    case ConditionMode::Equals:
      return "Equals";
    case ConditionMode::NotEqual:
      return "NotEqual";
  }
  return "?";
}

// Decides whether a condition can be tested on a parameter type; Compile drops the whole
// transition when it cannot. Floats have no Equals or NotEqual, and triggers accept If but not
// IfNot.
bool ModeFits(ConditionMode m, AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float:
      return m == ConditionMode::Greater || m == ConditionMode::Less;
    case AnimatorParameterType::Int:
      return m == ConditionMode::Greater || m == ConditionMode::Less || m == ConditionMode::Equals ||
             m == ConditionMode::NotEqual;
    case AnimatorParameterType::Bool:
      return m == ConditionMode::If || m == ConditionMode::IfNot;
    case AnimatorParameterType::Trigger:
      return m == ConditionMode::If;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- asset building

AnimatorTransition& AnimatorTransition::If(std::string parameter) {
  conditions.push_back({std::move(parameter), ConditionMode::If, 0});
  return *this;
}
AnimatorTransition& AnimatorTransition::IfNot(std::string parameter) {
  conditions.push_back({std::move(parameter), ConditionMode::IfNot, 0});
  return *this;
}
AnimatorTransition& AnimatorTransition::Greater(std::string parameter, double threshold) {
  conditions.push_back({std::move(parameter), ConditionMode::Greater, threshold});
  return *this;
}
AnimatorTransition& AnimatorTransition::Less(std::string parameter, double threshold) {
  conditions.push_back({std::move(parameter), ConditionMode::Less, threshold});
  return *this;
}
AnimatorTransition& AnimatorTransition::Equals(std::string parameter, int value) {
  // An int converts to double exactly, so the threshold stays a whole number and passes Compile's
  // finite check.
  conditions.push_back({std::move(parameter), ConditionMode::Equals, static_cast<double>(value)});
  return *this;
}
AnimatorTransition& AnimatorTransition::NotEqual(std::string parameter, int value) {
  conditions.push_back({std::move(parameter), ConditionMode::NotEqual, static_cast<double>(value)});
  return *this;
}
AnimatorTransition& AnimatorTransition::ExitTime(double normalizedTime) {
  // The flag is what makes the exit time count: exitTime already defaults to 1, but Compile
  // ignores it for the transition's checks unless hasExitTime is set.
  hasExitTime = true;
  exitTime = normalizedTime;
  return *this;
}
AnimatorTransition& AnimatorTransition::Duration(double seconds) {
  duration = seconds;
  return *this;
}
AnimatorTransition& AnimatorTransition::Offset(double normalizedTime) {
  offset = normalizedTime;
  return *this;
}
AnimatorTransition& AnimatorTransition::NoSelf() {
  canTransitionToSelf = false;
  return *this;
}

AnimatorState& AnimatorState::Event(double time, std::string function, MsgArg argument) {
  // Events may be added in any time order; Compile sorts them and moves times outside [0, 1] to
  // the nearer end.
  events.push_back({time, std::move(function), std::move(argument)});
  return *this;
}
AnimatorState& AnimatorState::Motion(double time, const Vec3& v) {
  rootMotion.push_back({time, v});
  return *this;
}

AnimatorState& AnimatorLayer::AddState(std::string stateName, double length, bool loop, PoseId pose) {
  AnimatorState& s = states.emplace_back();
  s.name = std::move(stateName);
  s.length = length;
  s.loop = loop;
  s.pose = pose;
  return s;
}
AnimatorTransition& AnimatorLayer::AddTransition(std::string from, std::string to) {
  AnimatorTransition& t = transitions.emplace_back();
  t.from = std::move(from);
  t.to = std::move(to);
  return t;
}
AnimatorTransition& AnimatorLayer::AddAnyStateTransition(std::string to) {
  // Leaving `from` empty is what marks an any-state transition for Compile, so AddTransition with
  // an empty source name gives the same result.
  AnimatorTransition& t = transitions.emplace_back();
  t.to = std::move(to);
  return t;
}

AnimatorParameter& AnimatorController::AddFloat(std::string n, double value) {
  AnimatorParameter& p = parameters.emplace_back();
  p.name = std::move(n);
  p.type = AnimatorParameterType::Float;
  p.defaultFloat = value;
  return p;
}
AnimatorParameter& AnimatorController::AddInt(std::string n, int value) {
  AnimatorParameter& p = parameters.emplace_back();
  p.name = std::move(n);
  p.type = AnimatorParameterType::Int;
  p.defaultInt = value;
  return p;
}
AnimatorParameter& AnimatorController::AddBool(std::string n, bool value) {
  AnimatorParameter& p = parameters.emplace_back();
  p.name = std::move(n);
  p.type = AnimatorParameterType::Bool;
  p.defaultBool = value;
  return p;
}
AnimatorParameter& AnimatorController::AddTrigger(std::string n) {
  AnimatorParameter& p = parameters.emplace_back();
  p.name = std::move(n);
  p.type = AnimatorParameterType::Trigger;
  return p;
}
AnimatorLayer& AnimatorController::AddLayer(std::string n, double defaultWeight) {
  // The position in this list is the layer's index at run time, so the order of the AddLayer calls
  // matters; the first one becomes layer 0.
  AnimatorLayer& l = layers.emplace_back();
  l.name = std::move(n);
  l.defaultWeight = defaultWeight;
  return l;
}

// ---------------------------------------------------------------- resolving an asset

int ad::Compiled::FindParameter(std::string_view n) const {
  // The first match wins. Compile skips nameless parameters, so an empty name finds nothing and
  // gives -1.
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return static_cast<int>(i);
  return -1;
}

int ad::Compiled::FindState(int layer, std::string_view n) const {
  // Any int is accepted as a layer; one out of range gives -1, like an unknown name. Compile also
  // calls this on the layer it is still filling, where it sees just the states accepted so far.
  if (layer < 0 || layer >= static_cast<int>(layers.size())) return -1;
  const auto& states = layers[static_cast<size_t>(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].def.name == n) return static_cast<int>(i);
  return -1;
}

namespace {

std::shared_ptr<const ad::Compiled> Compile(const AnimatorController& src, Log& log) {
  auto out = std::make_shared<ad::Compiled>();
  ad::Compiled& c = *out;
  c.name = src.name();
  auto warn = [&](const std::string& what) { log.Warn("AnimatorController '{}': {}", src.name(), what); };

  for (const AnimatorParameter& p : src.parameters) {
    if (p.name.empty()) {
      warn("a parameter without a name is ignored");
      continue;
    }
    // Looks in the list built so far, so the earlier definition keeps its type and default:
    // AddFloat("a") followed by AddBool("a") leaves a float.
    if (c.FindParameter(p.name) >= 0) {
      warn(fmt::format("parameter '{}' is defined twice; the first one counts", p.name));
      continue;
    }
    AnimatorParameter q = p;
    if (!std::isfinite(q.defaultFloat)) {
      warn(fmt::format("parameter '{}' has a non-finite default; 0 is used", p.name));
      q.defaultFloat = 0;
    }
    c.parameters.push_back(std::move(q));
  }

  // Resolves an optional float parameter to its index. An empty name means none was asked for and
  // gives -1 silently; an unknown name or another type also gives -1, but with a warning.
  auto floatParam = [&](const std::string& n, const std::string& where) -> int {
    if (n.empty()) return -1;
    const int i = c.FindParameter(n);
    if (i < 0) {
      warn(fmt::format("{} names the unknown parameter '{}'; it is ignored", where, n));
      return -1;
    }
    if (c.parameters[static_cast<size_t>(i)].type != AnimatorParameterType::Float) {
      warn(fmt::format("{} names '{}', a {} parameter, where a float is needed; it is ignored", where, n,
                       ad::TypeName(c.parameters[static_cast<size_t>(i)].type)));
      return -1;
    }
    return i;
  };

  for (const AnimatorLayer& l : src.layers) {
    // A layer is added even if it ends up without states, so layer indices match the source asset.
    // State indices may not, since rejected states leave no gap. The reference stays valid because
    // c.layers does not grow again within this pass.
    ad::CLayer& cl = c.layers.emplace_back();
    cl.name = l.name;
    // Out-of-range weights are clamped without a warning: 1.5 becomes 1 and -0.2 becomes 0. A
    // non-finite weight becomes 1.
    cl.defaultWeight = std::isfinite(l.defaultWeight) ? math::Clamp01(l.defaultWeight) : 1.0;
    cl.boneMask = l.boneMask & kAllBones;
    for (const AnimatorState& s : l.states) {
      const std::string where = fmt::format("state '{}' of layer '{}'", s.name, l.name);
      if (s.name.empty()) {
        warn(fmt::format("a state without a name in layer '{}' is ignored", l.name));
        continue;
      }
      // This has to come before the new state is appended, or the state would find itself and
      // count as its own duplicate.
      if (c.FindState(static_cast<int>(c.layers.size() - 1), s.name) >= 0) {
        warn(fmt::format("{} is defined twice; the first one counts", where));
        continue;
      }
      ad::CState& cs = cl.states.emplace_back();
      cs.def = s;
      AnimatorState& d = cs.def;
      if (!std::isfinite(d.length) || d.length < ad::kMinLength) {
        warn(fmt::format("{} has the length {}; {} is used", where, d.length, ad::SafeLength(d.length)));
        d.length = ad::SafeLength(d.length);
      }
      if (!std::isfinite(d.speed)) {
        warn(fmt::format("{} has a non-finite speed; 1 is used", where));
        d.speed = 1;
      }
      // These two are repaired silently, unlike length and speed: no turning, and a full-strength
      // pose.
      if (!std::isfinite(d.angularVelocity)) d.angularVelocity = 0;
      if (!std::isfinite(d.poseAmount)) d.poseAmount = 1;
      cs.speedParam = floatParam(d.speedParameter, where + "'s speed");
      // Non-finite keys must go before the sort below, because a NaN time would break the strict
      // ordering std::stable_sort requires.
      std::erase_if(d.rootMotion, [](const RootMotionKey& k) {
        return !std::isfinite(k.time) || !std::isfinite(k.velocity.x) || !std::isfinite(k.velocity.y) ||
               !std::isfinite(k.velocity.z);
      });
      // Stable, so keys at the same time keep the order they were added in: times 0.5 (a), 0.2
      // (b), 0.5 (c) become b, a, c.
      std::stable_sort(d.rootMotion.begin(), d.rootMotion.end(),
                       [](const RootMotionKey& a, const RootMotionKey& b) { return a.time < b.time; });
      if (d.blend != BlendType::None) {
        cs.blendX = floatParam(d.blendParameter, where + "'s blend");
        // A OneD state never looks up its y parameter, so a leftover name there causes no warning.
        if (d.blend != BlendType::OneD) cs.blendY = floatParam(d.blendParameterY, where + "'s blend");
        if (d.clips.size() > static_cast<size_t>(ad::kMaxBlendClips)) {
          warn(fmt::format("{} has {} clips; only the first {} blend", where, d.clips.size(),
                           ad::kMaxBlendClips));
          // Cuts by the order clips were added, before thresholds are compared, so the last ones
          // added are lost whatever their thresholds.
          d.clips.resize(ad::kMaxBlendClips);
        }
        if (d.clips.empty()) warn(fmt::format("{} blends no clips; it plays as a plain state", where));
        for (BlendClip& k : d.clips) {
          if (!std::isfinite(k.length) || k.length < ad::kMinLength) {
            warn(fmt::format("clip '{}' of {} has the length {}; {} is used", k.name, where, k.length,
                             ad::SafeLength(k.length)));
            k.length = ad::SafeLength(k.length);
          }
          // The threshold must be finite before the sort of cs.order below, for the same reason as
          // key times. For position and velocity, one bad component resets the whole vector.
          if (!std::isfinite(k.threshold)) k.threshold = 0;
          if (!std::isfinite(k.position.x) || !std::isfinite(k.position.y)) k.position = Vec2(0, 0);
          if (!std::isfinite(k.velocity.x) || !std::isfinite(k.velocity.y) || !std::isfinite(k.velocity.z))
            k.velocity = kVecZero;
          if (!std::isfinite(k.angularVelocity)) k.angularVelocity = 0;
          if (!std::isfinite(k.poseAmount)) k.poseAmount = 0;
        }
        // Sorts indices by ascending threshold and leaves the clips where they are: thresholds 5,
        // 0, 2 give the order 1, 2, 0. Equal thresholds, such as the untouched 0 of 2D clips, keep
        // the order added.
        cs.order.resize(d.clips.size());
        for (size_t i = 0; i < cs.order.size(); ++i) cs.order[i] = static_cast<int>(i);
        std::stable_sort(cs.order.begin(), cs.order.end(), [&](int a, int b) {
          return d.clips[static_cast<size_t>(a)].threshold < d.clips[static_cast<size_t>(b)].threshold;
        });
      }
      // Removed before the clamping below, so an infinite time drops the event instead of moving
      // it to 0 or 1.
      std::erase_if(d.events, [&](const AnimationEvent& e) {
        if (e.function.empty() || !std::isfinite(e.time)) {
          warn(fmt::format("{} has an event without an operation or with a non-finite time; it is ignored",
                           where));
          return true;
        }
        return false;
      });
      for (AnimationEvent& e : d.events) {
        if (e.time < 0 || e.time > 1) {
          warn(fmt::format("{}: event '{}' at {} is moved into [0, 1]", where, e.function, e.time));
          e.time = math::Clamp01(e.time);
        }
      }
      // Runs after clamping, which can make times equal: events at 1.2 and 1 both end at 1 and
      // stay in the order added.
      std::stable_sort(d.events.begin(), d.events.end(),
                       [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    const int layerIndex = static_cast<int>(c.layers.size() - 1);
    if (cl.states.empty()) warn(fmt::format("layer '{}' has no states", l.name));
    if (!l.defaultState.empty()) {
      // Looked up after all the layer's states are in, so it may name any of them. A failed lookup
      // leaves -1, which the fallback below replaces with the first accepted state; that may not
      // be the first in the source if that one was ignored.
      cl.defaultState = c.FindState(layerIndex, l.defaultState);
      if (cl.defaultState < 0)
        warn(fmt::format("layer '{}' has no default state '{}'", l.name, l.defaultState));
    }
    if (cl.defaultState < 0 && !cl.states.empty()) cl.defaultState = 0;

    // Runs once the layer's states are complete, so a transition may name states added after it.
    // Going through the list in order keeps the priority order within the any-state list and
    // within each state's own list.
    for (const AnimatorTransition& t : l.transitions) {
      const std::string where = fmt::format("the transition {} -> {} of layer '{}'",
                                            t.from.empty() ? "(any state)" : t.from, t.to, l.name);
      ad::CTransition ct;
      ct.any = t.from.empty();
      int from = -1;
      if (!ct.any) {
        from = c.FindState(layerIndex, t.from);
        if (from < 0) {
          warn(fmt::format("{} starts at an unknown state; it is dropped", where));
          continue;
        }
      }
      ct.to = c.FindState(layerIndex, t.to);
      if (ct.to < 0) {
        warn(fmt::format("{} leads to an unknown state; it is dropped", where));
        continue;
      }
      // One bad condition drops the whole transition, since leaving out just that test would let
      // it fire more easily than written. The flag carries this out of the inner loop, which stops
      // at the first problem, so later bad conditions are not reported.
      bool ok = true;
      for (const AnimatorCondition& k : t.conditions) {
        const int p = c.FindParameter(k.parameter);
        if (p < 0) {
          warn(fmt::format("{} tests the unknown parameter '{}'; it is dropped", where, k.parameter));
          ok = false;
          break;
        }
        const AnimatorParameterType type = c.parameters[static_cast<size_t>(p)].type;
        if (!ModeFits(k.mode, type) || !std::isfinite(k.threshold)) {
          warn(fmt::format("{} tests the {} parameter '{}' with {} {}; it is dropped", where,
                           ad::TypeName(type), k.parameter, ModeName(k.mode), k.threshold));
          ok = false;
          break;
        }
        ct.conditions.push_back({p, type, k.mode, k.threshold});
      }
      if (!ok) continue;
      if (t.hasExitTime && !std::isfinite(t.exitTime)) {
        warn(fmt::format("{} has a non-finite exit time; it is dropped", where));
        continue;
      }
      // With no conditions, "all conditions hold" is true at once, so without an exit time nothing
      // would hold such a transition back.
      if (ct.conditions.empty() && !t.hasExitTime) {
        warn(fmt::format("{} has neither conditions nor an exit time; it is dropped", where));
        continue;
      }
      ct.hasExitTime = t.hasExitTime;
      // The argument order matters: std::max(0.0, NaN) returns 0.0. A NaN can still get here when
      // hasExitTime is false, because the check above is skipped then. Negative exit times become
      // 0.
      ct.exitTime = std::max(0.0, t.exitTime);
      // A negative or non-finite duration or offset silently becomes 0: an immediate switch, or a
      // start at the beginning. Offsets above 1 are kept.
      ct.duration = std::isfinite(t.duration) && t.duration > 0 ? t.duration : 0;
      ct.offset = std::isfinite(t.offset) && t.offset > 0 ? t.offset : 0;
      ct.canTransitionToSelf = t.canTransitionToSelf;
      // `from` is a valid index here, because an unknown source state has already skipped the
      // transition.
      if (ct.any)
        cl.any.push_back(std::move(ct));
      else
        cl.states[static_cast<size_t>(from)].transitions.push_back(std::move(ct));
    }
  }
  return out;
}

}  // namespace

const std::shared_ptr<const ad::Compiled>& AnimatorController::compiled(Log& log) const {
  // The result is kept even when problems were found, so they are logged once rather than on every
  // call. The returned reference is to the cached member, which MarkChanged empties; a caller that
  // needs the form for longer must copy the pointer, and that copy keeps the old form alive.
  if (!compiled_) compiled_ = Compile(*this, log);
  return compiled_;
}

}  // namespace lw
