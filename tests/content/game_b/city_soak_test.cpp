// Game B's gameplay scene, headless, with the spawner keeping traffic and pedestrians round a
// player who travels the city: the player is carried round the streets of the block loop at a
// car's pace (a scripted route; the camera follows). Sampled every half second: the live counts
// stay within the manager's limits and never go negative, each count equals the spawned objects
// of its kind still in the scene (every removed one has freed its slot), every walking agent is
// on the mesh and every position is a number.
//
// The run is 60 s of game time here; LAWLESS_CITY_SOAK_SECONDS sets another length
// (scripts/city_soak.sh runs 600 s), LAWLESS_CITY_SOAK_STANDING=1 leaves the player standing at
// the start instead (how long the city takes to fill). The figures are printed either way.

#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/spawner.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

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
  // The route: round the streets of one block, corner to corner, at 10 units a second.
  const std::vector<Vec3> corners = [&] {
    std::vector<Vec3> out;
    for (const char* name : {"Civilians/Block0Path/Block0Path_Waypoint0", "Civilians/Block3Path/Block3Path_Waypoint4"})
      if (GameObject* o = app.Find(name)) out.push_back(o->transform().position());
    return out;
  }();
  ASSERT_EQ(corners.size(), 2u);
  const Vec3 a = corners[0], c = corners[1];
  const std::vector<Vec3> route = {{a.x, 0.2, a.z}, {c.x, 0.2, a.z}, {c.x, 0.2, c.z}, {a.x, 0.2, c.z}};
  double lap = 0;
  for (size_t i = 0; i < route.size(); ++i) lap += math::Distance(route[i], route[(i + 1) % route.size()]);
  const bool standing = std::getenv("LAWLESS_CITY_SOAK_STANDING") != nullptr;
  const double speed = standing ? 0 : 10;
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
      // Along the route by the distance travelled so far.
      double d = std::fmod(app.engine().time().timeSinceLoad() * speed, lap);
      for (size_t i = 0; i < route.size(); ++i) {
        const Vec3 &p = route[i], &q = route[(i + 1) % route.size()];
        const double len = math::Distance(p, q);
        if (d <= len) {
          gm->activePlayer->transform().SetPosition(p + (q - p) * (d / len));
          break;
        }
        d -= len;
      }
      app.world.step(1);
    }
    const double t = (k + 1) * sample;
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
              seconds, standing ? "standing" : "travelling", spawnedVehicles, spawnedHumans, maxVehicles, m->maxVehicles, fullVehiclesAt, maxHumans, m->maxHumans, fullHumansAt, negative,
              over, mismatched, offMesh, nan, knockedDown, civiliansDead, raised);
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
