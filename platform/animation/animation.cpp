#include "platform/animation/animation.h"

#include "platform/physics/physics.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

namespace {

constexpr int kMaxEventLoopsPerUpdate = 8;  // a tiny looping state must not flood messages
constexpr double kTwoPi = 2.0 * kPi;

const char* TypeName(AnimatorParameterType t) {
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

uint32_t TypeBit(AnimatorParameterType t) {
  return 1u << static_cast<uint32_t>(t);
}

double Frac(double t) {
  return t - std::floor(t);
}

// A length that is safe to divide by.
double SafeLength(double len) {
  return std::isfinite(len) ? std::max(len, ad::kMinLength) : 1.0;
}

Vec3 SampleCurve(const std::vector<RootMotionKey>& keys, double t) {
  if (keys.empty()) return kVecZero;
  if (t <= keys.front().time) return keys.front().velocity;
  if (t >= keys.back().time) return keys.back().velocity;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const RootMotionKey& a = keys[i - 1];
      const RootMotionKey& b = keys[i];
      const double span = b.time - a.time;
      const double f = span > 0 ? (t - a.time) / span : 1.0;
      return a.velocity + (b.velocity - a.velocity) * f;
    }
  }
  return keys.back().velocity;
}

// ---- poses ----

constexpr size_t B(Bone b) {
  return static_cast<size_t>(b);
}

// Angles in degrees about the bone's local axes (x right, y up, z forward): a positive x turn
// tips a bone's top forward, so a hanging limb swings forward with a negative x; a positive z
// turn moves a hanging limb's end towards +x.
void EvaluatePose(PoseId id, double phase, double amount, std::array<Vec3, kBoneCount>& e, Vec3& hips) {
  const double a = math::Clamp01(amount);
  auto swing = [&] { return std::sin(kTwoPi * phase); };
  auto bump = [&] { return std::sin(kPi * math::Clamp01(phase)); };  // 0 -> 1 -> 0 over a play
  switch (id) {
    case PoseId::None:
      return;
    case PoseId::Idle: {
      const double s = swing();
      e[B(Bone::Spine)].x = 1.5 * s;
      e[B(Bone::Head)].x = -1.0 * s;
      e[B(Bone::ArmL)].z = -4 - s;
      e[B(Bone::ArmR)].z = 4 + s;
      return;
    }
    case PoseId::Locomotion: {
      const double s = a > 0 ? swing() : 0.0;
      e[B(Bone::LegL)].x = -35 * a * s;
      e[B(Bone::LegR)].x = 35 * a * s;
      e[B(Bone::ArmL)].x = 30 * a * s;
      e[B(Bone::ArmR)].x = -30 * a * s;
      e[B(Bone::ArmL)].z = -4;
      e[B(Bone::ArmR)].z = 4;
      e[B(Bone::Spine)].x = 10 * a;
      e[B(Bone::Head)].x = -6 * a;
      hips.y = -0.04 * a * std::abs(s);
      return;
    }
    case PoseId::Crouch: {
      const double s = a > 0 ? swing() : 0.0;
      // Low enough that the head clears a ceiling at two thirds of the standing height: the
      // hips drop by most of a leg, the legs fold forward (they are one segment each, so their
      // angle sets how high the hips can be without the feet going through the floor), and the
      // back leans in.
      hips.y = -0.58;
      e[B(Bone::LegL)].x = -68 - 12 * a * s;
      e[B(Bone::LegR)].x = -68 + 12 * a * s;
      e[B(Bone::Spine)].x = 35;
      e[B(Bone::Head)].x = -25;
      e[B(Bone::ArmL)].x = -20;
      e[B(Bone::ArmR)].x = -20;
      return;
    }
    case PoseId::Airborne:
      e[B(Bone::LegL)].x = -40;
      e[B(Bone::LegR)].x = 15;
      e[B(Bone::ArmL)].z = -45;
      e[B(Bone::ArmR)].z = 45;
      e[B(Bone::Spine)].x = 5;
      return;
    case PoseId::Aim:
      e[B(Bone::ArmR)].x = -90;
      e[B(Bone::ArmR)].z = -5;
      e[B(Bone::ArmL)].x = -80;
      e[B(Bone::ArmL)].z = 25;
      return;
    case PoseId::Punch: {
      const double once = bump();
      e[B(Bone::ArmR)].x = -90 * once;
      e[B(Bone::ArmL)].x = -50;
      e[B(Bone::ArmL)].z = 20;
      e[B(Bone::Spine)].y = -20 * once;
      return;
    }
    case PoseId::Kick: {
      const double once = bump();
      e[B(Bone::LegR)].x = -85 * once;
      e[B(Bone::ArmL)].z = -30;
      e[B(Bone::ArmR)].z = 30;
      e[B(Bone::Spine)].x = -10 * once;
      return;
    }
    case PoseId::Sit:
      e[B(Bone::LegL)].x = -90;
      e[B(Bone::LegR)].x = -90;
      e[B(Bone::ArmL)].x = -60;
      e[B(Bone::ArmL)].z = 15;
      e[B(Bone::ArmR)].x = -60;
      e[B(Bone::ArmR)].z = -15;
      return;
    case PoseId::Hit: {
      const double once = bump();
      e[B(Bone::Spine)].x = -20 * once;
      e[B(Bone::Head)].x = -15 * once;
      e[B(Bone::ArmL)].z = -20 * once;
      e[B(Bone::ArmR)].z = 20 * once;
      return;
    }
    case PoseId::Death: {
      const double f = math::SmoothStep(0, 1, phase);
      e[B(Bone::Hips)].x = -85 * f;  // onto its back
      hips.y = -0.8 * f;
      e[B(Bone::ArmL)].z = -70 * f;
      e[B(Bone::ArmR)].z = 70 * f;
      e[B(Bone::Head)].x = 10 * f;
      return;
    }
  }
}

// math::Euler (Ry * Rx * Rz) multiplied out, from half-angle sines and cosines, skipping the
// trigonometry of zero angles: most bones turn about one axis. A pose turns a few bones of
// every figure every frame, so this is the hot path of the whole step.
Quat EulerFast(const Vec3& deg) {
  auto half = [](double d, double& c, double& s) {
    if (d == 0) {
      c = 1, s = 0;
    } else {
      const double h = d * kDeg2Rad * 0.5;
      c = std::cos(h), s = std::sin(h);
    }
  };
  double cx, sx, cy, sy, cz, sz;
  half(deg.x, cx, sx);
  half(deg.y, cy, sy);
  half(deg.z, cz, sz);
  const double aw = cy * cx, ax = cy * sx, ay = sy * cx, az = -sy * sx;  // Ry * Rx
  return Quat(aw * cz - az * sz, ax * cz + ay * sz, ay * cz - ax * sz, az * cz + aw * sz);
}

GameObject* FindDescendant(const GameObject& o, std::string_view name) {
  for (const auto& c : o.children()) {
    if (c->name() == name) return c.get();
    if (GameObject* g = FindDescendant(*c, name)) return g;
  }
  return nullptr;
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
  conditions.push_back({std::move(parameter), ConditionMode::Equals, static_cast<double>(value)});
  return *this;
}
AnimatorTransition& AnimatorTransition::NotEqual(std::string parameter, int value) {
  conditions.push_back({std::move(parameter), ConditionMode::NotEqual, static_cast<double>(value)});
  return *this;
}
AnimatorTransition& AnimatorTransition::ExitTime(double normalizedTime) {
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
  AnimatorLayer& l = layers.emplace_back();
  l.name = std::move(n);
  l.defaultWeight = defaultWeight;
  return l;
}

const char* BoneName(Bone b) {
  switch (b) {
    case Bone::Hips:
      return "Hips";
    case Bone::Spine:
      return "Spine";
    case Bone::Head:
      return "Head";
    case Bone::ArmL:
      return "ArmL";
    case Bone::ArmR:
      return "ArmR";
    case Bone::LegL:
      return "LegL";
    case Bone::LegR:
      return "LegR";
  }
  return "?";
}

bool AnimatorStateInfo::IsName(std::string_view n) const {
  if (name.empty()) return false;
  if (n == name) return true;
  return n.size() == layerName.size() + 1 + name.size() && n.substr(0, layerName.size()) == layerName &&
         n[layerName.size()] == '.' && n.substr(layerName.size() + 1) == name;
}

// ---------------------------------------------------------------- resolving an asset

int ad::Compiled::FindParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return static_cast<int>(i);
  return -1;
}

int ad::Compiled::FindState(int layer, std::string_view n) const {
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

  auto floatParam = [&](const std::string& n, const std::string& where) -> int {
    if (n.empty()) return -1;
    const int i = c.FindParameter(n);
    if (i < 0) {
      warn(fmt::format("{} names the unknown parameter '{}'; it is ignored", where, n));
      return -1;
    }
    if (c.parameters[static_cast<size_t>(i)].type != AnimatorParameterType::Float) {
      warn(fmt::format("{} names '{}', a {} parameter, where a float is needed; it is ignored", where, n,
                       TypeName(c.parameters[static_cast<size_t>(i)].type)));
      return -1;
    }
    return i;
  };

  for (const AnimatorLayer& l : src.layers) {
    ad::CLayer& cl = c.layers.emplace_back();
    cl.name = l.name;
    cl.defaultWeight = std::isfinite(l.defaultWeight) ? math::Clamp01(l.defaultWeight) : 1.0;
    cl.boneMask = l.boneMask & kAllBones;
    for (const AnimatorState& s : l.states) {
      const std::string where = fmt::format("state '{}' of layer '{}'", s.name, l.name);
      if (s.name.empty()) {
        warn(fmt::format("a state without a name in layer '{}' is ignored", l.name));
        continue;
      }
      if (c.FindState(static_cast<int>(c.layers.size() - 1), s.name) >= 0) {
        warn(fmt::format("{} is defined twice; the first one counts", where));
        continue;
      }
      ad::CState& cs = cl.states.emplace_back();
      cs.def = s;
      AnimatorState& d = cs.def;
      if (!std::isfinite(d.length) || d.length < ad::kMinLength) {
        warn(fmt::format("{} has the length {}; {} is used", where, d.length, SafeLength(d.length)));
        d.length = SafeLength(d.length);
      }
      if (!std::isfinite(d.speed)) {
        warn(fmt::format("{} has a non-finite speed; 1 is used", where));
        d.speed = 1;
      }
      if (!std::isfinite(d.angularVelocity)) d.angularVelocity = 0;
      if (!std::isfinite(d.poseAmount)) d.poseAmount = 1;
      cs.speedParam = floatParam(d.speedParameter, where + "'s speed");
      std::erase_if(d.rootMotion, [](const RootMotionKey& k) {
        return !std::isfinite(k.time) || !std::isfinite(k.velocity.x) || !std::isfinite(k.velocity.y) ||
               !std::isfinite(k.velocity.z);
      });
      std::stable_sort(d.rootMotion.begin(), d.rootMotion.end(),
                       [](const RootMotionKey& a, const RootMotionKey& b) { return a.time < b.time; });
      if (d.blend != BlendType::None) {
        cs.blendX = floatParam(d.blendParameter, where + "'s blend");
        if (d.blend != BlendType::OneD) cs.blendY = floatParam(d.blendParameterY, where + "'s blend");
        if (d.clips.size() > static_cast<size_t>(ad::kMaxBlendClips)) {
          warn(fmt::format("{} has {} clips; only the first {} blend", where, d.clips.size(),
                           ad::kMaxBlendClips));
          d.clips.resize(ad::kMaxBlendClips);
        }
        if (d.clips.empty()) warn(fmt::format("{} blends no clips; it plays as a plain state", where));
        for (BlendClip& k : d.clips) {
          if (!std::isfinite(k.length) || k.length < ad::kMinLength) {
            warn(fmt::format("clip '{}' of {} has the length {}; {} is used", k.name, where, k.length,
                             SafeLength(k.length)));
            k.length = SafeLength(k.length);
          }
          if (!std::isfinite(k.threshold)) k.threshold = 0;
          if (!std::isfinite(k.position.x) || !std::isfinite(k.position.y)) k.position = Vec2(0, 0);
          if (!std::isfinite(k.velocity.x) || !std::isfinite(k.velocity.y) || !std::isfinite(k.velocity.z))
            k.velocity = kVecZero;
          if (!std::isfinite(k.angularVelocity)) k.angularVelocity = 0;
          if (!std::isfinite(k.poseAmount)) k.poseAmount = 0;
        }
        cs.order.resize(d.clips.size());
        for (size_t i = 0; i < cs.order.size(); ++i) cs.order[i] = static_cast<int>(i);
        std::stable_sort(cs.order.begin(), cs.order.end(), [&](int a, int b) {
          return d.clips[static_cast<size_t>(a)].threshold < d.clips[static_cast<size_t>(b)].threshold;
        });
      }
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
      std::stable_sort(d.events.begin(), d.events.end(),
                       [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    }
    const int layerIndex = static_cast<int>(c.layers.size() - 1);
    if (cl.states.empty()) warn(fmt::format("layer '{}' has no states", l.name));
    if (!l.defaultState.empty()) {
      cl.defaultState = c.FindState(layerIndex, l.defaultState);
      if (cl.defaultState < 0)
        warn(fmt::format("layer '{}' has no default state '{}'", l.name, l.defaultState));
    }
    if (cl.defaultState < 0 && !cl.states.empty()) cl.defaultState = 0;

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
          warn(fmt::format("{} tests the {} parameter '{}' with {} {}; it is dropped", where, TypeName(type),
                           k.parameter, ModeName(k.mode), k.threshold));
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
      if (ct.conditions.empty() && !t.hasExitTime) {
        warn(fmt::format("{} has neither conditions nor an exit time; it is dropped", where));
        continue;
      }
      ct.hasExitTime = t.hasExitTime;
      ct.exitTime = std::max(0.0, t.exitTime);
      ct.duration = std::isfinite(t.duration) && t.duration > 0 ? t.duration : 0;
      ct.offset = std::isfinite(t.offset) && t.offset > 0 ? t.offset : 0;
      ct.canTransitionToSelf = t.canTransitionToSelf;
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
  if (!compiled_) compiled_ = Compile(*this, log);
  return compiled_;
}

// ---------------------------------------------------------------- blending

int ad::BlendWeights(BlendType type, const std::vector<BlendClip>& clips, const std::vector<int>& order,
                     double x, double y, double* w) {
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
      if (cw != ccw && span > 0) f = dcw / span;
      const double ring = (1 - f) * glm::length(clip(cw).position) + f * glm::length(clip(ccw).position);
      const double s = centre >= 0 ? math::Clamp01(len / ring) : 1.0;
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
        if (d2 < 1e-18) {
          for (int j = 0; j < n; ++j) w[j] = 0;
          w[i] = 1;
          return n;
        }
        w[i] = 1.0 / d2;
        sum += w[i];
      }
      for (int i = 0; i < n; ++i) w[i] /= sum;
      return n;
    }
  }
  return n;
}

// ---------------------------------------------------------------- Animator

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::Describe(ClassBuilder<Animator>& c) {
  c.Field("applyRootMotion", &Animator::applyRootMotion);
  c.Field("speed", &Animator::speed);
}

void Animator::OnCreate() {
  if (system_) return;
  if (AnimationSystem* s = AnimationSystem::Of(engine())) {
    s->Add(*this);
  } else {
    Warn("nosystem", fmt::format("Animator on '{}': the engine has no AnimationSystem, so it never updates",
                                 gameObject().Path()));
  }
}

void Animator::OnDestroy() {
  if (system_) system_->Remove(*this);
}

void Animator::Warn(std::string key, const std::string& text) {
  if (warned_.insert(std::move(key)).second) log().Warn("{}", text);
}

bool Animator::Bind(bool warn) {
  if (!controller) {
    if (compiled_) {  // the controller was taken away: nothing plays any more
      compiled_.reset();
      mixState_ = nullptr;
      layers_.clear();
      params_.clear();
      events_.clear();
    }
    if (warn) Warn("nocontroller", fmt::format("Animator on '{}' has no controller", gameObject().Path()));
    return false;
  }
  if (compiled_ && boundTo_ == controller.get() && controller->compiled(log()) == compiled_) return true;
  std::shared_ptr<const ad::Compiled> c = controller->compiled(log());  // a copy: the asset may be changed
  std::vector<Param> next(c->parameters.size());
  for (size_t i = 0; i < next.size(); ++i) {
    const AnimatorParameter& p = c->parameters[i];
    next[i].f = p.defaultFloat;
    next[i].i = p.defaultInt;
    next[i].b = p.type == AnimatorParameterType::Bool && p.defaultBool;
    if (compiled_) {  // a rebind keeps the values the games have set, by name and kind
      const int old = compiled_->FindParameter(p.name);
      if (old >= 0 && compiled_->parameters[static_cast<size_t>(old)].type == p.type)
        next[i] = params_[static_cast<size_t>(old)];
    }
  }
  params_ = std::move(next);
  compiled_ = std::move(c);
  mixState_ = nullptr;
  boundTo_ = controller.get();
  layers_.assign(compiled_->layers.size(), LayerRun{});
  for (size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].cur.state = compiled_->layers[i].defaultState;
    layers_[i].weight = i == 0 ? 1.0 : compiled_->layers[i].defaultWeight;
  }
  events_.clear();
  return true;
}

int Animator::FindParam(std::string_view name, uint32_t kinds, const char* what) {
  if (!Bind()) return -1;
  const int i = compiled_->FindParameter(name);
  if (i < 0) {
    Warn(fmt::format("param:{}", name),
         fmt::format("Animator on '{}': the controller '{}' has no parameter '{}'", gameObject().Path(),
                     compiled_->name, name));
    return -1;
  }
  const AnimatorParameterType t = compiled_->parameters[static_cast<size_t>(i)].type;
  if (!(kinds & TypeBit(t))) {
    Warn(fmt::format("kind:{}:{}", name, what),
         fmt::format("Animator on '{}': parameter '{}' is a {}, not a {}; ignored", gameObject().Path(), name,
                     TypeName(t), what));
    return -1;
  }
  return i;
}

bool Animator::ValidLayer(int layer, const char* what) {
  if (!Bind()) return false;
  if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
  Warn(fmt::format("layer:{}:{}", layer, what),
       fmt::format("Animator on '{}': {} of layer {}, but the controller '{}' has {} layer(s)",
                   gameObject().Path(), what, layer, compiled_->name, layers_.size()));
  return false;
}

// ---- parameters ----

void Animator::SetFloat(std::string_view name, double value) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Float), "float");
  if (i < 0) return;
  if (!std::isfinite(value)) {
    Warn(fmt::format("nan:{}", name),
         fmt::format("Animator on '{}': non-finite value for '{}' ignored", gameObject().Path(), name));
    return;
  }
  params_[static_cast<size_t>(i)].f = value;
}

void Animator::SetFloat(std::string_view name, double value, double dampTime, double dt) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Float), "float");
  if (i < 0) return;
  if (!std::isfinite(value) || !std::isfinite(dampTime) || !std::isfinite(dt)) {
    Warn(fmt::format("nan:{}", name),
         fmt::format("Animator on '{}': non-finite value for '{}' ignored", gameObject().Path(), name));
    return;
  }
  Param& p = params_[static_cast<size_t>(i)];
  p.f = math::SmoothDamp(p.f, value, p.velocity, dampTime, dt);
}

double Animator::GetFloat(std::string_view name) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Float), "float");
  return i < 0 ? 0.0 : params_[static_cast<size_t>(i)].f;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Bool), "bool");
  if (i >= 0) params_[static_cast<size_t>(i)].b = value;
}

bool Animator::GetBool(std::string_view name) {
  const int i =
      FindParam(name, TypeBit(AnimatorParameterType::Bool) | TypeBit(AnimatorParameterType::Trigger), "bool");
  return i >= 0 && params_[static_cast<size_t>(i)].b;
}

void Animator::SetInteger(std::string_view name, int value) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Int), "int");
  if (i >= 0) params_[static_cast<size_t>(i)].i = value;
}

int Animator::GetInteger(std::string_view name) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Int), "int");
  return i < 0 ? 0 : params_[static_cast<size_t>(i)].i;
}

void Animator::SetTrigger(std::string_view name) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Trigger), "trigger");
  if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}

void Animator::ResetTrigger(std::string_view name) {
  const int i = FindParam(name, TypeBit(AnimatorParameterType::Trigger), "trigger");
  if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}

bool Animator::HasParameter(std::string_view name) {
  return Bind(false) && compiled_->FindParameter(name) >= 0;
}

// ---- states ----

void Animator::Play(std::string_view stateName, int layer, double normalizedTime) {
  if (!Bind()) return;
  int li = -1, si = -1;
  if (layer < 0) {
    for (int l = 0; l < static_cast<int>(layers_.size()) && si < 0; ++l) {
      si = compiled_->FindState(l, stateName);
      li = l;
    }
  } else {
    if (!ValidLayer(layer, "Play")) return;
    li = layer;
    si = compiled_->FindState(layer, stateName);
  }
  if (si < 0) {
    Warn(fmt::format("state:{}:{}", layer, stateName),
         layer < 0 ? fmt::format("Animator on '{}': the controller '{}' has no state '{}'",
                                 gameObject().Path(), compiled_->name, stateName)
                   : fmt::format("Animator on '{}': layer {} of the controller '{}' has no state '{}'",
                                 gameObject().Path(), layer, compiled_->name, stateName));
    return;
  }
  LayerRun& L = layers_[static_cast<size_t>(li)];
  StateRun run;
  run.state = si;
  if (normalizedTime == -kInfinity) {
    if (L.next.state == si)
      run = L.next;
    else if (L.cur.state == si)
      run = L.cur;
  } else {
    run.time = normalizedTime > 0 ? normalizedTime : 0;  // NaN starts at 0 too
    run.prev = run.time;
  }
  L.cur = run;
  L.next = StateRun{};
  L.fadeElapsed = L.fadeDuration = 0;
}

AnimatorStateInfo Animator::Info(int layer, const StateRun& run) {
  AnimatorStateInfo info;
  if (run.state < 0) return info;
  const ad::CLayer& cl = compiled_->layers[static_cast<size_t>(layer)];
  const ad::CState& s = cl.states[static_cast<size_t>(run.state)];
  info.name = s.def.name;
  info.layerName = cl.name;
  info.normalizedTime = run.time;
  info.length = MixOf(s).length;
  info.speed = s.def.speed * (s.speedParam >= 0 ? params_[static_cast<size_t>(s.speedParam)].f : 1.0);
  info.loop = s.def.loop;
  return info;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) {
  if (!ValidLayer(layer, "GetCurrentStateInfo")) return {};
  return Info(layer, layers_[static_cast<size_t>(layer)].cur);
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) {
  if (!ValidLayer(layer, "GetNextStateInfo")) return {};
  return Info(layer, layers_[static_cast<size_t>(layer)].next);
}

bool Animator::IsInTransition(int layer) {
  return ValidLayer(layer, "IsInTransition") && layers_[static_cast<size_t>(layer)].next.state >= 0;
}

// ---- layers ----

int Animator::layerCount() {
  return Bind(false) ? static_cast<int>(layers_.size()) : 0;
}

int Animator::GetLayerIndex(std::string_view layerName) {
  if (!Bind()) return -1;
  for (size_t i = 0; i < compiled_->layers.size(); ++i)
    if (compiled_->layers[i].name == layerName) return static_cast<int>(i);
  Warn(fmt::format("layername:{}", layerName),
       fmt::format("Animator on '{}': the controller '{}' has no layer '{}'", gameObject().Path(),
                   compiled_->name, layerName));
  return -1;
}

double Animator::GetLayerWeight(int layer) {
  return ValidLayer(layer, "GetLayerWeight") ? layers_[static_cast<size_t>(layer)].weight : 0.0;
}

void Animator::SetLayerWeight(int layer, double weight) {
  if (!ValidLayer(layer, "SetLayerWeight")) return;
  if (!std::isfinite(weight)) {
    Warn(fmt::format("weight:{}", layer),
         fmt::format("Animator on '{}': non-finite weight for layer {} ignored", gameObject().Path(), layer));
    return;
  }
  layers_[static_cast<size_t>(layer)].weight = math::Clamp01(weight);
}

// ---- the update ----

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
  if (mixState_ == &s && mixX_ == x && mixY_ == y) return mix_;
  const int n = ad::BlendWeights(d.blend, d.clips, s.order, x, y, w);
  m.length = 0;
  m.blended = true;
  for (int i = 0; i < n; ++i) {
    if (w[i] == 0) continue;
    const BlendClip& k = d.clips[static_cast<size_t>(i)];
    m.length += w[i] * k.length;
    m.velocity += k.velocity * w[i];
    m.angular += w[i] * k.angularVelocity;
    m.amount += w[i] * k.poseAmount;
  }
  m.length = SafeLength(m.length);
  mixState_ = &s;
  mixX_ = x;
  mixY_ = y;
  mix_ = m;
  return m;
}

void Animator::Tick(double frameDt) {
  if (!Bind()) {
    deltaPosition_ = velocity_ = kVecZero;
    deltaRotation_ = kQuatIdentity;
    return;
  }
  double sp = speed;
  if (!std::isfinite(sp)) {
    if (!warnedSpeed_) log().Warn("Animator on '{}': speed {} plays as 0", gameObject().Path(), sp);
    warnedSpeed_ = true;
    sp = 0;
  }
  const double dt = std::max(0.0, frameDt) * std::max(0.0, sp);
  events_.clear();
  Vec3 motion{0, 0, 0};
  double turn = 0;
  for (size_t li = 0; li < layers_.size(); ++li)
    AdvanceLayer(static_cast<int>(li), dt, li == 0 ? &motion : nullptr, li == 0 ? &turn : nullptr);
  for (size_t li = 0; li < layers_.size(); ++li) EvaluateTransitions(static_cast<int>(li));
  // Triggers no transition used this update are spent.
  for (size_t i = 0; i < params_.size(); ++i)
    if (compiled_->parameters[i].type == AnimatorParameterType::Trigger) params_[i].b = false;
  ApplyRootMotion(frameDt, motion, turn);
  ApplyPose();
  DispatchEvents();
}

void Animator::AdvanceLayer(int li, double dt, Vec3* motion, double* turn) {
  LayerRun& L = layers_[static_cast<size_t>(li)];
  if (L.cur.state < 0) return;
  const bool fire = li == 0 || L.weight > 0;
  if (L.next.state >= 0) {
    L.fadeElapsed += dt;
    const double w = L.fadeDuration > 0 ? std::min(1.0, L.fadeElapsed / L.fadeDuration) : 1.0;
    AdvanceState(li, L.cur, dt, 1 - w, fire, motion, turn);
    AdvanceState(li, L.next, dt, w, fire, motion, turn);
    if (w >= 1) {
      L.cur = L.next;
      L.next = StateRun{};
      L.fadeElapsed = L.fadeDuration = 0;
    }
  } else {
    AdvanceState(li, L.cur, dt, 1, fire, motion, turn);
  }
}

void Animator::AdvanceState(int li, StateRun& run, double dt, double motionWeight, bool fireEvents,
                            Vec3* motion, double* turn) {
  const ad::CState& s = compiled_->layers[static_cast<size_t>(li)].states[static_cast<size_t>(run.state)];
  const AnimatorState& d = s.def;
  const Mixed m = MixOf(s);
  double sp = d.speed * (s.speedParam >= 0 ? params_[static_cast<size_t>(s.speedParam)].f : 1.0);
  if (!(sp > 0)) sp = 0;
  const double clipDt = dt * sp;
  const double t0 = run.time;
  const double t1 = t0 + clipDt / m.length;

  if (motion && motionWeight > 0) {
    // A state that does not loop holds its last frame after one play: no more motion.
    const double played = d.loop ? clipDt : std::clamp((1 - t0) * m.length, 0.0, clipDt);
    const Vec3 v = m.blended ? m.velocity : SampleCurve(d.rootMotion, d.loop ? Frac(t0) : math::Clamp01(t0));
    *motion += v * (played * motionWeight);
    *turn += m.angular * played * motionWeight;
  }

  if (fireEvents && !d.events.empty()) {
    // Event times of play k sit at k + time; the window is (t0, t1], closed at t0 on entry.
    auto crossed = [&](double at) { return (at > t0 || (run.fresh && at >= t0)) && at <= t1; };
    if (!d.loop) {
      for (const AnimationEvent& e : d.events)
        if (crossed(e.time)) events_.push_back({&e});
    } else {
      const double firstPlay = std::max(0.0, std::floor(t0) - 1);
      int loops = 0;
      for (double k = firstPlay; k <= std::floor(t1) && loops < kMaxEventLoopsPerUpdate + 1; k += 1, ++loops)
        for (const AnimationEvent& e : d.events)
          if (crossed(k + e.time)) events_.push_back({&e});
    }
  }
  run.prev = t0;
  run.time = t1;
  run.fresh = false;
  run.amount = m.amount;
  run.amountValid = true;
}

bool Animator::ExitReached(const ad::CTransition& t, const StateRun& run, bool loop) const {
  if (!t.hasExitTime) return true;
  const double e = t.exitTime;
  const double now = run.time;
  if (e >= 1 || !loop) return now >= e;
  if (Frac(now) >= e) return true;
  // An update that jumped over the point of a play still reaches it.
  return !run.fresh && std::floor(now - e) > std::floor(run.prev - e);
}

bool Animator::ConditionsHold(const ad::CTransition& t) const {
  for (const ad::CCondition& c : t.conditions) {
    const Param& p = params_[static_cast<size_t>(c.param)];
    bool ok = false;
    switch (c.type) {
      case AnimatorParameterType::Float:
        ok = c.mode == ConditionMode::Greater ? p.f > c.threshold : p.f < c.threshold;
        break;
      case AnimatorParameterType::Int: {
        const auto v = static_cast<double>(p.i);
        switch (c.mode) {
          case ConditionMode::Greater:
            ok = v > c.threshold;
            break;
          case ConditionMode::Less:
            ok = v < c.threshold;
            break;
          case ConditionMode::Equals:
            ok = v == std::round(c.threshold);
            break;
          case ConditionMode::NotEqual:
            ok = v != std::round(c.threshold);
            break;
          default:
            break;
        }
        break;
      }
      case AnimatorParameterType::Bool:
        ok = c.mode == ConditionMode::If ? p.b : !p.b;
        break;
      case AnimatorParameterType::Trigger:
        ok = p.b;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::EvaluateTransitions(int li) {
  LayerRun& L = layers_[static_cast<size_t>(li)];
  if (L.cur.state < 0) return;
  const ad::CLayer& cl = compiled_->layers[static_cast<size_t>(li)];
  const bool fading = L.next.state >= 0;
  const StateRun& now = fading ? L.next : L.cur;
  const bool loop = cl.states[static_cast<size_t>(now.state)].def.loop;

  const ad::CTransition* chosen = nullptr;
  for (const ad::CTransition& t : cl.any) {
    if (!t.canTransitionToSelf && (t.to == L.cur.state || t.to == L.next.state)) continue;
    if (ExitReached(t, now, loop) && ConditionsHold(t)) {
      chosen = &t;
      break;
    }
  }
  if (!chosen && !fading) {
    for (const ad::CTransition& t : cl.states[static_cast<size_t>(L.cur.state)].transitions) {
      if (ExitReached(t, L.cur, loop) && ConditionsHold(t)) {
        chosen = &t;
        break;
      }
    }
  }
  if (!chosen) return;

  for (const ad::CCondition& c : chosen->conditions)
    if (c.type == AnimatorParameterType::Trigger) params_[static_cast<size_t>(c.param)].b = false;
  StateRun dest;
  dest.state = chosen->to;
  dest.time = dest.prev = chosen->offset;
  if (chosen->duration <= 0) {
    L.cur = dest;
    L.next = StateRun{};
    L.fadeElapsed = L.fadeDuration = 0;
  } else {
    if (fading) L.cur = L.next;  // an interrupted fade restarts from the state it was fading to
    L.next = dest;
    L.fadeElapsed = 0;
    L.fadeDuration = chosen->duration;
  }
}

RootMotionHandler* Animator::FindHandler(Behaviour** behaviour) {
  const auto& comps = gameObject().components();
  if (comps.size() != componentCountSeen_ || (handler_ && !handlerBehaviour_)) {
    componentCountSeen_ = comps.size();
    handler_ = nullptr;
    handlerBehaviour_ = nullptr;
    body_ = nullptr;
    for (const auto& c : comps) {
      if (c->isDying()) continue;
      if (!handler_) {
        if (auto* h = dynamic_cast<RootMotionHandler*>(c.get())) {
          if (auto* b = dynamic_cast<Behaviour*>(c.get())) {
            handler_ = h;
            handlerBehaviour_ = b;
          }
        }
      }
      if (!body_)
        if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) body_ = rb;
    }
  }
  *behaviour = handlerBehaviour_.get();
  return *behaviour ? handler_ : nullptr;
}

void Animator::ApplyRootMotion(double frameDt, const Vec3& localMotion, double turnDegrees) {
  Transform& tr = transform();
  const Quat rot = tr.rotation();
  const Vec3 delta = math::Rotate(rot, localMotion);
  Quat dq = kQuatIdentity;
  if (turnDegrees != 0) {  // about the object's up axis (a unit vector already)
    const double h = turnDegrees * kDeg2Rad * 0.5;
    const Vec3 up = math::Rotate(rot, kVecUp) * std::sin(h);
    dq = Quat(std::cos(h), up.x, up.y, up.z);
  }
  deltaPosition_ = delta;
  deltaRotation_ = dq;
  velocity_ = frameDt > 0 ? delta / frameDt : kVecZero;

  Behaviour* hb = nullptr;
  if (RootMotionHandler* h = FindHandler(&hb)) {
    // A disabled handler still owns the motion: it is dropped, not applied.
    if (hb->enabled() && !hb->isDying())
      engine().Guard(*hb, "OnRootMotion", [&] { h->OnRootMotion(delta, dq); });
    return;
  }
  if (!applyRootMotion || (delta == kVecZero && turnDegrees == 0)) return;
  Rigidbody* rb = body_.get();
  if (rb && rb->enabled() && !rb->isDying()) {
    // Moves given since the body's last step build on each other: frames run more often than
    // steps, and only the last move before a step is applied.
    const uint64_t step = time().physicsStepCount();
    if (pendingStep_ != step) {
      pendingPosition_ = rb->position();
      pendingRotation_ = rb->rotation();
      pendingStep_ = step;
    }
    pendingPosition_ += delta;
    if (delta != kVecZero) rb->MovePosition(pendingPosition_);
    if (turnDegrees != 0) {
      pendingRotation_ = math::Normalized(dq * pendingRotation_);
      rb->MoveRotation(pendingRotation_);
    }
    return;
  }
  if (delta != kVecZero) tr.SetPosition(tr.position() + delta);
  if (turnDegrees != 0) tr.SetRotation(dq * rot);
}

void Animator::RebindBones() {
  bonesBound_ = true;
  hasAnyBone_ = false;
  for (int i = 0; i < kBoneCount; ++i) {
    BoneRef& b = bones_[static_cast<size_t>(i)];
    b = BoneRef{};
    GameObject* o = FindDescendant(gameObject(), BoneName(static_cast<Bone>(i)));
    if (!o) continue;
    b.transform = &o->transform();
    b.restRotation = o->transform().localRotation();
    b.restIsIdentity = b.restRotation == kQuatIdentity;
    b.restPosition = o->transform().localPosition();
    hasAnyBone_ = true;
  }
}

bool Animator::StatePose(int li, const StateRun& run, PoseBuffer& out) const {
  const ad::CState& s = compiled_->layers[static_cast<size_t>(li)].states[static_cast<size_t>(run.state)];
  if (s.def.pose == PoseId::None) return false;
  const double phase = s.def.loop ? Frac(run.time) : math::Clamp01(run.time);
  out = PoseBuffer{};
  EvaluatePose(s.def.pose, phase, run.amountValid ? run.amount : MixOf(s).amount, out.euler, out.hips);
  return true;
}

bool Animator::LayerPose(int li, PoseBuffer& out) const {
  const LayerRun& L = layers_[static_cast<size_t>(li)];
  out = PoseBuffer{};
  if (L.cur.state < 0) return false;
  const bool a = StatePose(li, L.cur, out);
  if (L.next.state < 0) return a;
  PoseBuffer b;
  const bool hasB = StatePose(li, L.next, b);
  if (!a && !hasB) return false;
  const double w = L.fadeDuration > 0 ? std::min(1.0, L.fadeElapsed / L.fadeDuration) : 1.0;
  for (int i = 0; i < kBoneCount; ++i)
    out.euler[static_cast<size_t>(i)] +=
        (b.euler[static_cast<size_t>(i)] - out.euler[static_cast<size_t>(i)]) * w;
  out.hips += (b.hips - out.hips) * w;
  return true;
}

void Animator::ApplyPose() {
  if (layers_.empty() || (bonesBound_ && !hasAnyBone_)) return;
  PoseBuffer pose;
  if (!LayerPose(0, pose)) return;  // the base layer poses nothing: the bones are left alone
  if (!bonesBound_) RebindBones();
  if (!hasAnyBone_) return;
  for (size_t li = 1; li < layers_.size(); ++li) {
    const double w = layers_[li].weight;
    if (w <= 0) continue;
    PoseBuffer upper;
    if (!LayerPose(static_cast<int>(li), upper)) continue;
    const uint32_t mask = compiled_->layers[li].boneMask;
    for (int i = 0; i < kBoneCount; ++i)
      if (mask & (1u << i))
        pose.euler[static_cast<size_t>(i)] +=
            (upper.euler[static_cast<size_t>(i)] - pose.euler[static_cast<size_t>(i)]) * w;
    if (mask & BoneBit(Bone::Hips)) pose.hips += (upper.hips - pose.hips) * w;
  }
  for (int i = 0; i < kBoneCount; ++i) {
    BoneRef& b = bones_[static_cast<size_t>(i)];
    Transform* t = b.transform.get();
    if (!t) continue;
    const Vec3& e = pose.euler[static_cast<size_t>(i)];
    const bool isHips = i == static_cast<int>(Bone::Hips);
    // Written again whenever someone else turned the bone since (the games bend the spine in
    // OnAfterFrame); left alone while the pose holds still.
    if (!b.written || e != b.euler || t->localRotation() != b.wrote) {
      const Quat q = EulerFast(e);
      t->SetLocalRotation(b.restIsIdentity ? q : b.restRotation * q);
      b.wrote = t->localRotation();
      b.euler = e;
    }
    if (isHips) {
      const Vec3 p = b.restPosition + pose.hips;
      if (!b.written || t->localPosition() != p) t->SetLocalPosition(p);
    }
    b.written = true;
  }
}

void Animator::DispatchEvents() {
  if (events_.empty()) return;
  // Operations may do anything: disable this Animator, swap its controller, destroy its object.
  const std::shared_ptr<const ad::Compiled> keep = compiled_;
  std::vector<PendingEvent> list;
  list.swap(events_);
  const Ref<Animator> self(this);
  for (const PendingEvent& e : list) {
    if (!self || isDying() || !isActiveAndEnabled()) break;
    gameObject().SendMessage(e.event->function, e.event->argument);
  }
  if (self) {
    list.clear();
    if (events_.empty()) events_.swap(list);  // keep the buffer
  }
}

// ---------------------------------------------------------------- LegacyAnimation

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
  const double len = SafeLength(c.length);
  const double sp = std::isfinite(c.speed) && c.speed > 0 ? c.speed : 0;
  const double t0 = time_;
  const double t1 = t0 + std::max(0.0, dt) * sp;
  const double part = c.loop ? (t1 - t0) / len : (std::min(t1, len) - std::min(t0, len)) / len;
  if (part > 0) {
    Transform& tr = transform();
    if (c.moveBy != kVecZero && std::isfinite(glm::dot(c.moveBy, c.moveBy)))
      tr.SetLocalPosition(tr.localPosition() + c.moveBy * part);
    if (c.turnBy != kVecZero && std::isfinite(glm::dot(c.turnBy, c.turnBy)))
      tr.SetLocalRotation(tr.localRotation() * math::Euler(c.turnBy * part));
  }
  time_ = t1;
  if (!c.loop && time_ >= len) Stop();
}

// ---------------------------------------------------------------- AnimationSystem

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
  // Whatever was created before the subsystem was installed.
  for (Animator* a : engine.FindObjectsOfType<Animator>(true)) Add(*a);
  for (LegacyAnimation* a : engine.FindObjectsOfType<LegacyAnimation>(true)) Add(*a);
}

AnimationSystem::~AnimationSystem() {
  for (auto& r : animators_)
    if (Animator* a = r.get(); a && a->system_ == this) a->system_ = nullptr;
  for (auto& r : legacy_)
    if (LegacyAnimation* a = r.get(); a && a->system_ == this) a->system_ = nullptr;
}

void AnimationSystem::Add(Animator& a) {
  if (a.system_ == this) return;
  a.system_ = this;
  animators_.emplace_back(a);
}

void AnimationSystem::Remove(Animator& a) {
  for (auto& r : animators_)
    if (r.get() == &a) r = nullptr;  // compacted at the next update: this may run inside one
  if (a.system_ == this) a.system_ = nullptr;
}

void AnimationSystem::Add(LegacyAnimation& a) {
  if (a.system_ == this) return;
  a.system_ = this;
  legacy_.emplace_back(a);
}

void AnimationSystem::Remove(LegacyAnimation& a) {
  for (auto& r : legacy_)
    if (r.get() == &a) r = nullptr;
  if (a.system_ == this) a.system_ = nullptr;
}

int AnimationSystem::animatorCount() const {
  return static_cast<int>(std::count_if(animators_.begin(), animators_.end(),
                                        [](const Ref<Animator>& r) { return static_cast<bool>(r); }));
}

int AnimationSystem::legacyCount() const {
  return static_cast<int>(std::count_if(legacy_.begin(), legacy_.end(),
                                        [](const Ref<LegacyAnimation>& r) { return static_cast<bool>(r); }));
}

void AnimationSystem::Animate(double dt) {
  std::erase_if(animators_, [](const Ref<Animator>& r) { return !r; });
  std::erase_if(legacy_, [](const Ref<LegacyAnimation>& r) { return !r; });
  // By index and up to the count at the start: an event may create Animators (they update
  // from the next frame) or remove some (their entries read null).
  const size_t n = animators_.size();
  for (size_t i = 0; i < n && i < animators_.size(); ++i) {
    Animator* a = animators_[i].get();
    if (!a || a->isDying() || !a->isActiveAndEnabled()) continue;
    engine_.Guard(*a, "Animate", [&] { a->Tick(dt); });
  }
  const size_t m = legacy_.size();
  for (size_t i = 0; i < m && i < legacy_.size(); ++i) {
    LegacyAnimation* a = legacy_[i].get();
    if (!a || a->isDying() || !a->isActiveAndEnabled()) continue;
    engine_.Guard(*a, "Animate", [&] { a->Tick(dt); });
  }
}

}  // namespace lw
