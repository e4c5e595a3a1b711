// The Animator: binding to a controller, parameters, states and layers by name, and the update of
// one frame (advancing the layers and noting events, transitions, root motion, sending the events).
// The blend of a state is in blending.cpp, the pose it writes to the bones in poses.cpp.

#include "platform/animation/animator.h"

#include "platform/animation/animation.h"
#include "platform/animation/animation_internal.h"
#include "platform/physics/physics.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace ad = anim_detail;

namespace {

constexpr int kMaxEventLoopsPerUpdate = 8;  // a tiny looping state must not flood messages

// Kinds are combined into a mask, so one lookup can accept several: GetBool passes the bool and
// trigger bits together, while SetBool passes the bool bit alone.
constexpr uint32_t TypeBit(AnimatorParameterType t) {
  return 1u << static_cast<uint32_t>(t);
}
constexpr uint32_t kFloatBit = TypeBit(AnimatorParameterType::Float);
constexpr uint32_t kIntBit = TypeBit(AnimatorParameterType::Int);
constexpr uint32_t kBoolBit = TypeBit(AnimatorParameterType::Bool);
constexpr uint32_t kTriggerBit = TypeBit(AnimatorParameterType::Trigger);

// Bits of Animator::ParamSlot::warned: the missing name, a non-finite value, and a wrong kind
// for each kind asked.
constexpr uint8_t kWarnedMissing = 1;
constexpr uint8_t kWarnedNonFinite = 2;
// Shifts past the two flags above: asked 0 gives 4 and asked 3 gives 32, so the four kinds fit in
// the byte without touching bits 1 and 2.
constexpr uint8_t KindWarnedBit(int asked) {
  return static_cast<uint8_t>(4u << asked);
}

// The kind a call asked for, as its warnings name it.
const char* AskedName(int asked) {
  // Indexed by the numeric value of Asked, so the order here has to follow that enum.
  constexpr const char* kNames[] = {"float", "bool", "int", "trigger"};
  return kNames[asked];
}

// Piecewise linear over keys sorted by time, held flat before the first and after the last. With
// velocity 1 at 0.2 and 3 at 0.6, t = 0.3 gives f = 0.25 and a velocity of 1.5.
Vec3 SampleCurve(const std::vector<RootMotionKey>& keys, double t) {
  if (keys.empty()) return kVecZero;
  if (t <= keys.front().time) return keys.front().velocity;
  if (t >= keys.back().time) return keys.back().velocity;
  // The first key at or after t ends the search. Where two keys share a time, t exactly there
  // gives the earlier one and a slightly larger t starts from the later one, which makes a step.
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      const RootMotionKey& a = keys[i - 1];
      const RootMotionKey& b = keys[i];
      const double span = b.time - a.time;
      const double f = span > 0 ? (t - a.time) / span : 1.0;
      return a.velocity + (b.velocity - a.velocity) * f;
    }
  }
  // With sorted keys an ordinary t has returned by now; only a t for which each comparison fails,
  // such as NaN, gets here.
  return keys.back().velocity;
}

}  // namespace

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::Describe(ClassBuilder<Animator>& c) {
  c.Field("applyRootMotion", &Animator::applyRootMotion);
  c.Field("speed", &Animator::speed);
}

void Animator::OnCreate() {
  // The constructor of AnimationSystem also adds the Animators that already exist, and Add is what
  // sets system_, so a set pointer means there is nothing left to register.
  if (system_) return;
  if (AnimationSystem* s = AnimationSystem::Of(engine())) {
    s->Add(*this);
  } else {
    Warn("nosystem", fmt::format("Animator on '{}': the engine has no AnimationSystem, so it never updates",
                                 gameObject().Path()));
  }
}

void Animator::OnDestroy() {
  // The system's destructor nulls this pointer, so when the system goes first there is no list to
  // leave.
  if (system_) system_->Remove(*this);
}

void Animator::Warn(std::string key, const std::string& text) {
  // Logs once per key for the life of this set. Callers have already built the text by then, which
  // is why the id calls keep their own warned bits to avoid formatting it again on each repeat.
  if (warned_.insert(std::move(key)).second) log().Warn("{}", text);
}

bool Animator::Bind(bool warn) {
  // Called lazily at the start of the public calls and of Tick. After it returns true, params_
  // runs parallel to compiled_->parameters and layers_ to compiled_->layers, and other code
  // indexes them on that promise.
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
  // The controller pointer catches a swapped asset, and comparing the compiled form catches an
  // asset that was changed in place.
  if (compiled_ && boundTo_ == controller.get() && controller->compiled(log()) == compiled_) return true;
  std::shared_ptr<const ad::Compiled> c = controller->compiled(log());  // a copy: the asset may be changed
  std::vector<Param> next(c->parameters.size());
  for (size_t i = 0; i < next.size(); ++i) {
    const AnimatorParameter& p = c->parameters[i];
    next[i].f = p.defaultFloat;
    next[i].i = p.defaultInt;
    // A trigger starts unset even if its defaultBool is true, since b serves both kinds.
    next[i].b = p.type == AnimatorParameterType::Bool && p.defaultBool;
    if (compiled_) {  // a rebind keeps the values the games have set, by name and kind
      // Reads the old compiled_ and params_, so both must stay in place until this loop ends. The
      // whole Param is copied, damping velocity included; a float that is an int in the new
      // controller falls back to its default.
      const int old = compiled_->FindParameter(p.name);
      if (old >= 0 && compiled_->parameters[static_cast<size_t>(old)].type == p.type)
        next[i] = params_[static_cast<size_t>(old)];
    }
  }
  params_ = std::move(next);
  compiled_ = std::move(c);
  ++generation_;  // ids find their names again in this binding
  mixState_ = nullptr;
  boundTo_ = controller.get();
  // Unlike parameters, playback does not survive a rebind: each layer restarts in its default
  // state with no fade running.
  layers_.assign(compiled_->layers.size(), LayerRun{});
  for (size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].cur.state = compiled_->layers[i].defaultState;
    // The first layer starts at full weight whatever its defaultWeight says.
    layers_[i].weight = i == 0 ? 1.0 : compiled_->layers[i].defaultWeight;
  }
  // Pending events point into the compiled asset they were noted from, so they must not outlive
  // the switch to another one.
  events_.clear();
  return true;
}

int Animator::FindParam(std::string_view name, uint32_t kinds, Asked asked) {
  // Returns -1 for no controller, an unknown name or a wrong kind. Any other result is a valid
  // index into params_, because Bind has just matched the two, and callers use it unchecked.
  if (!Bind()) return -1;
  const int i = compiled_->FindParameter(name);
  return CheckedKind(name, i, kinds, asked, nullptr) ? i : -1;
}

Animator::ParamSlot* Animator::SlotOf(const AnimatorParam& id, bool warn) {
  // Slot numbers mean something only to the Animator that gave them, so the owner is compared
  // before the number is used. The returned pointer goes into slots_, which ParameterId may grow,
  // so it must not be kept beyond the call.
  const bool ours = id.owner_.anchorPtr() == anchor();
  if (ours && id.slot_ >= 0 && id.slot_ < static_cast<int>(slots_.size()))
    return &slots_[static_cast<size_t>(id.slot_)];
  if (warn) {
    if (id.assigned())
      Warn("badid:other", fmt::format("Animator on '{}': a parameter id of another Animator; ignored",
                                      gameObject().Path()));
    else
      Warn("badid:unset", fmt::format("Animator on '{}': a parameter id that no Animator gave; ignored",
                                      gameObject().Path()));
  }
  return nullptr;
}

int Animator::FindParam(const AnimatorParam& id, uint32_t kinds, Asked asked, ParamSlot** slot) {
  ParamSlot* s = SlotOf(id, true);
  *slot = s;
  if (!s || !Bind()) return -1;
  // The index is looked up once per binding and then reused until Bind raises generation_. A
  // missing name is remembered as -1 in the same way, so it is not searched for again on each
  // call.
  if (s->generation != generation_) {
    s->index = compiled_->FindParameter(s->name);
    s->generation = generation_;
  }
  const int i = s->index;
  // The normal path for an id: no string work at all. Only a missing name or a wrong kind goes on
  // to CheckedKind.
  if (i >= 0 && (kinds & TypeBit(compiled_->parameters[static_cast<size_t>(i)].type))) return i;
  return CheckedKind(s->name, i, kinds, asked, &s->warned) ? i : -1;
}

bool Animator::CheckedKind(std::string_view name, int index, uint32_t kinds, Asked asked, uint8_t* warned) {
  // Calls by name pass a null warned and rely on the key set in Warn; calls by id pass their
  // slot's bits. Both use the same keys, so a problem met both ways is still logged once.
  if (index < 0) {
    if (!warned || !(*warned & kWarnedMissing)) WarnMissing(name);
    if (warned) *warned |= kWarnedMissing;
    return false;
  }
  const AnimatorParameterType t = compiled_->parameters[static_cast<size_t>(index)].type;
  if (kinds & TypeBit(t)) return true;
  const int a = static_cast<int>(asked);
  if (!warned || !(*warned & KindWarnedBit(a))) {
    Warn(fmt::format("kind:{}:{}", name, AskedName(a)),
         fmt::format("Animator on '{}': parameter '{}' is a {}, not a {}; ignored", gameObject().Path(), name,
                     ad::TypeName(t), AskedName(a)));
  }
  if (warned) *warned |= KindWarnedBit(a);
  return false;
}

void Animator::WarnMissing(std::string_view name) {
  Warn(fmt::format("param:{}", name),
       fmt::format("Animator on '{}': the controller '{}' has no parameter '{}'", gameObject().Path(),
                   compiled_->name, name));
}

void Animator::WarnNonFinite(std::string_view name) {
  Warn(fmt::format("nan:{}", name),
       fmt::format("Animator on '{}': non-finite value for '{}' ignored", gameObject().Path(), name));
}

bool Animator::ValidLayer(int layer, const char* what) {
  // Binding comes first because the layer count belongs to the current controller. The key holds
  // both layer and method, so each method reports a given bad layer once.
  if (!Bind()) return false;
  if (layer >= 0 && layer < static_cast<int>(layers_.size())) return true;
  Warn(fmt::format("layer:{}:{}", layer, what),
       fmt::format("Animator on '{}': {} of layer {}, but the controller '{}' has {} layer(s)",
                   gameObject().Path(), what, layer, compiled_->name, layers_.size()));
  return false;
}

// ---- parameters ----

void Animator::DampFloat(int index, double value, double dampTime, double dt) {
  Param& p = params_[static_cast<size_t>(index)];
  // The velocity stays in the Param between calls, so damping carries on smoothly from frame to
  // frame. A plain SetFloat changes f and leaves this velocity as it was.
  p.f = math::SmoothDamp(p.f, value, p.velocity, dampTime, dt);
}

void Animator::SetFloat(std::string_view name, double value) {
  const int i = FindParam(name, kFloatBit, Asked::Float);
  if (i < 0) return;
  // The old value stays. A stored NaN would make every Greater or Less test on it false and would
  // spoil later damping, which starts from the stored value.
  if (!std::isfinite(value)) {
    WarnNonFinite(name);
    return;
  }
  params_[static_cast<size_t>(i)].f = value;
}

void Animator::SetFloat(std::string_view name, double value, double dampTime, double dt) {
  const int i = FindParam(name, kFloatBit, Asked::Float);
  if (i < 0) return;
  // One bad argument drops the whole call before the value or its damping velocity is touched.
  if (!std::isfinite(value) || !std::isfinite(dampTime) || !std::isfinite(dt)) {
    WarnNonFinite(name);
    return;
  }
  DampFloat(i, value, dampTime, dt);
}

double Animator::GetFloat(std::string_view name) {
  const int i = FindParam(name, kFloatBit, Asked::Float);
  return i < 0 ? 0.0 : params_[static_cast<size_t>(i)].f;
}

void Animator::SetBool(std::string_view name, bool value) {
  const int i = FindParam(name, kBoolBit, Asked::Bool);
  if (i >= 0) params_[static_cast<size_t>(i)].b = value;
}

bool Animator::GetBool(std::string_view name) {
  // Triggers can be read too: true means set and not yet taken by a transition or cleared at the
  // end of an update's transitions.
  const int i = FindParam(name, kBoolBit | kTriggerBit, Asked::Bool);
  return i >= 0 && params_[static_cast<size_t>(i)].b;
}

void Animator::SetInteger(std::string_view name, int value) {
  const int i = FindParam(name, kIntBit, Asked::Int);
  if (i >= 0) params_[static_cast<size_t>(i)].i = value;
}

int Animator::GetInteger(std::string_view name) {
  const int i = FindParam(name, kIntBit, Asked::Int);
  return i < 0 ? 0 : params_[static_cast<size_t>(i)].i;
}

void Animator::SetTrigger(std::string_view name) {
  const int i = FindParam(name, kTriggerBit, Asked::Trigger);
  // Lasts through the transitions of one update at most, since Tick clears what is left. One set
  // by an animation event is sent after that clearing and so waits for the next update.
  if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}

void Animator::ResetTrigger(std::string_view name) {
  const int i = FindParam(name, kTriggerBit, Asked::Trigger);
  if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}

bool Animator::HasParameter(std::string_view name) {
  return Bind(false) && compiled_->FindParameter(name) >= 0;
}

// ---- parameters by id ----

AnimatorParam Animator::ParameterId(std::string_view name) {
  // Needs no controller: an unknown name gets a slot as well and is resolved at first use. Asking
  // again for a name returns the same slot, and slots survive rebinds, so ids may be kept.
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].name == name) return AnimatorParam(Ref<Animator>(this), static_cast<int>(i));
  slots_.push_back(ParamSlot{std::string(name)});
  return AnimatorParam(Ref<Animator>(this), static_cast<int>(slots_.size() - 1));
}

void Animator::SetFloat(const AnimatorParam& id, double value) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kFloatBit, Asked::Float, &s);
  // FindParam gives a valid index only along with a non-null slot, so s may be used from here on.
  if (i < 0) return;
  if (!std::isfinite(value)) {
    if (!(s->warned & kWarnedNonFinite)) WarnNonFinite(s->name);
    s->warned |= kWarnedNonFinite;
    return;
  }
  params_[static_cast<size_t>(i)].f = value;
}

void Animator::SetFloat(const AnimatorParam& id, double value, double dampTime, double dt) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kFloatBit, Asked::Float, &s);
  if (i < 0) return;
  if (!std::isfinite(value) || !std::isfinite(dampTime) || !std::isfinite(dt)) {
    if (!(s->warned & kWarnedNonFinite)) WarnNonFinite(s->name);
    s->warned |= kWarnedNonFinite;
    return;
  }
  DampFloat(i, value, dampTime, dt);
}

double Animator::GetFloat(const AnimatorParam& id) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kFloatBit, Asked::Float, &s);
  return i < 0 ? 0.0 : params_[static_cast<size_t>(i)].f;
}

void Animator::SetBool(const AnimatorParam& id, bool value) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kBoolBit, Asked::Bool, &s);
  if (i >= 0) params_[static_cast<size_t>(i)].b = value;
}

bool Animator::GetBool(const AnimatorParam& id) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kBoolBit | kTriggerBit, Asked::Bool, &s);
  return i >= 0 && params_[static_cast<size_t>(i)].b;
}

void Animator::SetInteger(const AnimatorParam& id, int value) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kIntBit, Asked::Int, &s);
  if (i >= 0) params_[static_cast<size_t>(i)].i = value;
}

int Animator::GetInteger(const AnimatorParam& id) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kIntBit, Asked::Int, &s);
  return i < 0 ? 0 : params_[static_cast<size_t>(i)].i;
}

void Animator::SetTrigger(const AnimatorParam& id) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kTriggerBit, Asked::Trigger, &s);
  if (i >= 0) params_[static_cast<size_t>(i)].b = true;
}

void Animator::ResetTrigger(const AnimatorParam& id) {
  ParamSlot* s = nullptr;
  const int i = FindParam(id, kTriggerBit, Asked::Trigger, &s);
  if (i >= 0) params_[static_cast<size_t>(i)].b = false;
}

bool Animator::HasParameter(const AnimatorParam& id) {
  ParamSlot* s = SlotOf(id, false);
  if (!s || !Bind(false)) return false;
  // The same lazy lookup as in FindParam, repeated here because this query must not warn.
  if (s->generation != generation_) {
    s->index = compiled_->FindParameter(s->name);
    s->generation = generation_;
  }
  return s->index >= 0;
}

// ---- states ----

bool AnimatorStateInfo::IsName(std::string_view n) const {
  // An empty name is what Info returns when no state plays or the layer is invalid; it matches
  // nothing, not even an empty argument.
  if (name.empty()) return false;
  if (n == name) return true;
  // Also accepts the layer-qualified form: layer "Base" and state "Run" match "Base.Run", 4 + 1 +
  // 3 = 8 characters. The length test comes first and keeps the index of the dot in range.
  return n.size() == layerName.size() + 1 + name.size() && n.substr(0, layerName.size()) == layerName &&
         n[layerName.size()] == '.' && n.substr(layerName.size() + 1) == name;
}

void Animator::Play(std::string_view stateName, int layer, double normalizedTime) {
  if (!Bind()) return;
  int li = -1, si = -1;
  if (layer < 0) {
    // A negative layer means search from layer 0 up; the first layer that has the state wins, and
    // li ends on that layer.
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
  // Negative infinity means no start time was given: a state that is already playing or fading in
  // keeps its progress. The incoming run is looked at first, so a state fading in at 0.4 goes on
  // from 0.4 at full weight.
  if (normalizedTime == -kInfinity) {
    if (L.next.state == si)
      run = L.next;
    else if (L.cur.state == si)
      run = L.cur;
  } else {
    // Negative times also start at 0, while values above 1 are kept: 1.5 is halfway through the
    // second play of a loop.
    run.time = normalizedTime > 0 ? normalizedTime : 0;  // NaN starts at 0 too
    run.prev = run.time;
  }
  // Play is a cut: any fade on this layer ends here, and the outgoing state is dropped.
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
  // This is the plain product of state speed and speed parameter, so it can be negative, whereas
  // AdvanceState plays such a state as stopped.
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

void Animator::Tick(double frameDt) {
  // With no controller the motion of the last update must not linger for readers of these values.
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
  // Negative time or speed stops playback and never runs it backwards; a frame of 0.02 at speed
  // 1.5 advances 0.03. Transitions are still evaluated when dt is 0.
  const double dt = std::max(0.0, frameDt) * std::max(0.0, sp);
  events_.clear();
  Vec3 motion{0, 0, 0};
  double turn = 0;
  for (size_t li = 0; li < layers_.size(); ++li)
    AdvanceLayer(static_cast<int>(li), dt, li == 0 ? &motion : nullptr, li == 0 ? &turn : nullptr);
  // Runs only after all layers have advanced, in layer order. A trigger taken by a transition on
  // one layer is already cleared when later layers test it.
  for (size_t li = 0; li < layers_.size(); ++li) EvaluateTransitions(static_cast<int>(li));
  // Triggers no transition used this update are spent.
  for (size_t i = 0; i < params_.size(); ++i)
    if (compiled_->parameters[i].type == AnimatorParameterType::Trigger) params_[i].b = false;
  // Gets the unscaled frame time, so that velocity_ is distance per second of the frame and
  // already reflects the playback speed.
  ApplyRootMotion(frameDt, motion, turn);
  ApplyPose();
  // Last, because a receiver may destroy this Animator; no member is touched in Tick after it.
  DispatchEvents();
}

void Animator::AdvanceLayer(int li, double dt, Vec3* motion, double* turn) {
  LayerRun& L = layers_[static_cast<size_t>(li)];
  if (L.cur.state < 0) return;
  // A layer of weight 0 keeps its time running but sends no events; the first layer sends them at
  // any weight.
  const bool fire = li == 0 || L.weight > 0;
  if (L.next.state >= 0) {
    L.fadeElapsed += dt;
    // With a fade of 0.25 and 0.1 elapsed, w is 0.4: the outgoing state gives 0.6 of its root
    // motion and the incoming one 0.4. Fade time follows the Animator's speed, not the speed of
    // either state.
    const double w = L.fadeDuration > 0 ? std::min(1.0, L.fadeElapsed / L.fadeDuration) : 1.0;
    AdvanceState(li, L.cur, dt, 1 - w, fire, motion, turn);
    AdvanceState(li, L.next, dt, w, fire, motion, turn);
    // Both runs have advanced before the hand-over, so the outgoing state's last events are noted.
    // EvaluateTransitions then sees the new state as current in this same update.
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
  // Written as a negated test so that a NaN from the product also counts as stopped.
  if (!(sp > 0)) sp = 0;
  const double clipDt = dt * sp;
  // Time counts plays, not seconds: dt 0.1 at speed 2 in a state of length 0.8 is 0.2 clip seconds
  // and moves the time by 0.25.
  const double t0 = run.time;
  const double t1 = t0 + clipDt / m.length;

  if (motion && motionWeight > 0) {
    // A state that does not loop holds its last frame after one play: no more motion.
    const double played = d.loop ? clipDt : std::clamp((1 - t0) * m.length, 0.0, clipDt);
    // Velocity is sampled once, at the start of the update, and held for the seconds played. For a
    // state that does not loop, at time 0.9 with length 2, a step of 0.5 clip seconds counts only
    // 0.2 of them.
    const Vec3 v =
        m.blended ? m.velocity : SampleCurve(d.rootMotion, d.loop ? ad::Frac(t0) : math::Clamp01(t0));
    *motion += v * (played * motionWeight);
    *turn += m.angular * played * motionWeight;
  }

  if (fireEvents && !d.events.empty()) {
    // Event times of play k sit at k + time; the window is (t0, t1], closed at t0 on entry.
    auto crossed = [&](double at) { return (at > t0 || (run.fresh && at >= t0)) && at <= t1; };
    // Time goes on growing past 1 here, but each event has a single instant, so the moving window
    // meets it once per entry.
    if (!d.loop) {
      for (const AnimationEvent& e : d.events)
        if (crossed(e.time)) events_.push_back({&e});
    } else {
      // Starts one play back because time 1 of a play is the same instant as time 0 of the next.
      // On entry at 2.0, an event at time 1 is found with k = 1.
      const double firstPlay = std::max(0.0, std::floor(t0) - 1);
      int loops = 0;
      // Bounds the plays looked at, not the time advanced: from 5.5 it covers plays 4 to 12, and a
      // jump to 30.2 drops the events of plays 13 to 30.
      for (double k = firstPlay; k <= std::floor(t1) && loops < kMaxEventLoopsPerUpdate + 1; k += 1, ++loops)
        for (const AnimationEvent& e : d.events)
          if (crossed(k + e.time)) events_.push_back({&e});
    }
  }
  // Keeps the start of this step, from which ExitReached tells whether an exit point was jumped
  // over.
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
  // Measured from the start of the state rather than within a play: an exit time of 2.5 on a loop
  // waits for two and a half plays.
  if (e >= 1 || !loop) return now >= e;
  if (ad::Frac(now) >= e) return true;
  // An update that jumped over the point of a play still reaches it.
  return !run.fresh && std::floor(now - e) > std::floor(run.prev - e);
}

bool Animator::ConditionsHold(const ad::CTransition& t) const {
  // All conditions must hold, and an empty list holds at once, leaving the exit time to decide.
  // Triggers are only read here, so one is not lost when another condition fails.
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
            // Equality rounds the threshold, so 2.4 matches the integer 2, while Greater and Less
            // compare with 2.4 as it is.
            ok = v == std::round(c.threshold);
            break;
          case ConditionMode::NotEqual:
            ok = v != std::round(c.threshold);
            break;
          // A mode with no meaning for integers leaves ok false, so the transition cannot be
          // taken.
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
  // During a fade, exit times are measured on the incoming state.
  const StateRun& now = fading ? L.next : L.cur;
  const bool loop = cl.states[static_cast<size_t>(now.state)].def.loop;

  const ad::CTransition* chosen = nullptr;
  for (const ad::CTransition& t : cl.any) {
    // Without this skip, a condition that stays true would restart the target on each update. When
    // no fade runs, next.state is negative and matches no target.
    if (!t.canTransitionToSelf && (t.to == L.cur.state || t.to == L.next.state)) continue;
    if (ExitReached(t, now, loop) && ConditionsHold(t)) {
      chosen = &t;
      break;
    }
  }
  // A state's own transitions wait until a fade is over, so only the layer's any-state
  // transitions, which are tried first, can interrupt one.
  if (!chosen && !fading) {
    for (const ad::CTransition& t : cl.states[static_cast<size_t>(L.cur.state)].transitions) {
      if (ExitReached(t, L.cur, loop) && ConditionsHold(t)) {
        chosen = &t;
        break;
      }
    }
  }
  if (!chosen) return;

  // Only the chosen transition uses up its triggers, and it does so now so that the following
  // layers find them cleared.
  for (const ad::CCondition& c : chosen->conditions)
    if (c.type == AnimatorParameterType::Trigger) params_[static_cast<size_t>(c.param)].b = false;
  StateRun dest;
  dest.state = chosen->to;
  // The new run stands at its offset for the rest of this update and first advances in the next
  // one.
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
// ---- root motion ----

RootMotionHandler* Animator::FindHandler(Behaviour** behaviour) {
  const auto& comps = gameObject().components();
  // The scan is cached and repeated when the number of components changes or the handler has been
  // destroyed. The first match in component order wins, for the handler and for the body alike.
  if (comps.size() != componentCountSeen_ || (handler_ && !handlerBehaviour_)) {
    componentCountSeen_ = comps.size();
    handler_ = nullptr;
    handlerBehaviour_ = nullptr;
    body_ = nullptr;
    for (const auto& c : comps) {
      if (c->isDying()) continue;
      if (!handler_) {
        if (auto* h = dynamic_cast<RootMotionHandler*>(c.get())) {
          // A handler has to be a Behaviour as well, since its enabled state is checked and Guard
          // runs the call on its behalf.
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
  // handler_ is a plain pointer and is returned only while the handle to the same object still
  // reads alive.
  return *behaviour ? handler_ : nullptr;
}

void Animator::ApplyRootMotion(double frameDt, const Vec3& localMotion, double turnDegrees) {
  Transform& tr = transform();
  const Quat rot = tr.rotation();
  const Vec3 delta = math::Rotate(rot, localMotion);
  Quat dq = kQuatIdentity;
  if (turnDegrees != 0) {  // about the object's up axis (a unit vector already)
    // A quaternion holds half the angle: a turn of 90 degrees uses 45, so its real part is about
    // 0.707.
    const double h = turnDegrees * kDeg2Rad * 0.5;
    const Vec3 up = math::Rotate(rot, kVecUp) * std::sin(h);
    dq = Quat(std::cos(h), up.x, up.y, up.z);
  }
  // Stored before the handler runs, so it can read this frame's values. They are filled in even
  // when applyRootMotion is off and nothing moves.
  deltaPosition_ = delta;
  deltaRotation_ = dq;
  velocity_ = frameDt > 0 ? delta / frameDt : kVecZero;

  Behaviour* hb = nullptr;
  // A handler replaces the built-in motion altogether: it is called whatever applyRootMotion says,
  // and also when the delta is zero.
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
    // The base is read from the body again once a physics step has run. With two frames of 0.1
    // before one step, the second asks for 0.2 from the base; starting from the body's position
    // each time would lose the first 0.1.
    if (pendingStep_ != step) {
      pendingPosition_ = rb->position();
      pendingRotation_ = rb->rotation();
      pendingStep_ = step;
    }
    pendingPosition_ += delta;
    if (delta != kVecZero) rb->MovePosition(pendingPosition_);
    if (turnDegrees != 0) {
      // The frame's turn goes on the left because its axis is in world space. Normalizing keeps
      // rounding errors from building up over repeated products.
      pendingRotation_ = math::Normalized(dq * pendingRotation_);
      rb->MoveRotation(pendingRotation_);
    }
    return;
  }
  if (delta != kVecZero) tr.SetPosition(tr.position() + delta);
  if (turnDegrees != 0) tr.SetRotation(dq * rot);
}

// ---- events ----

void Animator::DispatchEvents() {
  if (events_.empty()) return;
  // Operations may do anything: disable this Animator, swap its controller, destroy its object.
  const std::shared_ptr<const ad::Compiled> keep = compiled_;
  std::vector<PendingEvent> list;
  // The events move to a local list because a receiver may cause a rebind, which clears events_ in
  // the middle of the loop; keep holds the asset that the entries point into.
  list.swap(events_);
  const Ref<Animator> self(this);
  for (const PendingEvent& e : list) {
    // Tested before each event, with the handle first because the other checks need a living
    // object. Once one fails, the remaining events are dropped.
    if (!self || isDying() || !isActiveAndEnabled()) break;
    gameObject().SendMessage(e.event->function, e.event->argument);
  }
  // If a receiver destroyed this Animator, its members are gone and only the locals may be used.
  if (self) {
    list.clear();
    if (events_.empty()) events_.swap(list);  // keep the buffer
  }
}

}  // namespace lw
