#pragma once
// The engine: the frame loop, the scenes, object creation and destruction, and the
// services the games reach through their behaviours (time, random, log, scheduler and the
// subsystems that later kinds plug in: physics, animation, input, sound, drawing).
//
// One frame, in order:
//   1. subsystems' BeginFrame (input sampling, pointer events to UI widgets)
//   2. pending OnStart calls (then the first OnAppPause(false))
//   3. physics steps while scaled time allows (fixed 0.02 s, at most 8 a frame, the rest is
//      dropped): pending starts, OnPhysicsStep, subsystems' PhysicsStep, then
//      AfterPhysicsStep (contact notices), then routines waiting for a physics step
//   4. pending starts, OnFrame
//   5. scheduled calls that are due, then routines that are due
//   6. subsystems' Animate
//   7. OnAfterFrame
//   8. OnLabels, subsystems' Draw
//   9. end of frame: delayed destructions that are due, destructions, then end-of-frame
//      tasks (a pending scene load), then subsystems' EndFrame

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "platform/scene/scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace lw {

class Engine;

// A part of the engine that hooks into the frame loop. All hooks are optional.
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void BeginFrame() {}
  virtual void PhysicsStep(double dt) { (void)dt; }
  virtual void AfterPhysicsStep() {}
  virtual void Animate(double dt) { (void)dt; }
  virtual void Draw() {}
  virtual void EndFrame() {}
  virtual void AppPause(bool paused) { (void)paused; }
  // Before a scene's objects get their disable and destroy calls.
  virtual void SceneUnloading(Scene& scene) { (void)scene; }
  // When a scene's builder is done, before its creation calls (what is built from the scene's
  // objects, such as the navigation mesh, is there when its behaviours first run).
  virtual void SceneBuilt(Scene& scene) { (void)scene; }
  // When a scene has become the active one.
  virtual void SceneActivated(Scene& scene) { (void)scene; }
};

struct EngineConfig {
  uint64_t seed = 1;
  bool consoleLog = true;
};

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  // Tears every scene down (disable and destroy calls), the active one first. The engine
  // stays usable for reading but holds no objects; the destructor does this too.
  void Shutdown();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Log& log() { return log_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Random& random() { return random_; }
  Scheduler& scheduler() { return scheduler_; }

  // ---- frames ----
  // Runs one frame. realTimeNow is the real time at the start of this frame (seconds since
  // start); the frame time is its difference to the previous frame's (0 for the first).
  // onFrameStart runs once the frame's clocks are set, before anything else of the frame:
  // where a runner feeds the frame's scripted input.
  void RunFrame(double realTimeNow, const std::function<void()>& onFrameStart = nullptr);
  bool inFrame() const { return inFrame_; }
  // The app went to the background (true) or came back (false): OnAppPause on every
  // listening behaviour, then the subsystems (the settings store flushes there).
  void SetAppPaused(bool paused);
  bool appPaused() const { return appPaused_; }

  // The master (listener) volume, 0..1. App-wide like the time scale: it survives scene loads.
  double masterVolume() const { return masterVolume_; }
  void SetMasterVolume(double volume);
  std::function<void(double)> onMasterVolumeChanged;

  // Display wishes of the games; the window applies them.
  bool screenNeverSleeps() const { return screenNeverSleeps_; }
  void SetScreenNeverSleeps(bool never) { screenNeverSleeps_ = never; }
  int targetFrameRate() const { return targetFrameRate_; }  // -1: the display's rate
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps > 0 ? fps : -1; }

  // The player asked to leave the app: the runner ends the run after this frame (the store
  // flushes as at any end).
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // ---- scenes ----
  Scene& activeScene() { return *active_; }
  Scene& appScene() { return *app_; }
  // Tears the active scene down and builds a new one now: every object is built, then
  // creation calls run for all, then enable calls for all. Scene loading calls this at
  // the end of a frame; tests call it directly.
  Scene& ReplaceActiveScene(std::string name, int index, const std::function<void(Scene&)>& builder);
  // Moves a root object into the app-level scene, which survives loads.
  void MakePersistent(GameObject& object);
  // Work to do at the end of this frame, after destructions (a pending scene load).
  void AtEndOfFrame(std::function<void()> task) { endOfFrame_.push_back(std::move(task)); }

  // ---- objects ----
  // Builds the prefab, places it (world pose; under parent when given) and runs its
  // creation and enable calls before returning. An empty prefab logs an error and gives null.
  GameObject* Instantiate(const Prefab& prefab, const Vec3& position, const Quat& rotation,
                          GameObject* parent = nullptr);
  GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
  // Into a given scene (the app-level scene, for services' own objects).
  GameObject* InstantiateIn(Scene& scene, const Prefab& prefab);
  // Deferred to the end of the frame (or of the frame in which the delay has passed).
  void Destroy(GameObject* object, double delay = 0);
  void Destroy(Component* component, double delay = 0);
  // Active objects only unless asked; the active scene first, then the app-level scene.
  template <class T>
  T* FindObjectOfType(bool includeInactive = false);
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false);
  GameObject* FindWithTag(std::string_view tag);
  std::vector<GameObject*> FindAllWithTag(std::string_view tag);
  // The active object tagged "MainCamera".
  GameObject* mainCameraObject() { return FindWithTag("MainCamera"); }

  // ---- subsystems ----
  template <class T>
  T& AddSubsystem(std::unique_ptr<T> s) {
    T& ref = *s;
    subsystems_.push_back({std::type_index(typeid(T)), std::move(s)});
    return ref;
  }
  template <class T>
  T* GetSubsystem() const {
    for (const auto& [type, s] : subsystems_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(s.get());
    return nullptr;
  }

  // Called for every game object's own-active change and every behaviour call failure;
  // later kinds (the trace) listen here.
  std::function<void(GameObject&)> onActiveChanged;

  // ---- used by the object model ----
  void RegisterBehaviour(Behaviour& b);
  void ActivateSubtrees(const std::vector<GameObject*>& roots);  // creation, then enable calls
  void OnBecameActive(const std::vector<GameObject*>& objects);
  void OnBecameInactive(const std::vector<GameObject*>& objects);
  void NotifyEnable(Behaviour& b);
  void NotifyDisable(Behaviour& b);
  void NotifyCreatedAndEnabled(Behaviour& b);  // a behaviour added to a live, active object
  bool building() const { return buildDepth_ > 0; }
  // Runs fn, logging (not propagating) anything it throws.
  template <class Fn>
  void Guard(const Behaviour& b, const char* phase, Fn&& fn);

 private:
  GameObject* BuildPrefab(const Prefab& prefab, Scene* scene, GameObject* parent, const Vec3* position,
                          const Quat* rotation);
  void RunPendingStarts();
  void RunPhase(int listIndex, void (Behaviour::*fn)());
  void RunPhysicsSteps();
  void ProcessDestructions();
  void DestroyBatch(std::vector<Ref<GameObject>>& objects, std::vector<Ref<Component>>& components);
  void TearDown(Scene& scene);
  void CompactPhaseLists();
  void ReportException(const Behaviour& b, const char* phase, const char* what);

  Log log_;
  Time time_;
  Random random_;
  Scheduler scheduler_;
  std::unique_ptr<Scene> app_;
  std::unique_ptr<Scene> active_;
  std::vector<std::pair<std::type_index, std::unique_ptr<Subsystem>>> subsystems_;

  std::vector<Behaviour*> phaseLists_[kListedPhaseCount];
  std::vector<Ref<Behaviour>> pendingStarts_;
  std::vector<Ref<Behaviour>> startBatch_;  // the spare list RunPendingStarts runs from
  std::vector<Ref<GameObject>> pendingDestroyObjects_;
  std::vector<Ref<Component>> pendingDestroyComponents_;
  struct DelayedDestroy {
    double due;
    Ref<GameObject> object;
    Ref<Component> component;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
  std::vector<std::function<void()>> endOfFrame_;
  uint64_t behaviourSeq_ = 0;
  int buildDepth_ = 0;
  bool inFrame_ = false;
  bool appPaused_ = false;
  bool listsDirty_ = false;
  bool firstFrame_ = true;
  double lastRealTime_ = 0;
  double masterVolume_ = 1;
  bool screenNeverSleeps_ = false;
  int targetFrameRate_ = -1;
  bool quitRequested_ = false;
};

// ---- templates ----

template <class Fn>
void Engine::Guard(const Behaviour& b, const char* phase, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ReportException(b, phase, e.what());
  } catch (...) {
    ReportException(b, phase, "unknown exception");
  }
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  for (Scene* s : {active_.get(), app_.get()}) {
    for (const auto& root : s->roots()) {
      if (root->isDying()) continue;
      auto found = root->GetComponentsInChildren<T>(includeInactive);
      for (T* t : found)
        if (!t->isDying()) out.push_back(t);
    }
  }
  return out;
}

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) {
  for (Scene* s : {active_.get(), app_.get()}) {
    for (const auto& root : s->roots()) {
      if (root->isDying()) continue;
      if (T* t = root->GetComponentInChildren<T>(includeInactive)) return t;
    }
  }
  return nullptr;
}

}  // namespace lw
