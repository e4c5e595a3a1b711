// Game B's city's navigation mesh: streets, pavements and the car park are walkable and joined;
// the buildings' insides and the sea are not.

#include "content/game_b/city.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lw::test {
namespace {

using content::CityLayout;

struct CityNav {
  CityNav() {
    w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
    nav = &w.engine().AddSubsystem(std::make_unique<Navigation>(w.engine()));
    w.Build([this](Scene& s) {
      city = content::BuildCity(s);
      content::RequestCityNavMesh(s, city);
    });
  }
  TestWorld w;
  Navigation* nav = nullptr;
  CityLayout city;
};

TEST(CityNavMesh, CoversTheStreetsAndPavementsAndJoinsThem) {
  CityNav c;
  NavMesh* mesh = c.nav->mesh();
  ASSERT_NE(mesh, nullptr);
  std::vector<Vec3> places = c.city.playerSpawns;  // pavements
  places.push_back(c.city.centre);                 // the central street
  places.insert(places.end(), c.city.pickupSpots.begin(), c.city.pickupSpots.end());
  places.insert(places.end(), c.city.blockLoop.begin(), c.city.blockLoop.end());  // crossings
  places.push_back(c.city.seaFront);
  places.push_back(c.city.kerbJump.point);
  for (const Vec3& p : places) {
    SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y << ", " << p.z);
    NavMeshHit hit;
    EXPECT_TRUE(mesh->SamplePosition(p, hit, 0.5, 1));
    // And every one of them is reached from the central street.
    NavMeshPath path;
    ASSERT_TRUE(mesh->CalculatePath(c.city.centre, p, 1, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  }
}

TEST(CityNavMesh, LeavesOutTheBuildingsInsidesAndTheSea) {
  CityNav c;
  NavMesh* mesh = c.nav->mesh();
  ASSERT_NE(mesh, nullptr);
  int buildings = 0;
  c.w.scene().ForEachObject([&](GameObject& o) {
    if (o.name() != "Building") return;
    const Bounds b = o.GetComponent<BoxCollider>()->bounds();
    ++buildings;
    for (double y : {0.2, 1.0, b.center.y}) {
      NavMeshHit hit;
      EXPECT_FALSE(mesh->SamplePosition({b.center.x, y, b.center.z}, hit, 0.5, kNavAllAreas))
          << o.Path() << " at height " << y;
    }
  });
  EXPECT_GT(buildings, 20);
  NavMeshHit hit;
  const Vec3 sea(c.city.seaFront.x, c.city.seaLevel, c.city.bounds.min().z - 20);
  EXPECT_FALSE(mesh->SamplePosition(sea, hit, 3, kNavAllAreas));
  // Everything walkable lies within the land.
  const Bounds m = mesh->bounds(), land = c.city.bounds;
  EXPECT_GE(m.min().x, land.min().x - 0.01);
  EXPECT_LE(m.max().x, land.max().x + 0.01);
  EXPECT_GE(m.min().z, land.min().z - 0.01);
  EXPECT_LE(m.max().z, land.max().z + 0.01);
}

TEST(CityNavMesh, IsBuiltOnceForEveryEngineOfTheProcess) {
  // The key is a function of the city alone: a second engine finds the first one's mesh.
  CityNav first;
  CityNav second;
  ASSERT_NE(second.nav->mesh(), nullptr);
  EXPECT_STREQ(second.nav->stats().meshSource, "memory");
  EXPECT_EQ(second.nav->mesh()->key(), first.nav->mesh()->key());
}

}  // namespace
}  // namespace lw::test
