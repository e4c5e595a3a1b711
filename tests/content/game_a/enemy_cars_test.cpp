// Game A's enemy cars drive the ring road's right-hand lane as convoys, all the way round, and
// still explode on the hit that empties their health, their driver letting go.

#include "content/game_a/enemies.h"
#include "content/scene_list.h"
#include "game_a/world/enemies.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace lw::test {
namespace {

using game_a::KAVO_AICarWaypoints;
using game_a::KAVO_CarDamage;

// Distance over the ground from p to the closed polyline through `lane`.
double OffLane(const std::vector<Vec3>& lane, const Vec3& p) {
  double best = kInfinity;
  for (size_t i = 0; i < lane.size(); ++i) {
    const Vec3 a = lane[i], b = lane[(i + 1) % lane.size()];
    const double abx = b.x - a.x, abz = b.z - a.z, len2 = abx * abx + abz * abz;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * abx + (p.z - a.z) * abz) / len2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x - (a.x + t * abx), p.z - (a.z + t * abz)));
  }
  return best;
}

struct Convoy {
  std::vector<GameObject*> cars;
  std::vector<Vec3> lane;
};

// The gameplay scene with the third mission's convoy switched on, as its objective would.
Convoy StartConvoy(AppWorld& app) {
  app.loader->StartWith(content::kGameAGamePlayScene);
  app.world.step(1);
  Convoy c;
  GameObject* route = app.Find("EnemyCarRoute");
  GameObject* group = app.Find("Levels/3 Iron Fist/Stop the Convoy");
  if (!route || !group) return c;
  for (int i = 0; i < route->childCount(); ++i) c.lane.push_back(route->GetChild(i)->transform().position());
  app.Find("Levels/3 Iron Fist")->SetActive(true);
  group->SetActive(true);
  for (int i = 0; i < group->childCount(); ++i) c.cars.push_back(group->GetChild(i));
  return c;
}

TEST(KavoEnemyCars, TheConvoyDrivesAWholeLapOfTheRingRoadInItsLane) {
  AppWorld app(content::MakeSceneList(), 1.0 / 30);
  Convoy c = StartConvoy(app);
  ASSERT_EQ(c.cars.size(), 3u);
  ASSERT_GE(c.lane.size(), 80u);  // about 770 m of road, a point every 8
  std::vector<std::set<int>> visited(c.cars.size());
  std::vector<double> worst(c.cars.size(), 0);
  double fastest = 0;
  // A lap of about 770 m at about 8 units a second.
  for (int second = 0; second < 110; ++second) {
    std::vector<Vec3> before;
    for (GameObject* car : c.cars) before.push_back(car->transform().position());
    app.world.run(1);
    for (size_t i = 0; i < c.cars.size(); ++i) {
      const Vec3 p = c.cars[i]->transform().position();
      worst[i] = std::max(worst[i], OffLane(c.lane, p));
      fastest = std::max(fastest, math::Distance(p, before[i]));
      EXPECT_NEAR(p.y, 0, 1e-6) << "level on the road";
      visited[i].insert(c.cars[i]->GetComponent<KAVO_AICarWaypoints>()->num);
    }
  }
  for (size_t i = 0; i < c.cars.size(); ++i) {
    SCOPED_TRACE(c.cars[i]->name());
    EXPECT_EQ(visited[i].size(), c.lane.size()) << "every point of the loop, in a lap";
    EXPECT_LT(worst[i], 1.75) << "inside its 3.5-m lane all the way, the corners included";
  }
  EXPECT_GT(fastest, 6);
  EXPECT_LT(fastest, 10);
  EXPECT_FALSE(app.world.HasLog("KAVO_AICarWaypoints", LogLevel::Warn));
  EXPECT_FALSE(app.world.HasLog("enemy car", LogLevel::Warn));
}

TEST(KavoEnemyCars, ADrivenCarExplodesOnTheHitThatEmptiesItsHealthAndItsDriverLetsGo) {
  AppWorld app(content::MakeSceneList(), 1.0 / 30);
  Convoy c = StartConvoy(app);
  ASSERT_EQ(c.cars.size(), 3u);
  app.world.run(2);
  GameObject* car = c.cars[0];
  auto* damage = car->GetComponent<KAVO_CarDamage>();
  auto* driver = car->GetComponent<KAVO_AICarWaypoints>();
  const float half = static_cast<float>(content::game_a::enemy_tuning::kCarHealth / 2);
  damage->ReduceCarHealth(half);
  app.world.step(1);
  EXPECT_FALSE(damage->dead);
  EXPECT_TRUE(driver->canMove);
  damage->ReduceCarHealth(half);
  EXPECT_TRUE(damage->dead);
  EXPECT_EQ(car->parent(), nullptr) << "it leaves its group at once";
  app.world.step(1);
  EXPECT_FALSE(driver->canMove);
  const Vec3 at = car->transform().position();
  app.world.run(1);
  // Rolling out on its drag alone: at most its speed over the drag, 8 / 2.
  EXPECT_LT(math::Distance(car->transform().position(), at), 4.2) << "the wreck rolls out";
  damage->ReduceCarHealth(half);  // a later hit while it waits to go
  EXPECT_EQ(app.Find("Levels/3 Iron Fist/Stop the Convoy")->childCount(), 2);
}

}  // namespace
}  // namespace lw::test
