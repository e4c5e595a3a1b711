/*
 * Moves, animates, hides and spawns things in a scene through behaviours that do not call each
 * other. Some work from OnFrame and keep their progress in their own fields. Others wait for their
 * start or a tagged collider and leave later steps to ScheduleCall, which is given the step's
 * name. The press-to-spawn shooter joins a frame step to a routine: beingHandled keeps a second
 * routine from starting until the first has waited out its pause.
 */
#include "game_b/world/scene_props.h"

#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

// ---- shake ----

void PELMO_ShakeObject::ShakeCamera(float shakePower, float shakeDuration) {
  // A NaN or infinite power would spoil the position for good, since each frame adds to the last
  // position; an infinite duration would never run down.
  if (!std::isfinite(shakePower) || !std::isfinite(shakeDuration)) {
    log().Warn("PELMO_ShakeObject: {} ignores a shake of {} for {} s", gameObject().Path(), shakePower,
               shakeDuration);
    return;
  }
  // A new shake replaces the one still running; powers and times are not added together.
  shakeAmount = shakePower;
  shakeTimer = shakeDuration;
}

void PELMO_ShakeObject::OnFrame() {
  const double dt = time().frameTime();
  // A frame of no time (a paused game) neither shakes nor uses up the shake.
  if (!(dt > 0)) return;
  // A timer of exactly 0 still gives one step. With 0.1 s and frames of 0.04 s it goes 0.1, 0.06,
  // 0.02, -0.02: three steps, then none.
  if (!(shakeTimer >= 0)) return;
  const Vec2 offset = random().InsideUnitCircle() * shakeAmount;
  Vec3 p = transform().position();
  p.x += offset.x;
  p.y += offset.y;
  transform().SetPosition(p);
  shakeTimer -= dt;
}

void PELMO_ShakeObject::Describe(ClassBuilder<PELMO_ShakeObject>& c) {
  c.Field("shakeTimer", &PELMO_ShakeObject::shakeTimer).Field("shakeAmount", &PELMO_ShakeObject::shakeAmount);
}

// ---- translate ----

void PELMO_translateNow::OnStart() {
  startPos = transform().position();
  target = &transform();
}

void PELMO_translateNow::OnFrame() {
  // Worked out anew each frame, so turning the object during the glide moves the end point.
  const Vec3 end = transform().forward() * kReach;
  if (!(targetTime > 0)) {  // no time to take: there at once
    t = 1;
    transform().SetPosition(end);
    return;
  }
  if (!(t < time().gameTime())) return;
  t += time().frameTime() / targetTime;
  // The clamp holds the object at the end once t has passed 1. Started at the origin and facing
  // +z, t = 0.25 gives z = 2.5.
  transform().SetPosition(startPos + (end - startPos) * std::clamp(t, 0.0, 1.0));
}

void PELMO_translateNow::Describe(ClassBuilder<PELMO_translateNow>& c) {
  using T = PELMO_translateNow;
  c.Field("startPos", &T::startPos)
      .Field("target", &T::target)
      .Field("t", &T::t)
      .Field("targetTime", &T::targetTime);
}

// ---- scripted walker ----

Animator* Turn180::Anime() {
  // Searched for just while no reference is held, then kept for later calls.
  if (!anime)
    if (Animator* a = GetComponent<Animator>()) anime = a;
  if (Animator* a = anime.get()) return a;
  log().Warn("Turn180: {} has no animation controller", gameObject().Path());
  return nullptr;
}

void Turn180::OnStart() {
  if (Animator* a = Anime()) a->SetBool("Walk", true);
  // Both delays count from here, so a stopAfter below turnAfter clears the walk before the turn is
  // triggered.
  ScheduleCall("Turn", turnAfter);
  ScheduleCall("Stop", stopAfter);
}

void Turn180::Turn() {
  if (Animator* a = Anime()) a->SetTrigger("Turn");
}

void Turn180::Stop() {
  if (Animator* a = Anime()) a->SetBool("Walk", false);
}

void Turn180::Describe(ClassBuilder<Turn180>& c) {
  c.Field("turnAfter", &Turn180::turnAfter)
      .Field("stopAfter", &Turn180::stopAfter)
      .Field("anime", &Turn180::anime);
  c.Op("Turn", &Turn180::Turn).Op("Stop", &Turn180::Stop);
}

// ---- figure at a crossing ----

void stopAnim::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag("carstop")) return;
  if (Animator* a = GetComponent<Animator>()) {
    a->SetBool("stop", true);
  } else {
    log().Warn("stopAnim: {} has no animation controller", gameObject().Path());
  }
  // Scheduled with or without an animation controller, so the figure is hidden either way.
  ScheduleCall("Hide", kHideDelay);
}

void stopAnim::Hide() {
  gameObject().SetActive(false);
}

// ---- time scale reset ----

void playertimescale::OnTriggerEnter(Collider& other) {
  if (other.CompareTag("Player")) engine().time().SetTimeScale(1);
}

// ---- press-to-spawn shooter ----

void FP_Shooting::OnEnable() {
  // A wait cut short by the object going away must not leave the shooter locked.
  beingHandled = false;
}

void FP_Shooting::OnFrame() {
  if (beingHandled) return;
  const Input* in = InputOf(engine());
  if (!in || !(in->GetMouseButton(0) || in->touchCount() > 0)) return;
  // Both pieces are checked before the routine starts, so a missing one never sets the lock.
  GameObject* spawn = SpawnPositionCar.get();
  if (!spawn) {
    warnings_.Warn(log(), "no-spawn", "FP_Shooting: {} has no spawn object", gameObject().Path());
    return;
  }
  if (!Cardridge) {
    warnings_.Warn(log(), "no-cardridge", "FP_Shooting: {} has no cartridge template", gameObject().Path());
    return;
  }
  StartRoutine(Fire(*spawn));
}

Routine FP_Shooting::Fire(GameObject& spawn) {
  beingHandled = true;
  // The spawn object is read before the wait and not after it, so it may go away meanwhile.
  const Transform& at = spawn.transform();
  if (GameObject* copy = engine().Instantiate(Cardridge, at.position() + at.right(), at.rotation()))
    engine().Destroy(copy, cardridgeLifetime);
  co_await WaitSeconds{ShootingSlowness};
  beingHandled = false;
}

void FP_Shooting::Describe(ClassBuilder<FP_Shooting>& c) {
  using T = FP_Shooting;
  c.Field("ShootingSlowness", &T::ShootingSlowness)
      .Field("SpawnPositionCar", &T::SpawnPositionCar)
      .Field("Cardridge", &T::Cardridge)
      .Field("beingHandled", &T::beingHandled)
      .Field("cardridgeLifetime", &T::cardridgeLifetime);
}

}  // namespace lw::game_b
