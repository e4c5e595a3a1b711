// Game B's traffic in the gameplay scene, headless: twenty vehicles placed on the roads drive the
// city's road network on their own. Over the run none sits still for long unless a red light or an
// obstacle holds it, none leaves the streets and their pavements or falls through the ground, no
// position turns into not-a-number, most junctions get crossed and vehicles queue at red lights.
//
// Static scenery (a post, a wall, a bench) is not an obstacle that may hold a vehicle: the time
// a vehicle stands in one place pressed against scenery, or with scenery close enough before its
// probes to keep it blocked, is measured apart, whatever else holds it meanwhile (a car pinned on
// a corner by a lamp post also sits at its light's stop node), and must stay short.
//
// The player waits in the car park, off the roads: traffic brakes for as long as the player's
// camera is within 5 units of a vehicle's front, so a player left standing by a street holds a
// lane for the whole run (the driver tests check that braking).
//
// The run is 120 s of game time here, with the engine's random source seeded with 1;
// LAWLESS_TRAFFIC_SOAK_SECONDS sets another length and LAWLESS_TRAFFIC_SOAK_SEED another seed
// (scripts/traffic_soak.sh runs 600 s, on the seeds it is given). The figures are printed either way.

#include "content/game_b/traffic.h"
#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "game_b/world/ai_controller.h"
#include "game_b/world/ai_vehicle.h"
#include "game_b/world/spawner.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace lw::test {
namespace {

using game_b::PELMO_AIVehicle;

double SoakSeconds() {
  if (const char* v = std::getenv("LAWLESS_TRAFFIC_SOAK_SECONDS")) {
    const double s = std::atof(v);
    if (s > 0 && std::isfinite(s)) return s;
  }
  return 120;
}

uint64_t SoakSeed() {
  if (const char* v = std::getenv("LAWLESS_TRAFFIC_SOAK_SEED")) {
    char* end = nullptr;
    const unsigned long long s = std::strtoull(v, &end, 10);
    if (end && end != v && *end == 0) return s;
    std::printf("traffic soak: seed \"%s\" is not a whole number; using 1\n", v);
  }
  return 1;
}

// Distance in the ground plane from p to the segment a-b.
double SegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec2 ab{b.x - a.x, b.z - a.z}, ap{p.x - a.x, p.z - a.z};
  const double len2 = ab.x * ab.x + ab.y * ab.y;
  const double t = len2 > 0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0;
  return std::hypot(ap.x - ab.x * t, ap.y - ab.y * t);
}

// Remembers when the vehicle last touched something other than the ground it drives on (the
// street and pavements, tagged "street"): a post, a wall, another vehicle; and apart from that,
// when it last touched static scenery (a collider without a rigid body).
class ContactWatch final : public Behaviour {
  LW_BEHAVIOUR(ContactWatch)
 public:
  double lastTouch = -1e9;
  double lastSceneryTouch = -1e9;
  void OnCollisionStay(const Collision& c) override { Note(c); }
  void OnCollisionEnter(const Collision& c) override { Note(c); }

 private:
  void Note(const Collision& c) {
    if (!c.colliderObject || c.colliderObject->CompareTag("street")) return;
    lastTouch = time().gameTime();
    if (!c.rigidbody) lastSceneryTouch = lastTouch;
  }
};

// Whether one of the vehicle's probes, cast as its driver casts them, sees static scenery near
// enough to start or keep a blocked wait.
bool ProbesSeeSceneryClose(Physics& physics, const PELMO_AIVehicle& ai) {
  const Transform* o = ai.raycastPoint ? ai.raycastPoint.get() : &ai.transform();
  for (int k = 0; k < PELMO_AIVehicle::kProbes; ++k) {
    const PELMO_AIVehicle::Probe p = ai.ProbeOf(k);
    const double length = p.b * ai.rayCastLentgh;
    if (!(length > 0)) continue;
    const Vec3 dir = o->TransformDirection({p.a * ai.rayCastAngle, 0, length});
    const auto hit = physics.Raycast(o->position() + o->right() * p.shift, dir, length, ai.layerMask);
    const double close = k == 1 ? PELMO_AIVehicle::kCentreWaitDistance : PELMO_AIVehicle::kCloseDistance;
    if (hit && !hit->rigidbody && hit->distance < close) return true;
  }
  return false;
}

struct Track {
  Vec3 anchor{0, 0, 0};   // where it last stood still from
  double stillFor = 0;    // seconds within 1.5 units of the anchor, not held
  double longestStill = 0;
  double longestStillHeldOrNot = 0;
  double stillAny = 0;
  double stillNotForPlayer = 0;  // still, for any reason but braking near the player
  double longestNotForPlayer = 0;
  Vec3 longestAt{0, 0, 0};
  double longestEnd = 0;
  double sceneryFor = 0;  // seconds within 1.5 units of the anchor while scenery holds it
  double longestScenery = 0;
  Vec3 longestSceneryAt{0, 0, 0};
  double longestSceneryEnd = 0;
};

TEST(TrafficSoak, TwentyVehiclesDriveTheCityWithoutGettingStuckLostOrBroken) {
  const uint64_t seed = SoakSeed();
  AppWorld app(content::MakeSceneList(), 1.0 / 60.0, true, seed);
  app.settings->SetInt(keys::kLevelSelected, 1);
  app.loader->StartWith(content::kGameBGamePlayScene);
  app.world.step(1);
  auto* net = app.Find("RoadNetwork") ? app.Find("RoadNetwork")->GetComponent<RoadNetwork>() : nullptr;
  ASSERT_TRUE(net);
  // The same twenty every run, in place of the spawner's (which follows the player).
  if (auto* spawner = app.engine().FindObjectOfType<game_b::PELMO_CreateAI>()) spawner->createVehicles = false;
  content::RoadGraph roads;
  roads.network = net;
  // Placed inside one template so that the drivers are created with their routes set, then
  // made roots again.
  std::vector<Ref<PELMO_AIVehicle>> placed;
  app.engine().Instantiate(Prefab{"Traffic", [&](Scene& s) -> GameObject& {
    GameObject& root = s.CreateObject("Traffic");
    placed = content::PlaceTraffic(s, roads, 20);
    for (const Ref<PELMO_AIVehicle>& ai : placed)
      if (ai) ai->transform().SetParent(&root.transform());
    return root;
  }});
  for (const Ref<PELMO_AIVehicle>& ai : placed)
    if (ai) ai->transform().SetParent(nullptr);
  Physics* physics = Physics::Of(app.engine());
  ASSERT_TRUE(physics);
  std::vector<PELMO_AIVehicle*> cars;
  for (const auto& root : app.world.scene().roots())
    if (auto* ai = root->GetComponent<PELMO_AIVehicle>(); ai && ai->vehicleStatus == game_b::VehicleStatus::AI)
      cars.push_back(ai);
  ASSERT_EQ(cars.size(), 20u);
  ASSERT_TRUE(game_b::PELMO_AIContoller::manager);
  {
    auto* m = game_b::PELMO_GameManager::instance.get();
    ASSERT_TRUE(m && m->activePlayer && m->tankPlayer);
    const Vec3 bay = m->tankPlayer->transform().position();
    m->activePlayer->transform().SetPosition({bay.x - 6, 0.2, bay.z});
  }
  std::vector<ContactWatch*> watches;
  for (PELMO_AIVehicle* c : cars) watches.push_back(&c->gameObject().AddComponent<ContactWatch>());

  // The streets: the segments between neighbouring junctions.
  std::vector<std::pair<Vec3, Vec3>> streets;
  for (const auto& r : net->nodes) {
    const RoadNode* n = r.get();
    if (n && n->gameObject().name() == "1" && n->previousNode) {
      const Transform* t = &n->transform();
      while (t && t->gameObject().GetComponent<RoadNode>()) t = t->gameObject().GetComponent<RoadNode>()->nextNode.get();
      if (t) streets.push_back({n->previousNode->position(), t->position()});
    }
  }
  const double kStreetHalf = 12.8 / 2;       // kerb to kerb
  const double kPavement = 4.5;              // kerb to facade

  const double seconds = SoakSeconds();
  const double sample = 0.5;
  std::vector<Track> tracks(cars.size());
  for (size_t i = 0; i < cars.size(); ++i) tracks[i].anchor = cars[i]->transform().position();
  std::set<const RoadJunction*> crossed;
  int queueSamples = 0, offRoad = 0, onPavement = 0, fallen = 0, nan = 0;
  double worstOffRoad = 0;
  int steps = static_cast<int>(std::lround(seconds / sample));
  const int framesPerSample = static_cast<int>(std::lround(sample / app.world.dt()));
  for (int k = 0; k < steps; ++k) {
    app.world.step(framesPerSample);
    for (size_t i = 0; i < cars.size(); ++i) {
      PELMO_AIVehicle& ai = *cars[i];
      const Vec3 p = ai.transform().position();
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        ++nan;
        continue;
      }
      if (p.y < -0.5) ++fallen;
      double nearest = 1e9;
      for (const auto& [a, b] : streets) nearest = std::min(nearest, SegmentDistance(p, a, b));
      if (nearest > kStreetHalf + 1.0) {  // more than a wheel's width over the kerb
        ++onPavement;
        if (std::getenv("LAWLESS_TRAFFIC_SOAK_VERBOSE"))
          std::printf("kerb t=%.1f vehicle %zu at (%.1f, %.1f), %.1f from a centre line, speed %.1f, target %.0f\n",
                      (k + 1) * sample, i, p.x, p.z, nearest, ai.vehicleSpeed, ai.targetAngle);
      }
      if (nearest > kStreetHalf + kPavement) {
        ++offRoad;
        worstOffRoad = std::max(worstOffRoad, nearest);
        if (std::getenv("LAWLESS_TRAFFIC_SOAK_VERBOSE"))
          std::printf("off-road t=%.1f vehicle %zu at (%.1f, %.1f), %.1f from a centre line, rear %d wait %.1f\n",
                      (k + 1) * sample, i, p.x, p.z, nearest, ai.RearGear, ai.waitingTime);
      }
      if (const Transform* c = ai.currentNode.get())
        if (const auto* j = c->gameObject().GetComponent<RoadJunction>()) crossed.insert(j);
      Track& t = tracks[i];
      // Held: stopped for a light, braking or blocked by what its probes see, or pressed against
      // something they do not see.
      const bool touching = app.engine().time().gameTime() - watches[i]->lastTouch < 1;
      const bool held = ai.trafficStop || ai.RearGear || ai.AIBrake || touching;
      const Transform* player = game_b::PELMO_AIContoller::manager->player.get();
      const bool nearPlayer =
          player && ai.raycastPoint && math::Distance(ai.raycastPoint->position(), player->position()) < 5;
      const bool byScenery = app.engine().time().gameTime() - watches[i]->lastSceneryTouch < 1 ||
                             ProbesSeeSceneryClose(*physics, ai);
      if (math::Distance(p, t.anchor) > 1.5) {
        t.anchor = p;
        t.stillFor = 0;
        t.stillAny = 0;
        t.stillNotForPlayer = 0;
        t.sceneryFor = 0;
      } else {
        if (byScenery) t.sceneryFor += sample;
        if (t.sceneryFor > t.longestScenery) {
          t.longestScenery = t.sceneryFor;
          t.longestSceneryAt = p;
          t.longestSceneryEnd = (k + 1) * sample;
        }
        t.stillAny += sample;
        if (!nearPlayer) t.stillNotForPlayer += sample;
        t.longestNotForPlayer = std::max(t.longestNotForPlayer, t.stillNotForPlayer);
        if (!held) t.stillFor += sample;
        if (t.stillFor > t.longestStill) {
          t.longestStill = t.stillFor;
          t.longestAt = p;
          t.longestEnd = (k + 1) * sample;
        }
        t.longestStillHeldOrNot = std::max(t.longestStillHeldOrNot, t.stillAny);
      }
    }
    if (std::getenv("LAWLESS_TRAFFIC_SOAK_VERBOSE") && k % (std::getenv("LAWLESS_TRAFFIC_SOAK_EVERY") ? std::atoi(std::getenv("LAWLESS_TRAFFIC_SOAK_EVERY")) : 4) == 0) {
      for (size_t i = 0; i < cars.size(); ++i) {
        const PELMO_AIVehicle& ai = *cars[i];
        const Vec3 p = ai.transform().position();
        auto name = [](const Ref<Transform>& t) {
          if (!t) return std::string("-");
          const Transform* parent = t->parent();
          return (parent ? parent->gameObject().name() + "/" : std::string()) + t->gameObject().name();
        };
        std::printf("t=%.0f %zu %s (%.1f %.2f %.1f) v=%.1f acc=%.2f st=%.2f ta=%.0f rot=(%.0f %.0f %.0f) br=%d ts=%d rg=%d w=%.1f cur=%s next=%s\n",
                    (k + 1) * sample, i, ai.gameObject().name().c_str(), p.x, p.y, p.z, ai.vehicleSpeed, ai.AIAccel,
                    ai.AISteer, ai.targetAngle, ai.transform().eulerAngles().x, ai.transform().eulerAngles().y,
                    ai.transform().eulerAngles().z, ai.AIBrake, ai.trafficStop, ai.RearGear, ai.widthDistance,
                    name(ai.currentNode).c_str(), name(ai.nextNode).c_str());
      }
    }
    // A queue: a vehicle stopped for a light with another stopped close behind it.
    for (PELMO_AIVehicle* a : cars) {
      if (!a->trafficStop || a->vehicleSpeed > 3) continue;
      bool behind = false;
      for (PELMO_AIVehicle* b : cars) {
        if (b == a || b->vehicleSpeed > 3) continue;
        const Vec3 d = b->transform().position() - a->transform().position();
        if (math::Magnitude(d) < 14 && math::Dot(d, a->transform().forward()) < -2) behind = true;
      }
      if (behind) {
        ++queueSamples;
        break;
      }
    }
  }
  double longest = 0, longestAny = 0, longestNotForPlayer = 0, longestScenery = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    if (t.longestScenery > 10)
      std::printf("  vehicle %zu held by static scenery %.1f s at (%.1f, %.1f), until %.1f s\n", i, t.longestScenery,
                  t.longestSceneryAt.x, t.longestSceneryAt.z, t.longestSceneryEnd);
    longestScenery = std::max(longestScenery, t.longestScenery);
    if (t.longestStillHeldOrNot > 60)
      std::printf("  vehicle %zu still (held) for %.1f s\n", i, t.longestStillHeldOrNot);
    if (t.longestStill > 10)
      std::printf("  vehicle %zu still and unheld %.1f s at (%.1f, %.1f), until %.1f s\n", i, t.longestStill,
                  t.longestAt.x, t.longestAt.z, t.longestEnd);
    longest = std::max(longest, t.longestStill);
    longestAny = std::max(longestAny, t.longestStillHeldOrNot);
    longestNotForPlayer = std::max(longestNotForPlayer, t.longestNotForPlayer);
  }
  const double share = static_cast<double>(crossed.size()) / static_cast<double>(net->junctions.size());
  std::printf("traffic soak: seed %llu, %.0f s, %zu vehicles; junctions crossed %zu/%zu (%.0f%%); longest still and unheld "
              "%.1f s; longest held in one place by static scenery %.1f s; longest still for any reason %.1f s (%.1f s not counting braking for the player); vehicle samples over a kerb %d, off the streets and pavements %d (worst %.1f from a centre line); "
              "fallen %d; not-a-number %d; samples with a queue at red %d\n",
              static_cast<unsigned long long>(seed), seconds, cars.size(), crossed.size(), net->junctions.size(), share * 100, longest, longestScenery, longestAny,
              longestNotForPlayer, onPavement, offRoad,
              worstOffRoad, fallen, nan, queueSamples);
  EXPECT_EQ(nan, 0);
  EXPECT_EQ(fallen, 0);
  EXPECT_EQ(offRoad, 0) << "worst " << worstOffRoad;
  EXPECT_LE(longest, 30);
  EXPECT_LE(longestScenery, 30);
  EXPECT_GE(share, 0.5);
  EXPECT_GT(queueSamples, 0);
}

}  // namespace
}  // namespace lw::test
