#pragma once
// Animation: controller assets (state machines of timed states on layers, driven by
// parameters), the Animator that plays one on an object, root motion, animation events,
// procedural poses for the greybox figures, and legacy clip playback.
//
// Add the subsystem once, before building scenes:
//   engine.AddSubsystem(std::make_unique<lw::AnimationSystem>(engine));
// Its Animate hook runs after the frame's scheduled calls and routines and before
// OnAfterFrame. Each active, enabled Animator (in creation order) then:
//   1. advances every layer by the scaled frame time x Animator::speed x the state's speed
//      (x its speed parameter), crossfades included; events whose time was crossed are noted
//   2. evaluates transitions (at most one per layer), consuming the triggers they use; triggers
//      that no transition used are cleared at the end of this step, so a trigger set at any
//      point of a frame is seen by exactly one update (one set in OnAfterFrame, after this
//      hook, by the next frame's)
//   3. hands the base layer's root motion to the object's RootMotionHandler, or moves the
//      object (see Animator)
//   4. writes the pose of the current states to the figure's bones (so OnAfterFrame code may
//      bend a bone afterwards, and the pose wins again next frame)
//   5. fires the noted animation events as messages to its object
// Disabled Animators and those on hidden objects do not update; their parameters can still be
// read and written.
//
// Normalised time is unbounded: 0 when a state is entered, 1 when it has played once; its
// integer part counts completed plays. It keeps growing for looping states and, for states that
// do not loop, also past 1 while the state stays (the clip then holds its last frame: no motion,
// no events).
//
// Blending of clips in a blend state (weights always sum to 1; the state's length, root motion
// and pose amount are the weighted sums of its clips'):
//   - OneD: clips sorted by threshold; the parameter between two neighbours splits the weight
//     linearly between them; below the first or above the last, that clip has it all.
//   - SimpleDirectional2D: clips at distinct directions, optionally one at the origin. The two
//     clips whose directions enclose the parameter's direction share the weight by angle; the
//     ratio of the parameter's length to the enclosing ring (the clips' lengths interpolated by
//     the same angle) moves weight from the origin clip to them (up to all of it at the ring).
//     With no origin clip, the two directional clips share all of it. At the origin the origin
//     clip has it all (or, without one, every clip an equal share).
//   - Freeform2D: inverse squared distance: weight_i ~ 1 / |p - clip_i|^2, normalised; a clip
//     exactly at the parameter takes all of it.
//
// Root motion comes from the base layer (layer 0) only. A state's root motion is a velocity in
// the object's local frame, in units per second of clip time (so faster playback moves faster):
// a curve over the normalised time of one play (keys interpolated linearly, held beyond the first
// and last key) for plain states, a constant per clip for blend states, plus an angular velocity
// in degrees per second about the object's up axis. The motion of one update is that velocity,
// sampled at the state's time before the update, times the clip time the update played, rotated
// by the object's rotation; during a crossfade the two states' motions blend by the fade weight.

#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lw {

class Rigidbody;
class AnimationSystem;

// ---------------------------------------------------------------- controller assets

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
struct CState;
struct CTransition;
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

// ---------------------------------------------------------------- root motion handlers

// A behaviour that takes an Animator's root motion itself (the character motors) inherits this
// next to Behaviour. It gets every update's motion, whatever applyRootMotion says (it may read
// the Animator's applyRootMotion, deltaPosition and velocity); while its behaviour is disabled
// the motion is discarded.
class RootMotionHandler {
 public:
  virtual ~RootMotionHandler() = default;
  // delta: world displacement of this update; deltaRotation: world rotation to apply before
  // the current one (new = deltaRotation * old).
  virtual void OnRootMotion(const Vec3& delta, const Quat& deltaRotation) = 0;
};

// ---------------------------------------------------------------- the Animator

struct AnimatorStateInfo {
  std::string name;  // empty when there is no state (no controller, bad layer)
  std::string layerName;
  double normalizedTime = 0;
  double length = 0;  // seconds of one play at speed 1
  double speed = 0;   // the state's speed times its speed parameter
  bool loop = false;
  // The state's name, or "Layer.State".
  bool IsName(std::string_view n) const;
};

class Animator final : public Behaviour {
  LW_BEHAVIOUR(Animator)
 public:
  Animator();
  ~Animator() override;

  AnimatorControllerPtr controller;
  // Without a RootMotionHandler on the object: move the object by the root motion (its enabled
  // Rigidbody through MovePosition / MoveRotation, else its transform).
  bool applyRootMotion = true;
  double speed = 1;  // playback; negative or non-finite values play as 0

  // ---- parameters (also while disabled; unknown names and wrong kinds warn once per name and
  // Animator) ----
  void SetFloat(std::string_view name, double value);
  // Critically damped towards value over dampTime, exactly math::SmoothDamp with this
  // parameter's own velocity; dt is the caller's step time.
  void SetFloat(std::string_view name, double value, double dampTime, double dt);
  double GetFloat(std::string_view name);
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name);  // also reads a trigger
  void SetInteger(std::string_view name, int value);
  int GetInteger(std::string_view name);
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool HasParameter(std::string_view name);  // no warning

  // ---- states ----
  // Switches at once (ending any crossfade). layer -1: the first layer that has the state.
  // normalizedTime -infinity keeps the time if the state is already the current one (else 0);
  // any other value starts there (negative values start at 0).
  void Play(std::string_view stateName, int layer = -1, double normalizedTime = -kInfinity);
  AnimatorStateInfo GetCurrentStateInfo(int layer);  // during a crossfade: the source
  AnimatorStateInfo GetNextStateInfo(int layer);     // the destination of a crossfade, or empty
  bool IsInTransition(int layer);

  // ---- layers ----
  int layerCount();
  int GetLayerIndex(std::string_view layerName);  // -1 (and a warning) when missing
  double GetLayerWeight(int layer);
  void SetLayerWeight(int layer, double weight);  // clamped to [0, 1]; layer 0 always plays fully

  // ---- root motion of the last update ----
  const Vec3& deltaPosition() const { return deltaPosition_; }
  const Quat& deltaRotation() const { return deltaRotation_; }
  // deltaPosition over the frame time of the last update (zero when it was 0).
  const Vec3& velocity() const { return velocity_; }

  // Finds the bones again (after the figure below it changed) and takes their current local
  // poses as the rest pose.
  void RebindBones();

  void OnCreate() override;
  void OnDestroy() override;

  static void Describe(ClassBuilder<Animator>& c);

 private:
  friend class AnimationSystem;
  struct Param {
    double f = 0;
    double velocity = 0;  // of damped SetFloat
    int i = 0;
    bool b = false;
  };
  struct StateRun {
    int state = -1;
    double time = 0;    // normalised
    double prev = 0;    // before the last advance
    bool fresh = true;  // not advanced since it was entered
    bool amountValid = false;
    double amount = 0;  // the pose amount of the last advance
  };
  struct LayerRun {
    StateRun cur;
    StateRun next;  // during a crossfade
    double fadeElapsed = 0;
    double fadeDuration = 0;
    double weight = 1;
  };
  struct PendingEvent {
    const AnimationEvent* event;
  };
  struct BoneRef {
    Ref<Transform> transform;
    Quat restRotation{1, 0, 0, 0};
    Vec3 restPosition{0, 0, 0};
    bool restIsIdentity = true;
    bool written = false;
    Vec3 euler{0, 0, 0};     // the pose angles last written
    Quat wrote{1, 0, 0, 0};  // the local rotation they gave
  };
  // A state's figures at the current parameters (blended over its clips for blend states).
  struct Mixed {
    double length = 1;
    Vec3 velocity{0, 0, 0};
    double angular = 0;
    double amount = 0;
    bool blended = false;
  };
  struct PoseBuffer {
    std::array<Vec3, kBoneCount> euler{};
    Vec3 hips{0, 0, 0};
  };

  // Binds to the controller when it changed; false without one (warned once when asked).
  bool Bind(bool warn = true);
  // The parameter's index, or -1 (warned once) when missing or of none of the kinds.
  int FindParam(std::string_view name, uint32_t kinds, const char* what);
  bool ValidLayer(int layer, const char* what);
  void Warn(std::string key, const std::string& text);
  AnimatorStateInfo Info(int layer, const StateRun& run);
  Mixed MixOf(const anim_detail::CState& s) const;

  // The update of one frame: frameDt is the scaled frame time.
  void Tick(double frameDt);
  void AdvanceLayer(int layer, double dt, Vec3* motion, double* turn);
  void AdvanceState(int layer, StateRun& run, double dt, double motionWeight, bool fireEvents, Vec3* motion,
                    double* turn);
  bool ExitReached(const anim_detail::CTransition& t, const StateRun& run, bool loop) const;
  bool ConditionsHold(const anim_detail::CTransition& t) const;
  void EvaluateTransitions(int layer);
  void ApplyRootMotion(double frameDt, const Vec3& localMotion, double turnDegrees);
  RootMotionHandler* FindHandler(Behaviour** behaviour);
  bool StatePose(int layer, const StateRun& run, PoseBuffer& out) const;
  bool LayerPose(int layer, PoseBuffer& out) const;
  void ApplyPose();
  void DispatchEvents();

  std::shared_ptr<const anim_detail::Compiled> compiled_;
  const AnimatorController* boundTo_ = nullptr;
  // The last blend worked out: a state is mixed several times a frame (its advance, the motors'
  // state queries) mostly at the same parameters. Forgotten when the controller is rebound.
  mutable const anim_detail::CState* mixState_ = nullptr;
  mutable double mixX_ = 0, mixY_ = 0;
  mutable Mixed mix_;
  std::vector<Param> params_;
  std::vector<LayerRun> layers_;
  std::vector<PendingEvent> events_;
  std::unordered_set<std::string> warned_;
  std::array<BoneRef, kBoneCount> bones_{};
  bool bonesBound_ = false;
  bool hasAnyBone_ = false;
  Vec3 deltaPosition_{0, 0, 0};
  Quat deltaRotation_{1, 0, 0, 0};
  Vec3 velocity_{0, 0, 0};
  // Root-motion lookups, redone when the object's components change.
  size_t componentCountSeen_ = static_cast<size_t>(-1);
  Ref<Behaviour> handlerBehaviour_;
  RootMotionHandler* handler_ = nullptr;
  Ref<Rigidbody> body_;
  // Moves handed to the body since its last physics step build on each other.
  uint64_t pendingStep_ = UINT64_MAX;
  Vec3 pendingPosition_{0, 0, 0};
  Quat pendingRotation_{1, 0, 0, 0};
  AnimationSystem* system_ = nullptr;
  bool warnedSpeed_ = false;
};

// ---------------------------------------------------------------- legacy clip playback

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

// ---------------------------------------------------------------- the subsystem

class AnimationSystem final : public Subsystem {
 public:
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  static AnimationSystem* Of(Engine& engine) { return engine.GetSubsystem<AnimationSystem>(); }

  void Animate(double dt) override;

  int animatorCount() const;  // registered and alive
  int legacyCount() const;

  // ---- used by Animator and LegacyAnimation ----
  void Add(Animator& a);
  void Remove(Animator& a);
  void Add(LegacyAnimation& a);
  void Remove(LegacyAnimation& a);

 private:
  Engine& engine_;
  std::vector<Ref<Animator>> animators_;
  std::vector<Ref<LegacyAnimation>> legacy_;
};

// ---------------------------------------------------------------- internals shared with tests

namespace anim_detail {

constexpr int kMaxBlendClips = 16;
constexpr double kMinLength = 1e-3;  // seconds; shorter states and clips are clamped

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
