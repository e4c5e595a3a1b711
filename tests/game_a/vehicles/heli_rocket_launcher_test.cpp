// The helicopter's nose launcher: a helicopter body with a muzzle ahead of its nose, a 1 kg test
// missile (so the velocity it is handed reads directly), and a mission manager whose activePlayer
// says whether the helicopter is boarded.

#include "game_a/flow/game_manager.h"
#include "game_a/vehicles/heli_rocket_launcher.h"
#include "platform/packages/virtual_buttons.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::HeliRocketLauncher;
using game_a::KAVO_GameManager1;

// Checks when the helicopter's launcher fires and what the rocket starts with. Each case builds a
// fresh Pad, boards by pointing the shared manager's activePlayer at the helicopter, then fires
// through a one-step button tap or a direct FireRocket call. Results are read back from root
// objects named Rocket, from spawnedMissile and from the log. The manager is reached through a
// static instance, so a Pad must exist before that instance is used.
Prefab TestRocket() {
  return {"Rocket", [](Scene& s) -> GameObject& {
            GameObject& o = s.CreateObject("Rocket");
            Rigidbody& b = o.AddComponent<Rigidbody>();
            b.mass = 1;
            b.useGravity = false;
            return o;
          }};
}

void BuildPad(Scene& s) {
  GameObject& heli = s.CreateObject("Heli");
  heli.transform().SetPosition({0, 20, 0});
  heli.transform().SetEulerAngles({0, 90, 0});  // the nose to the east
  Rigidbody& body = heli.AddComponent<Rigidbody>();
  body.mass = 1500;
  body.useGravity = false;
  heli.AddComponent<AudioSource>().playOnEnable = false;
  // Under the helicopter's 90 degree yaw, the local offset (0, -1, 3) becomes (3, -1, 0) in the
  // world, which puts the muzzle at (3, 19, 0).
  GameObject& muzzle = s.CreateObject("RocketPoint", &heli);
  muzzle.transform().SetLocalPosition({0, -1, 3});
  auto& launcher = heli.AddComponent<HeliRocketLauncher>();
  launcher.spawnPoint = &muzzle.transform();
  launcher.missile = TestRocket();
  s.CreateObject("GameManager").AddComponent<KAVO_GameManager1>();
}

struct Pad : AppWorld {
  Pad() : AppWorld(Scenes(), 0.02) {
    loader->StartWith("Pad");
    world.step(2);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Pad", [](Scene& s) { BuildPad(s); });
    return list;
  }
  GameObject& heli() { return *Find("Heli"); }
  HeliRocketLauncher& launcher() { return *heli().GetComponent<HeliRocketLauncher>(); }
  void Board() { KAVO_GameManager1::instance->activePlayer = &heli(); }
  // The button stays down for exactly one step, so the launcher sees a single press. Releasing it
  // before the step would leave nothing to see.
  void Tap() {
    services.buttons->Press(HeliRocketLauncher::kFireButton);
    world.step(1);
    services.buttons->Release(HeliRocketLauncher::kFireButton);
  }
  int Rockets() {
    int n = 0;
    // Only root objects are counted, so a rocket parented under another object would be missed.
    // Each name match adds 1.
    for (const auto& o : world.scene().roots()) n += o->name() == "Rocket";
    return n;
  }
};

TEST(HeliRocketLauncher, FiresOnlyFromTheBoardedHelicopter) {
  struct Case {
    const char* name;
    bool boarded;
    int rockets;
  };
  for (const Case& c : {Case{"parked on its pad", false, 0}, Case{"boarded", true, 1}}) {
    SCOPED_TRACE(c.name);
    Pad p;
    if (c.boarded) p.Board();
    p.Tap();
    // The parked case goes through the same tap, so its zero comes from the boarding check and not
    // from a missing press.
    EXPECT_EQ(p.Rockets(), c.rockets);
  }
  // Another vehicle in the player's hands does not fire it either.
  Pad other;
  GameObject& car = other.world.scene().CreateObject("Car");
  KAVO_GameManager1::instance->activePlayer = &car;
  EXPECT_FALSE(other.launcher().FireRocket());
  EXPECT_EQ(other.Rockets(), 0);
}

TEST(HeliRocketLauncher, WaitsItsCooldownBetweenRockets) {
  struct Case {
    const char* name;
    double gap;
    int rockets;
  };
  for (const Case& c : {Case{"3.9 s apart", 3.9, 1}, Case{"4.1 s apart", 4.1, 2}}) {
    SCOPED_TRACE(c.name);
    Pad p;
    p.Board();
    p.Tap();
    ASSERT_EQ(p.Rockets(), 1);
    // The closing tap takes one 0.02 s step of its own, so running 3.88 s and then tapping puts
    // the two shots 3.9 s apart.
    p.world.run(c.gap - 0.02);
    p.Tap();
    EXPECT_EQ(p.Rockets(), c.rockets);
  }
  Pad held;
  held.Board();
  held.Tap();
  held.world.run(3);
  held.Tap();  // too early: dropped, not kept for later
  // This passes 5 s since the first shot, well beyond the cooldown, so a remembered press would
  // have fired by now and made the count 2.
  held.world.run(2);
  EXPECT_EQ(held.Rockets(), 1);
}

TEST(HeliRocketLauncher, TheRocketLeavesAlongTheNoseWithTheHelicoptersVelocity) {
  Pad p;
  p.Board();
  p.heli().GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
  ASSERT_TRUE(p.launcher().FireRocket());
  GameObject* r = p.launcher().spawnedMissile.get();
  ASSERT_TRUE(r);
  // The muzzle 3 ahead of the nose (east) and 1 below the body.
  EXPECT_NEAR(r->transform().position().x, 3, 0.2);
  EXPECT_NEAR(r->transform().position().y, 19, 1e-6);
  const Vec3 ahead = r->transform().forward();
  EXPECT_NEAR(ahead.x, 1, 1e-9);
  // The rocket must inherit the body's 5 units per second to the east. Without that handover it
  // would start near zero.
  EXPECT_NEAR(r->GetComponent<Rigidbody>()->velocity().x, 5, 0.3);
}

TEST(HeliRocketLauncher, AMissingMuzzleOrTemplateFiresNothingAndSaysSo) {
  struct Case {
    const char* name;
    void (*breakIt)(HeliRocketLauncher&);
    const char* log;
  };
  const Case table[] = {
      {"no muzzle", [](HeliRocketLauncher& l) { l.spawnPoint = Ref<Transform>(); }, "no spawn point"},
      {"no template", [](HeliRocketLauncher& l) { l.missile = {}; }, "no missile template"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Pad p;
    p.Board();
    // The launcher is broken after boarding, so the missing reference is the one thing left that
    // can refuse the shot.
    c.breakIt(p.launcher());
    EXPECT_FALSE(p.launcher().FireRocket());
    EXPECT_EQ(p.Rockets(), 0);
    EXPECT_TRUE(p.world.HasLog(c.log, LogLevel::Warn));
  }
}

}  // namespace
}  // namespace lw::test
