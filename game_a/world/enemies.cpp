/*
 * Runs the enemies of game A and their deaths: a gunman, a rocket helicopter, a wreckable car, a
 * waypoint driver and an obstacle that hurts the player. The shooters take their target from the
 * mission manager's activePlayer, so they follow the player into a vehicle. Damage comes in
 * through the Reduce methods; when health runs out they set `dead`, report to the manager and
 * schedule the object's removal. The gunman and the car play a death voice when they are
 * destroyed. Most links are optional, and a missing one skips only its own effect.
 */
#include "game_a/world/enemies.h"

#include "game_a/flow/game_manager.h"
#include "shell/death_voices.h"

#include <cmath>

namespace lw::game_a {

namespace {

KAVO_GameManager1* Manager() { return KAVO_GameManager1::instance.get(); }

void ReportDeath() {
  // Without a manager the death goes uncounted, but the caller's clean-up still runs.
  if (KAVO_GameManager1* m = Manager()) m->updateSubObjective();
}

void DeathVoice() {
  if (RandomDeathVOManager* v = RandomDeathVOManager::instance.get()) v->PlayRandomDeathVOs();
}

// Turns `t` to look along `dir`, about the vertical only when `yawOnly`; a zero direction keeps it.
void Face(Transform& t, Vec3 dir, bool yawOnly) {
  // Flattening the direction keeps a gunman upright when the target is above or below him. A
  // target straight overhead then leaves a zero direction, and the current rotation passed as the
  // fallback is kept.
  if (yawOnly) dir.y = 0;
  t.SetRotation(math::LookRotation(dir, kVecUp, t.rotation()));
}

}  // namespace

// ---------------------------------------------------------------- gunman

void KAVO_EnemyFireGrounded::OnStart() {
  audio_ = GetComponent<AudioSource>();
  anim_ = GetComponent<Animator>();
  if (!anim_) anim_ = gameObject().GetComponentInChildren<Animator>();
}

void KAVO_EnemyFireGrounded::OnFrame() {
  KAVO_GameManager1* m = Manager();
  // An empty activePlayer does not clear the target: the gunman goes on aiming at the last one he
  // had.
  if (m && m->activePlayer) target = m->activePlayer;
  if (m && m->gameOver) {
    StopShooting(true);
    return;
  }
  GameObject* t = target.get();
  if (!t) return;
  const Vec3 at = t->transform().position();
  if (GameObject* bar = mainCanvas.get()) Face(bar->transform(), at - bar->transform().position(), false);
  playerPos = at - transform().position();
  // maxRange is compared with the squared distance, which saves a square root: a value of 400
  // reaches 20 units.
  isInRange = math::SqrMagnitude(playerPos) < maxRange;
  if (!isInRange) {
    StopShooting(true);
    return;
  }
  // A dead gunman stays in the scene until his removal is due; from here on he neither turns nor
  // fires.
  if (dead) return;
  Face(transform(), playerPos, lockToYaxis);
  const double now = time().gameTime();
  // The rate is counted twice, here and after the shot: with fireRate 1, a shot at 10 s stores 11,
  // and the next needs a time past 12.
  if (now > nextFireTime + fireRate) {
    nextFireTime = now;
    const Transform& muzzle = bulletSpawnLocation ? *bulletSpawnLocation : transform();
    if (bullet) engine().Instantiate(bullet, muzzle.position(), muzzle.rotation());
    nextFireTime += fireRate;
  }
  // The gun sound has its own timer, so it keeps its rhythm whatever the bullets do, even with no
  // bullet template set.
  if (now > nextFireTimeSound + fireRateSound) {
    nextFireTimeSound = now;
    if (AudioSource* a = audio_.get(); a && gunSound) a->PlayOneShot(gunSound, 0.2);
    nextFireTimeSound += fireRateSound;
  }
  // StopShooting sets this latch again, so the animation starts once on each return to range
  // rather than every frame.
  if (triggerAnime) {
    triggerAnime = false;
    StartShooting();
  }
}

void KAVO_EnemyFireGrounded::StartShooting() {
  startFire = true;
  Animator* a = anim_.get();
  if (!a) return;
  a->SetBool("Shoot", true);
  // One cycle at a time: the stop halfway through a cycle asks for a start next frame, which
  // turns the animation back on but leaves the running cycle to go on.
  if (cycling()) return;
  cycleSeconds_ = random().Range(1, 5);
  // One draw times both halves: with 3, CycleOff runs after 3 s and schedules CycleOn 3 s after
  // that.
  ScheduleCall("CycleOff", cycleSeconds_);
}

void KAVO_EnemyFireGrounded::StopShooting(bool cancelCycle) {
  startFire = false;
  if (Animator* a = anim_.get()) a->SetBool("Shoot", false);
  triggerAnime = true;
  // Leaving range, game over and death cancel the pending calls; a CycleOn left over would switch
  // the shooting animation back on. CycleOff passes false because it is itself part of the cycle.
  if (cancelCycle) {
    CancelScheduled("CycleOff");
    CancelScheduled("CycleOn");
  }
}

void KAVO_EnemyFireGrounded::CycleOff() {
  StopShooting(false);
  ScheduleCall("CycleOn", cycleSeconds_);
}

void KAVO_EnemyFireGrounded::CycleOn() { StartShooting(); }

void KAVO_EnemyFireGrounded::ReduceEnemyHealth(float damage) {
  // NaN would spread into enemyHealth and fail the `> 0` test below, killing the gunman at once.
  if (!std::isfinite(damage)) {
    log().Warn("KAVO_EnemyFireGrounded: {} ignored a non-finite damage", gameObject().Path());
    return;
  }
  enemyHealth -= damage;
  if (Slider* s = healthSlider.get()) s->value = enemyHealth;
  // Later hits still lower the health and the slider, but the `dead` latch lets the death steps
  // below run only once.
  if (enemyHealth > 0 || dead) return;
  dead = true;
  StopShooting(true);
  if (Animator* a = anim_.get()) a->SetTrigger("Dead");
  if (mainCanvas) mainCanvas->SetActive(false);
  // The body lies around until its removal, so its collider goes now. Only one is switched off:
  // the box is tried when there is no capsule.
  if (auto* capsule = GetComponent<CapsuleCollider>()) {
    capsule->SetEnabled(false);
  } else if (auto* box = GetComponent<BoxCollider>()) {
    box->SetEnabled(false);
  }
  if (GameObject* group = gameObject().parent())
    log().Info("KAVO_EnemyFireGrounded: {} is down and leaves {}", gameObject().name(), group->name());
  // Leaving the group comes before ReportDeath, so whatever the report triggers already finds the
  // group one child smaller.
  gameObject().SetParent(nullptr);
  ReportDeath();
  if (useBlastOnDeath && blast) {
    if (GameObject* b = engine().Instantiate(blast, transform().position(), transform().rotation()))
      engine().Destroy(b, 2);
  }
  engine().Destroy(&gameObject(), destroyEnemyAfterDeathIn);
}

// The voice is tied to removal, so it comes destroyEnemyAfterDeathIn seconds after the fall, not
// with it.
void KAVO_EnemyFireGrounded::OnDestroy() { DeathVoice(); }

void KAVO_EnemyFireGrounded::Describe(ClassBuilder<KAVO_EnemyFireGrounded>& c) {
  c.Field("fireRate", &KAVO_EnemyFireGrounded::fireRate)
      .Field("fireRateSound", &KAVO_EnemyFireGrounded::fireRateSound)
      .Field("maxRange", &KAVO_EnemyFireGrounded::maxRange)
      .Field("enemyHealth", &KAVO_EnemyFireGrounded::enemyHealth)
      .Field("destroyEnemyAfterDeathIn", &KAVO_EnemyFireGrounded::destroyEnemyAfterDeathIn)
      .Field("useBlastOnDeath", &KAVO_EnemyFireGrounded::useBlastOnDeath)
      .Field("lockToYaxis", &KAVO_EnemyFireGrounded::lockToYaxis)
      .Field("startFire", &KAVO_EnemyFireGrounded::startFire)
      .Field("isInRange", &KAVO_EnemyFireGrounded::isInRange)
      .Field("dead", &KAVO_EnemyFireGrounded::dead)
      .Field("triggerAnime", &KAVO_EnemyFireGrounded::triggerAnime);
  c.Op("ReduceEnemyHealth", &KAVO_EnemyFireGrounded::ReduceEnemyHealth)
      .Op("CycleOff", &KAVO_EnemyFireGrounded::CycleOff)
      .Op("CycleOn", &KAVO_EnemyFireGrounded::CycleOn);
}

// ---------------------------------------------------------------- helicopter

void KAVO_EnemyHeliShooter::OnCreate() { body_ = gameObject().parent(); }

void KAVO_EnemyHeliShooter::OnPhysicsStep() {
  KAVO_GameManager1* m = Manager();
  // Unlike the gunman, the helicopter drops its target as soon as the manager has no active
  // player, and OnFrame then holds fire.
  target = m ? m->activePlayer : Ref<GameObject>();
  GameObject* t = target.get();
  if (!t) return;
  playerPos = t->transform().position() - transform().position();
  Face(transform(), playerPos, false);
}

void KAVO_EnemyHeliShooter::OnFrame() {
  if (_curRocketReload > 0) _curRocketReload -= time().frameTime();
  // playerPos is left over from the last physics step and goes stale without a target, hence the
  // test of `target` first. maxRange is again a squared distance.
  isInRange = target && math::SqrMagnitude(playerPos) < maxRange;
  if (isInRange) Fire();
}

void KAVO_EnemyHeliShooter::Fire() {
  if (_curRocketReload > 0) return;
  Transform* launcher = WeaponsPivot.empty() ? nullptr : WeaponsPivot[0].get();
  if (!launcher) {
    log().Warn("KAVO_EnemyHeliShooter: {} has no launcher (WeaponsPivot 0)", gameObject().Path());
    // The reload starts here too, so the warning comes once per reload instead of every frame.
    _curRocketReload = RocketReloadTime;
    return;
  }
  // LaunchAfter reads the launcher from this field after its wait, so it must be set before the
  // routine starts.
  pivot = launcher;
  if (Physics* physics = Physics::Of(engine())) {
    // The ray finds what lies ahead, and the delay grows with its distance: a hit at 100 units
    // waits twice as long as one at 50. With no hit no rocket is launched, yet the reload below
    // still starts.
    if (auto hit = physics->Raycast(launcher->position(), launcher->forward())) {
      ++pending_;
      StartRoutine(LaunchAfter(hit->distance * kDelayPerUnit));
    }
  }
  _curRocketReload = RocketReloadTime;
}

Routine KAVO_EnemyHeliShooter::LaunchAfter(double seconds) {
  co_await WaitSeconds{seconds};
  // Counted down before the launcher is checked, so a launch that comes to nothing does not stay
  // pending. The position is read only now, so the rocket leaves from where the launcher has moved
  // to.
  --pending_;
  Transform* launcher = pivot.get();
  if (launcher && rocket) engine().Instantiate(rocket, launcher->position(), launcher->rotation());
}

void KAVO_EnemyHeliShooter::ReduceEnemyHeliHealth(float damage) {
  if (!std::isfinite(damage)) return;
  heliHealth -= damage;
  if (heliHealth > 0) return;
  heliHealth = 0;
  const bool first = !dead;
  dead = true;
  ReportDeath();
  if (!first) return;
  // The helicopter is its group's child: removing it (with this shooter on it) empties its place
  // in the group.
  GameObject* heli = body_ ? body_.get() : &gameObject();
  log().Info("KAVO_EnemyHeliShooter: {} is shot down", heli->name());
  engine().Destroy(heli, kRemoveDelay);
}

void KAVO_EnemyHeliShooter::Describe(ClassBuilder<KAVO_EnemyHeliShooter>& c) {
  c.Field("RocketReloadTime", &KAVO_EnemyHeliShooter::RocketReloadTime)
      .Field("maxRange", &KAVO_EnemyHeliShooter::maxRange)
      .Field("heliHealth", &KAVO_EnemyHeliShooter::heliHealth)
      .Field("dead", &KAVO_EnemyHeliShooter::dead)
      .Field("_curRocketReload", &KAVO_EnemyHeliShooter::_curRocketReload)
      .Field("isInRange", &KAVO_EnemyHeliShooter::isInRange);
  c.Op("ReduceEnemyHeliHealth", &KAVO_EnemyHeliShooter::ReduceEnemyHeliHealth);
}

// ---------------------------------------------------------------- enemy car

void KAVO_CarDamage::ReduceCarHealth(float damage) {
  if (!std::isfinite(damage)) return;
  health -= damage;
  // The latch keeps hits on the wreck from repeating the blast and the report while it waits for
  // removal.
  if (health > 0 || dead) return;
  dead = true;
  if (blast) {
    if (GameObject* b = engine().Instantiate(blast, transform().position(), transform().rotation()))
      engine().Destroy(b, kBlastLife);
  }
  if (useAnimation) {
    // The destruction animation is looked for on child 0 alone, so the order of the car's children
    // matters when useAnimation is set.
    GameObject* wreck = gameObject().childCount() > 0 ? gameObject().GetChild(0) : nullptr;
    LegacyAnimation* anim = wreck ? wreck->GetComponent<LegacyAnimation>() : nullptr;
    if (anim) {
      anim->Play();
    } else {
      log().Warn("KAVO_CarDamage: {} has no destruction animation on its child 0", gameObject().Path());
    }
  }
  if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
  if (GameObject* group = gameObject().parent())
    log().Info("KAVO_CarDamage: {} is wrecked and leaves {}", gameObject().name(), group->name());
  // Detached before the report, as with the gunman, so the group has already lost this car when
  // the manager is told.
  gameObject().SetParent(nullptr);
  ReportDeath();
  engine().Destroy(&gameObject(), kRemoveDelay);
}

void KAVO_CarDamage::OnDestroy() { DeathVoice(); }

void KAVO_CarDamage::Describe(ClassBuilder<KAVO_CarDamage>& c) {
  c.Field("health", &KAVO_CarDamage::health)
      .Field("useAnimation", &KAVO_CarDamage::useAnimation)
      .Field("dead", &KAVO_CarDamage::dead);
  c.Op("ReduceCarHealth", &KAVO_CarDamage::ReduceCarHealth);
}

// ---------------------------------------------------------------- waypoint driver

void KAVO_AICarWaypoints::OnStart() { body_ = GetComponent<Rigidbody>(); }

void KAVO_AICarWaypoints::OnFrame() {
  if (waypoints.empty()) {
    warnings_.Warn(log(), "none", "KAVO_AICarWaypoints: {} has no waypoints", gameObject().Path());
    return;
  }
  // `num` is a public field and may hold anything; it must be brought into range before it indexes
  // the list.
  if (num < 0 || num >= static_cast<int>(waypoints.size())) {
    warnings_.Warn(log(), "index", "KAVO_AICarWaypoints: waypoint {} of {} does not exist; back to 0", num,
                   waypoints.size());
    num = 0;
  }
  Transform* wp = waypoints[static_cast<size_t>(num)].get();
  if (!wp) {
    warnings_.Warn(log(), "gone", "KAVO_AICarWaypoints: waypoint {} of {} is gone", num, gameObject().Path());
    // A missing waypoint is passed over, one per frame, and the modulo closes the loop: with 3
    // waypoints, 2 leads to (2 + 1) % 3 = 0.
    num = (num + 1) % static_cast<int>(waypoints.size());
    return;
  }
  const Vec3 to = wp->position() - transform().position();
  // Measured before the canMove test, so `dist` stays current while the car is held.
  dist = math::Magnitude(to);
  if (!canMove) return;
  if (dist > minDistance) {
    targetRotation = math::LookRotation(to, kVecUp, transform().rotation());
    // Turns by a fraction of the remaining angle: rotationSpeed 2 in a 0.02 s frame covers 4 % of
    // it, so the turn eases out.
    transform().SetRotation(math::Slerp(transform().rotation(), targetRotation, rotationSpeed * time().frameTime()));
    // The push follows the car's new facing, not the line to the waypoint, so it drives in curves.
    // Acceleration mode leaves the mass out.
    if (Rigidbody* b = body_.get()) b->AddForce(transform().forward() * speed * time().frameTime(), ForceMode::Acceleration);
  } else {
    num = (num + 1) % static_cast<int>(waypoints.size());
  }
}

void KAVO_AICarWaypoints::Describe(ClassBuilder<KAVO_AICarWaypoints>& c) {
  c.Field("num", &KAVO_AICarWaypoints::num)
      .Field("minDistance", &KAVO_AICarWaypoints::minDistance)
      .Field("speed", &KAVO_AICarWaypoints::speed)
      .Field("rotationSpeed", &KAVO_AICarWaypoints::rotationSpeed)
      .Field("canMove", &KAVO_AICarWaypoints::canMove)
      .Field("dist", &KAVO_AICarWaypoints::dist);
}

// ---------------------------------------------------------------- deadly obstacle

void KAVO_DestroyPlayer::OnCollisionEnter(const Collision& collision) {
  if (!collision.gameObject || !collision.gameObject->CompareTag("Player")) return;
  // The health is kept by the manager, so the damage goes there and not to the object that was
  // hit; each new contact costs kDamage again.
  if (KAVO_GameManager1* m = Manager()) m->ReducePlayerHealth(kDamage);
}

}  // namespace lw::game_a
