#pragma once
// A small driver for tests of game B's city: it holds the keys a player would (W, S, A, D) to
// take a vehicle round a closed route of points, keeping to the right of each leg, slowing for
// the corners, and backing off whatever it is stuck against. Not clever: it exists so that long
// runs see the player really driving, with the physics, the contacts and the camera of it.

#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "platform/input/input.h"
#include "platform/packages/road_network.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lw::test {

// The four crossings round the block east of `street` (an x on a north-south street) and
// around `z`, in driving order (south-west, south-east, north-east, north-west), taken from the
// road network's junctions; empty when the network has no such block.
inline std::vector<Vec3> BlockLoopAround(Engine& e, double street, double z) {
  std::vector<Vec3> out;
  auto nets = e.FindObjectsOfType<RoadNetwork>();
  if (nets.empty()) return out;
  std::vector<Vec3> at;
  for (const Ref<RoadJunction>& j : nets.front()->junctions)
    if (j) at.push_back(j->transform().position());
  double south = -1e9, north = 1e9, east = 1e9;
  for (const Vec3& p : at) {
    if (std::abs(p.x - street) > 1) continue;
    if (p.z < z) south = std::max(south, p.z);
    if (p.z > z) north = std::min(north, p.z);
  }
  for (const Vec3& p : at)
    if (std::abs(p.z - south) < 1 && p.x > street + 1) east = std::min(east, p.x);
  if (south < -1e8 || north > 1e8 || east > 1e8) return out;
  return {{street, 0, south}, {east, 0, south}, {east, 0, north}, {street, 0, north}};
}

class RouteDriver {
 public:
  static constexpr double kLane = 3.2;        // right of the street's centre line
  static constexpr double kCruise = 32;       // in the vehicles' speed measure
  static constexpr double kCorner = 10;       // for the last stretch before a turn
  static constexpr double kSlowFor = 32;      // units before the corner
  static constexpr double kReached = 15;      // units: on to the next corner
  static constexpr double kStuckAfter = 2.5;  // seconds below walking pace with the throttle on
  static constexpr double kBackOff = 1.5;     // seconds in reverse, wheel turned the other way

  RouteDriver(Engine& e, Input& input, GameObject& vehicle, std::vector<Vec3> corners)
      : e_(e), input_(input), vehicle_(&vehicle), corners_(std::move(corners)) {}

  // One frame's keys; call before each step. Nothing when the route or the vehicle is gone.
  void Drive() {
    GameObject* v = vehicle_.get();
    if (!v || corners_.size() < 2) return Keys(false, false, 0);
    const double dt = e_.time().dt();
    const Vec3 at = v->transform().position();
    const Vec3 target = Target(next_);
    const Vec3 to{target.x - at.x, 0, target.z - at.z};
    const double distance = std::hypot(to.x, to.z);
    if (distance < kReached) {
      next_ = (next_ + 1) % corners_.size();
      ++corners_passed_;
      return Drive();
    }
    const Vec3 f = v->transform().forward();
    // Positive: the target is to the right (yaw about +y from +z).
    const double turn = std::atan2(f.z * to.x - f.x * to.z, f.x * to.x + f.z * to.z) * 180 / 3.14159265358979;
    const double speed = Speed(*v);
    if (backing_ > 0) {
      backing_ -= dt;
      return Keys(false, true, turn > 0 ? -1 : 1);
    }
    const double wanted = distance < kSlowFor || std::abs(turn) > 30 ? kCorner : kCruise;
    stuck_ = speed < 3 ? stuck_ + dt : 0;
    if (stuck_ > kStuckAfter) {
      stuck_ = 0;
      backing_ = kBackOff;
      ++backoffs_;
    }
    const bool faster = speed < wanted, slower = speed > wanted + 10;
    Keys(faster, slower, std::abs(turn) < 3 ? 0 : (turn > 0 ? 1 : -1));
  }
  void Release() { Keys(false, false, 0); }
  // Puts the vehicle at rest in the lane of the route's first leg, a few units past its first
  // corner and heading along it; the driver makes for the second corner.
  void SetDown() {
    GameObject* v = vehicle_.get();
    if (!v || corners_.size() < 2) return;
    const Vec3 d = Unit(corners_[1] - corners_[0]);
    const Vec3 right{d.z, 0, -d.x};
    const Vec3 at = corners_[0] + d * 10.0 + right * kLane;
    v->transform().SetPosition({at.x, v->transform().position().y, at.z});
    v->transform().SetEulerAngles({0, std::atan2(d.x, d.z) * 180 / 3.14159265358979, 0});
    if (auto* body = v->GetComponent<Rigidbody>()) body->SetVelocity({0, 0, 0});
    next_ = 1;
  }

  int cornersPassed() const { return corners_passed_; }
  int backoffs() const { return backoffs_; }

 private:
  // The corner moved into the right-hand lane of the legs that meet there.
  Vec3 Target(size_t i) const {
    const size_t n = corners_.size();
    const Vec3 c = corners_[i], in = Unit(c - corners_[(i + n - 1) % n]),
               out = Unit(corners_[(i + 1) % n] - c);
    const Vec3 right{in.z + out.z, 0, -(in.x + out.x)};
    return c + right * kLane;
  }
  static Vec3 Unit(const Vec3& d) {
    const double l = std::hypot(d.x, d.z);
    return l > 0 ? Vec3{d.x / l, 0, d.z / l} : Vec3{0, 0, 0};
  }
  static double Speed(GameObject& v) {
    if (auto* c = v.GetComponent<game_b::PELMO_VehicleControl>()) return c->speed;
    if (auto* b = v.GetComponent<game_b::PELMO_BikeControl>()) return b->speed;
    return 0;
  }
  void Keys(bool forward, bool back, int steer) {
    input_.FeedKey("W", forward);
    input_.FeedKey("S", back);
    input_.FeedKey("D", steer > 0);
    input_.FeedKey("A", steer < 0);
  }

  Engine& e_;
  Input& input_;
  Ref<GameObject> vehicle_;
  std::vector<Vec3> corners_;
  size_t next_ = 0;
  double stuck_ = 0, backing_ = 0;
  int corners_passed_ = 0, backoffs_ = 0;
};

}  // namespace lw::test
