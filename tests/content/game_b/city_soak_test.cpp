// Game B's gameplay scene, headless, with the spawner keeping traffic and pedestrians round a
// player who drives through the city: the player boards a parked car, which is set down on the
// streets round the block east of the central street, and a route driver holds the keys that
// take it round and round the block (the vehicle camera follows). Sampled every half second:
// the live counts stay within the manager's limits and never go negative, each count equals the
// spawned objects of its kind still in the scene (every removed one has freed its slot), every
// walking agent is on the mesh and every position is a number; the player is still at the wheel
// at the end and the car has gone round corners.
//
// The run is 60 s of game time here; LAWLESS_CITY_SOAK_SECONDS sets another length
// (scripts/city_soak.sh runs 600 s), LAWLESS_CITY_SOAK_STANDING=1 leaves the car in its bay
// with the player in it instead (how long the city takes to fill). The figures are printed either way.

#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "game_b/vehicles/car_components.h"
#include "game_b/vehicles/drive_vehicle.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/spawner.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"
#include "support/route_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lw::test {
namespace {

using game_b::PELMO_AIContoller;
using game_b::PELMO_DestroyOutOfSight;

double SoakSeconds() {
  if (const char* v = std::getenv("LAWLESS_CITY_SOAK_SECONDS")) {
    const double s = std::atof(v);
    if (s > 0 && std::isfinite(s)) return s;
  }
  return 60;
}

bool Finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

TEST(CitySoak, TheSpawnerKeepsTheCityWithinItsLimitsRoundATravellingPlayer) {
  AppWorld app(content::MakeSceneList());
  app.settings->SetInt(keys::kLevelSelected, 1);
  app.loader->StartWith(content::kGameBGamePlayScene);
  app.world.step(1);
  PELMO_AIContoller* m = PELMO_AIContoller::manager.get();
  auto* gm = game_b::PELMO_GameManager::instance.get();
  ASSERT_TRUE(m && gm && gm->activePlayer);
  const bool standing = std::getenv("LAWLESS_CITY_SOAK_STANDING") != nullptr;
  // Past the mission's dialog, then into the first parked car.
  const double until = app.engine().time().realTime() + 30;
  while (!app.Find("Dialogs/MissionDialog/Panel/DisableMissionDialog")->activeInHierarchy() &&
         app.engine().time().realTime() < until)
    app.world.step(1);
  ASSERT_TRUE(app.Click("DisableMissionDialog"));
  app.world.step(1);
  GameObject* car = nullptr;
  app.engine().activeScene().ForEachObject([&](GameObject& o) {
    auto* ai = o.GetComponent<game_b::PELMO_AIVehicle>();
    if (!car && ai && ai->vehicleStatus == game_b::VehicleStatus::EmptyOff &&
        o.GetComponent<game_b::PELMO_CarComponents>())
      car = &o;
  });
  ASSERT_TRUE(car);
  GameObject* player = gm->activePlayer.get();
  auto* drive = player->GetComponent<game_b::PELMO_DriveVehicle>();
  ASSERT_TRUE(drive);
  const Vec3 door = car->GetComponent<game_b::PELMO_CarComponents>()->handleTrigger->position();
  player->transform().SetPosition({door.x, player->transform().position().y, door.z});
  app.world.step(2);
  app.services.input->FeedKey("F", true);
  for (int i = 0; i < 600 && drive->playerCarStatus != game_b::PlayerCarStatus::Sit; ++i) app.world.step(1);
  app.services.input->FeedKey("F", false);
  ASSERT_EQ(drive->playerCarStatus, game_b::PlayerCarStatus::Sit);
  app.world.step(2);
  // The route: the crossings round the block east of the central street (between the spawns
  // that face each other across it).
  const Vec3 a = app.Find("PlayerSpawnPoints/Spawn0")->transform().position();
  const Vec3 b = app.Find("PlayerSpawnPoints/Spawn1")->transform().position();
  const std::vector<Vec3> loop = BlockLoopAround(app.engine(), (a.x + b.x) / 2, a.z);
  ASSERT_EQ(loop.size(), 4u);
  RouteDriver driver(app.engine(), *app.services.input, *car, loop);
  if (!standing) driver.SetDown();
  double driven = 0;
  Vec3 last = car->transform().position();
  std::vector<Ref<PELMO_DestroyOutOfSight>> seen;
  int spawnedVehicles = 0, spawnedHumans = 0, raised = 0;

  const double seconds = SoakSeconds(), sample = 0.5;
  const int framesPerSample = static_cast<int>(std::lround(sample / app.world.dt()));
  int maxVehicles = 0, maxHumans = 0, negative = 0, over = 0, mismatched = 0, offMesh = 0, nan = 0;
  double fullVehiclesAt = -1, fullHumansAt = -1;
  int knockedDown = 0, civiliansDead = 0;
  const int civilians = static_cast<int>(app.engine().FindObjectsOfType<game_b::CiviliansAI>(true).size());
  for (int k = 0; k < static_cast<int>(std::lround(seconds / sample)); ++k) {
    for (int f = 0; f < framesPerSample; ++f) {
      if (!standing) driver.Drive();
      app.world.step(1);
    }
    const double t = (k + 1) * sample;
    driven += math::Distance(car->transform().position(), last);
    last = car->transform().position();
    if (!Finite(last)) ++nan;
    int liveVehicles = 0, liveHumans = 0;
    for (PELMO_DestroyOutOfSight* r : app.engine().FindObjectsOfType<PELMO_DestroyOutOfSight>(true)) {
      if (std::find(seen.begin(), seen.end(), Ref<PELMO_DestroyOutOfSight>(r)) == seen.end()) {
        seen.emplace_back(r);
        spawnedVehicles += r->vehicle;
        spawnedHumans += r->human;
        if (r->human && r->transform().position().y > 2) ++raised;
      }
      if (r->released()) continue;
      liveVehicles += r->vehicle;
      liveHumans += r->human;
      if (!Finite(r->transform().position())) ++nan;
    }
    if (m->currentVehicles < 0 || m->currentHumans < 0) ++negative;
    if (m->currentVehicles > m->maxVehicles || m->currentHumans > m->maxHumans) ++over;
    if (liveVehicles != m->currentVehicles || liveHumans != m->currentHumans) {
      ++mismatched;
      std::printf("t=%.1f counts %d/%d, live spawned %d/%d\n", t, m->currentVehicles, m->currentHumans, liveVehicles,
                  liveHumans);
    }
    maxVehicles = std::max(maxVehicles, m->currentVehicles);
    maxHumans = std::max(maxHumans, m->currentHumans);
    if (fullVehiclesAt < 0 && m->currentVehicles == m->maxVehicles) fullVehiclesAt = t;
    if (fullHumansAt < 0 && m->currentHumans == m->maxHumans) fullHumansAt = t;
    int walkers = 0;
    for (game_b::PELMO_AICharacterControl* p : app.engine().FindObjectsOfType<game_b::PELMO_AICharacterControl>()) {
      ++walkers;
      if (p->agent && p->agent->isActiveAndEnabled() && !p->agent->isOnNavMesh()) {
        ++offMesh;
        const Vec3 at = p->transform().position();
        std::printf("t=%.1f %s off the mesh at (%.1f, %.1f, %.1f)\n", t, p->gameObject().name().c_str(), at.x, at.y,
                    at.z);
      }
    }
    knockedDown = std::max(knockedDown, liveHumans - walkers);
    civiliansDead = civilians - static_cast<int>(app.engine().FindObjectsOfType<game_b::CiviliansAI>(true).size());
  }
  std::printf("city soak: %.0f s, player %s; %d vehicles and %d pedestrians spawned; vehicles at most %d of %d (full at %.1f s), pedestrians at most %d of %d (full at "
              "%.1f s); count errors: %d negative, %d over, %d not matching the live objects; %d samples of an agent off "
              "the mesh; %d non-finite positions; %d knocked down at once at most; %d civilians dead; %d pedestrians placed above street level\n",
              seconds, standing ? "seated in its bay" : "driving", spawnedVehicles, spawnedHumans, maxVehicles, m->maxVehicles, fullVehiclesAt, maxHumans, m->maxHumans, fullHumansAt, negative,
              over, mismatched, offMesh, nan, knockedDown, civiliansDead, raised);
  std::printf("city soak: the car drove %.0f units, passed %d corners, backed off %d times; the player %s\n", driven,
              driver.cornersPassed(), driver.backoffs(),
              drive->playerCarStatus == game_b::PlayerCarStatus::Sit ? "still at the wheel" : "not seated");
  EXPECT_EQ(drive->playerCarStatus, game_b::PlayerCarStatus::Sit);
  if (!standing) {
    EXPECT_GT(driver.cornersPassed(), 0);
  }
  EXPECT_EQ(negative, 0);
  EXPECT_EQ(over, 0);
  EXPECT_EQ(mismatched, 0);
  EXPECT_EQ(offMesh, 0);
  EXPECT_EQ(nan, 0);
  EXPECT_GT(maxVehicles, 0);
  EXPECT_GT(maxHumans, 0);
}

}  // namespace
}  // namespace lw::test
