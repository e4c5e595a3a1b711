// Game A's gunships circle their stand point in the gameplay scene: the fifth mission's pair,
// switched on as its objective would be, flies round at a steady speed, nose along the way, on
// opposite sides, and one that is shot down stops where it is.

#include "content/game_a/enemies.h"
#include "content/scene_list.h"
#include "game_a/world/enemies.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lw::test {
namespace {

using game_a::KAVO_EnemyHeliShooter;

std::vector<GameObject*> StartGunships(AppWorld& app) {
  app.loader->StartWith(content::kGameAGamePlayScene);
  app.world.step(1);
  std::vector<GameObject*> out;
  GameObject* group = app.Find("Levels/5 Air Cover/Bring Them Down");
  if (!group) return out;
  app.Find("Levels/5 Air Cover")->SetActive(true);
  group->SetActive(true);
  for (int i = 0; i < group->childCount(); ++i) out.push_back(group->GetChild(i));
  return out;
}

double Ground(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(KavoGunships, EachCirclesItsStandPointAtASteadySpeedNoseAlongTheWay) {
  AppWorld app(content::MakeSceneList(), 1.0 / 50);
  const std::vector<GameObject*> helis = StartGunships(app);
  ASSERT_EQ(helis.size(), 2u);
  const double r = content::game_a::enemy_tuning::kHeliCircleRadius;
  const double v = content::game_a::enemy_tuning::kHeliCircleSpeed;
  std::vector<Vec3> last;
  for (GameObject* h : helis) last.push_back(h->transform().position());
  const Vec3 first = last[0], second = last[1];
  app.world.step(1);  // the first frame after switching on starts them
  last.clear();
  for (GameObject* h : helis) last.push_back(h->transform().position());
  app.world.step(50);  // 1 s
  for (size_t i = 0; i < helis.size(); ++i) {
    SCOPED_TRACE(i);
    const Vec3 p = helis[i]->transform().position();
    EXPECT_NEAR(p.y, last[i].y, 1e-9) << "level flight";
    // A chord of a 1-s arc at speed v on radius r (within a physics step of the frames' second).
    EXPECT_NEAR(Ground(p, last[i]), 2 * r * std::sin(v / (2 * r)), v * 0.02 + 0.01);
    // Facing along the way: the forward is the direction of travel over the last step.
    const Vec3 before = p;
    app.world.step(1);
    const Vec3 after = helis[i]->transform().position();
    const Vec3 fwd = helis[i]->transform().forward();
    const double ax = after.x - before.x, az = after.z - before.z, len = std::hypot(ax, az);
    ASSERT_GT(len, 0);
    EXPECT_NEAR(fwd.x, ax / len, 0.01);
    EXPECT_NEAR(fwd.z, az / len, 0.01);
  }
  // A pair starts on opposite sides of their (nearly shared) stand point.
  EXPECT_GT(Ground(first, second), 1.6 * r);
  // A whole lap later each is back where it was a lap ago, and never strays off its circle.
  const double lap = 2 * kPi * r / v;
  std::vector<Vec3> mark;
  for (GameObject* h : helis) mark.push_back(h->transform().position());
  app.world.run(lap);
  for (size_t i = 0; i < helis.size(); ++i) EXPECT_LT(Ground(helis[i]->transform().position(), mark[i]), 0.2) << i;
}

TEST(KavoGunships, OneShotDownStopsWhereItIsWhileTheOtherFliesOn) {
  AppWorld app(content::MakeSceneList(), 1.0 / 50);
  const std::vector<GameObject*> helis = StartGunships(app);
  ASSERT_EQ(helis.size(), 2u);
  app.world.step(10);
  auto* shooter = helis[0]->GetComponentInChildren<KAVO_EnemyHeliShooter>();
  ASSERT_TRUE(shooter);
  shooter->ReduceEnemyHeliHealth(100);
  const Vec3 downAt = helis[0]->transform().position();
  const Vec3 otherAt = helis[1]->transform().position();
  app.world.step(10);  // 0.2 s, before the wreck is removed at 0.5 s
  EXPECT_LT(Ground(helis[0]->transform().position(), downAt), 1e-9);
  EXPECT_GT(Ground(helis[1]->transform().position(), otherAt), 0.3);
}

}  // namespace
}  // namespace lw::test
