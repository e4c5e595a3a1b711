// The generated city: the same city for the same seed, every named point on open ground, a tank
// bay and a helipad with room to spare, an awning a standing figure must crouch under, a kerb to
// step up, a solid sea beyond the quay, and everything static on its documented layers.

#include "content/game_b/city.h"
#include "platform/render/camera.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lw::test {
namespace {

using content::CityLayout;
using content::CityOptions;
using content::WalkCue;

struct CityWorld {
  explicit CityWorld(const CityOptions& options = {}) {
    world.Build([&](Scene& s) { city = content::BuildCity(s, options); });
  }
  Physics& physics() { return world.physics; }
  GameObject& root() { return *city.root; }

  PhysicsWorld world;
  CityLayout city;
};

void Walk(GameObject& o, const std::function<void(GameObject&)>& fn) {
  fn(o);
  for (const auto& child : o.children()) Walk(*child, fn);
}

// Every object's name, place, size, layer and tag, in tree order.
std::vector<std::string> Snapshot(GameObject& root) {
  std::vector<std::string> out;
  Walk(root, [&](GameObject& o) {
    const Vec3 p = o.transform().position(), s = o.transform().lossyScale();
    out.push_back(fmt::format("{} ({:.6f} {:.6f} {:.6f}) ({:.6f} {:.6f} {:.6f}) {} {}", o.name(), p.x, p.y,
                              p.z, s.x, s.y, s.z, o.layer(), o.tag()));
  });
  return out;
}

std::vector<std::pair<std::string, Vec3>> NamedPoints(const CityLayout& c) {
  std::vector<std::pair<std::string, Vec3>> out;
  for (size_t i = 0; i < c.playerSpawns.size(); ++i)
    out.emplace_back(fmt::format("spawn {}", i), c.playerSpawns[i]);
  for (size_t i = 0; i < c.pickupSpots.size(); ++i)
    out.emplace_back(fmt::format("pickup {}", i), c.pickupSpots[i]);
  out.emplace_back("tankPark", c.tankPark);
  out.emplace_back("heliPad", c.heliPad);
  out.emplace_back("kerbJump", c.kerbJump.point);
  out.emplace_back("overhang", c.overhang.point);
  out.emplace_back("seaFront", c.seaFront);
  out.emplace_back("centre", c.centre);
  return out;
}

std::string Describe(const Vec3& p) {
  return fmt::format("({:.2f}, {:.2f}, {:.2f})", p.x, p.y, p.z);
}

// Solid colliders (no triggers) touching a sphere.
size_t SolidsNear(Physics& physics, const Vec3& centre, double radius) {
  return physics.OverlapSphere(centre, radius, kAllLayers, TriggerQuery::Ignore).size();
}

// The height of the first thing overhead, measured up from the ground under the point.
std::optional<double> Headroom(Physics& physics, const Vec3& onGround) {
  auto hit = physics.Raycast(onGround + Vec3{0, 0.05, 0}, kVecUp, 4, kAllLayers, TriggerQuery::Ignore);
  if (!hit) return std::nullopt;
  return hit->point.y - onGround.y;
}

TEST(City, TheSameSeedBuildsTheSameCityAndAnotherSeedAnotherOne) {
  CityWorld a, b, other(CityOptions{.seed = 8});
  const auto sa = Snapshot(a.root());
  EXPECT_EQ(sa, Snapshot(b.root()));
  EXPECT_EQ(a.city.renderers, b.city.renderers);
  EXPECT_EQ(a.city.colliders, b.city.colliders);
  const auto pa = NamedPoints(a.city), pb = NamedPoints(b.city);
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); ++i) EXPECT_EQ(pa[i].second, pb[i].second) << pa[i].first;
  EXPECT_NE(sa, Snapshot(other.root())) << "the seed shapes the buildings";
}

// The layouts every point test runs on: the default city, the smallest, the largest, and
// options out of range (clamped).
struct LayoutCase {
  const char* name;
  CityOptions options;
};
const LayoutCase kLayouts[] = {
    {"default", {}},
    {"smallest", {.seed = 3, .blocksX = 2, .blocksZ = 2, .blockSize = 40}},
    {"largest", {.seed = 11, .blocksX = 8, .blocksZ = 6, .blockSize = 60}},
    {"clamped", {.seed = 5, .blocksX = -1, .blocksZ = 99, .blockSize = std::nan("")}},
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class CityLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CityLayouts, EveryNamedPointStandsOnStreetGroundInTheOpen) {
  CityWorld w(GetParam().options);
  const CityLayout& c = w.city;
  EXPECT_GE(c.playerSpawns.size(), 4u);
  EXPECT_LE(c.playerSpawns.size(), 6u);
  EXPECT_GE(c.pickupSpots.size(), 12u);
  for (const auto& [name, p] : NamedPoints(c)) {
    SCOPED_TRACE(name + " at " + Describe(p));
    EXPECT_TRUE(c.bounds.Contains(p));
    auto ground = w.physics().Raycast(p + Vec3{0, 2, 0}, kVecDown, 2.2);
    ASSERT_TRUE(ground.has_value()) << "no ground under it";
    EXPECT_EQ(ground->gameObject->tag(), "street");
    EXPECT_NEAR(ground->distance, 2.0, 1e-3) << "not on top of the ground";
    // A standing figure's body fits: nothing solid from knee to head height.
    EXPECT_EQ(SolidsNear(w.physics(), p + Vec3{0, 0.6, 0}, 0.4), 0u);
    EXPECT_EQ(SolidsNear(w.physics(), p + Vec3{0, 1.3, 0}, 0.4), 0u);
  }
  // Pick-ups are spread over the city, not bunched in one corner.
  Bounds spread = Bounds::FromMinMax(c.pickupSpots.front(), c.pickupSpots.front());
  for (const Vec3& p : c.pickupSpots) spread.Encapsulate(p);
  EXPECT_GT(spread.size().x, 0.6 * c.bounds.size().x);
  EXPECT_GT(spread.size().z, 0.6 * c.bounds.size().z);
}

TEST_P(CityLayouts, TheTankBayAndTheHelipadHaveRoomAndTheTankCanDriveOut) {
  CityWorld w(GetParam().options);
  const CityLayout& c = w.city;
  const Vec3 ahead = math::Rotate(math::Euler(0, c.tankHeading, 0), kVecForward);
  // A 4 x 8 tank: three spheres along its length, from just over the ground to 4 high.
  for (double along : {-2.0, 0.0, 2.0})
    EXPECT_EQ(SolidsNear(w.physics(), c.tankPark + ahead * along + Vec3{0, 2.1, 0}, 1.9), 0u) << along;
  // Out of the bay, through the driveway and across the street, over the kerbs.
  EXPECT_FALSE(
      w.physics().SphereCast(c.tankPark + Vec3{0, 1.3, 0}, 1.0, ahead, 20, kAllLayers, TriggerQuery::Ignore))
      << "the way out is blocked";
  // A helicopter's rotor over a 10 x 10 pad.
  EXPECT_EQ(SolidsNear(w.physics(), c.heliPad + Vec3{0, 5.2, 0}, 5.0), 0u);
}

TEST_P(CityLayouts, TheOverhangIsTooLowToWalkUnderUprightButNotToCrouchUnder) {
  CityWorld w(GetParam().options);
  const WalkCue& cue = w.city.overhang;
  EXPECT_NEAR(math::Magnitude(cue.direction), 1.0, 1e-9);
  EXPECT_NEAR(cue.direction.y, 0.0, 1e-9);
  EXPECT_FALSE(Headroom(w.physics(), cue.point).has_value()) << "the cue itself is under open sky";
  std::optional<double> clear;
  double reached = 0;
  for (double d = 0.25; d <= 6 && !clear; d += 0.25) {
    clear = Headroom(w.physics(), cue.point + cue.direction * d);
    reached = d;
  }
  ASSERT_TRUE(clear.has_value()) << "nothing overhead within 6 units";
  EXPECT_GE(*clear, 1.2);
  EXPECT_LE(*clear, 1.5);
  EXPECT_GE(reached, 1.0) << "the cue stands in front of it, not under it";
  EXPECT_NEAR(*clear, w.city.overhangClear, 1e-3);
  // A crouched body (0.9 high) passes under and beyond; a standing head (1.8) does not.
  EXPECT_FALSE(w.physics().SphereCast(cue.point + Vec3{0, 0.55, 0}, 0.3, cue.direction, 10, kAllLayers,
                                      TriggerQuery::Ignore));
  EXPECT_TRUE(w.physics().SphereCast(cue.point + Vec3{0, 1.5, 0}, 0.3, cue.direction, 10, kAllLayers,
                                     TriggerQuery::Ignore));
}

TEST_P(CityLayouts, TheKerbJumpFacesAKerbOfSteppingHeight) {
  CityWorld w(GetParam().options);
  const WalkCue& cue = w.city.kerbJump;
  auto groundAt = [&](const Vec3& p) {
    auto hit = w.physics().Raycast(p + Vec3{0, 2, 0}, kVecDown, 3);
    return hit ? hit->point.y : -100.0;
  };
  const double street = groundAt(cue.point), pavement = groundAt(cue.point + cue.direction * 2.5);
  EXPECT_GE(pavement - street, 0.1);
  EXPECT_LE(pavement - street, 0.3);
  EXPECT_NEAR(pavement - street, w.city.kerbHeight, 1e-6);
  // The kerb's face is the first thing ahead at ankle height, and it is near.
  auto face = w.physics().Raycast(cue.point + Vec3{0, 0.05, 0}, cue.direction, 3);
  ASSERT_TRUE(face.has_value());
  EXPECT_LT(face->distance, 2.0);
  EXPECT_EQ(face->gameObject->name(), "Pavement");
  EXPECT_NEAR(face->normal.y, 0.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(City, CityLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(City, TheSeaIsASolidSurfaceBeyondTheQuayOnTheLayerRayCastsSkip) {
  CityWorld w;
  std::vector<GameObject*> sea;
  Walk(w.root(), [&](GameObject& o) {
    if (o.CompareTag("SeaWater")) sea.push_back(&o);
  });
  ASSERT_EQ(sea.size(), 1u);
  auto* surface = sea[0]->GetComponent<BoxCollider>();
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(surface->isTrigger);
  EXPECT_NEAR(surface->bounds().max().y, w.city.seaLevel, 1e-6);
  EXPECT_EQ(sea[0]->layer(), kIgnoreRaycastLayer);
  ASSERT_NE(sea[0]->GetComponent<MeshRenderer>(), nullptr) << "the water is drawn";

  // Off the quay's edge: a drop with nothing solid above the water, and the water right there.
  const CityLayout& c = w.city;
  const Vec3 offEdge = c.seaFront + Vec3{0, 0, -3};
  EXPECT_FALSE(w.physics().Raycast(offEdge + Vec3{0, 2, 0}, kVecDown, 2 + c.seaFront.y - c.seaLevel + 0.5));
  auto touching =
      w.physics().OverlapSphere({offEdge.x, c.seaLevel, offEdge.z}, 0.3, kAllLayers, TriggerQuery::Collide);
  EXPECT_THAT(touching, ::testing::Contains(surface));
  EXPECT_LT(c.seaLevel, c.seaFront.y - 0.5);
  EXPECT_LT(surface->bounds().max().z, c.bounds.min().z + 1e-6) << "the sea lies beyond the land";
}

TEST(City, EverythingIsStaticAndOnItsLayers) {
  CityWorld w;
  EXPECT_TRUE(w.root().GetComponentsInChildren<Rigidbody>(true).empty());
  int buildings = 0, seaSurfaces = 0;
  Walk(w.root(), [&](GameObject& o) {
    const std::string& n = o.name();
    if (n == "Building" || n == "Shopfront" || n == "RoofUnit" || n == "QuayWall" || n == "Awning") {
      SCOPED_TRACE(n + " at " + Describe(o.transform().position()));
      ++buildings;
      EXPECT_NE(o.GetComponent<BoxCollider>(), nullptr);
      EXPECT_EQ(o.layer(), CityLayout::kStructureLayer);
      EXPECT_TRUE(CityLayout::kLineOfSightMask & LayerBit(o.layer()));
    }
    if (n == "Pavement" || n == "Ground") {
      EXPECT_EQ(o.tag(), "street");
      EXPECT_NE(o.GetComponent<BoxCollider>(), nullptr);
    }
    if (o.CompareTag("SeaWater") || o.CompareTag("Water")) {
      EXPECT_EQ(o.layer(), CityLayout::kSeaLayer) << n;  // the sea, and its twin the vehicles touch
      ++seaSurfaces;
    } else if (auto* col = o.GetComponent<Collider>(); col && !col->isTrigger) {
      EXPECT_THAT(o.layer(), ::testing::AnyOf(CityLayout::kStructureLayer, CityLayout::kWoodLayer,
                                              CityLayout::kMetalLayer))
          << n;
    }
  });
  EXPECT_GT(buildings, 60);
  EXPECT_EQ(seaSurfaces, 2);
  // A follow camera beside a spawn looking across the block sees a building before the far side.
  const Vec3 spawn = w.city.playerSpawns.back() + Vec3{0, 1.6, 0};
  const Vec3 into = math::Normalized(Vec3{w.city.centre.x - spawn.x, 0, 0}) * -1.0;
  auto wall = w.physics().Raycast(spawn, into, 40, CityLayout::kLineOfSightMask);
  ASSERT_TRUE(wall.has_value());
  EXPECT_THAT(wall->gameObject->name(), ::testing::AnyOf("Building", "Shopfront"));
}

TEST(City, StaysWithinItsObjectBudget) {
  CityWorld w;
  const auto renderers = w.root().GetComponentsInChildren<MeshRenderer>(true).size();
  const auto colliders = w.root().GetComponentsInChildren<Collider>(true).size();
  EXPECT_EQ(static_cast<int>(renderers), w.city.renderers);
  EXPECT_EQ(static_cast<int>(colliders), w.city.colliders);
  EXPECT_LT(renderers, 700u);
  EXPECT_LT(colliders, 500u);
  EXPECT_FALSE(w.world.HasLog("city:", LogLevel::Warn));
}

TEST(City, OptionsOutOfRangeAreClampedWithAWarning) {
  CityWorld w({.blocksX = 0, .blocksZ = 99, .blockSize = 1e9});
  EXPECT_TRUE(w.world.HasLog("blocksX 0 is outside 2..8", LogLevel::Warn));
  EXPECT_TRUE(w.world.HasLog("blocksZ 99 is outside 2..6", LogLevel::Warn));
  EXPECT_TRUE(w.world.HasLog("blockSize", LogLevel::Warn));
  // Clamped to 2 x 6 blocks of 60: the land is that wide and deep, no more.
  EXPECT_LT(w.city.bounds.size().x, 2 * 60 + 3 * 12.8 + 2 * 19 + 1e-6);
  EXPECT_GT(w.city.bounds.size().z, 6 * 60);
}

}  // namespace
}  // namespace lw::test
