/*
 * Runs two kinds of pedestrian on navigation agents. The wanderer draws a random point on the mesh
 * whenever its agent comes to rest, hands the agent's velocity to a walking motor, and becomes a
 * ragdoll when a fast vehicle hits it. The civilian walks the waypoints of a path: triggers change
 * its target and the physics step sends that target to the agent. Damage makes it run or die;
 * running is timed by scheduled calls, and death happens once, pays the player and removes the
 * object.
 */
#include "game_b/world/pedestrians.h"

#include "game_b/flow/game_manager.h"
#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

namespace {

// Coordinate of the "no point" result; Finite tells it from a real one.
constexpr double kInf = std::numeric_limits<double>::infinity();

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// ---- the wandering pedestrian ----

void PELMO_AICharacterControl::OnCreate() {
  // References set beforehand are kept; only empty ones are looked up.
  if (!agent) agent = gameObject().GetComponentInChildren<NavMeshAgent>(true);
  if (!character) character = gameObject().GetComponent<PELMO_ThirdPersonCharacter>();
  if (NavMeshAgent* a = agent.get()) {
    // The motor turns the body; the agent only carries it along.
    a->updateRotation = false;
    a->updatePosition = true;
  } else {
    warnings_.Warn(log(), "no-agent", "PELMO_AICharacterControl: {} has no navigation agent; it stands",
                   gameObject().Path());
  }
  if (!character)
    warnings_.Warn(log(), "no-motor", "PELMO_AICharacterControl: {} has no walking motor; it glides",
                   gameObject().Path());
}

void PELMO_AICharacterControl::OnFrame() {
  NavMeshAgent* a = agent.get();
  if (!a || !a->isActiveAndEnabled()) return;
  // While a path is being computed, the remaining distance and desired velocity do not yet
  // describe it.
  if (a->pathPending()) return;
  MuckAbout();
  PELMO_ThirdPersonCharacter* motor = character.get();
  if (!motor) return;
  if (a->remainingDistance() > a->stoppingDistance) {
    // The motor gets half the agent's velocity, so the body walks at a calmer pace than the agent
    // asks for.
    motor->Move(a->desiredVelocity() * 0.5, false, false);
  } else {
    motor->Move({0, 0, 0}, false, false);
  }
}

void PELMO_AICharacterControl::MuckAbout() {
  NavMeshAgent* a = agent.get();
  if (!a || !a->isActiveAndEnabled()) return;
  // Wanting almost no speed stands for having arrived. An agent that has no path or is stuck also
  // lands here and gets a new goal.
  if (math::Magnitude(a->desiredVelocity()) >= kRestSpeed) return;
  const Vec3 point = GetRandomTargetPoint();
  // The empty result finds no path; the next frame draws again.
  if (Finite(point) && a->isOnNavMesh()) a->SetDestination(point);
}

Vec3 PELMO_AICharacterControl::GetRandomTargetPoint() {
  const Vec3 none{kInf, kInf, kInf};
  NavMesh* mesh = NavMeshOf(engine());
  if (!mesh) {
    warnings_.Warn(log(), "no-mesh", "PELMO_AICharacterControl: {}: the scene has no navigation mesh",
                   gameObject().Path());
    return none;
  }
  // A negative size means the mesh has not been measured. The box round all its vertices is worked
  // out once and kept, because the triangulation is too costly for every draw.
  if (boundsSize < 0) {
    const NavMeshTriangulation tri = mesh->CalculateTriangulation();
    if (tri.vertices.empty()) return none;  // measured again at the next draw
    Vec3 lo = tri.vertices.front(), hi = lo;
    for (const Vec3& v : tri.vertices) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    minBoundsPoint = lo;
    maxBoundsPoint = hi;
    boundsSize = math::Distance(lo, hi);
  }
  Random& r = random();
  const Vec3 drawn{r.Range(minBoundsPoint.x, maxBoundsPoint.x), r.Range(minBoundsPoint.y, maxBoundsPoint.y),
                   r.Range(minBoundsPoint.z, maxBoundsPoint.z)};
  NavMeshHit hit;
  // A point drawn in the box can lie off the walkable surface, so it is moved to the nearest spot
  // within a hundredth of the box's diagonal. A box of 300 x 0 x 400 has a diagonal of 500 and a
  // search radius of 5. Nothing in reach counts as a failed draw.
  if (!mesh->SamplePosition(drawn, hit, boundsSize / 100, kWalkableMask)) return none;
  return hit.position;
}

// Despite the name, true switches the ragdoll on: the bodies below playerRoot follow physics and
// their colliders work. False freezes the bodies and turns the colliders off.
void PELMO_AICharacterControl::DisableRagdoll(bool active) {
  Transform* root = playerRoot.get();
  if (!root) {
    warnings_.Warn(log(), "no-root", "PELMO_AICharacterControl: {} has no ragdoll root", gameObject().Path());
    return;
  }
  for (Rigidbody* body : root->gameObject().GetComponentsInChildren<Rigidbody>(true)) body->isKinematic = !active;
  for (Collider* c : root->gameObject().GetComponentsInChildren<Collider>(true)) c->SetEnabled(active);
}

void PELMO_AICharacterControl::OnCollisionEnter(const Collision& collision) {
  const GameObject* other = collision.gameObject;
  if (!other || !other->CompareTag("Vehicle")) return;
  const Rigidbody* body = collision.rigidbody;
  // Written as a negated "greater than", so a speed that is not a number knocks nobody down.
  if (!body || !(math::Magnitude(body->velocity()) > kKnockDownSpeed)) return;
  KnockDown();
}

// Hands the body over from agent, animator and motor to the ragdoll, then removes the object after
// kClearSeconds. Everything after the first Destroy still uses this object's fields, so it relies
// on that removal not taking effect before the method returns.
void PELMO_AICharacterControl::KnockDown() {
  GameObject& self = gameObject();
  engine().Destroy(this);
  // The single body and collider used for walking step aside here, before the ragdoll's own are
  // switched on, so the two do not push against each other.
  if (Rigidbody* body = self.GetComponent<Rigidbody>()) body->isKinematic = true;
  if (Collider* c = self.GetComponent<Collider>()) c->isTrigger = true;
  // A running animator would keep posing the bones the ragdoll now moves.
  if (Animator* anim = self.GetComponent<Animator>()) anim->SetEnabled(false);
  if (NavMeshAgent* a = agent.get()) engine().Destroy(a);
  if (PELMO_ThirdPersonCharacter* motor = character.get()) motor->SetEnabled(false);
  DisableRagdoll(true);
  AudioSource* source = self.GetComponent<AudioSource>();
  if (source && !deathSoundClips.empty()) {
    // The upper bound is excluded: three clips draw 0, 1 or 2. The list was found non-empty above,
    // so the index is valid.
    const int pick = random().Range(0, static_cast<int>(deathSoundClips.size()));
    source->clip = deathSoundClips[static_cast<size_t>(pick)];
    if (source->clip) source->Play();
  }
  engine().Destroy(&self, kClearSeconds);
}

void PELMO_AICharacterControl::Describe(ClassBuilder<PELMO_AICharacterControl>& c) {
  c.Field("agent", &PELMO_AICharacterControl::agent)
      .Field("character", &PELMO_AICharacterControl::character)
      .Field("playerRoot", &PELMO_AICharacterControl::playerRoot)
      .Field("minBoundsPoint", &PELMO_AICharacterControl::minBoundsPoint)
      .Field("maxBoundsPoint", &PELMO_AICharacterControl::maxBoundsPoint)
      .Field("boundsSize", &PELMO_AICharacterControl::boundsSize)
      .Op("MuckAbout", &PELMO_AICharacterControl::MuckAbout)
      .Op("DisableRagdoll", &PELMO_AICharacterControl::DisableRagdoll);
}

// ---- the civilian ----

void CiviliansAI::OnCreate() {
  GameObject& self = gameObject();
  deathAudio = self.GetComponentInChildren<AudioSource>(true);
  myAudio = self.GetComponent<AudioSource>();
  // Waypoints are the path's direct children in their order, and counter is an index into this
  // list.
  points.clear();
  if (Transform* p = path.get()) {
    for (int i = 0; i < p->childCount(); ++i) points.emplace_back(p->GetChild(i));
  } else {
    warnings_.Warn(log(), "no-path", "CiviliansAI: {} has no path to walk", self.Path());
  }
  agent = self.GetComponentInChildren<NavMeshAgent>(true);
  counter = startingPoint;
  target = nullptr;
  // A starting point outside the list leaves target empty and the civilian standing until a
  // waypoint trigger sets one.
  if (startingPoint >= 0 && startingPoint < static_cast<int>(points.size())) {
    target = points[static_cast<size_t>(startingPoint)];
  } else if (path) {
    // Only reported when a path exists; a missing path has had its own warning.
    warnings_.Warn(log(), "bad-start", "CiviliansAI: {}: starting point {} is not one of its {} waypoints",
                   self.Path(), startingPoint, points.size());
  }
}

void CiviliansAI::OnPhysicsStep() {
  NavMeshAgent* a = agent.get();
  if (!a || !a->isActiveAndEnabled() || isDead) return;
  if (Transform* t = target.get()) {
    // Sent again every step, so the trigger handler and Death only need to change target.
    if (a->isOnNavMesh()) a->SetDestination(t->position());
  }
}

// Wraps counter into the list. In C++ the remainder keeps the sign, hence the second step: with 5
// waypoints, -1 becomes -1 + 5 = 4, and 7 becomes 2. An empty list returns false before the
// remainder by zero.
bool CiviliansAI::KeepCounterInRange() {
  const int count = static_cast<int>(points.size());
  if (count == 0) return false;
  counter = ((counter % count) + count) % count;
  return true;
}

void CiviliansAI::OnTriggerEnter(Collider& other) {
  if (!other.CompareTag("waypoint") || isDead) return;
  // Every waypoint trigger counts, but the target only moves when the trigger's name matches one
  // of this path's children.
  ++counter;
  const Transform* p = path.get();
  if (!p) return;
  const int count = static_cast<int>(points.size());
  const std::string& name = other.gameObject().name();
  for (int i = 0; i < p->childCount(); ++i) {
    const Transform* child = p->GetChild(i);
    if (!child || child->gameObject().name() != name) continue;
    // With 4 waypoints, counter 3 targets the last one. The next trigger makes it 4, and leaving
    // here keeps the target, where KeepCounterInRange would wrap to 0 and send the civilian back
    // to the first.
    if (counter == count) {
      counter = 0;  // the target stays on the last waypoint
      break;
    }
    if (KeepCounterInRange()) target = points[static_cast<size_t>(counter)];
  }
}

void CiviliansAI::OnCollisionEnter(const Collision& collision) {
  GameObject* other = collision.gameObject;
  if (!other || other->layer() != kRunOverLayer) return;
  double speed = 0;
  // The speed is the vehicle script's own figure, not the body's velocity. Objects on the layer
  // without either script do no harm.
  if (const auto* car = other->GetComponent<PELMO_VehicleControl>()) {
    speed = car->speed;
  } else if (const auto* bike = other->GetComponent<PELMO_BikeControl>()) {
    speed = bike->speed;
  } else {
    return;
  }
  if (speed > kRunOverSpeed) GetDamage(static_cast<float>(kRunOverDamage));
}

void CiviliansAI::GetDamage(float damageAmt) {
  // Subtracting a value that is not a number would spoil health for good, and the test below would
  // then read it as death.
  if (!std::isfinite(damageAmt)) {
    warnings_.Warn(log(), "bad-damage", "CiviliansAI: {} was dealt a damage that is not a number",
                   gameObject().Path());
    return;
  }
  health -= damageAmt;
  if (health > 0) {
    Run();
  } else {
    Death();
  }
}

Animator* CiviliansAI::animator() const { return gameObject().GetComponent<Animator>(); }

void CiviliansAI::LeftFoot() {
  if (AudioSource* a = myAudio.get(); a && leftFootStep) a->PlayOneShot(leftFootStep);
}

void CiviliansAI::RightFoot() {
  if (AudioSource* a = myAudio.get(); a && rightFootStep) a->PlayOneShot(rightFootStep);
}

// The agent halts while the scream and animation start; IncreaseSpeed sets it going again and
// EndRun later drops it to kAfterRunSpeed. Keep the two scheduled names equal to the Op names in
// Describe.
void CiviliansAI::Run() {
  if (AudioSource* a = myAudio.get(); a && scream) a->PlayOneShot(scream);
  if (Animator* anim = animator()) anim->SetBool("isRun", true);
  if (NavMeshAgent* a = agent.get()) a->Stop();
  ScheduleCall("IncreaseSpeed", kStartRunDelay);
  ScheduleCall("EndRun", kEndRunDelay);
}

void CiviliansAI::IncreaseSpeed() {
  NavMeshAgent* a = agent.get();
  // The civilian may have died since the call was scheduled; Death disables the agent, and it must
  // not be resumed.
  if (!a || !a->enabled()) return;
  a->Resume();
  a->speed = kRunSpeed;
}

void CiviliansAI::EndRun() {
  if (Animator* anim = animator()) anim->SetBool("isRun", false);
  if (NavMeshAgent* a = agent.get()) a->speed = kAfterRunSpeed;
}

void CiviliansAI::Death() {
  // Hits on the body still reach this method through GetDamage. Without the flag each would pay
  // cash and trigger the animation again.
  if (deathDone_) return;
  deathDone_ = true;
  target = nullptr;
  GameObject& self = gameObject();
  // An object with "female" in lower case anywhere in its name skips this sound.
  if (self.name().find("female") == std::string::npos) {
    if (AudioSource* a = deathAudio.get(); a && death) a->PlayOneShot(death);
  }
  if (NavMeshAgent* a = agent.get(); a && a->enabled()) {
    // Stopped while still enabled; once disabled, the agent can no longer be given orders.
    a->Stop();
    a->speed = 0;
    a->SetEnabled(false);
  }
  isDead = true;
  if (Rigidbody* body = self.GetComponent<Rigidbody>()) body->isKinematic = true;
  if (Animator* anim = animator()) {
    // Cleared first, so the running state does not compete with the death animation.
    anim->SetBool("isRun", false);
    anim->SetTrigger("Dead");
  }
  engine().Destroy(&self, kRemoveSeconds);
  if (PELMO_GameManager* m = PELMO_GameManager::instance.get()) {
    // The integer Range leaves out its upper bound, so the + 1 lets kMaxCash itself be drawn.
    m->addCash(random().Range(kMinCash, kMaxCash + 1));
  } else {
    warnings_.Warn(log(), "no-manager", "CiviliansAI: {} died with no mission manager to pay the player",
                   self.Path());
  }
}

void CiviliansAI::Describe(ClassBuilder<CiviliansAI>& c) {
  c.Field("path", &CiviliansAI::path)
      .Field("startingPoint", &CiviliansAI::startingPoint)
      .Field("points", &CiviliansAI::points)
      .Field("agent", &CiviliansAI::agent)
      .Field("counter", &CiviliansAI::counter)
      .Field("target", &CiviliansAI::target)
      .Field("health", &CiviliansAI::health)
      .Field("isDead", &CiviliansAI::isDead)
      .Op("GetDamage", &CiviliansAI::GetDamage)
      .Op("LeftFoot", &CiviliansAI::LeftFoot)
      .Op("RightFoot", &CiviliansAI::RightFoot)
      .Op("Run", &CiviliansAI::Run)
      .Op("IncreaseSpeed", &CiviliansAI::IncreaseSpeed)
      .Op("EndRun", &CiviliansAI::EndRun)
      .Op("Death", &CiviliansAI::Death);
}

// Searches from the given part upwards and returns the nearest civilian, the part's own included,
// or null. It does not stop at a rigid body on the way, so a limb with its own body still leads to
// its owner.
CiviliansAI* CivilianOf(GameObject& part) {
  for (GameObject* o = &part; o; o = o->parent()) {
    if (CiviliansAI* c = o->GetComponent<CiviliansAI>()) return c;
  }
  return nullptr;
}

}  // namespace lw::game_b
