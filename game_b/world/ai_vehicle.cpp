/*
 * Turns six probe rays, the road nodes and the player's position into a throttle, a steering value
 * and a brake flag each frame. OnFrame clears the last frame's brake, then probes, where HitBy
 * slows the vehicle, pushes the steering and starts blocked waits. While RearGear is set,
 * waitingTime, stopTimer and hittingTimer take it through waiting, braking and backing up.
 * AIControl runs after throttle and steering, so its brake counts at once while a new target angle
 * steers from the next frame on. RandomWay picks a road at a junction and sets wayMove, which
 * AIControl then follows node by node.
 */
#include "game_b/world/ai_vehicle.h"

#include "game_b/world/ai_controller.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

namespace {

// The probes in order: 0 left, 1 centre, 2 right, 3 far left, 4 backward, 5 far right. Their
// starts are shifted along the probe origin's x axis by -1, 0, +1, -1, 0, +1.
constexpr double kProbeShift[PELMO_AIVehicle::kProbes] = {-1, 0, 1, -1, 0, 1};
// A times rayCastAngle is a ray's local x; B times rayCastLentgh is both its local z and its
// reach. With both factors 1, ray 3 points along (-3, 0, 6), about 27 degrees to the left, and
// reaches 6.
constexpr double kProbeA[PELMO_AIVehicle::kProbes] = {-1, 0, 1, -3, 0, 3};
constexpr double kProbeB[PELMO_AIVehicle::kProbes] = {7, 10, 7, 6, 0, 6};  // ray 4: see ProbeOf

// Above 0.5 in size: two headings less than 120 degrees apart.
double OrientationDot(const Quat& a, const Quat& b) {
  // For unit quaternions this is the cosine of half the angle between them, and 0.5 is the cosine
  // of 60 degrees. q and -q are the same rotation, so the caller compares the absolute value.
  return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

PELMO_AIVehicle::Probe PELMO_AIVehicle::ProbeOf(int k) const {
  if (k < 0 || k >= kProbes) return {0, 0, 0};  // no such probe: a length of 0 sees nothing
  Probe p{kProbeA[k], kProbeB[k], kProbeShift[k]};
  // The table holds 0 here because this length comes from a field of the vehicle.
  if (k == kBackProbe) p.b = -rayCastBackLentgh;
  return p;
}

// Only a vehicle set to AI reads its first node. The oneWay found there holds until RandomWay
// picks a way and replaces it; widthDistanceRefrash reads it in between.
void PELMO_AIVehicle::OnCreate() {
  currentFwdSpeed = forwardSpeed;
  if (vehicleStatus == VehicleStatus::AI) {
    AIActive = true;
    if (Transform* n = currentNode.get())
      if (const RoadNode* node = n->gameObject().GetComponent<RoadNode>(); node && node->oneWay()) oneWay = true;
  } else {
    AIActive = false;
  }
}

void PELMO_AIVehicle::OnStart() {
  // Read here, not at creation: the manager may be built after this vehicle in the same scene.
  if (PELMO_AIContoller* m = PELMO_AIContoller::manager.get()) player = m->player.get();
}

// Only the first close hit draws a time and sounds the horn. RearGear then stays set until the way
// is clear, so later hits neither restart nor lengthen the wait, and with two close hits in one
// frame the first probe's range counts.
void PELMO_AIVehicle::StartWait(double minSeconds, double maxSeconds) {
  if (waitingTime == 0 && !RearGear) {
    waitingTime = random().Range(minSeconds, maxSeconds);
    if (AudioSource* h = horn.get()) h->Play();
  }
  RearGear = true;
}

// Positive values steer right, negative ones left. A hit at 4 on the left gives left = 6, one at 4
// on the right gives right = -6, and both together cancel out. Values are assigned, not added, so
// probe order matters: the centre probe replaces what probe 0 set, and probe 3 replaces both.
void PELMO_AIVehicle::HitBy(int k, const RaycastHit& hit, double& left, double& right) {
  const double d = hit.distance;
  switch (k) {
    case 0:
    case 3:
      // Each side probe that hits takes 1, so up to 4 in a frame. OnFrame restores forwardSpeed
      // first, so the loss does not build up.
      if (vehicleSpeed > 10) currentFwdSpeed -= 1;
      left = 10 - d;
      if (d < kCloseDistance) StartWait(2, 5);
      break;
    case 2:
    case 5:
      if (vehicleSpeed > 10) currentFwdSpeed -= 1;
      right = d - 10;
      if (d < kCloseDistance) StartWait(2.5, 5);
      break;
    case 1:
      left = 5;
      if (d < kCentreWaitDistance) StartWait(5, 10);
      break;
    case kBackProbe:  // cast with a negative length: never reached
      if (vehicleSpeed > 0) AIBrake = true;
      break;
    default:
      break;
  }
  // A stopped vehicle ahead that faces our way holds us as long as it brakes.
  if (hit.gameObject) {
    // The driver is looked for on the topmost object, since the ray may have hit a collider on a
    // child.
    if (Transform* root = hit.gameObject->transform().root()) {
      const PELMO_AIVehicle* other = root->gameObject().GetComponent<PELMO_AIVehicle>();
      if (other && other != this && other->trafficStop &&
          std::abs(OrientationDot(transform().rotation(), other->transform().rotation())) > 0.5)
        AIBrake = other->AIBrake;
    }
  }
}

void PELMO_AIVehicle::OnFrame() {
  if (!AIActive) return;
  const double ft = time().frameTime();
  // 1. Reset.
  AIBrake = false;
  // AIControl raises this again while the light holds us; vehicles behind read it in HitBy.
  trafficStop = false;
  currentFwdSpeed = forwardSpeed;
  if (raycastSteer != 0) raycastSteer = math::SmoothStep(raycastSteer, 0, ft * 10);

  // 2. Probes.
  Transform* probeOrigin = raycastPoint.get();
  if (!probeOrigin) {
    warnings_.Warn(log(), "no-probe", "{}: no raycastPoint; the traffic driver probes from the vehicle itself",
                   gameObject().name());
    probeOrigin = &transform();
  }
  double left = 0, right = 0;
  bool anyHit = false;
  if (Physics* physics = Physics::Of(engine())) {
    const Vec3 origin = probeOrigin->position();
    const Vec3 side = probeOrigin->right();
    for (int k = 0; k < kProbes; ++k) {
      const Probe p = ProbeOf(k);
      const double length = p.b * rayCastLentgh;
      const Vec3 dir = probeOrigin->TransformDirection({p.a * rayCastAngle, 0, length});
      if (math::SqrMagnitude(dir) == 0 || !(length > 0)) continue;  // a length of 0 or less sees nothing
      if (const auto hit = physics->Raycast(origin + side * p.shift, dir, length, layerMask)) {
        HitBy(k, *hit, left, right);
        anyHit = true;
      }
    }
  }

  // 3. The player close to the front.
  if (const Transform* p = player.get(); p && math::Distance(probeOrigin->position(), p->position()) < kPlayerBrakeDistance)
    AIBrake = true;

  // 4. Blocked: wait, then brake while the back-up ramp fills, then back up until clear for 1 s.
  if (RearGear) {
    // MoveTowards lands exactly on its goal, which is why this and the tests against 3 and 1 below
    // can compare doubles directly. During the wait stopTimer is 0 and RearGear is set, so the
    // throttle is 0.
    if (waitingTime != 0) {
      waitingTime = math::MoveTowards(waitingTime, 0, ft);
    } else if (anyHit) {
      if (stopTimer != 3) {
        stopTimer = math::MoveTowards(stopTimer, 3, ft);
        AIBrake = true;
      }
      // A hit restarts the count of clear time, so a gap shorter than a second does not end the
      // backing up.
      hittingTimer = 0;
    } else {
      hittingTimer = math::MoveTowards(hittingTimer, 1, ft);
      if (hittingTimer == 1) {
        // Cleared together with RearGear, because the throttle and the steering tell backing up by
        // stopTimer.
        stopTimer = 0;
        RearGear = false;
      }
    }
  }

  // 5. Throttle.
  if (!AIBrake && !RearGear) {
    // A currentFwdSpeed of 20 gives a throttle of 0.4 forward, and -0.2 when backing up.
    AIAccel = currentFwdSpeed / 50;
  } else if (stopTimer == 3) {
    AIAccel = currentFwdSpeed / -100;
  } else {
    AIAccel = 0;
  }

  // 6.-7. Avoidance and steering (from last frame's target angle).
  raycastSteer = math::SmoothStep(raycastSteer, (left + right) * 50, ft * 5);
  // steerSpeed 1 gives t = 1/3 and s = 3/9 - 2/27, about 0.26: each frame moves the steering about
  // a quarter of the way to its aim. From steerSpeed 3 on, s is 1 and the steering jumps straight
  // to it.
  const double t = math::Clamp(steerSpeed / 3, 0, 1);
  const double s = 3 * t * t - 2 * t * t * t;
  // Once the back-up ramp has begun, the sign flips so the nose still swings towards the target in
  // reverse. A target of 30 degrees gives 0.5 forward and -0.75 backing up.
  const double aim = stopTimer == 0 ? targetAngle / 60 : targetAngle / -40;
  AISteer = AISteer * (1 - s) + aim * s;

  // 8. Nodes.
  AIControl();

  // 9. Target angle; with nothing to aim at, the last one stands.
  if (Transform* next = nextNode.get()) {
    const Vec3 local = transform().InverseTransformPoint(next->position());
    // The offset is added along the vehicle's own x axis, not across the road. A node 20 straight
    // ahead with an offset of 5 gives atan2(5, 20), about 14 degrees, before the probes' push.
    const double angle = std::atan2(local.x + widthDistance, local.z) * kRad2Deg + raycastSteer;
    // A value that is not finite must not get in: AISteer blends from its own last value and would
    // never recover.
    if (std::isfinite(angle)) targetAngle = math::Clamp(angle, -kMaxTargetAngle, kMaxTargetAngle);
  }
}

// Advances currentNode once nextNode is in range, then works out nextNode from what currentNode
// is: a junction, a road node or neither. It runs every frame, so each branch must be harmless
// when repeated.
void PELMO_AIVehicle::AIControl() {
  const Transform* probeOrigin = raycastPoint.get() ? raycastPoint.get() : &transform();
  if (Transform* next = nextNode.get();
      next && math::Distance(probeOrigin->position(), next->position()) < nextNodeDistance)
    currentNode = next;
  Transform* current = currentNode.get();
  if (!current) return;

  if (const RoadJunction* junction = current->gameObject().GetComponent<RoadJunction>()) {
    // The way is drawn once per junction. Without this flag a new one would be drawn every frame
    // until the next node is reached; the road node branch clears it.
    if (waysActive) return;
    // lastNode still holds the road node we arrived by, which is how RandomWay leaves that way
    // out.
    nextNode = RandomWay(nextNode.get(), junction->ways);
    waysActive = true;
    return;
  }

  RoadNode* node = current->gameObject().GetComponent<RoadNode>();
  if (!node) {
    warnings_.Warn(log(), "no-road-node", "{}: node {} has no road-network record; stopping",
                   gameObject().name(), current->gameObject().name());
    // The throttle was already set this frame, so it has to be cleared here as well as the brake
    // raised.
    AIBrake = true;
    AIAccel = 0;
    return;
  }
  // A good node re-arms the warning for the next bad one.
  warnings_.Reset("no-road-node");
  nodeComponenet = node;
  widthDistanceRefrash(node);

  // myStatue is the state of the node where we entered this road. The opposite state marks the far
  // end, which leads into the next junction; the same state is the end we came in by, and its
  // light does not concern us.
  const bool leadsIn = (node->nodeState == kNextPointState && myStatue == kPreviousPointState) ||
                       (node->nodeState == kPreviousPointState && myStatue == kNextPointState);
  if (leadsIn && node->trafficMode != TrafficMode::Go) {
    trafficStop = true;
    AIBrake = true;
    currentFwdSpeed = -1;
  }

  // Left walks down the previousNode links, Right up the nextNode links; Center keeps both
  // references as they are.
  if (wayMove == WayMove::Left) {
    lastNode = current;
    nextNode = node->previousNode.get();
  } else if (wayMove == WayMove::Right) {
    lastNode = current;
    nextNode = node->nextNode.get();
  }
  waysActive = false;
}

// Lists the usable ways, draws one with equal chance and takes over its direction, mode and entry
// state. With three ways and arrival by way 2 the list is {1, 3}, and Range(0, 2) draws index 0 or
// 1.
Transform* PELMO_AIVehicle::RandomWay(Transform* node, int maxWays) {
  Transform* current = currentNode.get();
  const RoadJunction* junction = current ? current->gameObject().GetComponent<RoadJunction>() : nullptr;
  if (maxWays == 1) {
    randomWays = 1;
    return node;
  }
  // The ways that exist, other than the one we came by.
  int candidates[RoadJunction::kMaxWays];
  int count = 0;
  // Keeps the loop within candidates, which has kMaxWays places.
  const int ways = std::clamp(maxWays, 0, RoadJunction::kMaxWays);
  if (maxWays != ways)
    warnings_.Warn(log(), "way-count", "{}: a junction with {} ways; only 1 to 4 are read", gameObject().name(),
                   maxWays);
  for (int w = 1; junction && w <= ways; ++w) {
    const Transform* first = junction->wayNodes[static_cast<size_t>(w - 1)].get();
    if (first && first != lastNode.get()) candidates[count++] = w;
  }
  if (count == 0) return node;
  randomWays = candidates[random().Range(0, count)];
  const size_t way = static_cast<size_t>(randomWays - 1);
  // Not null: only ways with a first node were listed.
  Transform* first = junction->wayNodes[way].get();
  oneWay = junction->wayModes[way] == 0;
  const std::string& name = first->gameObject().name();
  const int index = NodeIndexFromName(name);
  if (index == 0)
    warnings_.Warn(log(), "way-name", "{}: way {} starts at node \"{}\", which is not a number; driving it forwards",
                   gameObject().name(), randomWays, name);
  // Roads are numbered from 1, so entering at node "12" means driving down the numbers and
  // entering at "1" means driving up.
  wayMove = index > 1 ? WayMove::Left : WayMove::Right;
  if (const RoadNode* firstNode = first->gameObject().GetComponent<RoadNode>()) {
    myStatue = firstNode->nodeState;
  } else {
    warnings_.Warn(log(), "way-record", "{}: way {} starts at \"{}\", which has no road-network record",
                   gameObject().name(), randomWays, name);
  }
  wayActive = false;
  // Makes the stored width differ from the node's, so the refresh below draws a new lane offset
  // even when the width is the same: 5 becomes 4.9, which no longer equals 5.
  maxWidthDistance -= 0.1;
  if (Transform* last = lastNode.get()) widthDistanceRefrash(last->gameObject().GetComponent<RoadNode>());
  return first;
}

// Draws a lane offset only when the width changes. AIControl calls this every frame, and a fresh
// draw each time would make the vehicle weave. One-way roads use both sides, -w to w.
void PELMO_AIVehicle::widthDistanceRefrash(RoadNode* node) {
  if (!node) return;
  if (oneWay) {
    const double w = node->halfWidth;
    if (maxWidthDistance == w) return;
    maxWidthDistance = w;
    widthDistance = random().Range(-w, w);
  } else {
    minWidthDistance = 3;
    // Two-way roads keep at least 3 to the right of the node line: a halfWidth of 8 draws from 3
    // to 8, one of 2 gives exactly 3, and one of 30 is cut to 20.
    const double w = math::Clamp(node->halfWidth, 3, 20);
    if (maxWidthDistance == w) return;
    maxWidthDistance = w;
    widthDistance = random().Range(3.0, w);
  }
}

void PELMO_AIVehicle::Describe(ClassBuilder<PELMO_AIVehicle>& c) {
  c.Field("vehicleStatus", &PELMO_AIVehicle::vehicleStatus)
      .Field("AIActive", &PELMO_AIVehicle::AIActive)
      .Field("AIAccel", &PELMO_AIVehicle::AIAccel)
      .Field("AISteer", &PELMO_AIVehicle::AISteer)
      .Field("AIBrake", &PELMO_AIVehicle::AIBrake)
      .Field("vehicleSpeed", &PELMO_AIVehicle::vehicleSpeed)
      .Field("automaticGear", &PELMO_AIVehicle::automaticGear)
      .Field("neutralGear", &PELMO_AIVehicle::neutralGear)
      .Field("currentGear", &PELMO_AIVehicle::currentGear)
      .Field("motorRPM", &PELMO_AIVehicle::motorRPM)
      .Field("powerShift", &PELMO_AIVehicle::powerShift)
      .Field("currentNode", &PELMO_AIVehicle::currentNode)
      .Field("nextNode", &PELMO_AIVehicle::nextNode)
      .Field("wayMove", &PELMO_AIVehicle::wayMove)
      .Field("myStatue", &PELMO_AIVehicle::myStatue)
      .Field("widthDistance", &PELMO_AIVehicle::widthDistance)
      .Field("trafficStop", &PELMO_AIVehicle::trafficStop)
      .Field("RearGear", &PELMO_AIVehicle::RearGear)
      .Field("waitingTime", &PELMO_AIVehicle::waitingTime)
      .Field("targetAngle", &PELMO_AIVehicle::targetAngle);
}

}  // namespace lw::game_b
