/*
 * Drives engine sound from a body's speed, and lets a vehicle with a CarController hurt the
 * enemies it hits. Both sound behaviours find their AudioSource once in OnStart and then set pitch
 * and mute every frame; a missing body counts as speed 0. KAVO_TankSound also obeys the mission
 * manager's carAudio, while KAVO_CarSound swaps between the driving source and a separate idle
 * object.
 */
#include "game_a/vehicles/vehicle_sounds.h"

#include "game_a/flow/game_manager.h"
#include "game_a/world/enemies.h"
#include "platform/animation/animation.h"
#include "platform/packages/car_controller.h"

#include <cmath>

namespace lw::game_a {

// ---------------------------------------------------------------- KAVO_TankSound

void KAVO_TankSound::OnStart() {
  audio_ = GetComponent<AudioSource>();
  if (!audio_) log().Warn("KAVO_TankSound '{}': no AudioSource; the engine is silent", gameObject().Path());
  if (!rb) log().Warn("KAVO_TankSound '{}': no rigid body set; the engine idles", gameObject().Path());
}

double KAVO_TankSound::PitchAt(double speed) const {
  const double span = maxVelocity - minVelocity;
  // Equal ends leave no range to follow: the engine stays at its lowest note.
  if (span == 0 || !std::isfinite(span)) return std::min(minPitch, maxPitch);
  // With the default fields, speed 10 gives 0.6 + 10 x 1.0 / 20 = 1.1, and speed 30 runs past
  // maxPitch to 2.1.
  return minPitch + (speed - minVelocity) * (maxPitch - minPitch) / span;
}

void KAVO_TankSound::OnFrame() {
  AudioSource* a = audio_.get();
  if (!a) return;
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  // Without a mission manager the engine stays audible.
  const bool on = m ? m->carAudio : true;
  if (a->enabled() != on) a->SetEnabled(on);
  const double speed = rb ? math::Magnitude(rb->velocity()) : 0;
  const double pitch = PitchAt(speed);
  // A broken velocity or range leaves the last good pitch in place instead of handing NaN to the
  // source.
  if (std::isfinite(pitch)) a->pitch = pitch;
  a->mute = !(speed > kAudibleSpeed);
}

void KAVO_TankSound::OnCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other || other->tag() != "Enemy") return;
  const CarController* drive = GetComponent<CarController>();
  if (!drive) return;  // the tank: nothing happens here
  // The sign is dropped so that reversing into an enemy counts like driving forward.
  const double speed = std::abs(drive->speed());
  if (!(speed > kRunOverSpeed)) return;
  // The collider that was hit may sit below the enemy's behaviour and above its Animator, so one
  // search goes up the hierarchy and the other goes down.
  KAVO_EnemyFireGrounded* enemy = other->GetComponent<KAVO_EnemyFireGrounded>();
  if (!enemy) enemy = other->GetComponentInParent<KAVO_EnemyFireGrounded>();
  Animator* anim = other->GetComponent<Animator>();
  if (!anim) anim = other->GetComponentInChildren<Animator>();
  if (anim) anim->SetTrigger("HitByCar");
  if (!enemy) {
    warnings_.Warn(log(), "no-enemy", "KAVO_TankSound '{}': '{}' is tagged Enemy but has no KAVO_EnemyFireGrounded",
                   gameObject().Path(), other->Path());
    return;
  }
  log().Info("KAVO_TankSound: '{}' runs '{}' over at {:.1f}", gameObject().name(), other->name(), speed);
  // The speed itself is the damage: a hit at 15 takes 15 health, while one at exactly 10 has
  // already returned above.
  enemy->ReduceEnemyHealth(static_cast<float>(speed));
}

void KAVO_TankSound::Describe(ClassBuilder<KAVO_TankSound>& c) {
  c.Field("rb", &KAVO_TankSound::rb).Field("minPitch", &KAVO_TankSound::minPitch);
  c.Field("maxPitch", &KAVO_TankSound::maxPitch).Field("minVelocity", &KAVO_TankSound::minVelocity);
  c.Field("maxVelocity", &KAVO_TankSound::maxVelocity);
}

// ---------------------------------------------------------------- KAVO_CarSound

void KAVO_CarSound::OnStart() {
  audio_ = GetComponent<AudioSource>();
  if (!audio_) log().Warn("KAVO_CarSound '{}': no AudioSource; the engine is silent", gameObject().Path());
  if (!rb) log().Warn("KAVO_CarSound '{}': no rigid body set; the engine idles", gameObject().Path());
  if (!idleAudio) log().Warn("KAVO_CarSound '{}': no idle sound object", gameObject().Path());
}

void KAVO_CarSound::OnFrame() {
  const double speed = rb ? math::Magnitude(rb->velocity()) : 0;
  AudioSource* a = audio_.get();
  if (speed > kIdleSpeed) {
    if (a) {
      // Speed 20 gives 20 x 0.6 / 20 + 1 = 1.6; just above the idle limit of 2 the pitch starts
      // near 1.06.
      a->pitch = speed * 0.6 / 20 + 1;
      a->mute = false;
    }
    // The activeSelf checks here and below keep SetActive to the frames where the state really
    // changes.
    if (idleAudio && idleAudio->activeSelf()) idleAudio->SetActive(false);
  } else {
    if (idleAudio && !idleAudio->activeSelf()) idleAudio->SetActive(true);
    if (a) a->mute = true;
  }
}

void KAVO_CarSound::Describe(ClassBuilder<KAVO_CarSound>& c) {
  c.Field("idleAudio", &KAVO_CarSound::idleAudio).Field("rb", &KAVO_CarSound::rb);
}

}  // namespace lw::game_a
