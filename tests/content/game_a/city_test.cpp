// Game A's harbour district: the same district for the same seed, every named place on the
// ground and in the open, the first mission spot a straight walk from the spawn, every place a
// figure must walk to reachable on foot, a closed ring road to drive round, and a look that
// stays within its drawing budget.

#include "content/game_a/city.h"
#include "platform/render/camera.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lw::test {
namespace {

using content::game_a::HarbourLayout;
using content::game_a::HarbourOptions;
using content::game_a::Placement;

struct Harbour {
  explicit Harbour(const HarbourOptions& options = {}) {
    world.Build([&](Scene& s) { city = content::game_a::BuildHarbourCity(s, options); });
  }
  Physics& physics() { return world.physics; }
  GameObject& root() { return *city.root; }

  PhysicsWorld world;
  HarbourLayout city;
};

void Walk(GameObject& o, const std::function<void(GameObject&)>& fn) {
  fn(o);
  for (const auto& child : o.children()) Walk(*child, fn);
}

// Every object's name, place, turn and layer, its box collider's size and its merged mesh's
// vertices (summed), in tree order.
std::vector<std::string> Snapshot(GameObject& root) {
  std::vector<std::string> out;
  Walk(root, [&](GameObject& o) {
    const Vec3 p = o.transform().position(), e = o.transform().eulerAngles();
    std::string line = fmt::format("{} ({:.6f} {:.6f} {:.6f}) ({:.4f} {:.4f} {:.4f}) {}", o.name(), p.x, p.y,
                                   p.z, e.x, e.y, e.z, o.layer());
    if (auto* box = o.GetComponent<BoxCollider>())
      line += fmt::format(" box {:.6f} {:.6f} {:.6f}", box->size.x, box->size.y, box->size.z);
    if (auto* r = o.GetComponent<MeshRenderer>(); r && r->customMesh) {
      Vec3 sum{0, 0, 0};
      for (const Vec3& v : r->customMesh->vertices) sum += v;
      line +=
          fmt::format(" mesh {} ({:.4f} {:.4f} {:.4f})", r->customMesh->vertices.size(), sum.x, sum.y, sum.z);
    }
    out.push_back(line);
  });
  return out;
}

std::string Describe(const Vec3& p) {
  return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

// The places a figure stands on, by name.
std::vector<std::pair<std::string, Vec3>> StandingPlaces(const HarbourLayout& c) {
  std::vector<std::pair<std::string, Vec3>> out;
  out.emplace_back("spawn", c.playerSpawn.position);
  for (size_t i = 0; i < c.missionSpots.size(); ++i)
    out.emplace_back(fmt::format("mission spot {}", i), c.missionSpots[i]);
  for (size_t i = 0; i < c.vehicleMarkers.size(); ++i)
    out.emplace_back(fmt::format("vehicle marker {}", i), c.vehicleMarkers[i].position);
  for (size_t i = 0; i < c.dropPoints.size(); ++i)
    out.emplace_back(fmt::format("drop point {}", i), c.dropPoints[i]);
  out.emplace_back("pickup point", c.pickupPoint);
  out.emplace_back("pickup stop", c.pickupStop.position);
  out.emplace_back("tank park", c.tankPark.position);
  out.emplace_back("heli pad", c.heliPad.position);
  for (const auto& g : c.enemyGroups)
    for (size_t i = 0; i < g.stands.size(); ++i)
      out.emplace_back(fmt::format("{} stand {}", g.name, i), g.stands[i]);
  out.emplace_back("centre", c.centre);
  return out;
}

bool IsCity(const HarbourLayout& c, const GameObject* o) {
  for (; o; o = o->parent())
    if (o == c.root.get()) return true;
  return false;
}

// The city's solid colliders round a sphere (no triggers).
std::vector<Collider*> SolidsNear(Physics& physics, const Vec3& centre, double radius,
                                  LayerMask mask = kAllLayers) {
  return physics.OverlapSphere(centre, radius, mask, TriggerQuery::Ignore);
}

// The height of the ground under a point, from 3 m above it.
std::optional<RaycastHit> GroundUnder(Physics& physics, const Vec3& p) {
  return physics.Raycast({p.x, p.y + 3, p.z}, kVecDown, 6, kDefaultRaycastLayers, TriggerQuery::Ignore);
}

TEST(HarbourCity, TheSameSeedBuildsTheSameDistrictAndAnotherSeedAnotherOne) {
  Harbour one, again, other(HarbourOptions{.seed = 6});
  const auto first = Snapshot(one.root());
  EXPECT_EQ(first, Snapshot(again.root()));
  EXPECT_EQ(one.city.colliders, again.city.colliders);
  EXPECT_EQ(one.city.triangles, again.city.triangles);
  const auto a = StandingPlaces(one.city), b = StandingPlaces(again.city);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].second, b[i].second) << a[i].first;
  EXPECT_NE(first, Snapshot(other.root())) << "the seed shapes the sheds and the stacks";
}

TEST(HarbourCity, EveryNamedPlaceStandsOnTheCityInTheOpen) {
  Harbour h;
  const HarbourLayout& c = h.city;
  EXPECT_EQ(c.missionSpots.size(), 8u);
  EXPECT_GE(c.vehicleMarkers.size(), 6u);
  EXPECT_GE(c.dropPoints.size(), 4u);
  EXPECT_GE(c.enemyGroups.size(), 6u);
  for (const auto& [name, p] : StandingPlaces(c)) {
    SCOPED_TRACE(name + " at " + Describe(p));
    EXPECT_TRUE(c.bounds.Contains(p));
    auto ground = GroundUnder(h.physics(), p);
    ASSERT_TRUE(ground.has_value()) << "no ground under it";
    EXPECT_NEAR(ground->point.y, p.y, 1e-6) << "not on top of the ground";
    EXPECT_TRUE(IsCity(c, ground->gameObject));
    EXPECT_EQ(ground->gameObject->layer(), HarbourLayout::kStructureLayer);
    EXPECT_THAT(SolidsNear(h.physics(), p + Vec3{0, 1.3, 0}, 0.8), ::testing::IsEmpty())
        << "no room at chest height";
  }
}

// Whether nothing but ground, pavement and lamp posts of the structure layer is within `radius`.
bool OnlyStreetFurnitureNear(Physics& physics, const Vec3& p, double radius) {
  for (Collider* col :
       SolidsNear(physics, p + Vec3{0, 1.2, 0}, radius, LayerBit(HarbourLayout::kStructureLayer))) {
    const std::string& n = col->gameObject().name();
    if (n != "Ground" && n != "Pavement" && n != "LampPost") return false;
  }
  return true;
}

TEST(HarbourCity, MissionSpotsAreInTheStreetsSpreadOverTheDistrict) {
  Harbour h;
  const HarbourLayout& c = h.city;
  Bounds spread = Bounds::FromMinMax(c.missionSpots.front(), c.missionSpots.front());
  for (size_t i = 0; i < c.missionSpots.size(); ++i) {
    SCOPED_TRACE(fmt::format("spot {} at {}", i, Describe(c.missionSpots[i])));
    EXPECT_NEAR(c.missionSpots[i].y, 0, 1e-9) << "on a road";
    EXPECT_TRUE(OnlyStreetFurnitureNear(h.physics(), c.missionSpots[i], 6)) << "a building within 6 m";
    spread.Encapsulate(c.missionSpots[i]);
  }
  EXPECT_GT(spread.size().x, 0.6 * (c.bounds.size().x - 100));  // the piers add width but no streets
  EXPECT_GT(spread.size().z, 0.6 * c.bounds.size().z);
}

TEST(HarbourCity, TheFirstMissionSpotIsAShortStraightWalkFromTheSpawn) {
  Harbour h;
  const Placement& spawn = h.city.playerSpawn;
  const Vec3 to = h.city.missionSpots[0] - spawn.position;
  const double along = std::hypot(to.x, to.z);
  EXPECT_LE(along, 25.0);
  EXPECT_GE(along, 5.0);
  // The spawn faces it, so walking forward gets there.
  const Vec3 facing = math::Rotate(math::Euler(0, spawn.heading, 0), kVecForward);
  EXPECT_LT(math::Angle(facing, Vec3{to.x, 0, to.z}), 0.5);
  // A walking body's sphere, above the kerb it steps down, meets nothing on the way.
  const Vec3 from = spawn.position + Vec3{0, 1.0, 0}, end = h.city.missionSpots[0] + Vec3{0, 1.0, 0};
  EXPECT_FALSE(h.physics().SphereCast(from, 0.45, math::Normalized(end - from), math::Distance(from, end),
                                      kAllLayers, TriggerQuery::Ignore));
  EXPECT_NEAR(spawn.position.y, h.city.kerbHeight, 1e-9) << "the spawn is on a pavement";
}

// Flood fill on a 2 m grid over the district from the spawn: a cell is walkable when its ground
// is at street height and a body fits over it; two neighbours join when a sphere passes between.
TEST(HarbourCity, EveryPlaceOnFootIsReachableFromTheSpawnWithoutCrossingFencesOrWater) {
  Harbour h;
  const HarbourLayout& c = h.city;
  Physics& ph = h.physics();
  // The grid reaches past the fences on the landward sides, to see that they hold.
  constexpr double kCell = 2, kPast = 10;
  const Vec3 lo = c.bounds.min() - Vec3{kPast, 0, kPast};
  const int nx = static_cast<int>((c.bounds.size().x + kPast) / kCell) + 1;
  const int nz = static_cast<int>((c.bounds.size().z + 2 * kPast) / kCell) + 1;
  auto centre = [&](int i, int j) { return Vec3{lo.x + i * kCell, 0, lo.z + j * kCell}; };
  std::vector<signed char> walk(static_cast<size_t>(nx * nz), -1);  // -1 unknown, 0 no, 1 yes
  std::vector<double> height(walk.size(), 0);
  auto walkable = [&](int i, int j) {
    const size_t k = static_cast<size_t>(j * nx + i);
    if (walk[k] < 0) {
      auto g = GroundUnder(ph, centre(i, j));
      walk[k] = g && g->point.y > -0.05 && g->point.y < 0.3 &&
                !ph.CheckSphere(g->point + Vec3{0, 1.0, 0}, 0.35, kAllLayers, TriggerQuery::Ignore);
      if (g) height[k] = g->point.y;
    }
    return walk[k] == 1;
  };
  auto passes = [&](const Vec3& a, const Vec3& b) {
    const Vec3 from = a + Vec3{0, 1.0, 0}, to = b + Vec3{0, 1.0, 0};
    const double d = math::Distance(from, to);
    return d < 1e-9 || !ph.SphereCast(from, 0.3, (to - from) / d, d, kAllLayers, TriggerQuery::Ignore);
  };
  auto cellOf = [&](const Vec3& p) {
    return std::pair{static_cast<int>(std::lround((p.x - lo.x) / kCell)),
                     static_cast<int>(std::lround((p.z - lo.z) / kCell))};
  };
  std::vector<char> reached(walk.size(), 0);
  const auto [si, sj] = cellOf(c.playerSpawn.position);
  ASSERT_TRUE(walkable(si, sj));
  std::deque<std::pair<int, int>> todo{{si, sj}};
  reached[static_cast<size_t>(sj * nx + si)] = 1;
  while (!todo.empty()) {
    const auto [i, j] = todo.front();
    todo.pop_front();
    const Vec3 here{centre(i, j).x, height[static_cast<size_t>(j * nx + i)], centre(i, j).z};
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      const int a = i + di, b = j + dj;
      if (a < 0 || b < 0 || a >= nx || b >= nz || reached[static_cast<size_t>(b * nx + a)] || !walkable(a, b))
        continue;
      const Vec3 there{centre(a, b).x, height[static_cast<size_t>(b * nx + a)], centre(a, b).z};
      if (!passes(here, there)) continue;
      reached[static_cast<size_t>(b * nx + a)] = 1;
      todo.emplace_back(a, b);
    }
  }
  for (const auto& [name, p] : StandingPlaces(c)) {
    SCOPED_TRACE(name + " at " + Describe(p));
    // Reached when one of the cells round it was and a body passes from there to it.
    bool ok = false;
    const int i0 = static_cast<int>(std::floor((p.x - lo.x) / kCell)),
              j0 = static_cast<int>(std::floor((p.z - lo.z) / kCell));
    for (int i = i0; i <= i0 + 1 && !ok; ++i)
      for (int j = j0; j <= j0 + 1 && !ok; ++j)
        ok = i >= 0 && j >= 0 && i < nx && j < nz && reached[static_cast<size_t>(j * nx + i)] &&
             passes({centre(i, j).x, height[static_cast<size_t>(j * nx + i)], centre(i, j).z}, p);
    EXPECT_TRUE(ok) << "not reachable on foot from the spawn";
  }
  // The fences hold: no cell beyond the west, north or south fence is reached; and the district
  // is: most of its cells are.
  int inside = 0;
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      if (!reached[static_cast<size_t>(j * nx + i)]) continue;
      const Vec3 p = centre(i, j);
      EXPECT_TRUE(p.x > c.bounds.min().x && p.z > c.bounds.min().z && p.z < c.bounds.max().z) << Describe(p);
      ++inside;
    }
  EXPECT_GT(inside, 0.4 * (nx * nz));
}

TEST(HarbourCity, TheRingRoadIsAClosedLoopOnTheGroundAndClearToDrive) {
  Harbour h;
  const auto& ring = h.city.ringRoad;
  ASSERT_GE(ring.size(), 40u);
  double area = 0, length = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Vec3 &a = ring[i], &b = ring[(i + 1) % ring.size()];
    SCOPED_TRACE(fmt::format("point {} at {}", i, Describe(a)));
    const double step = math::Distance(a, b);
    EXPECT_GT(step, 1.0);
    EXPECT_LE(step, 8.5) << "a gap in the loop";
    length += step;
    area += a.x * b.z - b.x * a.z;
    auto ground = GroundUnder(h.physics(), a);
    ASSERT_TRUE(ground.has_value());
    EXPECT_NEAR(ground->point.y, 0, 1e-6);
    // A car's body (a 1.2 sphere at 1.3 m) drives on to the next point without touching anything.
    EXPECT_FALSE(h.physics().SphereCast(a + Vec3{0, 1.3, 0}, 1.2, math::Normalized(b - a), step, kAllLayers,
                                        TriggerQuery::Ignore));
  }
  EXPECT_GT(area / 2, 0) << "anticlockwise seen from above";
  EXPECT_GT(length, 600) << "a loop round the district";
  // The centre lies inside the loop: it winds once round it.
  double turn = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Vec3 a = ring[i] - h.city.centre, b = ring[(i + 1) % ring.size()] - h.city.centre;
    turn += std::atan2(a.x * b.z - a.z * b.x, a.x * b.x + a.z * b.z);
  }
  EXPECT_NEAR(turn, 2 * kPi, 1e-6);
}

TEST(HarbourCity, VehiclePlacesHaveRoomAndTheTankDrivesOutOfTheDepot) {
  Harbour h;
  const HarbourLayout& c = h.city;
  auto ahead = [](const Placement& p) { return math::Rotate(math::Euler(0, p.heading, 0), kVecForward); };
  auto clear = [&](const Vec3& p) { return SolidsNear(h.physics(), p, 0.9).empty(); };
  // A car: 2 x 4.5, on the road (spheres from 0.2 to 2.0 m).
  std::vector<Placement> cars = c.vehicleMarkers;
  cars.push_back(c.pickupStop);
  for (const Placement& m : cars) {
    SCOPED_TRACE(Describe(m.position));
    EXPECT_NEAR(m.position.y, 0, 1e-9);
    for (double along : {-1.5, 0.0, 1.5})
      EXPECT_TRUE(clear(m.position + ahead(m) * along + Vec3{0, 1.1, 0})) << along;
  }
  // A drop point: a 6 x 6 square, in a 3 x 3 grid of body-sized spheres.
  for (const Vec3& d : c.dropPoints)
    for (double dx : {-2.0, 0.0, 2.0})
      for (double dz : {-2.0, 0.0, 2.0})
        EXPECT_TRUE(clear(d + Vec3{dx, 1.3, dz})) << Describe(d) << " " << dx << " " << dz;
  // The passenger waits on the pavement beside the stop.
  EXPECT_NEAR(c.pickupPoint.y, c.kerbHeight, 1e-9);
  EXPECT_LT(std::hypot(c.pickupPoint.x - c.pickupStop.position.x, c.pickupPoint.z - c.pickupStop.position.z),
            4.0);
  // The tank: 4 x 8, three spheres along its length from just over the ground to 4 high, and out
  // of the bay, through the gate and onto the street.
  for (double along : {-2.0, 0.0, 2.0})
    EXPECT_THAT(
        SolidsNear(h.physics(), c.tankPark.position + ahead(c.tankPark) * along + Vec3{0, 2.1, 0}, 1.9),
        ::testing::IsEmpty())
        << along;
  EXPECT_FALSE(h.physics().SphereCast(c.tankPark.position + Vec3{0, 1.3, 0}, 1.8, ahead(c.tankPark), 30,
                                      kAllLayers, TriggerQuery::Ignore))
      << "the way out is blocked";
  // A helicopter's rotor over the pad, and open sky above it.
  EXPECT_THAT(SolidsNear(h.physics(), c.heliPad.position + Vec3{0, 5.2, 0}, 5.0), ::testing::IsEmpty());
  EXPECT_FALSE(h.physics().Raycast(c.heliPad.position + Vec3{0, 0.5, 0}, kVecUp, 200));
}

TEST(HarbourCity, EnemyGroupsAreClustersWithCoverAtHand) {
  Harbour h;
  for (const auto& g : h.city.enemyGroups) {
    SCOPED_TRACE(g.name);
    EXPECT_GE(g.stands.size(), 3u);
    EXPECT_LE(g.stands.size(), 5u);
    for (const Vec3& p : g.stands) {
      SCOPED_TRACE(Describe(p));
      for (const Vec3& q : g.stands) EXPECT_LT(math::Distance(p, q), 15.0) << "apart from its group";
      // Something solid to duck behind within a few steps, besides the ground.
      bool cover = false;
      for (Collider* col :
           SolidsNear(h.physics(), p + Vec3{0, 0.8, 0}, 3.0, LayerBit(HarbourLayout::kStructureLayer)))
        cover = cover || (col->gameObject().name() != "Ground" && col->gameObject().name() != "Pavement");
      EXPECT_TRUE(cover);
    }
  }
}

TEST(HarbourCity, IsStaticOnItsLayersAndWithinItsBudget) {
  Harbour h;
  const HarbourLayout& c = h.city;
  EXPECT_TRUE(h.root().GetComponentsInChildren<Rigidbody>(true).empty());
  int water = 0;
  for (Collider* col : h.root().GetComponentsInChildren<Collider>(true)) {
    const GameObject& o = col->gameObject();
    SCOPED_TRACE(o.name() + " at " + Describe(o.transform().position()));
    EXPECT_FALSE(col->isTrigger);
    EXPECT_EQ(o.tag(), "Untagged");
    if (o.name() == "Water") {
      ++water;
      EXPECT_EQ(o.layer(), HarbourLayout::kWaterLayer);
      EXPECT_NEAR(col->bounds().max().y, c.waterLevel, 1e-6);
    } else if (o.name() == "Fence") {
      EXPECT_EQ(o.layer(), HarbourLayout::kFenceLayer);
    } else {
      EXPECT_EQ(o.layer(), HarbourLayout::kStructureLayer);
    }
  }
  EXPECT_EQ(water, 1);
  EXPECT_LT(c.waterLevel, -1.0) << "below the quay";
  // Game A's shots and camera look along layer 0: a ray from the crossroads into the container
  // yard stops at a stack, not at the chain link in front of it.
  auto hit = h.physics().Raycast(c.playerSpawn.position + Vec3{8, 1.5, 0}, kVecForward, 60, LayerBit(0));
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->gameObject->name(), "ContainerStack");
  // The budget: a window on a software rasteriser draws it.
  EXPECT_EQ(c.renderers, static_cast<int>(h.root().GetComponentsInChildren<MeshRenderer>(true).size()));
  EXPECT_EQ(c.colliders, static_cast<int>(h.root().GetComponentsInChildren<Collider>(true).size()));
  EXPECT_LT(c.renderers, 200);
  EXPECT_LT(c.colliders, 700);
  EXPECT_LT(c.triangles, 80000);
  EXPECT_GT(c.triangles, 10000) << "a district, not an empty plane";
  EXPECT_FALSE(h.world.HasLog("", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
