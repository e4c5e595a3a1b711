#pragma once
// The Animator, the behaviour that plays a controller asset on its object (parameters, states,
// layers, root motion, poses, events), and RootMotionHandler, for behaviours that take an
// Animator's root motion themselves.

#include "platform/animation/animator_controller.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lw {

class Rigidbody;
class AnimationSystem;

namespace anim_detail {
struct Compiled;
struct CState;
struct CTransition;
}  // namespace anim_detail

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

class Animator;

// A parameter of one Animator, looked up by name once (Animator::ParameterId) and then used for
// every write and read of a step without comparing names. It names the parameter, not a place in
// a controller: after the Animator's controller is swapped or changed, the next call finds the
// name again in the new one (warning as a call by that name would). A default-made id, or one
// another Animator gave, is a bad id: it warns once and does nothing.
class AnimatorParam {
 public:
  AnimatorParam() = default;
  // Given by an Animator (which may since have gone); says nothing about the controller.
  bool assigned() const { return slot_ >= 0; }

 private:
  friend class Animator;
  AnimatorParam(Ref<Animator> owner, int slot) : owner_(std::move(owner)), slot_(slot) {}
  // Holds the owner's anchor, so a later Animator can never take this one's place.
  Ref<Animator> owner_;
  int slot_ = -1;
};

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

  // ---- parameters by id: what a behaviour sets every step ----
  // The id of the parameter of this name, the same id for the same name every time. Neither
  // binds nor warns: a missing name or a wrong kind warns at its first use, exactly as the call
  // by name would at that moment.
  AnimatorParam ParameterId(std::string_view name);
  void SetFloat(const AnimatorParam& id, double value);
  void SetFloat(const AnimatorParam& id, double value, double dampTime, double dt);
  double GetFloat(const AnimatorParam& id);
  void SetBool(const AnimatorParam& id, bool value);
  bool GetBool(const AnimatorParam& id);  // also reads a trigger
  void SetInteger(const AnimatorParam& id, int value);
  int GetInteger(const AnimatorParam& id);
  void SetTrigger(const AnimatorParam& id);
  void ResetTrigger(const AnimatorParam& id);
  bool HasParameter(const AnimatorParam& id);  // no warning, not even for a bad id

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

  // The kind a parameter call asks for; it names the call in warnings.
  enum class Asked : uint8_t { Float, Bool, Int, Trigger };
  // A name given an id: the parameter it found in the binding of `generation`.
  struct ParamSlot {
    std::string name;
    int index = -1;
    uint64_t generation = 0;  // 0: not looked up yet
    // Warnings already given for this name (kWarned* bits): each stands for a key in warned_,
    // which is never forgotten, so the call by id needs no key to stay quiet.
    uint8_t warned = 0;
  };

  // Binds to the controller when it changed; false without one (warned once when asked).
  bool Bind(bool warn = true);
  // The parameter's index, or -1 (warned once) when missing or of none of the kinds.
  int FindParam(std::string_view name, uint32_t kinds, Asked asked);
  // The same for an id: its slot (null for a bad id, warned once) and the parameter's index.
  int FindParam(const AnimatorParam& id, uint32_t kinds, Asked asked, ParamSlot** slot);
  ParamSlot* SlotOf(const AnimatorParam& id, bool warn);
  // The shared ends of the calls by name and by id.
  bool CheckedKind(std::string_view name, int index, uint32_t kinds, Asked asked, uint8_t* warned);
  void WarnMissing(std::string_view name);
  void WarnNonFinite(std::string_view name);
  void DampFloat(int index, double value, double dampTime, double dt);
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
  std::vector<ParamSlot> slots_;  // by AnimatorParam slot
  // Counts the bindings: a slot looked up in an older one looks its name up again.
  uint64_t generation_ = 0;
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

}  // namespace lw
