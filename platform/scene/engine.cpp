/*
 * Runs the game frame by frame and carries behaviours from creation to destruction. RunFrame sets
 * the clocks, then calls subsystems, pending starts, the phase lists and the scheduler in a fixed
 * order, and frees objects last. New objects pass from BuildPrefab or ReplaceActiveScene through
 * ActivateSubtrees to OnBecameActive, which queues their starts. Destroy only marks and queues;
 * ProcessDestructions hands the queues to DestroyBatch. Flags on the behaviour (created_,
 * enableNotified_, started_, doomed_) are shared by these paths and keep a callback from being
 * delivered twice.
 */
#include "platform/scene/engine.h"

#include <algorithm>
#include <cmath>

namespace lw {

namespace {
// The result is the slot in phaseLists_. RunFrame, RunPhysicsSteps and SetAppPaused use the same
// numbers as literals, so renumbering here means changing them too.
int ListIndex(uint32_t phaseBit) {
  switch (phaseBit) {
    case kPhasePhysicsStep: return 0;
    case kPhaseFrame: return 1;
    case kPhaseAfterFrame: return 2;
    case kPhaseAppPause: return 3;
    case kPhaseLabels: return 4;
  }
  return -1;
}
// RegisterBehaviour indexes phaseLists_ with ListIndex of these values unchecked, so a bit added
// here needs its case there; otherwise the index would be -1.
constexpr uint32_t kListedPhases[kListedPhaseCount] = {kPhasePhysicsStep, kPhaseFrame, kPhaseAfterFrame,
                                                      kPhaseAppPause, kPhaseLabels};
// Longest frame the game clock accepts: after a hitch the game slows down rather than
// jumping ahead.
constexpr double kMaxFrameTime = 1.0 / 3.0;

// Parents come before their children. With activeOnly an inactive object cuts off its whole
// subtree; DestroyBatch passes false, because hidden behaviours that were once created are owed
// their OnDestroy as well.
void CollectBehaviours(GameObject& o, std::vector<Behaviour*>& out, bool activeOnly) {
  if (activeOnly && !o.activeInHierarchy()) return;
  for (const auto& c : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) out.push_back(b);
  for (const auto& ch : o.children()) CollectBehaviours(*ch, out, activeOnly);
}

void CollectObjects(GameObject& o, std::vector<GameObject*>& out) {
  out.push_back(&o);
  for (const auto& ch : o.children()) CollectObjects(*ch, out);
}
}  // namespace

// Game time is a running sum of scaled frame times, so a NaN let in here would stay in it for
// good. Negative scales become 0, which keeps game time from running backwards. The listener hears
// the clamped value and only real changes: -2 while the scale is already 0 is silent.
void Time::SetTimeScale(double scale) {
  if (!std::isfinite(scale)) return;
  if (scale < 0) scale = 0;
  if (scale == timeScale_) return;
  timeScale_ = scale;
  if (onTimeScaleChanged) onTimeScaleChanged(scale);
}

// An empty active scene exists from the start, so activeScene() can be dereferenced before the
// first load. Both scenes are live, so objects instantiated into them are activated at once.
Engine::Engine(EngineConfig config) : random_(config.seed), scheduler_(*this) {
  log_.SetConsoleEnabled(config.consoleLog);
  app_ = std::make_unique<Scene>(*this, "AppScene", -1);
  app_->live_ = true;
  active_ = std::make_unique<Scene>(*this, "", -1);
  active_->live_ = true;
}

// A repeated call, as from the destructor, finds the roots gone and so gives no behaviour its
// calls again, though subsystems do get SceneUnloading once more.
void Engine::Shutdown() {
  TearDown(*active_);
  TearDown(*app_);
}

Engine::~Engine() {
  Shutdown();
  // Left to the implicit member order, subsystems_ would be destroyed before the scenes, as it is
  // declared after them. Resetting the scenes by hand keeps the subsystems there while components
  // are destructed.
  active_.reset();
  app_.reset();
  subsystems_.clear();
}

void Engine::ReportException(const Behaviour& b, const char* phase, const char* what) {
  log_.Error("{}.{} on '{}' threw: {}", b.classInfo().name, phase, b.gameObject().Path(), what);
}

// ---------------------------------------------------------------- behaviour lifecycle

void Engine::RegisterBehaviour(Behaviour& b) {
  b.creationSeq_ = ++behaviourSeq_;
  uint32_t phases = b.classInfo().phases;
  // Appending makes registration order the call order within a phase. A behaviour is listed even
  // while inactive; the passes skip it until it has started.
  for (uint32_t bit : kListedPhases)
    if (phases & bit) phaseLists_[ListIndex(bit)].push_back(&b);
}

// The flag is set before the call, so an OnEnable that disables its own behaviour still gets the
// matching OnDisable. startQueued_ keeps one queue entry however often the behaviour is switched
// off and on before its start. A throwing OnEnable is logged and the start is queued all the same.
void Engine::NotifyEnable(Behaviour& b) {
  if (b.enableNotified_) return;
  b.enableNotified_ = true;
  Guard(b, "OnEnable", [&] { b.OnEnable(); });
  if (!b.started_ && !b.startQueued_) {
    b.startQueued_ = true;
    pendingStarts_.push_back(&b);
  }
}

// Acts only when OnEnable was delivered before, so hiding, disabling and destroying the same
// behaviour in one frame adds up to a single OnDisable.
void Engine::NotifyDisable(Behaviour& b) {
  if (!b.enableNotified_) return;
  b.enableNotified_ = false;
  Guard(b, "OnDisable", [&] { b.OnDisable(); });
}

void Engine::NotifyCreatedAndEnabled(Behaviour& b) {
  if (!b.created_) {
    b.created_ = true;
    Guard(b, "OnCreate", [&] { b.OnCreate(); });
  }
  // Tested after OnCreate on purpose: that call may have disabled the behaviour, hidden its object
  // or destroyed it.
  if (b.enabled_ && b.gameObject().activeInHierarchy() && !b.isDying()) NotifyEnable(b);
}

void Engine::ActivateSubtrees(const std::vector<GameObject*>& roots) {
  std::vector<GameObject*> all;
  for (GameObject* r : roots) CollectObjects(*r, all);
  // Inactive objects become live too, or a later SetActive on them would return before notifying
  // anyone. The whole batch is marked before the first callback runs.
  for (GameObject* o : all) o->live_ = true;
  std::vector<GameObject*> active;
  for (GameObject* o : all)
    if (o->activeInHierarchy()) active.push_back(o);
  OnBecameActive(active);
}

void Engine::OnBecameActive(const std::vector<GameObject*>& objects) {
  // Creation calls for the whole batch first, then enable calls: a behaviour's OnEnable may
  // rely on every sibling having been created.
  std::vector<Behaviour*> list;
  for (GameObject* o : objects)
    for (const auto& c : o->components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) list.push_back(b);
  // Handles instead of raw pointers, because a callback may bring down objects that are further
  // along in the list; their handles then read null and are skipped.
  std::vector<Ref<Behaviour>> refs(list.begin(), list.end());
  for (auto& r : refs) {
    Behaviour* b = r.get();
    // Checked afresh for each entry, since an earlier OnCreate can hide or destroy a later one.
    // One hidden here keeps created_ false and is created when its object next becomes active. On
    // reactivation created_ is already true, so only the enable pass acts.
    if (!b || b->created_ || b->isDying() || !b->gameObject().activeInHierarchy()) continue;
    b->created_ = true;
    Guard(*b, "OnCreate", [&] { b->OnCreate(); });
  }
  for (auto& r : refs) {
    Behaviour* b = r.get();
    if (!b || !b->created_ || !b->enabled_ || b->isDying() || !b->gameObject().activeInHierarchy()) continue;
    NotifyEnable(*b);
  }
}

void Engine::OnBecameInactive(const std::vector<GameObject*>& objects) {
  // Gathered before any callback, as an OnDisable may change the component lists being walked.
  std::vector<Ref<Behaviour>> refs;
  for (GameObject* o : objects)
    for (const auto& c : o->components())
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) refs.emplace_back(b);
  for (auto& r : refs) {
    Behaviour* b = r.get();
    if (!b) continue;
    // Routines belong to active objects only; scheduled calls survive hiding.
    b->StopAllRoutines();
    NotifyDisable(*b);
  }
}

void Engine::RunPendingStarts() {
  if (pendingStarts_.empty()) return;
  // The batch runs from a spare list that keeps its room, so a light switched on for the first
  // time in play (its start queued) does not allocate; a start that queues more starts while
  // this runs gets a list of its own.
  std::vector<Ref<Behaviour>> batch = std::move(startBatch_);
  batch.clear();
  // After the swap pendingStarts_ holds the emptied spare buffer, so starts queued by the calls
  // below collect there and wait for the next run.
  batch.swap(pendingStarts_);
  for (auto& r : batch) {
    Behaviour* b = r.get();
    if (!b) continue;
    b->startQueued_ = false;
    // Disabled again before its start came: it is queued again when next enabled.
    if (b->started_ || !b->enableNotified_ || b->isDying()) continue;
    // Set before the call, so that an OnStart which switches its behaviour off and on does not
    // queue a second start.
    b->started_ = true;
    Guard(*b, "OnStart", [&] { b->OnStart(); });
    // SetAppPaused passes over behaviours that have not started, so listeners get their opening
    // notice here.
    if ((b->classInfo().phases & kPhaseAppPause) && !b->isDying())
      Guard(*b, "OnAppPause", [&] { b->OnAppPause(false); });
  }
  batch.clear();
  // A nested run may have left its own buffer in startBatch_; the roomier of the two is kept.
  if (batch.capacity() > startBatch_.capacity()) startBatch_ = std::move(batch);
}

// Walks by index because a callback that adds behaviours can reallocate the list. The list must
// not shrink meanwhile: CompactPhaseLists runs from DestroyBatch and TearDown, which is one reason
// destruction waits for the end of the frame.
void Engine::RunPhase(int listIndex, void (Behaviour::*fn)()) {
  auto& list = phaseLists_[listIndex];
  // Behaviours added during the pass have not started, so they are not due anyway.
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (!b->started_ || !b->enableNotified_ || b->isDying()) continue;
    try {
      (b->*fn)();
    } catch (const std::exception& e) {
      ReportException(*b, "phase", e.what());
    } catch (...) {
      ReportException(*b, "phase", "unknown exception");
    }
  }
}

// ---------------------------------------------------------------- the frame

void Engine::RunFrame(double realTimeNow, const std::function<void()>& onFrameStart) {
  inFrame_ = true;
  // A real clock that steps backwards counts as no time passed.
  double realDt = firstFrame_ ? 0.0 : std::max(0.0, realTimeNow - lastRealTime_);
  firstFrame_ = false;
  lastRealTime_ = realTimeNow;

  time_.frameCount_++;
  time_.realTime_ = realTimeNow;
  time_.unscaledFrameTime_ = realDt;
  // The cap comes before the scale: a 2 s hitch at scale 0.5 gives 1/3 * 0.5, about 0.167 s of
  // game time, while unscaledFrameTime_ keeps the full 2 s.
  time_.frameTime_ = std::min(realDt, kMaxFrameTime) * time_.timeScale_;
  time_.gameTime_ += time_.frameTime_;
  // Moves a fifth of the way to the newest value: from 0.010 with a frame of 0.020 it becomes
  // 0.012.
  time_.smoothFrameTime_ += (time_.frameTime_ - time_.smoothFrameTime_) * 0.2;
  if (onFrameStart) onFrameStart();

  for (auto& [type, s] : subsystems_) s->BeginFrame();
  RunPendingStarts();
  RunPhysicsSteps();

  // Behaviours enabled during the last physics step start here; without this RunPhase would pass
  // them over and their first OnFrame would come a frame late.
  RunPendingStarts();
  RunPhase(1, &Behaviour::OnFrame);

  scheduler_.RunDueCalls();
  scheduler_.ResumeDueRoutines();

  for (auto& [type, s] : subsystems_) s->Animate(time_.frameTime_);
  RunPhase(2, &Behaviour::OnAfterFrame);
  RunPhase(4, &Behaviour::OnLabels);
  for (auto& [type, s] : subsystems_) s->Draw();

  ProcessDestructions();
  // Moved out first, so a task that calls AtEndOfFrame adds to the next frame's list instead of
  // the one being walked.
  auto tasks = std::move(endOfFrame_);
  endOfFrame_.clear();
  for (auto& task : tasks) task();
  // Frees what the tasks themselves destroyed, before the subsystems end the frame.
  ProcessDestructions();
  for (auto& [type, s] : subsystems_) s->EndFrame();
  inFrame_ = false;
}

// Physics time follows game time in whole steps and the remainder carries over: with a step of
// 0.02 and game time 0.05 ahead, two steps run and 0.01 is left for a later frame.
void Engine::RunPhysicsSteps() {
  int steps = 0;
  const double step = Time::kPhysicsStep;
  // The small tolerance keeps rounding in the summed times from delaying a step that is exactly
  // due.
  while (time_.physicsTime_ + step <= time_.gameTime_ + 1e-9) {
    // A capped frame of 1/3 s has 16 steps due; after the eighth, physics time jumps to game time
    // and the others are never made up.
    if (steps == Time::kMaxPhysicsStepsPerFrame) {
      // Too far behind: drop the rest rather than spiral.
      time_.physicsTime_ = time_.gameTime_;
      break;
    }
    ++steps;
    time_.physicsTime_ += step;
    time_.physicsSteps_++;
    time_.inPhysicsStep_ = true;
    RunPendingStarts();
    RunPhase(0, &Behaviour::OnPhysicsStep);
    for (auto& [type, s] : subsystems_) s->PhysicsStep(step);
    // A second loop, so all subsystems have finished stepping before the first one reports on the
    // step.
    for (auto& [type, s] : subsystems_) s->AfterPhysicsStep();
    scheduler_.ResumeAfterPhysicsStep();
    time_.inPhysicsStep_ = false;
  }
}

void Engine::SetAppPaused(bool paused) {
  if (paused == appPaused_) return;
  // Stored before the calls, so a behaviour that reads appPaused() in its callback sees the new
  // state.
  appPaused_ = paused;
  auto& list = phaseLists_[3];
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (!b->started_ || !b->enableNotified_ || b->isDying()) continue;
    Guard(*b, "OnAppPause", [&] { b->OnAppPause(paused); });
  }
  for (auto& [type, s] : subsystems_) s->AppPause(paused);
}

void Engine::SetMasterVolume(double volume) {
  // std::clamp would let NaN through, hence the check ahead of it.
  if (!std::isfinite(volume)) return;
  volume = std::clamp(volume, 0.0, 1.0);
  if (volume == masterVolume_) return;
  masterVolume_ = volume;
  if (onMasterVolumeChanged) onMasterVolumeChanged(volume);
}

// ---------------------------------------------------------------- scenes

Scene& Engine::ReplaceActiveScene(std::string name, int index, const std::function<void(Scene&)>& builder) {
  TearDown(*active_);
  active_.reset();
  active_ = std::make_unique<Scene>(*this, std::move(name), index);
  // Game time runs on across loads; only this mark moves.
  time_.loadGameTime_ = time_.gameTime_;
  if (builder) {
    try {
      // If the builder throws a standard exception, what it had built so far stays in the scene
      // and is activated below.
      builder(*active_);
    } catch (const std::exception& e) {
      log_.Error("building scene '{}' failed: {}", active_->name(), e.what());
    }
  }
  for (auto& [type, s] : subsystems_) s->SceneBuilt(*active_);
  // Live before the callbacks, so a prefab instantiated from an OnCreate is activated by its own
  // BuildPrefab call; the root list below is taken beforehand and does not include it.
  active_->live_ = true;
  std::vector<GameObject*> roots;
  for (const auto& r : active_->roots()) roots.push_back(r.get());
  ActivateSubtrees(roots);
  for (auto& [type, s] : subsystems_) s->SceneActivated(*active_);
  return *active_;
}

void Engine::MakePersistent(GameObject& object) {
  if (object.parent()) {
    log_.Warn("only root objects can survive scene loads; '{}' has a parent", object.Path());
    return;
  }
  if (&object.scene() == app_.get()) return;
  auto self = object.DetachFromParent();
  if (!self) return;
  // Only ownership and the scene pointers change. The object keeps its active state, so no enable
  // or disable calls are made.
  self->SetSceneRecursive(app_.get());
  app_->roots_.push_back(std::move(self));
}

void Engine::TearDown(Scene& scene) {
  scene.unloading_ = true;
  for (auto& [type, s] : subsystems_) s->SceneUnloading(scene);
  // Objects made during teardown (by a destroy call) are torn down in the next round.
  for (int round = 0; round < 8 && !scene.roots_.empty(); ++round) {
    std::vector<GameObject*> objects;
    for (const auto& r : scene.roots_) CollectObjects(*r, objects);
    std::vector<Behaviour*> behaviours;
    for (GameObject* o : objects) {
      // The whole scene is marked before any callback, so a Destroy call on one of these objects
      // from OnDisable or OnDestroy does nothing.
      o->dying_ = true;
      for (const auto& c : o->components()) {
        c->dying_ = true;
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) behaviours.push_back(b);
      }
    }
    // Handles into a dying scene read none before its behaviours hear about it.
    for (GameObject* o : objects) {
      o->InvalidateHandles();
      for (const auto& c : o->components()) c->InvalidateHandles();
    }
    // Raw pointers are needed here, as handles already read none; the objects stay owned by the
    // scene until the roots are cleared below. All OnDisable calls come before the first
    // OnDestroy.
    for (Behaviour* b : behaviours) {
      b->doomed_ = true;
      scheduler_.StopAllOf(*b);
      NotifyDisable(*b);
    }
    for (Behaviour* b : behaviours)
      if (b->created_) {
        b->created_ = false;
        Guard(*b, "OnDestroy", [&] { b->OnDestroy(); });
      }
    // The phase lists hold raw pointers, so doomed behaviours have to leave them before their
    // memory is freed.
    CompactPhaseLists();
    auto roots = std::move(scene.roots_);
    scene.roots_.clear();
    roots.clear();
  }
  scene.live_ = false;
}

void Engine::CompactPhaseLists() {
  for (auto& list : phaseLists_) std::erase_if(list, [](Behaviour* b) { return b->doomed_; });
}

// ---------------------------------------------------------------- objects

GameObject* Engine::BuildPrefab(const Prefab& prefab, Scene* into, GameObject* parent, const Vec3* position,
                                const Quat* rotation) {
  if (!prefab) {
    log_.Error("Instantiate of an empty template '{}'", prefab.name);
    return nullptr;
  }
  // A parent decides the scene, even when another one was passed in.
  Scene& scene = parent ? parent->scene() : into ? *into : *active_;
  // Counts nested builds. When the builder of A instantiates B under itself, B's call returns with
  // the depth still at 1 and skips activation; A's call then activates the whole tree once, fully
  // assembled.
  ++buildDepth_;
  GameObject* root = nullptr;
  try {
    root = &prefab.build(scene);
  } catch (const std::exception& e) {
    log_.Error("building template '{}' failed: {}", prefab.name, e.what());
  }
  --buildDepth_;
  if (!root) return nullptr;
  // The local pose is kept here and any given world pose is applied on top, all before activation,
  // so OnCreate already sees the final placement.
  if (parent) root->SetParent(parent, false);
  if (position) root->transform().SetPosition(*position);
  if (rotation) root->transform().SetRotation(*rotation);
  if (scene.isLive() && !building()) ActivateSubtrees({root});
  return root;
}

GameObject* Engine::Instantiate(const Prefab& prefab, const Vec3& position, const Quat& rotation,
                                GameObject* parent) {
  return BuildPrefab(prefab, nullptr, parent, &position, &rotation);
}

GameObject* Engine::Instantiate(const Prefab& prefab, GameObject* parent) {
  return BuildPrefab(prefab, nullptr, parent, nullptr, nullptr);
}

GameObject* Engine::InstantiateIn(Scene& scene, const Prefab& prefab) {
  return BuildPrefab(prefab, &scene, nullptr, nullptr, nullptr);
}

// The subtree counts as dying from this call on, so phases and tag searches skip it, but it is
// freed only by DestroyBatch. With a delay nothing is marked yet and the object lives on normally:
// a delay of 2 at game time 10 falls due at 12.
void Engine::Destroy(GameObject* object, double delay) {
  if (!object || object->dying_) return;
  if (delay > 0) {
    delayedDestroys_.push_back({time_.gameTime() + delay, object, nullptr});
    return;
  }
  std::vector<GameObject*> all;
  CollectObjects(*object, all);
  for (GameObject* o : all) {
    o->dying_ = true;
    for (const auto& c : o->components()) c->dying_ = true;
  }
  pendingDestroyObjects_.emplace_back(object);
}

void Engine::Destroy(Component* component, double delay) {
  if (!component || component->isDying()) return;
  // GameObject keeps a raw pointer to its transform from construction on, so it can only go
  // together with the object.
  if (dynamic_cast<Transform*>(component)) {
    log_.Warn("the transform of '{}' cannot be removed; destroy the object instead", component->name());
    return;
  }
  if (delay > 0) {
    delayedDestroys_.push_back({time_.gameTime() + delay, nullptr, component});
    return;
  }
  component->dying_ = true;
  pendingDestroyComponents_.emplace_back(component);
}

void Engine::ProcessDestructions() {
  if (!delayedDestroys_.empty()) {
    const double now = time_.frameGameTime();
    std::vector<DelayedDestroy> due;
    for (auto it = delayedDestroys_.begin(); it != delayedDestroys_.end();) {
      if (it->due <= now + 1e-9) {
        due.push_back(std::move(*it));
        it = delayedDestroys_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& d : due) {
      // A handle reads null if its target was freed before the delay ran out. These calls have no
      // delay, so they only fill the pending lists handled below.
      if (d.object) Destroy(d.object.get());
      if (d.component) Destroy(d.component.get());
    }
  }
  // Destroy calls may destroy more: go round until nothing is left.
  for (int round = 0; round < 64 && (!pendingDestroyObjects_.empty() || !pendingDestroyComponents_.empty());
       ++round) {
    // Taken out of the members, so Destroy calls made by callbacks land in fresh lists and form
    // the next round. If the rounds run out, the remainder stays queued for the next call.
    auto objects = std::move(pendingDestroyObjects_);
    auto components = std::move(pendingDestroyComponents_);
    pendingDestroyObjects_.clear();
    pendingDestroyComponents_.clear();
    DestroyBatch(objects, components);
  }
}

void Engine::DestroyBatch(std::vector<Ref<GameObject>>& objects, std::vector<Ref<Component>>& components) {
  std::vector<Behaviour*> behaviours;
  for (auto& r : objects)
    if (GameObject* o = r.get()) CollectBehaviours(*o, behaviours, false);
  for (auto& r : components)
    if (auto* b = dynamic_cast<Behaviour*>(r.get())) behaviours.push_back(b);
  // Drops what an earlier batch handled. A child destroyed before its parent can still appear
  // twice in this list; enableNotified_ and created_ make the second visit harmless.
  std::erase_if(behaviours, [](Behaviour* b) { return b->doomed_; });
  for (Behaviour* b : behaviours) b->doomed_ = true;

  for (Behaviour* b : behaviours) {
    scheduler_.StopAllOf(*b);
    NotifyDisable(*b);
  }
  for (Behaviour* b : behaviours)
    if (b->created_) {
      b->created_ = false;
      Guard(*b, "OnDestroy", [&] { b->OnDestroy(); });
    }
  CompactPhaseLists();

  // Single components go first, while the objects that own them still exist.
  for (auto& r : components) {
    Component* c = r.get();
    if (!c) continue;
    GameObject& go = c->gameObject();
    auto& list = go.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == c) {
        list.erase(it);
        break;
      }
  }
  for (auto& r : objects) {
    GameObject* o = r.get();
    if (!o) continue;  // freed with an ancestor already
    std::vector<GameObject*> all;
    CollectObjects(*o, all);
    for (GameObject* x : all) {
      // Handles into the subtree are cleared before it is freed, so a later entry of this batch
      // that lies inside it reads null.
      x->InvalidateHandles();
      for (const auto& c : x->components()) c->InvalidateHandles();
    }
    auto self = o->DetachFromParent();
    self.reset();
  }
}

GameObject* Engine::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  for (Scene* s : {active_.get(), app_.get()}) {
    s->ForEachObject([&](GameObject& o) {
      // The walk visits the rest of the scene after a match; the test on found keeps the first
      // one.
      if (!found && o.activeInHierarchy() && !o.isDying() && o.CompareTag(tag)) found = &o;
    });
    if (found) return found;
  }
  return nullptr;
}

std::vector<GameObject*> Engine::FindAllWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (Scene* s : {active_.get(), app_.get()})
    s->ForEachObject([&](GameObject& o) {
      if (o.activeInHierarchy() && !o.isDying() && o.CompareTag(tag)) out.push_back(&o);
    });
  return out;
}

}  // namespace lw
