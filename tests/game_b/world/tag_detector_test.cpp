// The player's contact detector on a small scene: a package volume, the two door zones and the
// sea, with a mission manager whose level has a few objectives.

#include "game_b/world/tag_detector.h"
#include "game_b/flow/game_manager.h"
#include "platform/packages/map.h"
#include "support/app_fixture.h"

#include <fmt/format.h>

namespace lw::test {
namespace {

using game_b::PELMO_GameManager;
using game_b::PELMO_TagDetector;

const Vec3 kStart{0, 0, 0};
const Vec3 kPackage{10, 0, 0};
const Vec3 kTankDoor{-10, 0, 0};
const Vec3 kHeliDoor{0, 0, 10};

// The box centre is raised by half its height, so the volume stands on the given point: at
// kPackage it covers x 9 to 11, y 0 to 3 and z -1 to 1. The player's capsule, radius 0.3, is clear
// of every such volume while it stands at kStart, which is what lets the tests use kStart as
// "outside".
GameObject& Volume(Scene& s, const char* name, const char* tag, const Vec3& at, GameObject* parent = nullptr) {
  GameObject& o = s.CreateObject(name, parent);
  o.SetTag(tag);
  o.transform().SetPosition(at);
  BoxCollider& b = o.AddComponent<BoxCollider>();
  b.isTrigger = true;
  b.size = {2, 3, 2};
  b.center = {0, 1.5, 0};
  return o;
}

void BuildScene(Scene& s, bool withManager) {
  GameObject& ground = s.CreateObject("Ground");
  ground.transform().SetPosition({0, -0.5, 0});
  // The ground's top lies at y 0 and it ends at z -50, where the sea's box, z -90 to -50, begins.
  // The two do not overlap, so a player dropped at z -70 meets the sea alone.
  ground.AddComponent<BoxCollider>().size = {100, 1, 100};
  GameObject& sea = s.CreateObject("Sea");
  sea.SetTag("SeaWater");
  sea.transform().SetPosition({0, -0.5, -70});
  sea.AddComponent<BoxCollider>().size = {40, 1, 40};

  GameObject& player = s.CreateObject("Player");
  player.SetTag("Player");
  Rigidbody& body = player.AddComponent<Rigidbody>();
  body.mass = 70;
  body.constraints = kFreezeRotation;
  CapsuleCollider& capsule = player.AddComponent<CapsuleCollider>();
  capsule.radius = 0.3;
  capsule.height = 1.8;
  // Half the capsule's height, so the object's position is at its feet and y 0 means standing on
  // the ground.
  capsule.center = {0, 0.9, 0};
  player.AddComponent<PELMO_TagDetector>();
  player.transform().SetPosition(kStart);

  Volume(s, "TankDoor", "Doors", kTankDoor);
  Volume(s, "HeliDoor", "HeliDoor", kHeliDoor);
  if (!withManager) {
    Volume(s, "LoosePackage", "PickPackage", kPackage);
    return;
  }
  GameObject& managerObj = s.CreateObject("GameManager");
  auto& m = managerObj.AddComponent<PELMO_GameManager>();
  m.tankEnter = &s.CreateObject("TankEnter");
  m.heliEnter = &s.CreateObject("HeliEnter");
  m.tankEnter->SetActive(false);
  m.heliEnter->SetActive(false);
  GameObject& levels = s.CreateObject("Levels");
  GameObject& level = s.CreateObject("Level0", &levels);
  auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
  for (int i = 0; i < 4; ++i) {
    GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &level);
    // The package hangs under the second objective, so it is shown when that objective is switched
    // on. The tests expect objCount 1 at the start, with this package visible, and 2 once it is
    // collected.
    if (i == 1) Volume(s, "Package", "PickPackage", kPackage, &o).AddComponent<MapMarker>();
    o.SetActive(false);
    stats.mainObjectives.emplace_back(&o);
  }
  m.mainLevels = &levels.transform();
  GameObject& players = s.CreateObject("Players");
  // This changes the player's path to "Players/Player". Without a manager the early return leaves
  // it at the root, and player() chooses between the two paths accordingly.
  player.SetParent(&players, true);
  m.mainPlayers = &players.transform();
}

struct DetectorWorld : AppWorld {
  explicit DetectorWorld(bool withManager = true) : AppWorld(Scenes(withManager)) {
    loader->StartWith("Scene");
    world.step(1);
  }
  static SceneList Scenes(bool withManager) {
    SceneList list;
    // The flag is captured by value because the builder is called after Scenes has returned; a
    // reference to the parameter would dangle by then.
    list.Add("Scene", [withManager](Scene& s) { BuildScene(s, withManager); });
    return list;
  }
  GameObject& player() { return *world.scene().Find(PELMO_GameManager::instance ? "Players/Player" : "Player"); }
  PELMO_TagDetector& detector() { return *player().GetComponent<PELMO_TagDetector>(); }
  void MoveTo(const Vec3& at) {
    player().transform().SetPosition(at);
    // Speed from an earlier fall or push would otherwise carry the player on from the new place,
    // perhaps out of the volume under test.
    player().GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
  }
  // False both for a missing object and for one that is there but inactive, so a path with a
  // spelling mistake also passes an EXPECT_FALSE.
  bool Shown(const char* path) {
    GameObject* o = world.scene().Find(path);
    return o && o->activeInHierarchy();
  }
};

TEST(TagDetector, APackageIsCollectedAfterASecondInsideAndNotAfterLessThenLeaving) {
  DetectorWorld w;
  PELMO_GameManager& m = *PELMO_GameManager::instance;
  ASSERT_EQ(m.objCount, 1);
  ASSERT_TRUE(w.Shown("Levels/Level0/Objective1/Package"));
  w.MoveTo(kPackage);
  // If the count survived leaving the volume, the second visit of 0.9 s would bring it to 1.8 s
  // and collect the package too early.
  w.world.run(0.9);
  w.MoveTo(kStart);
  w.world.run(0.2);
  EXPECT_EQ(w.detector().timeCheck, 0);
  EXPECT_EQ(m.objCount, 1);
  // Back in: the count starts again from 0, so 0.9 s more is still not enough...
  w.MoveTo(kPackage);
  w.world.run(0.9);
  EXPECT_EQ(m.objCount, 1);
  EXPECT_TRUE(w.Shown("Levels/Level0/Objective1/Package"));
  // ...and the full second collects it.
  w.world.run(0.15);
  EXPECT_EQ(m.objCount, 2);
  EXPECT_FALSE(w.Shown("Levels/Level0/Objective1/Package"));
  EXPECT_EQ(w.detector().timeCheck, 0);
  w.world.run(0.2);
  EXPECT_EQ(w.world.scene().Find("Levels/Level0/Objective1/Package")->GetComponent<MapMarker>(), nullptr);
}

TEST(TagDetector, DoorZonesShowTheirBoardingButtonAndLeavingAnyVolumeHidesBoth) {
  DetectorWorld w;
  w.MoveTo(kTankDoor);
  // A tenth of a second is enough here: unlike the package, a door zone asks for no waiting time.
  w.world.run(0.1);
  EXPECT_TRUE(w.Shown("TankEnter"));
  EXPECT_FALSE(w.Shown("HeliEnter"));
  w.MoveTo(kStart);
  w.world.run(0.1);
  EXPECT_FALSE(w.Shown("TankEnter"));
  w.MoveTo(kHeliDoor);
  w.world.run(0.1);
  EXPECT_TRUE(w.Shown("HeliEnter"));
  EXPECT_FALSE(w.Shown("TankEnter"));
  w.MoveTo(kStart);
  w.world.run(0.1);
  EXPECT_FALSE(w.Shown("HeliEnter"));
}

TEST(TagDetector, TouchingSeaWaterCostsTwoHundred) {
  DetectorWorld w;
  PELMO_GameManager& m = *PELMO_GameManager::instance;
  m.playerHealth = 500;  // so the touch shows its price instead of ending the level
  w.MoveTo({0, 2, -70});
  w.world.run(1.5);
  // The player falls from y 2 and then rests on the sea for the remainder of the 1.5 s, so exactly
  // 300 also shows that lasting contact is charged once and not per frame.
  EXPECT_EQ(m.playerHealth, 300);
  EXPECT_FALSE(m.dead);
}

TEST(TagDetector, WithoutAManagerNothingHappensAndNothingBreaks) {
  DetectorWorld w(false);
  w.MoveTo(kTankDoor);
  w.world.run(0.2);
  w.MoveTo(kPackage);
  w.world.run(1.2);
  EXPECT_FALSE(w.Shown("LoosePackage"));  // collected all the same: nobody to tell
  w.MoveTo({0, 2, -70});
  w.world.run(1.0);
  int warned = 0;
  // Each comparison adds 0 or 1, so this counts the matching lines; the expected 1 rules out a
  // warning repeated every frame.
  for (const LogLine& l : w.world.logs) warned += l.text.find("collected with no mission manager") != std::string::npos;
  EXPECT_EQ(warned, 1);
}

}  // namespace
}  // namespace lw::test
