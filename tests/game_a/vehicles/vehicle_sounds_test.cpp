// Engine sounds and running gunmen over: a car (CarController, no wheels: its speed is its body's)
// and a gunman tagged "Enemy" with its animator; the mission manager's carAudio switches the
// engine. Contacts are handed to the behaviour as the physics would report them.

#include "game_a/flow/game_manager.h"
#include "game_a/vehicles/vehicle_sounds.h"
#include "game_a/world/enemies.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/car_controller.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

namespace lw::test {
namespace {

using game_a::KAVO_CarSound;
using game_a::KAVO_TankSound;

// Tests how speed turns into engine sound and how a fast car hurts a gunman. BuildStreet sets up
// three vehicles: one with a CarController, one with separate idle and driving sources, and a tank
// without a controller. Roll sets a body's speed and steps the world so the behaviours can pick it
// up, and Hit then hands a contact straight to the sound behaviour, so Roll has to come first. The
// manager's carAudio flag is the shared switch for the engine.
void BuildStreet(Scene& s) {
  GameObject& car = s.CreateObject("Car");
  Rigidbody& body = car.AddComponent<Rigidbody>();
  body.useGravity = false;
  car.AddComponent<BoxCollider>();
  // Player input is off, so the car's speed is whatever a test gives its body.
  car.AddComponent<CarController>().inputEnabled = false;
  car.AddComponent<AudioSource>().loop = true;
  auto& sound = car.AddComponent<KAVO_TankSound>();
  sound.rb = &body;
  sound.minPitch = 0.5;
  sound.maxPitch = 1.5;
  sound.minVelocity = 0;
  sound.maxVelocity = 20;

  GameObject& plain = s.CreateObject("PlainCar");
  Rigidbody& plainBody = plain.AddComponent<Rigidbody>();
  plainBody.useGravity = false;
  plain.AddComponent<AudioSource>();
  GameObject& idle = s.CreateObject("Idle", &plain);
  idle.AddComponent<AudioSource>();
  auto& carSound = plain.AddComponent<KAVO_CarSound>();
  carSound.rb = &plainBody;
  carSound.idleAudio = &idle;

  GameObject& tank = s.CreateObject("Tank");
  tank.AddComponent<Rigidbody>().useGravity = false;
  tank.AddComponent<AudioSource>();
  // This vehicle has the same sound behaviour as the car but no CarController, which is the
  // difference the run-over test relies on.
  tank.AddComponent<KAVO_TankSound>().rb = tank.GetComponent<Rigidbody>();

  auto controller = std::make_shared<AnimatorController>();
  controller->AddTrigger("HitByCar");
  controller->AddLayer("Base").AddState("Idle", 1, true);
  // The two figures share one controller asset and differ only in name and tag, so a different
  // outcome between them must come from the tag.
  for (const char* name : {"Gunman", "Bystander"}) {
    GameObject& g = s.CreateObject(name);
    g.SetTag(std::string(name) == "Gunman" ? "Enemy" : "Untagged");
    g.AddComponent<game_a::KAVO_EnemyFireGrounded>().enemyHealth = 100;
    g.AddComponent<Animator>().controller = controller;
  }
  s.CreateObject("GameManager").AddComponent<game_a::KAVO_GameManager1>();
}

struct Street : AppWorld {
  Street() : AppWorld(Scenes(), 0.02) {
    loader->StartWith("Street");
    world.step(2);
  }
  static SceneList Scenes() {
    SceneList list;
    list.Add("Street", [](Scene& s) { BuildStreet(s); });
    return list;
  }
  GameObject& car() { return *Find("Car"); }
  // Moves `what` at `speed` along +z for a step, so its controller reports it.
  void Roll(const char* what, double speed) {
    Find(what)->GetComponent<Rigidbody>()->SetVelocity({0, 0, speed});
    world.step(1);
  }
  void Hit(const char* vehicle, const char* other) {
    Collision c;
    c.gameObject = Find(other);
    // Both fields point at the same object, as for a contact with a figure whose collider sits on
    // its root.
    c.colliderObject = c.gameObject;
    Find(vehicle)->GetComponent<KAVO_TankSound>()->OnCollisionEnter(c);
  }
  double Health(const char* who) { return Find(who)->GetComponent<game_a::KAVO_EnemyFireGrounded>()->enemyHealth; }
};

TEST(KavoTankSound, ThePitchFollowsTheSpeedUnclampedAndEqualEndsGiveTheLowestNote) {
  struct Case {
    const char* name;
    double minPitch, maxPitch, minV, maxV, speed, pitch;
  };
  // The pitch is minPitch + (speed - minV) / (maxV - minV) x (maxPitch - minPitch). Speed 30 gives
  // 0.5 + 1.5 x 1 = 2.0, and speed 0 with minV 4 gives 0.5 - 4 / 16 = 0.25. Equal velocities would
  // divide by zero, so those rows expect the smaller of the two pitches, whichever field holds it.
  const Case table[] = {
      {"at the bottom", 0.5, 1.5, 0, 20, 0, 0.5},
      {"halfway", 0.5, 1.5, 0, 20, 10, 1.0},
      {"past the top, unclamped", 0.5, 1.5, 0, 20, 30, 2.0},
      {"below the bottom velocity", 0.5, 1.5, 4, 20, 0, 0.25},
      {"equal velocities", 0.5, 1.5, 5, 5, 12, 0.5},
      {"equal velocities, pitches turned round", 1.5, 0.5, 5, 5, 12, 0.5},
  };
  Street st;
  auto& sound = *st.car().GetComponent<KAVO_TankSound>();
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    sound.minPitch = c.minPitch;
    sound.maxPitch = c.maxPitch;
    sound.minVelocity = c.minV;
    sound.maxVelocity = c.maxV;
    EXPECT_DOUBLE_EQ(sound.PitchAt(c.speed), c.pitch);
  }
}

TEST(KavoTankSound, TheEngineIsSilentUnderAStatementAndMutedWhenAlmostStill) {
  Street st;
  AudioSource& a = *st.car().GetComponent<AudioSource>();
  auto& m = *game_a::KAVO_GameManager1::instance;
  struct Case {
    const char* name;
    bool carAudio;
    double speed;
    bool enabled, muted;
  };
  // Two separate switches are covered: carAudio disables the source altogether, while near
  // standstill it stays enabled and is only muted.
  for (const Case& c : {Case{"driving", true, 8, true, false}, Case{"a statement is open", false, 8, false, false},
                        Case{"at 0.5", true, 0.5, true, true}, Case{"standing", true, 0, true, true}}) {
    SCOPED_TRACE(c.name);
    m.carAudio = c.carAudio;
    st.Roll("Car", c.speed);
    st.world.step(1);
    EXPECT_EQ(a.enabled(), c.enabled);
    // Mute is not checked on a disabled source, since it is silent either way.
    if (c.enabled) {
      EXPECT_EQ(a.mute, c.muted);
    }
  }
  // The last case was standing still, so the pitch is back at minPitch although the source is
  // muted. A value left over from the 0.5 case would be 0.525.
  EXPECT_NEAR(a.pitch, 0.5, 1e-9);
}

TEST(KavoTankSound, ACarFasterThanTenRunsAGunmanOverButNotTheTankOrABystander) {
  struct Case {
    const char* name;
    const char* vehicle;
    double speed;
    const char* other;
    double healthAfter;
  };
  // Damage equals the speed without its sign, so 12 leaves 100 - 12 = 88 in either direction. The
  // limit is strict: exactly 10 does nothing.
  const Case table[] = {
      {"car at 12", "Car", 12, "Gunman", 88},
      {"car at 12 backwards", "Car", -12, "Gunman", 88},
      {"car at 10", "Car", 10, "Gunman", 100},
      {"car at 12, untagged", "Car", 12, "Bystander", 100},
      {"tank at 12", "Tank", 12, "Gunman", 100},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    // A new street for each row keeps health and the HitByCar trigger from leaking into the next
    // one.
    Street st;
    st.Roll(c.vehicle, c.speed);
    st.Hit(c.vehicle, c.other);
    EXPECT_NEAR(st.Health(c.other), c.healthAfter, 0.05);
    const bool hit = c.healthAfter < 100;
    // The trigger is read as a bool. It stays set here because no transition in this controller
    // consumes it.
    EXPECT_EQ(st.Find(c.other)->GetComponent<Animator>()->GetBool("HitByCar"), hit);
  }
}

TEST(KavoCarSound, IdlesUpToSpeedTwoAndAbovePitchesTheDrivingSound) {
  struct Case {
    const char* name;
    double speed;
    bool idle;
    double pitch;
  };
  Street st;
  AudioSource& a = *st.Find("PlainCar")->GetComponent<AudioSource>();
  // The switch to driving comes above 2, so exactly 2 still idles. The driving rows fit 1 + 0.03 x
  // speed: 10 gives 1.3 and 20 gives 1.6. The zeros in the idle rows are placeholders that are not
  // compared.
  for (const Case& c : {Case{"standing", 0, true, 0}, Case{"at 2 exactly", 2, true, 0}, Case{"at 10", 10, false, 1.3},
                        Case{"at 20", 20, false, 1.6}}) {
    SCOPED_TRACE(c.name);
    st.Roll("PlainCar", c.speed);
    st.world.step(1);
    EXPECT_EQ(st.Find("PlainCar/Idle")->activeSelf(), c.idle);
    // The two sounds exclude each other: while the idle object is active, the driving source must
    // be muted.
    EXPECT_EQ(a.mute, c.idle);
    if (!c.idle) {
      EXPECT_NEAR(a.pitch, c.pitch, 1e-9);
    }
  }
}

}  // namespace
}  // namespace lw::test
