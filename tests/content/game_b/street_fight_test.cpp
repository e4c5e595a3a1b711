// Game B's fighting content on the real gameplay scene: the fighting levels as data, the fight
// switched on only where a level asks for it, bullets, impacts and a missile against the enemy
// cars and the objective that counts them, the strikes' trigger windows, and the effects.
//
// The fights make their sounds in the process-wide sound bank; this file sorts after
// gameplay_scene_test.cpp, whose sound test wants a bank that only the scenes' builds have
// asked, so a single run of the whole test program keeps its order.

#include "content/common/character_anim.h"
#include "content/game_b/fight.h"
#include "content/game_b/levels.h"
#include "content/scene_list.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/player_controller.h"
#include "game_b/player/weapon_specs.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "platform/audio/audio.h"
#include "platform/packages/map.h"
#include "platform/render/particles.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <set>
#include <tuple>

namespace lw::test {
namespace {

using content::ObjectiveKind;
using game_b::PELMO_DestroyEnemyCars;
using game_b::PELMO_GameManager;
using game_b::PELMO_PlayerCamera;
using game_b::PELMO_PlayerController;

constexpr int kStreetFight = 3;  // the fourth level: three cars across the main street

struct Fight : AppWorld {
  explicit Fight(int level) : AppWorld(content::MakeSceneList()) {
    engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    settings->SetInt(keys::kLevelSelected, level);
    loader->StartWith(content::kGameBGamePlayScene);
    world.step(1);
  }
  PELMO_GameManager& m() { return *PELMO_GameManager::instance; }
  GameObject& player() { return *m().activePlayer; }
  PELMO_PlayerController& fighter() { return *player().GetComponent<PELMO_PlayerController>(); }
  PELMO_PlayerCamera& camera() { return *Find("Main Camera")->GetComponent<PELMO_PlayerCamera>(); }
  GameObject* Car(int i) {
    return Find(fmt::format("Levels/Level4/Objectives/1 Wreck the crew's cars/EnemyCar{}", i));
  }
  PELMO_DestroyEnemyCars& Wreck(GameObject& car) { return *car.GetComponent<PELMO_DestroyEnemyCars>(); }
  // A button held for one frame, as a tap of its key or its on-screen button.
  void Tap(const char* button) {
    services.buttons->Press(button);
    world.step(1);
    services.buttons->Release(button);
    world.step(1);
  }
  template <class F>
  bool RunUntil(F done, double seconds) {
    const double end = engine().time().realTime() + seconds;
    while (!done() && engine().time().realTime() < end) world.step(1);
    return done();
  }
  // Turns the follow camera until its view line passes through `target`, as the mouse would.
  void Aim(const Vec3& target) {
    for (int pass = 0; pass < 3; ++pass) {
      const Vec3 from = Find("Main Camera")->transform().position();
      const Vec3 d = target - from;
      camera().x = std::atan2(d.x, d.z) * kRad2Deg;
      camera().y = std::atan2(-d.y, std::hypot(d.x, d.z)) * kRad2Deg;
      world.run(0.6);
    }
  }
  int Count(const char* name) {
    int n = 0;
    world.scene().ForEachObject([&](GameObject& o) { n += !o.isDying() && o.name() == name && !o.parent(); });
    return n;
  }
};

TEST(FightLevels, TheFightingLevelsHaveTheirCarsOrRobotsStartAndGunmanSpotsAndTheFirstTwoHaveNone) {
  const std::vector<content::LevelTable>& levels = content::GameBLevels();
  std::set<size_t> fighting;
  for (size_t n = 0; n < levels.size(); ++n) {
    SCOPED_TRACE(n);
    const content::LevelTable& l = levels[n];
    int wrecks = 0, drops = 0;
    for (const content::ObjectiveTable& o : l.objectives) {
      if (o.kind == ObjectiveKind::Robots) {
        ++drops;
        EXPECT_GE(o.robots.size(), 2u);
        continue;
      }
      EXPECT_TRUE(o.robots.empty());
      if (o.kind != ObjectiveKind::WreckCars) {
        EXPECT_TRUE(o.cars.empty());
        continue;
      }
      ++wrecks;
      EXPECT_GE(o.cars.size(), 2u);
    }
    // Cars to wreck and robots to stop need the fight on, and a fight needs something to fight.
    EXPECT_EQ(l.fighting, wrecks + drops > 0);
    if (!l.fighting) {
      EXPECT_TRUE(l.gunmen.empty());
      continue;
    }
    fighting.insert(n);
    EXPECT_EQ(l.objectives[1].kind, wrecks > 0 ? ObjectiveKind::WreckCars : ObjectiveKind::Robots)
        << "the fight starts where the player starts";
    if (wrecks > 0) {
      EXPECT_GE(l.gunmen.size(), 2u);  // the street gunmen guard the cars
    }
  }
  EXPECT_THAT(fighting, ::testing::ElementsAre(3u, 4u, 7u));
}

TEST(FightScene, OnlyAFightingLevelSwitchesTheFightOnAndStartsThePlayerFacingTheCars) {
  for (const int level : {0, kStreetFight}) {
    SCOPED_TRACE(level);
    Fight f(level);
    const bool on = level == kStreetFight;
    EXPECT_EQ(f.fighter().enabled(), on);
    EXPECT_EQ(f.Find("HUD/FootControls/FightControls")->activeSelf(), on);
    EXPECT_FALSE(f.Find("HUD/FootControls/FightControls/ShootingControls")->activeSelf());
    // The player's capsule is on the layer the bullets' rays skip; its strikes never meet it.
    EXPECT_EQ(f.player().layer(), content::fight::kPlayerLayer);
    EXPECT_TRUE(f.services.physics->GetIgnoreLayerCollision(content::fight::kLimbLayer, content::fight::kPlayerLayer));
    if (!on) continue;
    // The level's own start, looking up the street at the cars, each marked on the map.
    const content::LevelTable& table = content::GameBLevels()[kStreetFight];
    EXPECT_LT(math::Distance(f.player().transform().position(),
                             f.Car(0)->transform().position() - table.objectives[1].cars[0].offset +
                                 table.fightStart.offset),
              0.05);
    for (int i = 0; i < 3; ++i) {
      GameObject* car = f.Car(i);
      ASSERT_TRUE(car);
      EXPECT_TRUE(car->activeInHierarchy());
      EXPECT_TRUE(car->GetComponent<MapMarker>());
      const Vec3 ahead = car->transform().position() - f.player().transform().position();
      EXPECT_GT(ahead.z, 8) << "north of the player, where the camera looks";
    }
    EXPECT_EQ(f.Find("HUD/FootControls/FightControls/Objective")->GetComponent<Text>()->text,
              "Wreck the crew's cars  0/3");
    // Each weapon has its own shot.
    std::set<const AudioClip*> shots;
    for (const Ref<Transform>& w : f.fighter().weaponsList)
      shots.insert(w->gameObject().GetComponent<game_b::PELMO_WeaponSpecs>()->bulletSFX.get());
    EXPECT_EQ(shots.size(), 3u);
    EXPECT_FALSE(shots.count(nullptr));
  }
}

TEST(FightScene, BulletsWearACarDownAMissileWrecksOneAndTheObjectiveMovesOnASecondAfterTheLast) {
  Fight f(kStreetFight);
  f.Tap("ShowShootingMode");
  EXPECT_TRUE(f.fighter().shootModeStatus);
  EXPECT_TRUE(f.Find("HUD/FootControls/FightControls/ShootingControls")->activeSelf());
  f.Tap("SwitchWeapon");
  ASSERT_EQ(f.fighter().activeWeapon->name(), "Rifle");

  // A shot at the street throws up concrete dust, which clears itself away.
  const Vec3 at = f.player().transform().position();
  f.Aim(at + Vec3{0, 0, 6});
  f.Tap(content::fight::kFireBullet);
  EXPECT_EQ(f.Count("ConcreteImpact"), 1);
  f.world.run(2);
  EXPECT_EQ(f.Count("ConcreteImpact"), 0);

  // Two cars shot to wrecks: each bullet takes its share, the wreck happens once.
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    GameObject& car = *f.Car(i);
    f.Aim(car.transform().position() + Vec3{0, 0.8, 0});
    f.services.buttons->Press(content::fight::kFireBullet);
    f.world.run(0.5);
    EXPECT_LT(f.Wreck(car).health, 100);
    EXPECT_FALSE(f.Wreck(car).dead);
    EXPECT_TRUE(f.RunUntil([&] { return f.Wreck(car).dead; }, 5));
    f.services.buttons->Release(content::fight::kFireBullet);
    f.world.run(0.2);
    EXPECT_FALSE(car.GetComponent<MapMarker>());
    // Burnt, its doors and bonnet blown off and loose.
    EXPECT_EQ(car.GetChild(0)->GetComponent<MeshRenderer>()->material.color, f.Wreck(car).damageMat.color);
    for (const Ref<GameObject>& part : f.Wreck(car).destroyChildren) {
      ASSERT_TRUE(part);
      EXPECT_EQ(part->parent(), nullptr);
      EXPECT_TRUE(part->GetComponent<BoxCollider>()->enabled());
      EXPECT_FALSE(part->GetComponent<Rigidbody>()->isKinematic);
    }
  }
  EXPECT_EQ(f.m().objCount, 1);

  // The launcher, and the last car in one shot.
  f.Tap("SwitchWeapon");
  ASSERT_EQ(f.fighter().activeWeapon->name(), "Bazooka");
  GameObject& last = *f.Car(0);
  f.Aim(last.transform().position() + Vec3{0, 0.9, 0});
  f.Tap(content::fight::kFireMissile);
  EXPECT_EQ(f.Count("Missile"), 1);
  ASSERT_TRUE(f.RunUntil([&] { return f.Wreck(last).dead; }, 1));
  EXPECT_EQ(f.Wreck(last).health, 100 - game_b::PELMO_MissileMover::kEnemyCarDamage);
  EXPECT_GE(f.Count("Explosion"), 1);
  EXPECT_EQ(f.Count("Missile"), 0);
  // A part is counted a second after its report: the objective waits, then moves on.
  f.world.run(0.9);
  EXPECT_EQ(f.m().objCount, 1);
  f.world.run(0.2);
  EXPECT_EQ(f.m().objCount, 2);
  f.world.step(1);
  EXPECT_EQ(f.Find("HUD/FootControls/FightControls/Objective")->GetComponent<Text>()->text, "Take the tank");
}

TEST(FightScene, APunchAndAKickArmTheirLimbOnlyWhileTheBlowIsOutAndARollCarriesThePlayerForward) {
  Fight f(kStreetFight);
  GameObject& p = f.player();
  Collider* fist = p.FindChild("Hips/Spine/ArmR/Fist")->GetComponent<Collider>();
  Collider* foot = p.FindChild("Hips/LegR/Foot")->GetComponent<Collider>();
  Animator& anim = *p.GetComponent<Animator>();
  struct Blow {
    const char* button;
    const char* state;
    Collider* limb;
    Collider* other;
  };
  for (const Blow& b : {Blow{"Punch", content::character_anim::kPunch, fist, foot},
                        Blow{"Kick", content::character_anim::kKick, foot, fist}}) {
    SCOPED_TRACE(b.button);
    f.world.run(2);  // past the last action's delay
    EXPECT_FALSE(b.limb->enabled());
    f.Tap(b.button);
    EXPECT_TRUE(anim.GetCurrentStateInfo(0).IsName(b.state) || anim.GetNextStateInfo(0).IsName(b.state));
    EXPECT_TRUE(f.RunUntil([&] { return b.limb->enabled(); }, 0.5));
    EXPECT_FALSE(b.other->enabled());
    EXPECT_TRUE(b.limb->gameObject().GetComponent<Rigidbody>()->enabled());
    EXPECT_TRUE(f.RunUntil([&] { return !b.limb->enabled(); }, 0.7));
    EXPECT_FALSE(b.limb->gameObject().GetComponent<Rigidbody>()->enabled());
  }
  f.world.run(2);
  const Vec3 from = p.transform().position();
  f.Tap("RollJump");
  f.world.run(1);
  const Vec3 moved = p.transform().position() - from;
  EXPECT_GT(math::Dot(moved, p.transform().forward()), 2);
  EXPECT_TRUE(anim.GetCurrentStateInfo(0).IsName(content::character_anim::kGrounded));
}

// On the touch controls a fight's jump is one of its actions: the fight's own button stands where
// the on-foot one does (hidden meanwhile), and a touch on it goes through the fight controller to
// the motor. Outside the fight the on-foot button is back.
TEST(FightScene, TheFightsOwnJumpButtonStandsInForTheOnFootOneAndATouchOnItJumps) {
  Fight f(kStreetFight);
  f.services.buttons->SetScheme(ControlScheme::Touch);
  ASSERT_TRUE(f.RunUntil(
      [&] { return f.Find("Dialogs/MissionDialog/Panel/DisableMissionDialog")->activeInHierarchy(); }, 30));
  ASSERT_TRUE(f.Click("DisableMissionDialog"));
  f.world.step(1);
  GameObject* fightJump = f.Find("HUD/FootControls/FightControls/ActionButtons/Jump");
  GameObject* walkJump = f.Find("HUD/FootControls/WalkActions/Jumping");
  ASSERT_TRUE(fightJump && walkJump);
  EXPECT_TRUE(fightJump->activeInHierarchy());
  EXPECT_FALSE(walkJump->activeInHierarchy());
  EXPECT_EQ(fightJump->GetComponent<UiRect>()->ScreenRect(), walkJump->GetComponent<UiRect>()->ScreenRect());

  const Vec2 at = fightJump->GetComponent<UiRect>()->ScreenRect().center();
  f.services.input->FeedTouch(0, at, TouchPhase::Began);
  f.world.step(1);
  EXPECT_TRUE(f.fighter().actionInProcess);
  f.services.input->FeedTouch(0, at, TouchPhase::Ended);
  f.world.run(0.1);
  EXPECT_GT(f.player().GetComponent<Rigidbody>()->velocity().y, 1) << "off the ground";
  EXPECT_FALSE(f.world.HasLog("no virtual button", LogLevel::Warn));

  f.m().levelStatsRef->gameObject().SetActive(false);  // the fight is over
  EXPECT_TRUE(walkJump->activeInHierarchy());
  EXPECT_FALSE(fightJump->activeInHierarchy());
}

TEST(FightEffects, EverySurfaceHasItsOwnShortBurstThatTakesItselfAway) {
  struct Case {
    const char* name;
    Prefab effect;
  };
  const Case cases[] = {{"ConcreteImpact", content::ImpactEffect(content::Surface::Concrete)},
                        {"DirtImpact", content::ImpactEffect(content::Surface::Dirt)},
                        {"WoodImpact", content::ImpactEffect(content::Surface::Wood)},
                        {"MetalImpact", content::ImpactEffect(content::Surface::Metal)},
                        {"BloodHit", content::BloodEffect()},
                        {"Explosion", content::ExplosionEffect()}};
  TestWorld w;
  w.engine().AddSubsystem(std::make_unique<Physics>(w.engine()));
  w.engine().AddSubsystem(std::make_unique<ParticleSystems>(w.engine()));
  w.engine().AddSubsystem(std::make_unique<AudioMixer>(w.engine()));
  w.Build([](Scene&) {});
  std::set<std::tuple<float, float, float>> colours;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = w.engine().Instantiate(c.effect, {0, 1, 0}, kQuatIdentity);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->name(), c.name);
    auto* ps = o->GetComponent<ParticleSystem>();
    ASSERT_TRUE(ps);
    EXPECT_FALSE(ps->loop);
    EXPECT_TRUE(ps->removeObjectWhenFinished);
    colours.insert({ps->startColor.r, ps->startColor.g, ps->startColor.b});
    w.run(0.2);
    EXPECT_GT(ps->particleCount(), 0);
    const Ref<GameObject> ref = o;
    w.run(2);  // the missiles and wrecks remove their blasts after two seconds at the latest
    EXPECT_FALSE(ref) << "still there after two seconds";
  }
  EXPECT_EQ(colours.size(), std::size(cases));
}

}  // namespace
}  // namespace lw::test
