#pragma once
// Components and behaviours: the parts attached to a game object.
//
// A Behaviour is game logic. The engine calls the phases it overrides (see
// docs/ARCHITECTURE.md for the order of one frame):
//   OnCreate       once, when its object is first active (scene load, Instantiate, AddComponent, show)
//   OnEnable       each time it becomes enabled and active
//   OnStart        once, before its first physics step or frame, after every OnCreate of its batch
//   OnPhysicsStep  every fixed physics step (0.02 s of game time)
//   OnFrame        every frame
//   OnAfterFrame   every frame, after every behaviour's OnFrame, scheduled calls, routines and animation
//   OnLabels       every frame, the immediate-mode label pass
//   OnDisable      each time it stops being enabled and active (also before OnDestroy)
//   OnDestroy      once, when it or its object is freed (only if OnCreate ran)
//   OnAppPause     when the app goes to the background (true) or comes back (false); the first
//                  "not paused" notice comes right after OnStart
//   OnCollision*/OnTrigger*  contact notices after each physics step

#include "platform/core/ref.h"
#include "platform/scene/class_info.h"
#include "platform/scene/routine.h"

#include <string>
#include <string_view>

namespace lw {

class Engine;
class GameObject;
class Scene;
class Transform;
class Log;
class Time;
class Random;
class Collider;
struct Collision;

class Component : public Object {
 public:
  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;
  Scene& scene() const;
  Engine& engine() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view tag) const;

  // Marked for destruction (itself or its object); it gets no further calls.
  bool isDying() const;

  template <class T>
  T* GetComponent() const;

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* gameObject_ = nullptr;
  bool dying_ = false;
};

class Behaviour : public Component {
 public:
  virtual const ClassInfo& classInfo() const = 0;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, its object active in the hierarchy, and created.
  bool isActiveAndEnabled() const;

  // ---- phases ----
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnPhysicsStep() {}
  virtual void OnFrame() {}
  virtual void OnAfterFrame() {}
  virtual void OnLabels() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnAppPause(bool paused) { (void)paused; }
  virtual void OnCollisionEnter(const Collision&) {}
  virtual void OnCollisionStay(const Collision&) {}
  virtual void OnCollisionExit(const Collision&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}

  // ---- scheduled calls of this behaviour's own operations, in game time ----
  // The operation must be registered with Op() in Describe and take no argument.
  void ScheduleCall(std::string_view op, double delay);
  void ScheduleRepeating(std::string_view op, double firstDelay, double period);
  void CancelScheduled(std::string_view op);
  void CancelAllScheduled();
  bool IsScheduled(std::string_view op) const;
  bool IsScheduled() const;

  // ---- resumable routines ----
  // The first segment runs inside this call. A routine stops when its object is
  // deactivated or destroyed, and with its scene.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Calls one of this behaviour's registered operations now. Returns false (with a
  // warning) when the operation is unknown or the argument does not fit.
  bool CallOp(std::string_view op, const MsgArg& arg = {});

  // ---- engine services, for brevity in game code ----
  Log& log() const;
  const Time& time() const;
  Random& random() const;

 protected:
  Behaviour() = default;

 private:
  friend class Engine;
  friend class GameObject;
  friend class Scheduler;
  bool enabled_ = true;
  bool created_ = false;
  bool enableNotified_ = false;  // OnEnable ran and OnDisable has not yet
  bool started_ = false;
  bool startQueued_ = false;
  bool doomed_ = false;          // about to be freed; the phase lists drop it
  int routineCount_ = 0;
  uint64_t creationSeq_ = 0;
};

namespace detail {
template <class T>
uint32_t PhaseMaskOf() {
  uint32_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), decltype(&Behaviour::OnPhysicsStep)>)
    m |= kPhasePhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::OnFrame), decltype(&Behaviour::OnFrame)>) m |= kPhaseFrame;
  if constexpr (!std::is_same_v<decltype(&T::OnAfterFrame), decltype(&Behaviour::OnAfterFrame)>)
    m |= kPhaseAfterFrame;
  if constexpr (!std::is_same_v<decltype(&T::OnAppPause), decltype(&Behaviour::OnAppPause)>)
    m |= kPhaseAppPause;
  if constexpr (!std::is_same_v<decltype(&T::OnLabels), decltype(&Behaviour::OnLabels)>) m |= kPhaseLabels;
  return m;
}
}  // namespace detail

}  // namespace lw
