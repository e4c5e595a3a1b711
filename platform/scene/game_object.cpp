/*
 * Implements the object tree and the calls behaviours make on their own object and engine. A
 * parent, or the scene for roots, owns its objects through unique_ptr, and moves go through
 * DetachFromParent and AdoptChild. Changes to the tree or to the active flags first settle
 * activeInHierarchy_ for the whole subtree, then hand the changed objects to the engine, which
 * makes the callbacks. Objects that are not live yet change silently and get their calls when the
 * engine activates them. Operations are looked up by name in the class info and run under the
 * engine's Guard.
 */
#include "platform/scene/game_object.h"

#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

#include <algorithm>

namespace lw {

void KeepWorldPose(Transform& t, const Vec3& pos, const Quat& rot, const Vec3& lossy);

// ---------------------------------------------------------------- Component

Transform& Component::transform() const { return gameObject_->transform(); }
Scene& Component::scene() const { return gameObject_->scene(); }
Engine& Component::engine() const { return gameObject_->engine(); }
const std::string& Component::name() const { return gameObject_->name(); }
const std::string& Component::tag() const { return gameObject_->tag(); }
bool Component::CompareTag(std::string_view tag) const { return gameObject_->CompareTag(tag); }
// Destroying a single component marks only that component, while destroying an object dooms them
// all; either one counts.
bool Component::isDying() const { return dying_ || gameObject_->isDying(); }

// ---------------------------------------------------------------- Behaviour

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && created_ && gameObject().activeInHierarchy() && !isDying();
}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  GameObject& go = gameObject();
  // The flag is stored even when no call is due. OnBecameActive reads enabled_ later, so a
  // behaviour disabled while its object is hidden or not yet live simply gets no OnEnable then.
  if (!go.live_ || !created_ || !go.activeInHierarchy() || isDying()) return;
  if (enabled)
    engine().NotifyEnable(*this);
  else
    engine().NotifyDisable(*this);
}

void Behaviour::ScheduleCall(std::string_view op, double delay) {
  // Resolved when scheduling, so a wrong name is reported here and not when the call falls due.
  // Operations that take an argument are refused because a scheduled call has none to give.
  const OpEntry* e = classInfo().FindOp(op);
  if (!e || e->arg != ArgKind::None) {
    log().Warn("{} on '{}' has no operation '{}' without arguments to schedule", classInfo().name, name(), op);
    return;
  }
  engine().scheduler().Schedule(*this, *e, delay, 0, false);
}

void Behaviour::ScheduleRepeating(std::string_view op, double firstDelay, double period) {
  const OpEntry* e = classInfo().FindOp(op);
  if (!e || e->arg != ArgKind::None) {
    log().Warn("{} on '{}' has no operation '{}' without arguments to schedule", classInfo().name, name(), op);
    return;
  }
  // Written as a negation so that NaN is caught along with zero and negative periods.
  if (!(period > 0)) {
    log().Warn("{} on '{}': repeat period {} of '{}' is not positive; it is called once", classInfo().name,
               name(), period, op);
    engine().scheduler().Schedule(*this, *e, firstDelay, 0, false);
    return;
  }
  engine().scheduler().Schedule(*this, *e, firstDelay, period, true);
}

void Behaviour::CancelScheduled(std::string_view op) {
  // An empty name means everything to the scheduler, as CancelAllScheduled uses it, so it must not
  // get through from here.
  if (op.empty()) return;
  engine().scheduler().Cancel(*this, op);
}
void Behaviour::CancelAllScheduled() { engine().scheduler().Cancel(*this, {}); }
bool Behaviour::IsScheduled(std::string_view op) const {
  return !op.empty() && engine().scheduler().IsScheduled(*this, op);
}
bool Behaviour::IsScheduled() const { return engine().scheduler().IsScheduled(*this, {}); }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  if (!routine) return {};
  // Only the object has to be active; a disabled behaviour on it may still start routines.
  if (!gameObject().activeInHierarchy() || isDying()) {
    log().Warn("{} on '{}': a routine cannot start while its object is inactive", classInfo().name, name());
    return {};
  }
  return engine().scheduler().Start(*this, std::move(routine));
}
void Behaviour::StopRoutine(const RoutineHandle& handle) { engine().scheduler().Stop(handle); }
void Behaviour::StopAllRoutines() {
  // The count spares the scheduler a search; OnBecameInactive comes here for each behaviour it
  // hides, and many have no routine.
  if (routineCount_ > 0) engine().scheduler().StopAllOf(*this);
}

bool Behaviour::CallOp(std::string_view op, const MsgArg& arg) {
  const OpEntry* e = classInfo().FindOp(op);
  if (!e) {
    log().Warn("{} on '{}' has no operation '{}'", classInfo().name, name(), op);
    return false;
  }
  // Stays true if the operation throws, since the assignment is then never reached. The result
  // therefore says that the operation exists and took the argument, not that it succeeded.
  bool ok = true;
  engine().Guard(*this, e->name.c_str(), [&] { ok = e->call(*this, arg); });
  if (!ok) log().Warn("{}.{} on '{}' does not take the argument {}", classInfo().name, op, name(), MsgArgText(arg));
  return ok;
}

Log& Behaviour::log() const { return engine().log(); }
const Time& Behaviour::time() const { return engine().time(); }
Random& Behaviour::random() const { return engine().random(); }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Scene& scene, std::string name) : name_(std::move(name)), scene_(&scene) {
  // Set up by hand instead of through AttachComponent, so the transform is the first component.
  // The destructor pops from the back, which frees it last, after the components that may use it.
  auto t = std::unique_ptr<Transform>(new Transform());
  t->gameObject_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Children first, then components in reverse order of addition.
  children_.clear();
  while (!components_.empty()) components_.pop_back();
}

Engine& GameObject::engine() const { return scene_->engine(); }

void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer > 31) {
    engine().log().Warn("layer {} of '{}' is outside 0..31; kept {}", layer, name_, layer_);
    return;
  }
  if (layer == layer_) return;
  layer_ = layer;
  NotifyWatchers();
}

// The link lives inside the watcher, so adding allocates nothing, but a watcher can be in one list
// at a time and must be removed before it goes away. The newest comes first.
void GameObject::AddWatcher(ObjectWatcher& w) {
  w.next_ = watchers_;
  watchers_ = &w;
}

// Walks the links themselves, so removing the head needs no special case. A watcher that is not in
// the list is left untouched.
void GameObject::RemoveWatcher(ObjectWatcher& w) {
  for (ObjectWatcher** at = &watchers_; *at; at = &(*at)->next_)
    if (*at == &w) {
      *at = w.next_;
      w.next_ = nullptr;
      return;
    }
}

// Collects only objects whose effective state flips, parents before children, which is also the
// order of the callbacks. A child switched off by itself does not appear when its parent is shown.
void GameObject::RecomputeActive(bool parentActive, std::vector<GameObject*>& changed) {
  bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    changed.push_back(this);
  }
  for (const auto& c : children_) c->RecomputeActive(now, changed);
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  std::vector<GameObject*> changed;
  RecomputeActive(parent_ ? parent_->activeInHierarchy_ : true, changed);
  Engine& e = engine();
  // Only changes of live objects are news; a scene under construction is not shown yet.
  if (e.onActiveChanged && live_ && !dying_) e.onActiveChanged(*this);
  // By now the flags of the whole subtree are settled, so callbacks see a consistent tree. Under
  // an inactive parent nothing flips and changed is empty: the own flag is kept for when the
  // parent is shown.
  if (!live_ || dying_ || changed.empty()) return;
  if (active)
    e.OnBecameActive(changed);
  else
    e.OnBecameInactive(changed);
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    engine().log().Warn("'{}' has no child {} (it has {})", Path(), index, childCount());
    return nullptr;
  }
  return children_[static_cast<size_t>(index)].get();
}

int GameObject::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

void GameObject::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  int from = GetSiblingIndex();
  // Out-of-range positions go to the nearest end: -1 becomes the first place, 99 the last.
  int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  auto self = std::move(list[static_cast<size_t>(from)]);
  list.erase(list.begin() + from);
  // The target is the place in the finished list, so no shift is needed after the erase: moving A
  // to 2 in A B C D leaves B C D, then gives B C A D.
  list.insert(list.begin() + to, std::move(self));
}

void GameObject::SetAsLastSibling() {
  const auto& list = parent_ ? parent_->children_ : scene_->roots_;
  SetSiblingIndex(static_cast<int>(list.size()) - 1);
}

// The caller receives ownership, and dropping the result frees the object with its subtree. scene_
// is left as it was, and no active flags are recomputed.
std::unique_ptr<GameObject> GameObject::DetachFromParent() {
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      auto self = std::move(*it);
      list.erase(it);
      parent_ = nullptr;
      return self;
    }
  }
  return nullptr;
}

// Links the child in and nothing more; scene pointers and active flags are up to the caller. An
// index that is negative or past the end appends.
void GameObject::AdoptChild(std::unique_ptr<GameObject> child, int index) {
  child->parent_ = this;
  int n = childCount();
  int at = (index < 0 || index > n) ? n : index;
  children_.insert(children_.begin() + at, std::move(child));
}

void GameObject::SetSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (const auto& c : children_) c->SetSceneRecursive(scene);
}

// An object counts as its own descendant, so SetParent also refuses to put an object under itself.
bool GameObject::IsDescendantOf(const GameObject& ancestor) const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (o == &ancestor) return true;
  return false;
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsDescendantOf(*this)) {
    engine().log().Warn("cannot make '{}' a child of its own descendant '{}'", Path(), parent->Path());
    return;
  }
  // The world pose has to be read while the old parent is still in place; after the detach it
  // could not be recovered.
  Vec3 pos = transform_->position();
  Quat rot = transform_->rotation();
  Vec3 lossy = transform_->lossyScale();

  auto self = DetachFromParent();
  if (!self) return;
  if (parent) {
    // A subtree shares one scene, so moving under a parent elsewhere takes all descendants along.
    // With a null parent the object becomes a root of the scene it is already in.
    if (parent->scene_ != scene_) SetSceneRecursive(parent->scene_);
    parent->AdoptChild(std::move(self), -1);
  } else {
    scene_->roots_.push_back(std::move(self));
  }
  transform_->MarkDirty();
  if (worldPositionStays) KeepWorldPose(*transform_, pos, rot, lossy);

  std::vector<GameObject*> changed;
  RecomputeActive(parent_ ? parent_->activeInHierarchy_ : true, changed);
  if (!live_ || dying_ || changed.empty()) return;
  // The whole batch flips the same way as this object, because a descendant can change only if
  // this one did. Moving a visible object under a hidden parent thus ends in disable calls.
  if (activeInHierarchy_)
    engine().OnBecameActive(changed);
  else
    engine().OnBecameInactive(changed);
}

// Follows names one level at a time: "Arm/Hand" takes the first direct child called Arm, then
// looks for Hand among its children only, without trying a second Arm. Inactive children are found
// too.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& c : cur->children_)
      if (c->name_ == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // An empty path never leaves the starting object and gives null, not the object itself.
  return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

std::string GameObject::Path() const {
  if (!parent_) return name_;
  return parent_->Path() + "/" + name_;
}

Component& GameObject::AttachComponent(std::unique_ptr<Component> c) {
  // The back pointer comes first, as the registration and callbacks below may already ask the
  // component for its object.
  c->gameObject_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  if (auto* b = dynamic_cast<Behaviour*>(&ref)) {
    Engine& e = engine();
    e.RegisterBehaviour(*b);
    // On an object that is not live or not active, creation waits until ActivateSubtrees or
    // OnBecameActive reaches it.
    if (live_ && activeInHierarchy_ && !dying_) e.NotifyCreatedAndEnabled(*b);
  }
  return ref;
}

// Reaches the behaviours of this object only, disabled ones included, and passes silently over
// those without the operation, where CallOp would warn.
void GameObject::SendMessage(std::string_view op, const MsgArg& arg) {
  if (!activeInHierarchy_ || dying_) return;
  // By index: an operation may add components to this object.
  for (size_t i = 0; i < components_.size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(components_[i].get());
    // Tested on each turn, so an operation that destroys the object keeps the message from its
    // remaining behaviours.
    if (!b || b->isDying()) continue;
    const OpEntry* e = b->classInfo().FindOp(op);
    if (!e) continue;
    bool ok = true;
    engine().Guard(*b, e->name.c_str(), [&] { ok = e->call(*b, arg); });
    if (!ok)
      engine().log().Warn("{}.{} on '{}' does not take the argument {}", b->classInfo().name, op, name_,
                          MsgArgText(arg));
  }
}

}  // namespace lw
