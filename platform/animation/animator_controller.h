#pragma once
// Controller assets: the parameters, layers, states (plain or blending clips), transitions,
// events and poses an Animator plays. Content builds them in code and shares them by pointer.

#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/scene/class_info.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lw {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  double defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

// If / IfNot test bools (If also tests triggers); Greater / Less test floats and ints;
// Equals / NotEqual test ints (the threshold rounded to the nearest integer).
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
  std::string parameter;
  ConditionMode mode = ConditionMode::If;
  double threshold = 0;
};

// A transition fires when all its conditions hold and, with an exit time, once the source state
// has reached it: for exit times below 1 in each play of a looping state from that point of the
// play on (an update that jumps over the point counts), for a state that does not loop from that
// point on; an exit time of 1 or more is reached once, when the normalised time gets there.
// Exit times are tested against the source state's time, also for any-state transitions.
struct AnimatorTransition {
  std::string from;  // the source state; empty for an any-state transition
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  double exitTime = 1;              // normalised
  double duration = 0;              // crossfade, in seconds of layer time; 0 switches at once
  double offset = 0;                // normalised time at which the destination starts
  bool canTransitionToSelf = true;  // any-state transitions: may re-enter the current state

  AnimatorTransition& If(std::string parameter);  // bool true, or trigger set
  AnimatorTransition& IfNot(std::string parameter);
  AnimatorTransition& Greater(std::string parameter, double threshold);
  AnimatorTransition& Less(std::string parameter, double threshold);
  AnimatorTransition& Equals(std::string parameter, int value);
  AnimatorTransition& NotEqual(std::string parameter, int value);
  AnimatorTransition& ExitTime(double normalizedTime);
  AnimatorTransition& Duration(double seconds);
  AnimatorTransition& Offset(double normalizedTime);
  AnimatorTransition& NoSelf();  // canTransitionToSelf = false
};

// A key of a root-motion curve: the velocity (local frame, units per second of clip time) at a
// normalised time of the play.
struct RootMotionKey {
  double time = 0;
  Vec3 velocity{0, 0, 0};
};

// One clip of a blend state.
struct BlendClip {
  std::string name;
  double threshold = 0;        // OneD
  Vec2 position{0, 0};         // the 2D kinds
  double length = 1;           // seconds
  Vec3 velocity{0, 0, 0};      // root motion, local frame, units per second of clip time
  double angularVelocity = 0;  // degrees per second about the object's up axis
  double poseAmount = 0;       // how strongly the state's pose plays (limb swing, 0..1)
};

enum class BlendType { None, OneD, SimpleDirectional2D, Freeform2D };

// An operation called by name on the Animator's object (GameObject::SendMessage) when the
// state's normalised time crosses `time` (0..1): once per play, and in every play of a looping
// state. Events at the entry time of a state fire on its first update.
struct AnimationEvent {
  double time = 0;
  std::string function;
  MsgArg argument;
};

// The bones a pose turns: child objects of these names anywhere below the Animator's object.
enum class Bone : uint8_t { Hips, Spine, Head, ArmL, ArmR, LegL, LegR };
constexpr int kBoneCount = 7;
constexpr uint32_t BoneBit(Bone b) {
  return 1u << static_cast<uint32_t>(b);
}
constexpr uint32_t kAllBones = (1u << kBoneCount) - 1;
constexpr uint32_t kUpperBodyBones =
    BoneBit(Bone::Spine) | BoneBit(Bone::Head) | BoneBit(Bone::ArmL) | BoneBit(Bone::ArmR);
const char* BoneName(Bone b);

// Procedural poses, picked per state. Each is a small function of the state's phase (the
// fractional part of its normalised time; for states that do not loop, the time clamped to 1)
// and its pose amount. They turn bones relative to their rest rotation (the rotation they had
// when the Animator first bound them); the base layer also moves the hips (crouch, fall).
enum class PoseId : uint8_t {
  None,        // writes nothing
  Idle,        // standing, breathing
  Locomotion,  // legs and arms swing with the phase; amount = stride (0 idle .. 1 run)
  Crouch,      // knees forward, hips down; amount swings the legs (crouched walk)
  Airborne,    // legs tucked, arms out
  Aim,         // both arms raised forward
  Punch,       // right arm thrusts once per play
  Kick,        // right leg kicks once per play
  Sit,         // legs forward, hands on a wheel
  Hit,         // upper body jerks back once per play
  Death,       // falls on its back and stays
  Roll,        // tucks and tumbles forward once per play (a combat roll), upright again at the end
};

struct AnimatorState {
  std::string name;
  double length = 1;  // seconds of one play at speed 1 (blend states: from their clips)
  bool loop = false;
  double speed = 1;
  std::string speedParameter;  // a float multiplying the speed; empty for none
  // Root motion of a plain state (empty: none).
  std::vector<RootMotionKey> rootMotion;
  double angularVelocity = 0;  // degrees per second of clip time about the object's up axis
  // Blending of clips (BlendType::None: a plain state).
  BlendType blend = BlendType::None;
  std::string blendParameter;   // x (OneD: the one)
  std::string blendParameterY;  // y of the 2D kinds
  std::vector<BlendClip> clips;
  std::vector<AnimationEvent> events;
  PoseId pose = PoseId::None;
  double poseAmount = 1;  // plain states; blend states take it from their clips

  AnimatorState& Event(double time, std::string function, MsgArg argument = {});
  AnimatorState& Motion(double time, const Vec3& velocity);  // adds a root-motion key
};

struct AnimatorLayer {
  std::string name;
  double defaultWeight = 1;
  std::string defaultState;       // empty: the first state
  uint32_t boneMask = kAllBones;  // bones whose pose this layer drives (layers above 0)
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  // from states and from any state, in priority order

  // References into the lists: fill one before adding the next.
  AnimatorState& AddState(std::string name, double length, bool loop, PoseId pose = PoseId::None);
  AnimatorTransition& AddTransition(std::string from, std::string to);
  AnimatorTransition& AddAnyStateTransition(std::string to);
};

namespace anim_detail {
struct Compiled;
}  // namespace anim_detail

// A controller asset: parameters and layers. Content builds one in code and shares it by
// pointer between Animators. It is checked and resolved once, when the first Animator uses it
// (problems are logged once per controller: unknown names drop the transition or the setting
// that uses them, bad lengths are clamped); call MarkChanged after editing it later, and
// Animators using it rebind (back to the default states, parameters kept by name).
//
// Transition priority within a layer: any-state transitions first, then the current state's,
// each in the order added. While a layer crossfades, only any-state transitions are evaluated;
// one interrupts the fade, which restarts from the state being faded to.
class AnimatorController {
 public:
  explicit AnimatorController(std::string name = "Controller") : name_(std::move(name)) {}
  // A copy is a new asset: it resolves itself afresh when first used.
  AnimatorController(const AnimatorController& o)
      : parameters(o.parameters), layers(o.layers), name_(o.name_) {}
  AnimatorController& operator=(const AnimatorController& o) {
    parameters = o.parameters;
    layers = o.layers;
    name_ = o.name_;
    compiled_.reset();
    return *this;
  }

  const std::string& name() const { return name_; }
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;

  AnimatorParameter& AddFloat(std::string name, double value = 0);
  AnimatorParameter& AddInt(std::string name, int value = 0);
  AnimatorParameter& AddBool(std::string name, bool value = false);
  AnimatorParameter& AddTrigger(std::string name);
  AnimatorLayer& AddLayer(std::string name, double defaultWeight = 1);

  void MarkChanged() const { compiled_.reset(); }
  // The resolved form (built on first use; problems go to `log`).
  const std::shared_ptr<const anim_detail::Compiled>& compiled(Log& log) const;

 private:
  std::string name_;
  mutable std::shared_ptr<const anim_detail::Compiled> compiled_;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace lw
