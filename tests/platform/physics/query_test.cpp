// Scene queries: ray, line and sphere casts and overlap spheres, with their rules on start
// points, distances, triggers, masks, layer 2, ordering and compound child layers.

#include "platform/physics/physics.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using ::testing::ElementsAre;

// Along +z from the origin: a trigger at z 4..6, a thin solid on layer 2 at 6.9..7.1, a box at
// 9..11, a box on layer 9 at 13..15. Beside them a sphere, a capsule, a mesh floor at y = -5,
// and further off a floor and a ceiling for the headroom case.
class QueryScene {
 public:
  PhysicsWorld w;
  Physics& physics = w.physics;
  QueryScene() {
    w.Build([&](Scene& s) {
      AddBox(Place(s, "Trigger", {0, 0, 5}), {2, 2, 2}).isTrigger = true;
      GameObject& hidden = Place(s, "Hidden", {0, 0, 7});
      hidden.SetLayer(kIgnoreRaycastLayer);
      AddBox(hidden, {2, 2, 0.2});
      AddBox(Place(s, "Box", {0, 0, 10}), {2, 2, 2});
      GameObject& far = Place(s, "Layer9", {0, 0, 14});
      far.SetLayer(9);
      AddBox(far, {2, 2, 2});
      AddSphere(Place(s, "Sphere", {5, 0, 10}), 1);
      auto& cap = Place(s, "Capsule", {-5, 0, 10}).AddComponent<CapsuleCollider>();
      cap.radius = 0.5;
      cap.height = 3;
      s.CreateObject("Mesh").AddComponent<MeshCollider>().mesh = GridMesh(40, 8, -5);
      AddBox(Place(s, "Floor", {100, -0.5, 0}), {4, 1, 4});
      AddBox(Place(s, "Ceiling", {100, 1.7, 0}), {4, 1, 4});
    });
    w.Steps(1);
  }
  static std::string Name(const std::optional<RaycastHit>& h) { return h ? h->gameObject->name() : "none"; }
};

TEST(PhysicsQueries, RaycastRules) {
  QueryScene q;
  struct Case {
    const char* name;
    Vec3 origin, dir;
    double maxDistance;
    LayerMask mask;
    TriggerQuery triggers;
    const char* hit;
    double distance;
    Vec3 normal;
  };
  const Vec3 fwd(0, 0, 1);
  const Case cases[] = {
      {"nearest solid; triggers and layer 2 skipped",
       {0, 0, 0},
       fwd,
       kMaxQueryDistance,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "Box",
       9,
       {0, 0, -1}},
      {"triggers when asked",
       {0, 0, 0},
       fwd,
       kMaxQueryDistance,
       kDefaultRaycastLayers,
       TriggerQuery::Collide,
       "Trigger",
       4,
       {0, 0, -1}},
      {"layer 2 with every layer",
       {0, 0, 0},
       fwd,
       kMaxQueryDistance,
       kAllLayers,
       TriggerQuery::Ignore,
       "Hidden",
       6.9,
       {0, 0, -1}},
      {"mask of layer 9 only",
       {0, 0, 0},
       fwd,
       kMaxQueryDistance,
       LayerBit(9),
       TriggerQuery::Collide,
       "Layer9",
       13,
       {0, 0, -1}},
      {"start inside a box skips it",
       {0, 0, 10},
       fwd,
       100,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "Layer9",
       3,
       {0, 0, -1}},
      {"start inside a sphere skips it",
       {5, 0, 10},
       {-1, 0, 0},
       100,
       kAllLayers,
       TriggerQuery::UseDefault,
       "Box",
       4,
       {1, 0, 0}},
      {"start inside a capsule skips it",
       {-5, 0.9, 10},
       {1, 0, 0},
       100,
       kAllLayers,
       TriggerQuery::UseDefault,
       "Box",
       4,
       {-1, 0, 0}},
      {"start on a face, going in, hits at 0",
       {0, 0, 9},
       fwd,
       100,
       kAllLayers,
       TriggerQuery::UseDefault,
       "Box",
       0,
       {0, 0, -1}},
      {"distance exactly to the face",
       {0, 0, 0},
       fwd,
       9,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "Box",
       9,
       {0, 0, -1}},
      {"distance short of the face",
       {0, 0, 0},
       fwd,
       8.99,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "none",
       0,
       {}},
      {"distance 0", {0, 0, 0}, fwd, 0, kAllLayers, TriggerQuery::Collide, "none", 0, {}},
      {"negative distance", {0, 0, 0}, fwd, -5, kAllLayers, TriggerQuery::Collide, "none", 0, {}},
      {"unnormalised direction",
       {0, 0, 0},
       {0, 0, 3},
       kMaxQueryDistance,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "Box",
       9,
       {0, 0, -1}},
      {"infinite distance is cut, not refused",
       {0, 0, 0},
       fwd,
       kInfinity,
       kDefaultRaycastLayers,
       TriggerQuery::UseDefault,
       "Box",
       9,
       {0, 0, -1}},
      {"mesh front face from above",
       {3, 0, 3},
       {0, -1, 0},
       100,
       kAllLayers,
       TriggerQuery::UseDefault,
       "Mesh",
       5,
       {0, 1, 0}},
      {"mesh back face from below",
       {3, -10, 3},
       {0, 1, 0},
       9,
       kAllLayers,
       TriggerQuery::UseDefault,
       "none",
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = q.physics.Raycast(c.origin, c.dir, c.maxDistance, c.mask, c.triggers);
    ASSERT_EQ(QueryScene::Name(hit), c.hit);
    if (!hit) continue;
    EXPECT_NEAR(hit->distance, c.distance, 1e-6);
    EXPECT_NEAR(math::Distance(hit->point, c.origin + math::Normalized(c.dir) * c.distance), 0, 1e-6);
    EXPECT_NEAR(math::Distance(hit->normal, c.normal), 0, 1e-6);
    EXPECT_EQ(hit->bodyObject, hit->gameObject);  // static: it reports its own object
    EXPECT_EQ(hit->rigidbody, nullptr);
  }
}

TEST(PhysicsQueries, RaycastAllIsSortedAndLinecastStopsAtItsEnd) {
  QueryScene q;
  auto all = q.physics.RaycastAll({0, 0, 0}, {0, 0, 1}, kMaxQueryDistance, kAllLayers, TriggerQuery::Collide);
  std::vector<std::string> names;
  std::vector<double> distances;
  for (const auto& h : all) {
    names.push_back(h.gameObject->name());
    distances.push_back(h.distance);
  }
  EXPECT_THAT(names, ElementsAre("Trigger", "Hidden", "Box", "Layer9"));  // one hit each
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
  EXPECT_EQ(q.physics.RaycastAll({0, 0, 0}, {0, 0, 1}).size(), 2u);  // defaults: no trigger, no layer 2

  EXPECT_EQ(QueryScene::Name(q.physics.Linecast({0, 0, 0}, {0, 0, 9.5})), "Box");
  EXPECT_EQ(QueryScene::Name(q.physics.Linecast({0, 0, 0}, {0, 0, 8.5})), "none");
  EXPECT_EQ(QueryScene::Name(q.physics.Linecast({0, 0, 0}, {0, 0, 0})), "none");
}

TEST(PhysicsQueries, SphereCastRules) {
  QueryScene q;
  struct Case {
    const char* name;
    Vec3 origin;
    double radius;
    Vec3 dir;
    double maxDistance;
    const char* hit;
    double distance;
    Vec3 point;
  };
  const Case cases[] = {
      {"box face", {0, 0, 0}, 0.5, {0, 0, 1}, 100, "Box", 8.5, {0, 0, 9}},
      // The centre passes 0.3 beside the edge x = 1: it touches when 0.4 short of the face.
      {"box edge", {1.3, 0, 0}, 0.5, {0, 0, 1}, 100, "Box", 8.6, {1, 0, 9}},
      {"a box it overlaps at the start is ignored",
       {0, 0, 8.8},
       0.5,
       {0, 0, 1},
       100,
       "Layer9",
       3.7,
       {0, 0, 13}},
      {"sphere", {5, 0, 0}, 0.5, {0, 0, 1}, 100, "Sphere", 8.5, {5, 0, 9}},
      {"capsule side", {-5, 0, 0}, 0.5, {0, 0, 1}, 100, "Capsule", 9, {-5, 0, 9.5}},
      {"mesh", {3, 0, 3}, 1, {0, -1, 0}, 100, "Mesh", 4, {3, -5, 3}},
      // A crouched character's headroom test: the sphere starts touching the floor, which is ignored.
      {"headroom from the floor", {100, 0.25, 0}, 0.25, {0, 1, 0}, 1.5, "Ceiling", 0.7, {100, 1.2, 0}},
      {"too short", {0, 0, 0}, 0.5, {0, 0, 1}, 8.4, "none", 0, {}},
      {"radius 0", {0, 0, 0}, 0, {0, 0, 1}, 100, "none", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hit = q.physics.SphereCast(c.origin, c.radius, c.dir, c.maxDistance);
    ASSERT_EQ(QueryScene::Name(hit), c.hit);
    if (!hit) continue;
    EXPECT_NEAR(hit->distance, c.distance, 1e-6);
    EXPECT_NEAR(math::Distance(hit->point, c.point), 0, 1e-6);
    // The normal points from the surface to the sphere's centre at the hit.
    Vec3 centre = c.origin + c.dir * c.distance;
    EXPECT_NEAR(math::Distance(hit->normal, math::Normalized(centre - c.point)), 0, 1e-6);
  }
}

TEST(PhysicsQueries, OverlapSphereIncludesTriggersUnlessAskedAndComesInIdOrder) {
  QueryScene q;
  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject().name());
    return out;
  };
  EXPECT_THAT(names(q.physics.OverlapSphere({0, 0, 5}, 0.5)), ElementsAre("Trigger"));
  EXPECT_TRUE(q.physics.OverlapSphere({0, 0, 5}, 0.5, kAllLayers, TriggerQuery::Ignore).empty());
  // Exactly touching counts.
  EXPECT_THAT(names(q.physics.OverlapSphere({0, 0, 8.5}, 0.5)), ElementsAre("Box"));
  EXPECT_TRUE(q.physics.OverlapSphere({0, 0, 8.49}, 0.5).empty());
  // A big sphere: every collider in id (creation) order; masks filter by layer.
  EXPECT_THAT(names(q.physics.OverlapSphere({0, 0, 10}, 4.8)),
              ElementsAre("Trigger", "Hidden", "Box", "Layer9", "Sphere", "Capsule"));
  EXPECT_THAT(names(q.physics.OverlapSphere({0, 0, 10}, 4.8, LayerBit(9) | LayerBit(2))),
              ElementsAre("Hidden", "Layer9"));
  EXPECT_TRUE(q.physics.CheckSphere({3, -4.6, 3}, 0.5));  // touches the mesh floor
  EXPECT_FALSE(q.physics.CheckSphere({3, -4.4, 3}, 0.5));
  EXPECT_FALSE(q.physics.CheckSphere({0, 0, 5}, 0.5, kAllLayers, TriggerQuery::Ignore));
  EXPECT_TRUE(q.physics.OverlapSphere({0, 0, 5}, -1).empty());
}

TEST(PhysicsQueries, CompoundChildrenAnswerWithTheirOwnLayerAndReportTheirBody) {
  PhysicsWorld w;
  GameObject *robot = nullptr, *torso = nullptr, *feet = nullptr;
  w.Build([&](Scene& s) {
    robot = &Place(s, "Robot", {0, 0, 10});
    robot->SetLayer(16);
    AddBody(*robot, true);
    torso = &Place(s, "Torso", {0, 1, 10}, robot);
    torso->SetLayer(9);
    AddBox(*torso, {1, 1, 1});
    feet = &Place(s, "Feet", {0, 0, 10}, robot);
    feet->SetLayer(16);
    AddBox(*feet, {1, 1, 1});
  });
  w.Steps(1);
  auto torsoHit = w.physics.Raycast({0, 1, 0}, {0, 0, 1}, 100, LayerBit(9));
  ASSERT_TRUE(torsoHit);
  EXPECT_EQ(torsoHit->gameObject, torso);
  EXPECT_EQ(torsoHit->collider, torso->GetComponent<BoxCollider>());
  EXPECT_EQ(torsoHit->rigidbody, robot->GetComponent<Rigidbody>());
  EXPECT_EQ(torsoHit->bodyObject, robot);
  EXPECT_FALSE(
      w.physics.Raycast({0, 1, 0}, {0, 0, 1}, 100, LayerBit(16)));  // the root's layer is not the torso's
  auto feetHit = w.physics.Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerBit(16));
  ASSERT_TRUE(feetHit);
  EXPECT_EQ(feetHit->gameObject, feet);
  // Layers changed at run time count at once for queries.
  torso->SetLayer(16);
  EXPECT_TRUE(w.physics.Raycast({0, 1, 0}, {0, 0, 1}, 100, LayerBit(16)));
}

TEST(PhysicsQueries, QueriesSeeNewCollidersAtOnceAndMovedOnesAfterAStep) {
  PhysicsWorld w;
  w.Build([](Scene&) {});
  w.Steps(1);
  GameObject& wall = Place(w.scene(), "Wall", {0, 0, 5});
  AddBox(wall, {2, 2, 2});
  auto hit = w.physics.Raycast({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4, 1e-9);
  wall.transform().SetPosition({0, 0, 8});
  EXPECT_NEAR(w.physics.Raycast({0, 0, 0}, {0, 0, 1})->distance, 4, 1e-9);  // the state of the last step
  w.Steps(1);
  EXPECT_NEAR(w.physics.Raycast({0, 0, 0}, {0, 0, 1})->distance, 7, 1e-9);
  EXPECT_NEAR(wall.GetComponent<BoxCollider>()->bounds().min().z, 7, 1e-9);
  wall.GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_FALSE(w.physics.Raycast({0, 0, 0}, {0, 0, 1}));
}

TEST(PhysicsQueries, BadQueryInputFindsNothingAndIsLogged) {
  QueryScene q;
  const double nan = std::nan("");
  EXPECT_FALSE(q.physics.Raycast({nan, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(q.physics.Raycast({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(q.physics.Raycast({0, 0, 0}, {0, 0, 1}, nan));
  EXPECT_FALSE(q.physics.SphereCast({0, 0, 0}, kInfinity, {0, 0, 1}));
  EXPECT_TRUE(q.physics.OverlapSphere({0, 0, 0}, nan).empty());
  EXPECT_FALSE(q.physics.CheckSphere({0, nan, 0}, 1));
  EXPECT_GE(q.w.CountLogs(LogLevel::Warn), 6u);
}

}  // namespace
}  // namespace lw::test
