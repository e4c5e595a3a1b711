/*
 * Fills the surroundings of the spawner with pedestrians and vehicles in a repeating pass, and
 * takes them away again once they are far off and unseen. Both halves meet in the traffic
 * manager's live counts: the placing methods raise a count just before making a copy, and the
 * remover lowers it through Release. The pass first settles the manager reference, which the
 * placing methods rely on, then handles pedestrians and vehicles with separate cool-downs. A
 * placing method may still refuse, for want of room, ground or a free place under the limit.
 */
#include "game_b/world/spawner.h"

#include "game_b/world/ai_vehicle.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/road_network.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

namespace {

// Turns `t` about the vertical to face `towards` (a car stays level whatever the heights).
void FaceLevel(Transform& t, const Transform* towards) {
  if (!towards) return;
  Vec3 at = towards->position();
  at.y = t.position().y;
  // With the height levelled, a target straight above or below leaves no direction to look in; the
  // turn is then skipped and the old heading stays.
  if (math::SqrMagnitude(at - t.position()) > 1e-12) t.LookAt(at);
}

}  // namespace

// ---- the spawner ----

void PELMO_CreateAI::OnCreate() {
  // A manager created after the spawner in the same build is taken at the first pass.
  AICScript = PELMO_AIContoller::manager;
  // The string must stay the same as the name registered for the pass in Describe.
  ScheduleRepeating("AI", kFirstPass, kPassPeriod);
}

double PELMO_CreateAI::CoolDown(double timer) const {
  // MoveTowards stops on 0 without overshooting, which is why the pass can compare a timer with !=
  // 0. The step is one frame's time per pass: at 0.02 s a frame, a timer of 2 needs about 100
  // passes.
  return math::MoveTowards(timer, 0, time().frameTime());
}

bool PELMO_CreateAI::OutOfView(const Bounds& box) {
  const Camera* cam = Camera::Main(engine());
  if (!cam) {
    // A cut-scene may switch the main camera off for a while: said once, as information.
    if (!saidNoCamera_) log().Info("PELMO_CreateAI: no main camera; every road node counts as out of view");
    saidNoCamera_ = true;
    return true;
  }
  // The node's whole collider box is tested, not just its centre.
  return !cam->InViewVolume(box);
}

void PELMO_CreateAI::AI() {
  if (!AICScript) AICScript = PELMO_AIContoller::manager;
  PELMO_AIContoller* m = AICScript.get();
  if (!m) {
    warnings_.Warn(log(), "no-manager", "PELMO_CreateAI: {}: no traffic manager; nothing will be spawned",
                   gameObject().Path());
    return;
  }
  if (createHumans && !m->humanTemplates.empty()) {
    if (humanTimer != 0) {
      humanTimer = CoolDown(humanTimer);
    } else {
      const int pick = random().Range(0, static_cast<int>(m->humanTemplates.size()));
      CeateAIHuman(m->humanTemplates[static_cast<size_t>(pick)]);
      // Set after every attempt, even one that placed nobody.
      humanTimer = InstantiateTime;
    }
  }
  if (!createVehicles) return;
  if (vehicleTimer != 0) {
    vehicleTimer = CoolDown(vehicleTimer);
    return;
  }
  Physics* physics = Physics::Of(engine());
  if (!physics) {
    warnings_.Warn(log(), "no-physics", "PELMO_CreateAI: no physics; no road node can be found");
    return;
  }
  const Vec3 centre = transform().position();
  physics->OverlapSphere(centre, searchRadius, found_, nodeMask);
  // The list is a copy: placing a vehicle adds colliders to the world.
  const std::vector<Ref<Collider>> nodes(found_.begin(), found_.end());
  for (const Ref<Collider>& ref : nodes) {
    Collider* c = ref.get();
    if (!c) continue;
    // The overlap search also returns colliders that merely reach into the sphere, so the distance
    // is measured again from the node's position. With the default ring, nodes at 180 and 260 are
    // passed over and one at 220 is used.
    const double d = math::Distance(c->transform().position(), centre);
    if (!(d > ringInner && d < ringOuter)) continue;
    if (!c->gameObject().GetComponent<RoadNode>()) continue;
    if (m->vehicleTemplates.empty()) continue;
    if (!OutOfView(c->bounds())) continue;
    InstantiateVehicle(*c);
    // The loop goes on after this, so one pass tries every fitting node. The timer starts even if
    // the attempt placed nothing; when no node fits it stays 0 and the next pass searches again.
    vehicleTimer = InstantiateTime;
  }
}

void PELMO_CreateAI::InstantiateVehicle(Collider& CurrentNode) {
  PELMO_AIContoller* m = AICScript.get();
  Physics* physics = Physics::Of(engine());
  if (!m || !physics) return;
  const Transform& nodeT = CurrentNode.transform();
  const Vec3 at = nodeT.position();
  bool free = true;
  physics->OverlapSphere(at, offsetDistance, near_);
  for (const Collider* c : near_)
    if (c && c->CompareTag("Vehicle")) free = false;
  if (m->vehicleTemplates.empty()) return;
  const int pick = random().Range(0, static_cast<int>(m->vehicleTemplates.size()));
  // Drawn before the room and limit checks, so AIVehicle can hold a template of which no copy was
  // made.
  AIVehicle = m->vehicleTemplates[static_cast<size_t>(pick)];
  if (!AIVehicle) {
    warnings_.Warn(log(), "empty-vehicle", "PELMO_CreateAI: an empty vehicle template is skipped");
    return;
  }
  if (!free || m->currentVehicles >= m->maxVehicles) return;
  // The node itself may float above the road or have nothing beneath it; the vehicle's height
  // comes from the ground hit, and without one the count stays untouched.
  const std::optional<RaycastHit> ground = physics->Raycast(at, {0, -1, 0});
  if (!ground) return;
  ++m->currentVehicles;
  GameObject* v = engine().Instantiate(AIVehicle, ground->point + Vec3{0, kRaise, 0}, kQuatIdentity);
  AiVehicleCreated = v;
  if (!v) return;
  v->SetName(kVehicleName);
  PELMO_AIVehicle* ai = v->GetComponent<PELMO_AIVehicle>();
  const RoadNode* node = CurrentNode.gameObject().GetComponent<RoadNode>();
  if (!ai || !node) return;
  Transform& t = v->transform();
  const double half = node->halfWidth;
  if (node->mode == kTwoWayMode) {
    // The upper bound is exclusive, so this gives 1 (left) or 2 (right). Direction, state and
    // target node are set as a set: left goes with kNextPointState and previousNode, right with
    // kPreviousPointState and nextNode.
    randomWay = random().Range(1, 3);
    const bool left = randomWay == 1;
    ai->wayMove = left ? WayMove::Left : WayMove::Right;
    ai->myStatue = std::string(left ? kNextPointState : kPreviousPointState);
    Transform* towards = left ? node->previousNode.get() : node->nextNode.get();
    FaceLevel(t, towards);
    ai->currentNode = &const_cast<Transform&>(nodeT);
    ai->nextNode = towards;
    // Must follow the turn, because the shift is along the car's own x axis. Cars facing opposite
    // ways thus end on opposite sides: with a halfWidth of 4 they stand 8 apart.
    t.Translate({half, 0, 0}, Space::Self);
  } else {
    ai->wayMove = WayMove::Right;
    ai->myStatue = std::string(kPreviousPointState);
    ai->oneWay = true;  // its creation ran before it had a node to read this from
    FaceLevel(t, node->nextNode.get());
    ai->currentNode = &const_cast<Transform&>(nodeT);
    ai->nextNode = node->nextNode;
    // Halving the draw keeps the car in the middle half of the road: a halfWidth of 4 gives a
    // shift between -2 and 2.
    t.Translate({random().Range(-half, half) / 2, 0, 0}, Space::Self);
  }
}

void PELMO_CreateAI::CeateAIHuman(const Prefab& AIHuman) {
  PELMO_AIContoller* m = AICScript.get();
  if (!m) return;
  if (!AIHuman) {
    warnings_.Warn(log(), "empty-human", "PELMO_CreateAI: an empty pedestrian template is skipped");
    return;
  }
  NavMesh* mesh = NavMeshOf(engine());
  if (!mesh) {
    warnings_.Warn(log(), "no-mesh", "PELMO_CreateAI: no navigation mesh; no pedestrian can be placed");
    return;
  }
  const Vec3 drawn = transform().position() + random().InsideUnitSphere() * humanRadius;
  NavMeshHit hit;
  // The mesh search starts at the drawn point and reaches humanRadius again, so the result can lie
  // up to twice that radius from the spawner. A miss is not redrawn; the attempt ends.
  if (!mesh->SamplePosition(drawn, hit, humanRadius, kNavAllAreas)) return;
  if (hit.position.y > humanMaxHeight) return;
  // Without physics the spacing test is left out and the pedestrian is still placed.
  if (Physics* physics = Physics::Of(engine())) {
    physics->OverlapSphere(hit.position, kHumanSpacing, near_);
    for (const Collider* c : near_)
      if (c && (c->CompareTag("Human") || c->CompareTag("Vehicle"))) return;
  }
  if (m->currentHumans >= m->maxHumans) return;
  ++m->currentHumans;
  engine().Instantiate(AIHuman, hit.position, kQuatIdentity);
}

void PELMO_CreateAI::Describe(ClassBuilder<PELMO_CreateAI>& c) {
  c.Field("nodeMask", &PELMO_CreateAI::nodeMask)
      .Field("InstantiateTime", &PELMO_CreateAI::InstantiateTime)
      .Field("vehicleTimer", &PELMO_CreateAI::vehicleTimer)
      .Field("humanTimer", &PELMO_CreateAI::humanTimer)
      .Field("createVehicles", &PELMO_CreateAI::createVehicles)
      .Field("createHumans", &PELMO_CreateAI::createHumans)
      .Field("AICScript", &PELMO_CreateAI::AICScript)
      .Field("AiVehicleCreated", &PELMO_CreateAI::AiVehicleCreated)
      .Field("AIVehicle", &PELMO_CreateAI::AIVehicle)
      .Field("offsetDistance", &PELMO_CreateAI::offsetDistance)
      .Field("randomWay", &PELMO_CreateAI::randomWay)
      .Field("searchRadius", &PELMO_CreateAI::searchRadius)
      .Field("ringInner", &PELMO_CreateAI::ringInner)
      .Field("ringOuter", &PELMO_CreateAI::ringOuter)
      .Field("humanRadius", &PELMO_CreateAI::humanRadius)
      .Field("humanMaxHeight", &PELMO_CreateAI::humanMaxHeight)
      .Op("AI", &PELMO_CreateAI::AI);
}

// ---- the remover ----

void PELMO_DestroyOutOfSight::OnPhysicsStep() {
  // Stops a second removal request should another step run before the object is gone.
  if (released_) return;
  PELMO_AIContoller* m = PELMO_AIContoller::manager.get();
  if (!m) return;
  const Transform* player = m->player.get();
  if (!player) return;
  if (!(math::Distance(transform().position(), player->position()) > clearDistance)) return;
  const MeshRenderer* body = myBody.get();
  if (!body)
    warnings_.Warn(log(), "no-body", "PELMO_DestroyOutOfSight: {} has no body to be seen by; it counts as unseen",
                   gameObject().Path());
  if (body && body->isVisible()) return;
  // An unset myRoot means this object itself is removed.
  engine().Destroy(myRoot ? myRoot.get() : &gameObject());
  // Gives the place back at once; the call from OnDestroy then finds released_ set and does
  // nothing. That later call serves objects removed by something else.
  Release();
}

void PELMO_DestroyOutOfSight::Release() {
  if (released_) return;
  // Set before the manager is looked up, so a release without a manager is spent as well and is
  // not made up for later.
  released_ = true;
  PELMO_AIContoller* m = PELMO_AIContoller::manager.get();
  if (!m) return;
  if (human) m->currentHumans = std::max(0, m->currentHumans - 1);
  if (vehicle) m->currentVehicles = std::max(0, m->currentVehicles - 1);
}

void PELMO_DestroyOutOfSight::OnDestroy() { Release(); }

void PELMO_DestroyOutOfSight::Describe(ClassBuilder<PELMO_DestroyOutOfSight>& c) {
  c.Field("clearDistance", &PELMO_DestroyOutOfSight::clearDistance)
      .Field("myRoot", &PELMO_DestroyOutOfSight::myRoot)
      .Field("myBody", &PELMO_DestroyOutOfSight::myBody)
      .Field("human", &PELMO_DestroyOutOfSight::human)
      .Field("vehicle", &PELMO_DestroyOutOfSight::vehicle);
}

}  // namespace lw::game_b
