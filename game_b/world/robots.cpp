/*
 * Runs the ground robots: health and death, idle poses, the brain that patrols, chases and fires,
 * and a trap that knocks them out. A repeating patrol tick drives the brain; once a trigger has
 * given it a target, the tick passes to the attack step, which picks chasing or firing by
 * distance. The animator's bools are shared state: the attack step sets "Shoot", and the physics
 * step reads it to release bullets. The health part's dead flag ends the timed steps early, since
 * their timers are not cancelled at death.
 */
#include "game_b/world/robots.h"

#include "game_b/flow/game_manager.h"
#include "game_b/player/player_controller.h"
#include "platform/packages/map.h"
#include "shell/death_voices.h"

#include <cmath>

namespace lw::game_b {

namespace {

Animator* FindAnimator(const GameObject& o) {
  if (Animator* a = o.GetComponent<Animator>()) return a;
  return o.GetComponentInChildren<Animator>(true);
}

PELMO_GameManager* Manager() {
  return PELMO_GameManager::instance.get();
}

}  // namespace

// ================================================================ health

void PELMO_EnemyFireGroundedRobot::Missing(std::string_view reason, std::string_view text) {
  // Each reason is logged once per robot. The mover and the shooter report through here too, so a
  // missing animator noticed by all three gives a single line.
  if (warnings_.warned(reason)) return;
  warnings_.Warn(log(), reason, "robot {} {}", gameObject().Path(), text);
}

void PELMO_EnemyFireGroundedRobot::OnCreate() {
  if (Animator* a = FindAnimator(gameObject())) anim = a;
}

void PELMO_EnemyFireGroundedRobot::OnEnable() {
  if (auto* s = GetComponent<PELMO_EnemyRobotShooter>()) eRS = s;
  if (auto* a = GetComponent<AudioSource>()) audio_ = a;
  if (auto* b = GetComponent<Rigidbody>()) body_ = b;
}

// From a health of 30, a hit of 10 leaves 20 and returns; a missile's 1000 leaves -970 and the
// death steps run, once only because of the dead flag. The bar gets the raw value, below zero
// included.
void PELMO_EnemyFireGroundedRobot::ReduceEnemyHealth(float damage) {
  if (dead) return;
  // A not-a-number health fails the test for being above 0 and would count as a death; a damage of
  // minus infinity would raise the health to infinity, beyond the reach of later hits.
  if (!std::isfinite(damage)) {
    log().Warn("robot {} ignores a damage of {}", gameObject().Path(), damage);
    return;
  }
  enemyHealth -= damage;
  if (lw::Slider* bar = healthSlider.get()) {
    bar->SetValue(enemyHealth);
  } else {
    Missing("no-health-bar", "has no health bar");
  }
  if (enemyHealth > 0) return;

  // Set first: the patrol, attack, reload and firing steps test it, and it keeps the mission from
  // counting this robot twice.
  dead = true;
  if (GameObject* c = mainCanvas.get()) c->SetActive(false);
  if (MapMarker* marker = GetComponent<MapMarker>()) {
    engine().Destroy(marker, kMarkerDelay);
  } else {
    Missing("no-marker", "has no map marker to remove");
  }
  if (Animator* a = anim.get()) {
    a->SetBool("Shoot", false);
    a->SetTrigger("Dead");
  } else {
    Missing("no-animator", "has no animation controller");
  }
  // Turning the mover off ends its idle routine; turning the agent off keeps the body from walking
  // on to its last destination.
  if (auto* mover = GetComponent<PELMO_EnemyRobotMover>()) mover->SetEnabled(false);
  if (auto* agent = GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
  if (PELMO_GameManager* m = Manager()) {
    m->UpdateSubObjective();
  } else {
    Missing("no-manager", "died with no mission manager to count it");
  }
  ScheduleCall("disableEnemy", kDisableDelay);
}

void PELMO_EnemyFireGroundedRobot::disableEnemy() {
  gameObject().SetActive(false);
}

void PELMO_EnemyFireGroundedRobot::Disable() {
  if (auto* sphere = GetComponent<SphereCollider>()) sphere->SetEnabled(false);
  if (RandomDeathVOManager* voices = RandomDeathVOManager::instance.get()) {
    voices->PlayRandomDeathVOs();
  } else {
    Missing("no-voices", "has no death voice player to call");
  }
}

void PELMO_EnemyFireGroundedRobot::Describe(ClassBuilder<PELMO_EnemyFireGroundedRobot>& c) {
  using T = PELMO_EnemyFireGroundedRobot;
  c.Field("enemyHealth", &T::enemyHealth)
      .Field("anim", &T::anim)
      .Field("mainCanvas", &T::mainCanvas)
      .Field("healthSlider", &T::healthSlider)
      .Field("dead", &T::dead)
      .Field("eRS", &T::eRS)
      .Field("parachute", &T::parachute);
  c.Op("ReduceEnemyHealth", &T::ReduceEnemyHealth)
      .Op("disableEnemy", &T::disableEnemy)
      .Op("Disable", &T::Disable);
}

// ================================================================ idle poses

void PELMO_EnemyRobotMover::OnCreate() {
  if (Animator* a = FindAnimator(gameObject())) animator = a;
}

void PELMO_EnemyRobotMover::OnEnable() {
  if (!animator) {
    if (auto* h = GetComponent<PELMO_EnemyFireGroundedRobot>())
      h->Missing("no-animator", "has no animation controller");
    return;
  }
  // OnDisable stops the routine kept here, so switching the mover off and on does not leave two of
  // them moving the same value.
  idle_ = StartRoutine(IdleAnimation());
}

void PELMO_EnemyRobotMover::OnDisable() {
  StopRoutine(idle_);
}

// Glides "Idle" one step a frame to the pose in random, rests, then draws another. Going up to 2
// it stops at 2.0 or just above; going down from 2 to 0 it stops just under 1, as 0.99 has the
// whole part 0. A step above 1 could leap over the wanted pose again and again.
Routine PELMO_EnemyRobotMover::IdleAnimation() {
  for (;;) {
    Animator* a = animator.get();
    if (!a) co_return;
    // Whole-number part towards zero: going down, the glide stops just under the next pose.
    while (static_cast<int>(std::trunc(a->GetFloat("Idle"))) != random) {
      co_await WaitFrame{};
      a = animator.get();
      if (!a) co_return;
      const double idle = a->GetFloat("Idle");
      const int whole = static_cast<int>(std::trunc(idle));
      a->SetFloat("Idle", whole < random ? idle + kStep : idle - kStep);
    }
    co_await WaitSeconds{kRestSeconds};
    // The upper end is left out: with 3 poses the draw is 0, 1 or 2. Drawing the same pose again
    // just means another rest.
    random = maxIdleAnim > 0 ? Behaviour::random().Range(0, maxIdleAnim) : 0;
  }
}

void PELMO_EnemyRobotMover::DisableThings() {
  if (auto* s = GetComponent<PELMO_EnemyRobotShooter>())
    if (NavMeshAgent* a = s->agent.get()) a->SetEnabled(false);
}

void PELMO_EnemyRobotMover::Describe(ClassBuilder<PELMO_EnemyRobotMover>& c) {
  using T = PELMO_EnemyRobotMover;
  c.Field("animator", &T::animator).Field("maxIdleAnim", &T::maxIdleAnim).Field("random", &T::random);
  c.Op("DisableThings", &T::DisableThings);
}

// ================================================================ brain

void PELMO_EnemyRobotShooter::Missing(std::string_view reason, std::string_view text) {
  if (PELMO_EnemyFireGroundedRobot* h = eFG.get()) {
    h->Missing(reason, text);
  } else if (!warnings_.warned(reason)) {
    warnings_.Warn(log(), reason, "robot {} {}", gameObject().Path(), text);
  }
}

void PELMO_EnemyRobotShooter::OnCreate() {
  if (auto* a = GetComponent<NavMeshAgent>()) agent = a;
  if (auto* m = GetComponent<PELMO_EnemyRobotMover>()) eRM = m;
  if (auto* h = GetComponent<PELMO_EnemyFireGroundedRobot>()) eFG = h;
  if (auto* a = GetComponent<AudioSource>()) audioSource = a;
  if (auto* b = GetComponent<Rigidbody>()) body_ = b;
  if (auto* sphere = gameObject().GetComponentInChildren<SphereCollider>(true)) sphereColl = sphere;
  if (callInvokeOnce) {
    callInvokeOnce = false;
    ScheduleCall("WalkingWayPoints", kFirstPatrol);
    ScheduleRepeating("WalkingWayPoints", kPatrolStart, kPatrolPeriod);
    if (shooting) ScheduleRepeating("DelayForReload", kReloadStart, kReloadPeriod);
  }
}

void PELMO_EnemyRobotShooter::OnStart() {
  // Read here, not at creation: a robot built with its scene may be created before the manager.
  wayPoint.wP.clear();
  PELMO_GameManager* m = Manager();
  const Transform* points = m ? m->enemyWayPoints.get() : nullptr;
  if (!points) {
    Missing("no-patrol-points", "has no patrol points (no mission manager or no enemyWayPoints)");
    return;
  }
  for (int i = 0; i < points->childCount(); ++i)
    if (Transform* p = points->GetChild(i)) wayPoint.wP.emplace_back(p);
}

bool PELMO_EnemyRobotShooter::Dead() const {
  const PELMO_EnemyFireGroundedRobot* h = eFG.get();
  return h && h->dead;
}

Animator* PELMO_EnemyRobotShooter::Anim() {
  if (PELMO_EnemyRobotMover* m = eRM.get())
    if (Animator* a = m->animator.get()) return a;
  Missing("no-animator", "has no animation controller");
  return nullptr;
}

void PELMO_EnemyRobotShooter::OnPhysicsStep() {
  Animator* a = Anim();
  if (!a) return;
  if (!a->GetBool("StartWalk") && !Dead()) {
    if (const Transform* t = playerTarget.get()) {
      Vec3 at = t->position();
      // Aiming at the robot's own height turns it about the vertical axis only; a higher target
      // would tilt the whole body.
      at.y = transform().position().y;
      transform().LookAt(at);
    }
  }
  const double now = time().gameTime();
  // Shots come a little more than two bulletRate apart, since the rate is added both here and
  // after the shot. With a rate of 0.1, a shot at 5.0 leaves nextFireTime at 5.1, and the next one
  // needs a time above 5.2.
  if (a->GetBool("Shoot") && now > nextFireTime + bulletRate) {
    nextFireTime = now;
    Shoot();
    nextFireTime += bulletRate;
  }
}

void PELMO_EnemyRobotShooter::Shoot() {
  if (Dead()) return;
  Transform* muzzle = bulletSpawnPoint.get();
  if (!muzzle) {
    Missing("no-muzzle", "has no muzzle; no bullets fly");
  } else if (!bulletParticle) {
    Missing("no-bullet", "has no bullet template; no bullets fly");
  } else if (GameObject* copy =
                 engine().Instantiate(bulletParticle, muzzle->position(), muzzle->rotation())) {
    // Turned here, before the bullet's own start, which pushes it along the forward axis it has by
    // then.
    if (const Transform* t = playerTarget.get()) copy->transform().LookAt(t->position());
  }
  if (AudioSource* source = audioSource.get()) {
    if (gunSound) {
      source->PlayOneShot(gunSound);
    } else {
      Missing("no-gun-sound", "has no gun sound");
    }
  } else {
    Missing("no-audio", "has no audio source; it fires silently");
  }
}

void PELMO_EnemyRobotShooter::OnCollisionEnter(const Collision& collision) {
  if (!collision.gameObject || !collision.gameObject->CompareTag("Ground")) return;
  isOnGround = true;
  PELMO_EnemyFireGroundedRobot* h = eFG.get();
  GameObject* chute = h ? h->parachute.get() : nullptr;
  if (chute && chute->activeSelf()) {
    if (Animator* a = h->anim.get()) a->SetEnabled(true);
    chute->SetActive(false);
  }
  // The drop is a fall under gravity; on the ground the agent walks the robot. (The agent stays
  // off in the air: it would put the robot straight onto the mesh below.)
  if (Dead()) return;
  // A robot struck by the trap has been thrown on a dynamic body; touching the ground again must
  // not make it kinematic or wake its agent.
  if (Animator* anim = Anim(); anim && anim->GetBool("Electricuted")) return;
  // A kinematic body leaves the movement to the agent; otherwise gravity and the agent would both
  // move the robot.
  if (Rigidbody* b = body_.get(); b && !b->isKinematic) {
    b->isKinematic = true;
    b->SetVelocity({0, 0, 0});
  }
  if (NavMeshAgent* a = agent.get(); a && !a->enabled()) a->SetEnabled(true);
}

void PELMO_EnemyRobotShooter::OnTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  if (o.CompareTag("Player")) {
    if (auto* player = o.GetComponent<PELMO_PlayerController>()) {
      if (Transform* aim = player->targetHitPoint.get()) {
        playerTarget = aim;
        isTarget = true;
        return;
      }
    }
  }
  // Whatever else enters, or a player lacking a controller or an aim point, makes the robot take
  // targetOther when one is set. No step below clears isTarget, so patrolling does not resume by
  // itself.
  if (Transform* t = targetOther.get()) {
    playerTarget = t;
    isTarget = true;
  }
}

// An agent that is off or not on the mesh, as during the drop, gets no destination; a later patrol
// tick tries again.
void PELMO_EnemyRobotShooter::HeadFor(const Vec3& point) {
  NavMeshAgent* a = agent.get();
  if (a && a->isActiveAndEnabled() && a->isOnNavMesh()) a->SetDestination(point);
}

void PELMO_EnemyRobotShooter::WalkingWayPoints() {
  if (Dead()) return;
  PELMO_GameManager* m = Manager();
  if (m && m->gameOver) return;
  Animator* anim = Anim();
  if (m && m->gamePaused) {
    if (anim) anim->SetBool("Shoot", false);
    return;
  }
  if (!agent) {
    Missing("no-agent", "has no navigation agent");
    return;
  }
  if (isTarget) {
    AttackPlayer();
    return;
  }
  if (!isOnGround) return;
  if (anim) {
    anim->SetBool("Shoot", false);
    anim->SetBool("StartWalk", false);
  }
  const int count = static_cast<int>(wayPoint.wP.size());
  if (count == 0 || !isWalker) return;
  if (anim) anim->SetBool("StartWalk", true);
  // The index is a described field and may not fit the list: 5 with 3 points starts again at 0.
  if (random < 0 || random >= count) random = 0;
  const Transform* point = wayPoint.wP[static_cast<size_t>(random)].get();
  if (!point) {
    Missing("lost-patrol-point", "lost a patrol point");
    return;
  }
  HeadFor(point->position());
  if (count > 1 && math::Distance(transform().position(), point->position()) < kNewPointWithin) {
    // Uniform over the other points: the same as drawing until the draw differs.
    int next = Behaviour::random().Range(0, count - 1);
    // Skips the current point: with 4 points and random at 1, the draw is 0, 1 or 2, and 1 and 2
    // become 2 and 3.
    if (next >= random) ++next;
    random = next;
    if (const Transform* p = wayPoint.wP[static_cast<size_t>(random)].get()) HeadFor(p->position());
  }
}

void PELMO_EnemyRobotShooter::AttackPlayer() {
  if (Dead()) return;
  const Transform* target = playerTarget.get();
  if (!target) return;
  PELMO_GameManager* m = Manager();
  Animator* anim = Anim();
  if (m && m->gameOver) return;
  if (anim && anim->GetBool("Electricuted")) return;
  // "Reload" stays set until ResetReloading, so ticks in between cannot turn firing back on.
  if ((m && m->gamePaused) || (anim && anim->GetBool("Reload"))) {
    if (anim) anim->SetBool("Shoot", false);
    return;
  }
  NavMeshAgent* a = agent.get();
  const Vec3 at = target->position();
  const double d = math::Distance(transform().position(), at);
  const double s = a ? a->stoppingDistance : 0;
  // A target above kRoofHeight skips the distance tests: the robot stands and fires, however far
  // away it is.
  if (!(at.y > kRoofHeight)) {
    // Farther than the chase margin the robot walks; nearer than the fire margin it fires. In
    // between nothing changes, so it goes on with what it was doing and does not flip at a single
    // distance. Without an agent the stopping distance counts as 0.
    if (d > s + kChaseMargin) {
      if (SphereCollider* sphere = sphereColl.get()) sphere->SetEnabled(true);
      if (anim) anim->SetBool("Shoot", false);
      if (isWalker && a) {
        HeadFor(at);
        // Undoes the Stop of the firing branch; without it a robot that has fired would stay in
        // place despite its new destination.
        a->Resume();
      }
      if (anim) {
        anim->SetBool("StartWalk", true);
        anim->SetFloat("Move", 1);
      }
      return;
    }
    if (d >= s + kFireMargin) return;
  }
  if (isWalker) {
    if (SphereCollider* sphere = sphereColl.get()) sphere->SetEnabled(false);
    if (a) {
      a->Stop();
      a->acceleration = kFireAcceleration;
    }
  }
  const PELMO_EnemyFireGroundedRobot* h = eFG.get();
  if (h && h->enemyHealth > 0 && anim) {
    // With "StartWalk" off the physics step turns the robot to its target; while it is on, that
    // step leaves the heading alone.
    anim->SetBool("StartWalk", false);
    anim->SetFloat("Move", 0);
    if (shooting) anim->SetBool("Shoot", true);
  }
}

void PELMO_EnemyRobotShooter::DelayForReload() {
  if (Dead()) return;
  // The random 1 to 4 seconds on top of the fixed period keep robots made together from reloading
  // at the same moment.
  ScheduleCall("Reload", Behaviour::random().Range(1.0, 4.0));
}

void PELMO_EnemyRobotShooter::Reload() {
  if (Dead()) return;
  Animator* anim = Anim();
  if (!anim || !anim->GetBool("Shoot")) return;
  shooting = false;
  anim->SetBool("Shoot", false);
  anim->SetBool("Reload", true);
  ScheduleCall("ResetReloading", kReloadSeconds);
}

void PELMO_EnemyRobotShooter::ResetReloading() {
  if (Dead()) return;  // a reload that ends after death starts no attack
  shooting = true;
  if (Animator* anim = Anim()) anim->SetBool("Reload", false);
  // Attacks at once instead of waiting for the next tick. "Reload" must be cleared before this, or
  // the attack step would turn back.
  AttackPlayer();
}

void PELMO_EnemyRobotShooter::DisableThings() {
  // The agent goes off and the body becomes dynamic before the push: forces do not move a
  // kinematic body, and a live agent would hold the robot to the mesh.
  if (NavMeshAgent* a = agent.get()) a->SetEnabled(false);
  if (Rigidbody* b = body_.get()) {
    b->isKinematic = false;
    b->AddForce(transform().forward() * -kKnockBack, ForceMode::Impulse);
    b->AddForce(transform().up() * kKnockBack, ForceMode::Impulse);
  } else {
    Missing("no-body", "has no rigid body to knock back");
  }
  if (PELMO_EnemyFireGroundedRobot* h = eFG.get()) h->ReduceEnemyHealth(static_cast<float>(kKnockOutDamage));
}

void PELMO_EnemyRobotShooter::Describe(ClassBuilder<PELMO_EnemyRobotShooter>& c) {
  using T = PELMO_EnemyRobotShooter;
  c.Field("bulletParticle", &T::bulletParticle)
      .Field("bulletSpawnPoint", &T::bulletSpawnPoint)
      .Field("targetOther", &T::targetOther)
      .Field("playerTarget", &T::playerTarget)
      .Field("isWalker", &T::isWalker)
      .Field("agent", &T::agent)
      .Field("eRM", &T::eRM)
      .Field("random", &T::random)
      .Field("isTarget", &T::isTarget)
      .Field("eFG", &T::eFG)
      .Field("bulletRate", &T::bulletRate)
      .Field("nextFireTime", &T::nextFireTime)
      .Field("audioSource", &T::audioSource)
      .Field("sphereColl", &T::sphereColl)
      .Field("shooting", &T::shooting)
      .Field("callInvokeOnce", &T::callInvokeOnce)
      .Field("isOnGround", &T::isOnGround);
  // The delayed calls name their methods by these strings, so a renamed method needs both changed.
  c.Op("WalkingWayPoints", &T::WalkingWayPoints)
      .Op("DelayForReload", &T::DelayForReload)
      .Op("Reload", &T::Reload)
      .Op("ResetReloading", &T::ResetReloading)
      .Op("AttackPlayer", &T::AttackPlayer)
      .Op("DisableThings", &T::DisableThings);
}

// ================================================================ the trap

void ElectrocutionTrap::OnTriggerEnter(Collider& other) {
  GameObject& o = other.gameObject();
  auto* shooter = o.GetComponent<PELMO_EnemyRobotShooter>();
  if (!shooter) return;
  const PELMO_EnemyFireGroundedRobot* h = shooter->eFG.get();
  if (h && h->dead) return;
  if (PELMO_EnemyRobotMover* m = shooter->eRM.get())
    if (Animator* a = m->animator.get()) {
      if (a->GetBool("Electricuted")) return;  // struck already
      // Set before DisableThings: the thrown robot may touch the ground again, and the landing
      // code looks for this flag to leave it alone. The spelling must match there.
      a->SetBool("Electricuted", true);
    }
  ++struck;
  shooter->DisableThings();
}

}  // namespace lw::game_b
