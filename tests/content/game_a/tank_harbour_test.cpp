// The player's tank driven off the quay is blown up and the mission lost; a tank that is not the
// player's, or one still on land, is left alone.

#include "content/scene_list.h"
#include "game_a/flow/game_manager.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace lw::test {
namespace {

using game_a::KAVO_GameManager1;

struct Harbour {
  AppWorld app{content::MakeSceneList(), 1.0 / 50};
  GameObject* tank = nullptr;
  KAVO_GameManager1* m = nullptr;
  Harbour() {
    app.loader->StartWith(content::kGameAGamePlayScene);
    app.world.step(2);
    tank = app.Find("KavoTank");
    m = KAVO_GameManager1::instance.get();
  }
  // Puts the tank over the water, east of the quay, below the quay's top.
  void IntoTheWater() { tank->transform().SetPosition({170, -1.2, -36}); }
};

TEST(KavoTankInHarbour, ThePlayersTankInTheWaterIsBlownUpOnceAndTheMissionLost) {
  Harbour h;
  ASSERT_TRUE(h.tank && h.m);
  h.m->activePlayer = h.tank;
  h.app.world.step(10);
  EXPECT_FALSE(h.m->gameOver) << "on land nothing happens";
  h.IntoTheWater();
  h.app.world.step(2);
  EXPECT_TRUE(h.m->gameOver);
  EXPECT_TRUE(h.app.world.HasLog("the player's tank went into the harbour", LogLevel::Info));
  EXPECT_TRUE(h.app.world.HasLog("the player's tank is blown up", LogLevel::Info));
  h.app.world.step(200);  // the lose dialog 3 s later
  GameObject* lose = h.app.Find("Dialogs/GameLose");
  ASSERT_NE(lose, nullptr);
  EXPECT_TRUE(lose->activeInHierarchy());
}

TEST(KavoTankInHarbour, AParkedTankInTheWaterIsNotThePlayersLoss) {
  Harbour h;
  ASSERT_TRUE(h.tank && h.m);
  h.IntoTheWater();
  h.app.world.step(10);
  EXPECT_FALSE(h.m->gameOver);
  EXPECT_FALSE(h.app.world.HasLog("went into the harbour", LogLevel::Info));
}

}  // namespace
}  // namespace lw::test
