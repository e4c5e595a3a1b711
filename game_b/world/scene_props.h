#pragma once
// Small behaviours game B's scenes attach to objects. Each stands alone; its values come from the
// scene it sits in.
//
//   PELMO_ShakeObject      shakes its object: ShakeCamera(power, seconds) makes every frame add a
//                          random offset in the disc of radius `power` to x and y (the offsets add
//                          up; the object is not put back). Frames of time 0 (a paused game) skip.
//   PELMO_translateNow     glides its object from where it started to the point ten units from the
//                          origin along its forward direction, in `targetTime` seconds of game time
//                          (0 or less: there at once) and stays there.
//   Turn180                a scripted walker: "Walk" at start, the trigger "Turn" `turnAfter` s
//                          later, "Walk" cleared `stopAfter` s after start.
//   stopAnim               a scripted figure at a crossing: a collider tagged "carstop" entering its
//                          trigger sets "stop" on its animation and hides the figure 4 s later.
//   playertimescale        a collider tagged "Player" entering its trigger puts the time scale
//                          back to 1.
//   FP_Shooting            while the primary pointer (mouse or touch) is held, copies `Cardridge`
//                          one unit to the right of the spawn object, at most once every
//                          `ShootingSlowness` seconds of game time. It fires on any press, so it
//                          lives in a demo scene, never in gameplay. Each copy removes itself
//                          `cardridgeLifetime` seconds after it is made.
//   CommonOnScreenControl  a marker on on-screen control objects; no fields, no operations.

#include "platform/animation/animator.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

class PELMO_ShakeObject final : public Behaviour {
  LW_BEHAVIOUR(PELMO_ShakeObject)
 public:
  double shakeTimer = 0;   // seconds of shaking left; at or above 0 the object shakes
  double shakeAmount = 0;  // radius of each step

  void ShakeCamera(float shakePower, float shakeDuration);
  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_ShakeObject>& c);
};

class PELMO_translateNow final : public Behaviour {
  LW_BEHAVIOUR(PELMO_translateNow)
 public:
  static constexpr double kReach = 10;  // the end point's distance from the origin

  Vec3 startPos{0, 0, 0};
  Ref<Transform> target;
  double t = 0;           // progress, 0 to 1 (and past it)
  double targetTime = 1;  // seconds for the whole move

  void OnStart() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_translateNow>& c);
};

class Turn180 final : public Behaviour {
  LW_BEHAVIOUR(Turn180)
 public:
  double turnAfter = 5;
  double stopAfter = 10;
  Ref<Animator> anime;  // unset: the one on this object

  void OnStart() override;
  void Turn();
  void Stop();

  static void Describe(ClassBuilder<Turn180>& c);

 private:
  Animator* Anime();
};

class stopAnim final : public Behaviour {
  LW_BEHAVIOUR(stopAnim)
 public:
  static constexpr double kHideDelay = 4;

  void OnTriggerEnter(Collider& other) override;
  void Hide();

  static void Describe(ClassBuilder<stopAnim>& c) { c.Op("Hide", &stopAnim::Hide); }
};

class playertimescale final : public Behaviour {
  LW_BEHAVIOUR(playertimescale)
 public:
  void OnTriggerEnter(Collider& other) override;
  static void Describe(ClassBuilder<playertimescale>&) {}
};

class FP_Shooting final : public Behaviour {
  LW_BEHAVIOUR(FP_Shooting)
 public:
  double ShootingSlowness = 0.2;
  Ref<GameObject> SpawnPositionCar;
  Prefab Cardridge;
  bool beingHandled = false;
  double cardridgeLifetime = 3;  // seconds each copy lives

  void OnEnable() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<FP_Shooting>& c);

 private:
  Routine Fire(GameObject& spawn);
  WarnOnce warnings_;
};

class CommonOnScreenControl final : public Behaviour {
  LW_BEHAVIOUR(CommonOnScreenControl)
 public:
  static void Describe(ClassBuilder<CommonOnScreenControl>&) {}
};

}  // namespace lw::game_b
