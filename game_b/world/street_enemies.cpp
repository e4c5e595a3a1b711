/*
 * Drives two kinds of standing gunmen that shoot at a transform set in the scene. Gunman A works
 * from the physics step, which measures the range and turns the body, while three scheduled steps
 * raise and lower startFiring, the flag that lets Shoot run. Gunman B works from the frame:
 * triggerAnime starts a round of firing, StartAnimation draws an interlude, and the interlude's
 * scheduled end leads back to firing. In both, damage enters through one method that also handles
 * death, cancelling pending steps and setting the flags the other steps test.
 */
#include "game_b/world/street_enemies.h"

#include "game_b/flow/game_manager.h"
#include "platform/packages/map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace lw::game_b {

namespace {

// Turns a transform back to its yaw alone: pitch and roll 0.
void KeepYaw(Transform& t) { t.SetEulerAngles({0, t.eulerAngles().y, 0}); }

// One warning per gunman and reason; the object's path is built for the first one only.
void WarnMissing(WarnOnce& warnings, const Behaviour& b, std::string_view reason, std::string_view text) {
  if (warnings.warned(reason)) return;
  warnings.Warn(b.log(), reason, "{}: {} {}", b.classInfo().name, b.gameObject().Path(), text);
}

Animator* FindAnimator(const GameObject& o) {
  if (Animator* a = o.GetComponent<Animator>()) return a;
  return o.GetComponentInChildren<Animator>(true);
}

}  // namespace

void RayHitRecord::Set(const std::optional<RaycastHit>& h) {
  *this = RayHitRecord{};
  // A miss stops here with the record already reset, so nothing of an earlier ray survives in it.
  if (!h) return;
  any = true;
  point = h->point;
  normal = h->normal;
  distance = h->distance;
  gameObject = h->gameObject;
  bodyObject = h->bodyObject;
}

// ================================================================ gunman A

void PELMO_EnemyAI::Missing(std::string_view reason, std::string_view text) {
  WarnMissing(warnings_, *this, reason, text);
}

// Components found here replace what the fields held; a lookup that finds nothing leaves its field
// alone. The bar's maximum is set before its value, so 100 health starts it at 100 of 100.
void PELMO_EnemyAI::OnCreate() {
  if (Animator* a = FindAnimator(gameObject())) anim = a;
  if (AudioSource* a = GetComponent<AudioSource>()) audioSource = a;
  if (CapsuleCollider* c = GetComponent<CapsuleCollider>()) enemyCapsule = c;
  if (lw::Slider* bar = healthSlider.get()) {
    bar->maxValue = enemyHealth;
    bar->SetValue(enemyHealth);
  } else {
    Missing("no-health-bar", "has no health bar");
  }
}

Animator* PELMO_EnemyAI::Anim() {
  if (Animator* a = anim.get()) return a;
  Missing("no-animator", "has no animation controller; it fights unanimated");
  return nullptr;
}

void PELMO_EnemyAI::OnPhysicsStep() {
  if (death) return;
  Transform* p = player.get();
  if (!p) {
    Missing("no-player", "has no player to watch");
    return;
  }
  const Vec3 at = p->position();
  playerPos = at - transform().position();
  playerPoint = math::Magnitude(playerPos);
  // With maxRange 400, a player 19 units away gives 361 and is in range, one at 20 gives 400 and
  // is not. The negated test also puts a NaN distance out of range. Returning here skips Shoot
  // even in mid-burst, while startFiring and the timers stay as they are.
  if (!(math::SqrMagnitude(playerPos) < maxRange)) {
    isInRange = false;
    return;
  }
  isInRange = true;
  // Lowered at once so that later steps in range do not start a second cycle beside the first.
  if (invokeOnce) {
    invokeOnce = false;
    ScheduleCall("EnemyReady", kReadyDelay);
  }
  // The engine's LookAt keeps the rotation for a target on the spot, so a player standing right
  // here leaves the gunman facing where it faced.
  transform().LookAt(at);
  if (lw::Slider* bar = healthSlider.get())
    if (GameObject* barCanvas = bar->gameObject().parent()) barCanvas->transform().LookAt(at);
  KeepYaw(transform());
  if (startFiring) Shoot();
}

void PELMO_EnemyAI::Shoot() {
  const double now = time().gameTime();
  // With a FireRate of 0.3, a shot at 10.0 leaves nextFireTime at 10.3, so the next one needs a
  // time past 10.6. The slot is used up even if no bullet or sound comes of it.
  if (!(now > nextFireTime + FireRate)) return;
  nextFireTime = now;
  if (AudioSource* source = audioSource.get()) {
    if (gunSound) {
      source->PlayOneShot(gunSound);
    } else {
      Missing("no-gun-sound", "has no gun sound");
    }
  } else {
    Missing("no-audio", "has no audio source; it fires silently");
  }
  Transform* muzzle = bulletSpawnPoint.get();
  if (!muzzle) {
    Missing("no-muzzle", "has no bullet spawn point; no bullets fly");
  } else if (!bullet) {
    Missing("no-bullet", "has no bullet template; no bullets fly");
  } else if (GameObject* copy = engine().Instantiate(bullet, muzzle->position(), muzzle->rotation())) {
    double spread = bulletRandomnes;
    // A NaN or infinite bound would give the bullet a meaningless rotation. A spread of 1 turns
    // the copy by up to one degree either way about the world's up axis, which keeps the muzzle's
    // pitch.
    if (!std::isfinite(spread)) {
      Missing("field:bulletRandomnes", "has a bullet spread that is not a number; firing straight");
      spread = 0;
    }
    // The bullet launches at its start, so the spread given here is the one it flies with.
    copy->transform().Rotate(kVecUp, random().Range(-spread, spread), Space::World);
    spawnedBullet = copy;
  }
  nextFireTime += FireRate;
}

void PELMO_EnemyAI::EnemyReady() {
  if (death) return;
  if (Animator* a = Anim()) a->SetBool("Shooting", true);
  SetCapsule(kStandHeight, {0, 1, 0});
  ScheduleCall("EnemyShootStart", kAimSeconds);
}

void PELMO_EnemyAI::EnemyShootStart() {
  if (death) return;
  // Set again although EnemyReady did so: a hit during the aiming second lowers it through
  // StopFiring while this call stays scheduled.
  if (Animator* a = Anim()) a->SetBool("Shooting", true);
  ShowMuzzle(true);
  startFiring = true;
  ScheduleCall("EnemyShootStop", kBurstSeconds);
}

// Ducks and reloads even when a hit has already silenced the burst. In range, EnemyReady follows
// after 3 s; with 1 s of aiming and 3 s of fire the full cycle takes 7 s.
void PELMO_EnemyAI::EnemyShootStop() {
  if (death) return;
  startFiring = false;
  ShowMuzzle(false);
  if (Animator* a = Anim()) a->SetBool("Shooting", false);
  SetCapsule(kDuckHeight, {0, 0.5, 0});
  if (Animator* a = Anim()) a->SetTrigger("Reload");
  // Either EnemyReady is scheduled or invokeOnce is raised, never both, or two cycles would
  // overlap.
  if (isInRange) {
    ScheduleCall("EnemyReady", kDuckSeconds);
  } else {
    invokeOnce = true;  // the cycle starts afresh once the player is back in range
  }
}

void PELMO_EnemyAI::ReduceEnemyHealth(float damage) {
  // A NaN would stick in enemyHealth and make the test for 0 or less fail from then on, so the
  // gunman could not die. Negative damage passes and heals.
  if (!std::isfinite(damage)) {
    log().Warn("PELMO_EnemyAI: {} ignores a damage of {}", gameObject().Path(), damage);
    return;
  }
  enemyHealth -= damage;
  lw::Slider* bar = healthSlider.get();
  if (bar) bar->SetValue(enemyHealth);
  if (enemyHealth <= 0) {
    if (dead) return;
    if (bar) bar->gameObject().SetActive(false);
    if (MapMarker* marker = GetComponent<MapMarker>()) {
      engine().Destroy(marker);
    } else {
      Missing("no-marker", "has no map marker to remove");
    }
    // Reported as it stands: without raising the manager's updateOnce first, so the objective
    // advances only when something else has already raised it.
    if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) {
      m->UpdateObjective();
    } else {
      Missing("no-manager", "died with no mission manager");
    }
    // dead keeps the steps of dying from running twice; death, raised in DeathStep, is what the
    // physics step and the timed steps test.
    dead = true;
    DeathStep();
    if (Rigidbody* body = GetComponent<Rigidbody>()) {
      body->isKinematic = true;
    } else {
      Missing("no-body", "has no rigid body to hold still");
    }
    return;
  }
  if (death) return;  // healed above 0 after dying: still dead
  if (Animator* a = Anim()) a->SetTrigger("Hit");
  StopFiring();
}

void PELMO_EnemyAI::StopFiring() {
  startFiring = false;
  ShowMuzzle(false);
  if (Animator* a = Anim()) a->SetBool("Shooting", false);
}

// Lowers the Shooting bool before the Death trigger goes out. Cancelling the scheduled calls ends
// the cycle, and the physics step starts no new one because it returns on death.
void PELMO_EnemyAI::DeathStep() {
  StopFiring();
  death = true;
  if (Animator* a = Anim()) a->SetTrigger("Death");
  CancelAllScheduled();
}

void PELMO_EnemyAI::SetCapsule(double height, const Vec3& centre) {
  if (CapsuleCollider* c = enemyCapsule.get()) {
    c->height = height;
    c->center = centre;
  } else {
    Missing("no-capsule", "has no capsule to stand up or duck");
  }
}

void PELMO_EnemyAI::ShowMuzzle(bool shown) {
  if (GameObject* flash = muzzel.get()) {
    flash->SetActive(shown);
  } else {
    Missing("no-muzzle-flash", "has no muzzle flash");
  }
}

void PELMO_EnemyAI::Describe(ClassBuilder<PELMO_EnemyAI>& c) {
  using T = PELMO_EnemyAI;
  c.Field("healthSlider", &T::healthSlider)
      .Field("player", &T::player)
      .Field("dead", &T::dead)
      .Field("bulletSpawnPoint", &T::bulletSpawnPoint)
      .Field("muzzel", &T::muzzel)
      .Field("bullet", &T::bullet)
      .Field("maxRange", &T::maxRange)
      .Field("FireRate", &T::FireRate)
      .Field("bulletRandomnes", &T::bulletRandomnes)
      .Field("enemyHealth", &T::enemyHealth)
      .Field("anim", &T::anim)
      .Field("nextFireTime", &T::nextFireTime)
      .Field("startFiring", &T::startFiring)
      .Field("playerPos", &T::playerPos)
      .Field("playerPoint", &T::playerPoint)
      .Field("isInRange", &T::isInRange)
      .Field("invokeOnce", &T::invokeOnce)
      .Field("audioSource", &T::audioSource)
      .Field("spawnedBullet", &T::spawnedBullet)
      .Field("death", &T::death)
      .Field("enemyCapsule", &T::enemyCapsule);
  // These names match the strings passed to ScheduleCall, so a renamed step has to change in both
  // places.
  c.Op("EnemyReady", &T::EnemyReady)
      .Op("EnemyShootStart", &T::EnemyShootStart)
      .Op("EnemyShootStop", &T::EnemyShootStop)
      .Op("ReduceEnemyHealth", &T::ReduceEnemyHealth);
}

// ================================================================ gunman B

namespace {

// Every step an interlude chain schedules; DisableComplete belongs to death, not to a chain.
constexpr std::array<std::string_view, 6> kChainSteps = {"StartAnimation", "Reloading", "Hide",
                                                          "Walk",           "StopAnimation1", "TriggerAnim"};
// The animator bools that BeginInterlude raises. StartAnimation lowers them all, so a new
// interlude's bool has to be listed here or it would stay up.
constexpr std::array<const char*, 4> kInterludeBools = {"Reload", "Hide", "Walk", "Look"};

}  // namespace

void PELMO_EnemyFireGrounded1::Missing(std::string_view reason, std::string_view text) {
  WarnMissing(warnings_, *this, reason, text);
}

void PELMO_EnemyFireGrounded1::OnCreate() {
  if (AudioSource* a = GetComponent<AudioSource>()) audioSource = a;
  if (Animator* a = FindAnimator(gameObject())) anime = a;
  // The default 512 has bit 9 alone set; inverted, every bit but that one is set. The field itself
  // changes, so running this twice would undo it.
  layerMask = ~layerMask;
}

Animator* PELMO_EnemyFireGrounded1::Anime() {
  if (Animator* a = anime.get()) return a;
  Missing("no-animator", "has no animation controller; no interludes");
  return nullptr;
}

// Game over, own death, a missing target and being out of range each end the frame early, and all
// but death re-arm the firing through StopAnimation. A missing manager does not stop the gunman.
void PELMO_EnemyFireGrounded1::OnFrame() {
  PELMO_GameManager* m = PELMO_GameManager::instance.get();
  if (!m)
    Missing("no-manager", "has no mission manager");
  if (m && m->gameOver) {
    StopAnimation();
    return;
  }
  if (dead) {
    // At 0.1 a second, a volume of 1 is down to about 0.4 when DisableComplete switches the object
    // off after 6 s.
    if (AudioSource* source = audioSource.get())
      source->volume = std::max(0.0, source->volume - time().frameTime() * kSoundFadePerSecond);
    return;
  }
  const Transform* aim = target.get();
  if (!aim) {
    Missing("no-target", "has no target to shoot at");
    StopAnimation();
    return;
  }
  playerPos = aim->position() - transform().position();
  isInRange = math::SqrMagnitude(playerPos) < maxRange;
  if (!isInRange) {
    // Pending interlude steps stay scheduled. One that raises startFire while the player is away
    // is undone by the next frame's pass through here.
    StopAnimation();
    return;
  }
  KeepYaw(transform());
  // Fire comes before the trigger is tested, so a fresh start shoots from the following frame on.
  if (startFire) Fire(*aim);
  if (triggerAnime) {
    triggerAnime = false;
    StartAnimation();
  }
}

void PELMO_EnemyFireGrounded1::Fire(const Transform& aim) {
  Transform* muzzle = bulletSpawnLocation.get();
  if (!muzzle) {
    Missing("no-muzzle", "has no muzzle; it cannot fire");
    return;
  }
  const Vec3 at = aim.position();
  // The bullet template is a prefab, not an object standing in the scene, so there is no template
  // object to turn: its copy takes the muzzle's pose.
  muzzle->LookAt(at);
  // Levels the muzzle for the bullet copy, which takes its rotation. The ray needs the true
  // direction, so the muzzle is aimed again below.
  KeepYaw(*muzzle);
  const double now = time().gameTime();
  if (now > nextFireTime + fireRate) {
    nextFireTime = now;
    if (bullet) {
      engine().Instantiate(bullet, muzzle->position(), muzzle->rotation());
    } else {
      Missing("no-bullet", "has no bullet template; its shots fly unseen");
    }
    // Brings back the pitch that KeepYaw removed. Without it the ray would go out level and could
    // pass over or under a target at another height.
    muzzle->LookAt(at);
    std::optional<RaycastHit> h;
    if (Physics* physics = Physics::Of(engine())) {
      // The cast through uint32_t keeps the bit pattern of the inverted mask: ~512 is -513 as an
      // int and 4294966783 unsigned.
      h = physics->Raycast(muzzle->position(), muzzle->forward(), kMaxQueryDistance,
                           static_cast<LayerMask>(static_cast<uint32_t>(layerMask)));
    } else {
      Missing("no-physics", "has no physics to cast its shots in");
    }
    hit.Set(h);
    if (h && h->bodyObject && h->bodyObject->CompareTag("Player")) {
      if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) m->ReducePlayerHealth(damageValue, false);
    }
    nextFireTime += fireRate;
  }
  // The sound keeps its own clock, so its rate may differ from that of the shots.
  if (now > nextFireTimeSound + fireRateSound) {
    nextFireTimeSound = now;
    if (AudioSource* source = audioSource.get()) {
      if (gunSound) {
        source->PlayOneShot(gunSound);
      } else {
        Missing("no-gun-sound", "has no gun sound");
      }
    } else {
      Missing("no-audio", "has no audio source; it fires silently");
    }
    nextFireTimeSound += fireRateSound;
  }
}

// Repeated on each frame the player is away. With triggerAnime up, the first frame back in range
// calls StartAnimation.
void PELMO_EnemyFireGrounded1::StopAnimation() {
  startFire = false;
  if (Animator* a = Anime()) a->SetBool("Shoot", false);
  triggerAnime = true;
}

void PELMO_EnemyFireGrounded1::CancelChain() {
  for (std::string_view step : kChainSteps) CancelScheduled(step);
}

// Begins a round of firing, both from OnFrame and as the scheduled end of an interlude. The drawn
// interlude is scheduled, not run at once, so its delay is the length of the burst: with
// reloadingTime 2 the gunman fires for 2 s, reloads for 2 s and comes back here.
void PELMO_EnemyFireGrounded1::StartAnimation() {
  if (dead) return;
  // A chain started again (the player came back, a resumed chain met a fresh start) replaces the
  // pending one instead of running beside it.
  CancelChain();
  startFire = true;
  if (Animator* a = Anime()) {
    for (const char* b : kInterludeBools) a->SetBool(b, false);
    a->SetBool("Shoot", true);
  }
  DrawInterlude();
  StartInterlude();
}

bool PELMO_EnemyFireGrounded1::InterludeEnabled(int value) const {
  switch (value) {
    case 0: return reLoad;
    case 1: return hide;
    case 2: return walk;
    default: return true;  // values past the three name no interlude: acceptable, firing goes on
  }
}

void PELMO_EnemyFireGrounded1::DrawInterlude() {
  if (!(reLoad || hide || walk)) return;
  if (!Anime()) return;
  // Uniform over the acceptable values of [0, animLength): the enabled ones of 0, 1, 2 and every
  // value from 3 up. The same as drawing again until acceptable, but it ends when none is: then
  // randomAnim keeps its value.
  std::array<int, 3> small{};
  // With animLength 5 and hide off but the other two on, small holds 0 and 2, larger is 2 and
  // count is 4. Draws 0, 1, 2 and 3 then give the values 0, 2, 3 and 4.
  int smallCount = 0;
  for (int v = 0; v < 3 && v < animLength; ++v)
    if (InterludeEnabled(v)) small[static_cast<size_t>(smallCount++)] = v;
  const int larger = animLength > 3 ? animLength - 3 : 0;
  const int count = smallCount + larger;  // at most animLength: no overflow
  // Reached, for example, with animLength 2 and walk alone enabled: 0 and 1 are disabled and 2 is
  // out of reach.
  if (count <= 0) {
    if (!warnings_.warned("no-interlude-value"))
      Missing("no-interlude-value",
              fmt::format("draws interludes from [0, {}) but none of them is enabled", animLength));
    return;
  }
  const int i = random().Range(0, count);
  randomAnim = i < smallCount ? small[static_cast<size_t>(i)] : 3 + (i - smallCount);
}

// The flags are tested again because randomAnim may be left from an earlier draw, and its
// interlude may have been switched off since.
void PELMO_EnemyFireGrounded1::StartInterlude() {
  switch (randomAnim) {
    case 0:
      if (reLoad) ScheduleCall("Reloading", reloadingTime);
      break;
    case 1:
      if (hide) ScheduleCall("Hide", hideTime);
      break;
    case 2:
      if (walk) ProbeWalk();
      break;
    default:
      break;  // no interlude: firing simply goes on
  }
}

void PELMO_EnemyFireGrounded1::ProbeWalk() {
  const Transform* probe = detectionPt.get();
  if (!probe) {
    Missing("no-walk-probe", "has no walk probe; it does not walk");
    return;
  }
  Physics* physics = Physics::Of(engine());
  if (!physics) {
    Missing("no-physics", "has no physics to cast its shots in");
    return;
  }
  const std::optional<RaycastHit> h = physics->Raycast(probe->position(), probe->forward(), kWalkProbeLength);
  hit_Detection.Set(h);
  if (!h) return;  // open ground all the way: no interlude
  // A seat ahead leads to looking around, anything else to walking. Firing goes on until the
  // scheduled step runs.
  if (h->gameObject && h->gameObject->CompareTag("Seat")) {
    ScheduleCall("StopAnimation1", kLookDelay);
  } else {
    ScheduleCall("Walk", walkTime);
  }
}

// startFire comes up again in StartAnimation, which also lowers the bool. The step named by `next`
// must be in kChainSteps, or CancelChain would miss it.
void PELMO_EnemyFireGrounded1::BeginInterlude(const char* flag, const char* next, double delay) {
  if (dead) return;
  startFire = false;
  if (Animator* a = Anime()) a->SetBool(flag, true);
  ScheduleCall(next, delay);
}

void PELMO_EnemyFireGrounded1::Reloading() { BeginInterlude("Reload", "StartAnimation", kReloadSeconds); }
void PELMO_EnemyFireGrounded1::Hide() { BeginInterlude("Hide", "StartAnimation", kHideSeconds); }
void PELMO_EnemyFireGrounded1::Walk() { BeginInterlude("Walk", "StartAnimation", kWalkSeconds); }
void PELMO_EnemyFireGrounded1::StopAnimation1() { BeginInterlude("Look", "TriggerAnim", kLookSeconds); }

// Looking around ends by raising the trigger instead of calling StartAnimation, so firing resumes
// from OnFrame, after its game-over and range checks.
void PELMO_EnemyFireGrounded1::TriggerAnim() {
  if (dead) return;
  triggerAnime = true;
}

// Does not test dead, because it is death's own last step, scheduled by ReduceEnemy.
void PELMO_EnemyFireGrounded1::DisableComplete() { gameObject().SetActive(false); }

void PELMO_EnemyFireGrounded1::ReduceEnemy(float damage) {
  // With a NaN in enemyHealth the test for more than 0 below would fail, and the gunman would die
  // at once.
  if (!std::isfinite(damage)) {
    log().Warn("PELMO_EnemyFireGrounded1: {} ignores a damage of {}", gameObject().Path(), damage);
    return;
  }
  enemyHealth -= damage;
  if (lw::Slider* bar = Slider.get()) {
    bar->SetValue(enemyHealth);
  } else {
    Missing("no-health-bar", "has no health bar");
  }
  if (enemyHealth > 0 || dead) return;
  dead = true;
  CancelChain();
  Animator* a = Anime();
  if (a) a->SetTrigger("Dead");
  if (CapsuleCollider* capsule = GetComponent<CapsuleCollider>()) {
    capsule->SetEnabled(false);
  } else {
    Missing("no-capsule", "has no capsule to switch off");
  }
  // GetChild(0) needs a child to exist. The first child is hidden so that it does not share its
  // place with the ragdoll, which is made at this object's pose.
  if (gameObject().childCount() > 0) {
    gameObject().GetChild(0)->SetActive(false);
  } else {
    Missing("no-body-model", "has no first child to hide");
  }
  const Vec3 at = transform().position();
  const Quat facing = transform().rotation();
  if (ragdollDummy) {
    if (GameObject* body = engine().Instantiate(ragdollDummy, at, facing)) engine().Destroy(body, kRagdollSeconds);
  } else {
    Missing("no-ragdoll", "has no ragdoll");
  }
  // Without an animator the object stays active, with its capsule off and its first child hidden.
  if (a) ScheduleCall("DisableComplete", kDisableDelay);
  if (blast) {
    if (GameObject* effect = engine().Instantiate(blast, at, facing)) engine().Destroy(effect, kBlastSeconds);
  } else {
    Missing("no-blast", "has no blast");
  }
}

void PELMO_EnemyFireGrounded1::Describe(ClassBuilder<PELMO_EnemyFireGrounded1>& c) {
  using T = PELMO_EnemyFireGrounded1;
  c.Field("bullet", &T::bullet)
      .Field("bulletSpawnLocation", &T::bulletSpawnLocation)
      .Field("fireRate", &T::fireRate)
      .Field("fireRateSound", &T::fireRateSound)
      .Field("maxRange", &T::maxRange)
      .Field("damageValue", &T::damageValue)
      .Field("target", &T::target)
      .Field("enemyHealth", &T::enemyHealth)
      .Field("Slider", &T::Slider)
      .Field("blast", &T::blast)
      .Field("animLength", &T::animLength)
      .Field("layerMask", &T::layerMask)
      .Field("reloadingTime", &T::reloadingTime)
      .Field("hideTime", &T::hideTime)
      .Field("walkTime", &T::walkTime)
      .Field("detectionPt", &T::detectionPt)
      .Field("reLoad", &T::reLoad)
      .Field("hide", &T::hide)
      .Field("walk", &T::walk)
      .Field("startFire", &T::startFire)
      .Field("nextFireTime", &T::nextFireTime)
      .Field("nextFireTimeSound", &T::nextFireTimeSound)
      .Field("audioSource", &T::audioSource)
      .Field("anime", &T::anime)
      .Field("playerPos", &T::playerPos)
      .Field("isInRange", &T::isInRange)
      .Field("dead", &T::dead)
      .Field("triggerAnime", &T::triggerAnime)
      .Field("randomAnim", &T::randomAnim)
      .Field("ragdollDummy", &T::ragdollDummy);
  // These names must agree with the strings in ScheduleCall, BeginInterlude and kChainSteps.
  c.Op("StartAnimation", &T::StartAnimation)
      .Op("Reloading", &T::Reloading)
      .Op("Hide", &T::Hide)
      .Op("Walk", &T::Walk)
      .Op("StopAnimation1", &T::StopAnimation1)
      .Op("TriggerAnim", &T::TriggerAnim)
      .Op("DisableComplete", &T::DisableComplete)
      .Op("ReduceEnemy", &T::ReduceEnemy);
}

}  // namespace lw::game_b
