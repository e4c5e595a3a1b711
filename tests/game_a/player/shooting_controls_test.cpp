// The player's weapons on a small range: a camera looking down +z at a wall 10 units away, the
// player with the three weapons (each with its stats record and a muzzle), the muzzle flashes and
// the shells, and the impact effects as named templates.

#include "game_a/player/shooting_controls.h"
#include "game_a/world/enemies.h"
#include "platform/audio/audio.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace lw::test {
namespace {

using game_a::KAVO_EnemyFireGrounded;
using game_a::KAVO_PlayerShootingControls;
using game_a::KAVO_ShakeObject;
using game_a::KAVO_WeaponStats;

// The builder makes a bare object carrying the given name, so a spawned effect can be recognised
// by name among the scene's objects. The lambda keeps the pointer itself, so the name has to
// outlive the prefab, as the string literals used here do.
Prefab Marker(const char* name) {
  return {name, [name](Scene& s) -> GameObject& { return s.CreateObject(name); }};
}

// The parts of the scene that differ between tests. Callers fill it by position, as in {0.1,
// "Enemy", true}, so reordering the fields would change what they mean.
struct Range {
  double fireRate = 0.1;
  const char* wallTag = "";
  bool wallGunman = false;
};

// Creates the camera before the player, because the controls are wired with pointers to objects
// that must already exist.
void BuildRange(Scene& s, const Range& r) {
  GameObject& cam = s.CreateObject("Main Camera");
  cam.transform().SetPosition({0, 1.5, 0});
  cam.AddComponent<KAVO_ShakeObject>();

  GameObject& wall = s.CreateObject("Wall");
  wall.transform().SetPosition({0, 1.5, 10});
  // The box is 1 deep and centred on z = 10, so its near face is at 10 - 0.5 = 9.5, the depth at
  // which a straight shot is expected to hit.
  wall.AddComponent<BoxCollider>().size = {20, 20, 1};
  wall.SetTag(r.wallTag);
  if (r.wallGunman) wall.AddComponent<KAVO_EnemyFireGrounded>().enemyHealth = 100;

  GameObject& player = s.CreateObject("Player");
  AudioSource& shot = player.AddComponent<AudioSource>();
  // Keeps the source silent at start, so a playing sound can be put down to the trigger.
  shot.playOnEnable = false;
  shot.clip = MakeClip("shot", std::vector<float>(2000, 0.1f));
  auto& c = player.AddComponent<KAVO_PlayerShootingControls>();
  c.mainCam = &cam;
  c.BulletEffect = Marker("BulletHit");
  c.MissileEffect = Marker("MissileHit");
  c.bazookaMissile = Marker("Missile");
  // Damage by weapon index. The tests spend rifle ammunition with weapon 0 and missiles with
  // weapon 1.
  const double damage[] = {20, 100, 12};
  // The index doubles as the object's name, and weapon "0" has its stored damage looked up under
  // that name. The damage table has three entries, so it must grow along with kWeaponCount.
  for (int i = 0; i < game_a::kWeaponCount; ++i) {
    GameObject& w = s.CreateObject(std::to_string(i), &player);
    auto& st = w.AddComponent<KAVO_WeaponStats>();
    st.weaponDamage = damage[i];
    st.fireRate = r.fireRate;
    s.CreateObject("Muzzle", &w).transform().SetLocalPosition({0, 1.4, 0.5});
    // Weapon 0 starts as the one switched on, which lets the activation test see it go off when
    // weapon 2 is chosen.
    w.SetActive(i == 0);
    c.weapons[i] = &w;
  }
  GameObject& shells = s.CreateObject("Shells", &player);
  c.bulletShells = &shells.AddComponent<ParticleSystem>();
  // Both flashes start hidden, so a visible one shows that a shot switched it on.
  for (int i = 0; i < 2; ++i) {
    GameObject& f = s.CreateObject(fmt::format("Flash{}", i), &player);
    f.SetActive(false);
    c.bulletsprite[i] = &f;
  }
}

class ShootingTest : public ::testing::Test {
 protected:
  // Builds the range, looks up the controls and runs one frame. Tests set ammunition and choose a
  // weapon afterwards, since the controls pointer is null until this has run.
  void Start(const Range& r = {}) {
    app.world.Build([&](Scene& s) { BuildRange(s, r); });
    controls = app.Find("Player")->GetComponent<KAVO_PlayerShootingControls>();
    app.world.step();
  }
  // Ammunition is kept in the stored settings, so a test loads a weapon and counts its shots
  // through the same keys.
  void Ammo(std::string_view key, int n) { app.settings->SetInt(key, n); }
  int Ammo(std::string_view key) { return app.settings->GetInt(key); }
  // The button stays held across frames until Fire(false) is called.
  void Fire(bool on) {
    if (on) app.services.buttons->Press("Fire");
    else app.services.buttons->Release("Fire");
  }
  double Now() { return app.engine().time().gameTime(); }

  AppWorld app{SceneList{}};
  KAVO_PlayerShootingControls* controls = nullptr;
};

TEST_F(ShootingTest, AHeldButtonFiresOncePerTwiceTheRate) {
  Start();
  // Far more rounds than the ten or so shots expected, so the clip cannot run dry and cut the
  // series short.
  Ammo(keys::kRiffleAmmo, 100);
  controls->ActivateWeapon(0);
  app.world.run(1);
  Fire(true);
  std::vector<double> shots;
  for (int f = 0; f < 120; ++f) {
    // A shot is recognised by the drop in ammunition across a single frame.
    const int before = Ammo(keys::kRiffleAmmo);
    app.world.step();
    if (Ammo(keys::kRiffleAmmo) < before) shots.push_back(Now());
  }
  ASSERT_GE(shots.size(), 9u);
  // At 60 frames a second, 120 frames last 2 s, and a shot every 2 * 0.1 = 0.2 s makes about ten.
  // Nine is accepted because a due time is met on a whole frame, which can be slightly late.
  ASSERT_LE(shots.size(), 10u);
  for (size_t i = 1; i < shots.size(); ++i) EXPECT_NEAR(shots[i] - shots[i - 1], 0.2, 1.0 / 60 + 1e-9);
  EXPECT_TRUE(app.Find("Player/Flash0")->activeSelf());
  Fire(false);
  app.world.step();
  EXPECT_FALSE(app.Find("Player/Flash0")->activeSelf());
  EXPECT_FALSE(controls->groundShooting);
}

// The button stays held while the camera turns from the wall to the sky, so the same firing loop
// is seen both hitting and missing.
TEST_F(ShootingTest, AShotAtTheOpenSkySpendsNothingAndMarksTheLastHit) {
  Start();
  Ammo(keys::kRiffleAmmo, 10);
  controls->ActivateWeapon(0);
  app.world.run(1);
  Fire(true);
  app.world.step();
  ASSERT_EQ(Ammo(keys::kRiffleAmmo), 9);
  const Vec3 wallHit = controls->hitPoint;
  EXPECT_NEAR(wallHit.z, 9.5, 1e-6);
  app.Find("Main Camera")->transform().SetEulerAngles({-90, 0, 0});  // straight up
  // Half a second covers at least two due times at 0.2 s apart, so the unchanged count comes from
  // the misses and not from waiting.
  app.world.run(0.5);
  EXPECT_EQ(Ammo(keys::kRiffleAmmo), 9);
  EXPECT_EQ(controls->hitPoint, wallHit);
  // The impact effects still go where the last hit was.
  int effects = 0;
  for (const auto& o : app.world.scene().roots())
    if (o->name() == "BulletHit") {
      ++effects;
      EXPECT_EQ(o->transform().position(), wallHit);
    }
  // The shot at the wall left one effect; a second one must come from a shot that hit nothing and
  // reused the old point.
  EXPECT_GE(effects, 2);
}

TEST_F(ShootingTest, TheBazookaFiresAfterASecondWhileItsSoundStartsAtOnce) {
  Start();
  Ammo(keys::kMissileAmmo, 5);
  controls->ActivateWeapon(1);
  app.world.run(1);
  Fire(true);
  // Taken before the first frame with the button down, hence the two frames of tolerance on the
  // one-second delay.
  const double pressed = Now();
  app.world.step();
  EXPECT_TRUE(app.Find("Player")->GetComponent<AudioSource>()->isPlaying());
  EXPECT_GT(controls->nextFireTimeSound, pressed);
  // A negative time means no shot yet. The loop gives up after 90 frames, and the assertion after
  // it then fails.
  double firstShot = -1;
  for (int f = 0; f < 90 && firstShot < 0; ++f) {
    app.world.step();
    if (Ammo(keys::kMissileAmmo) < 5) firstShot = Now();
  }
  ASSERT_GT(firstShot, 0);
  EXPECT_NEAR(firstShot - pressed, 1.0, 2.0 / 60);
  EXPECT_NE(app.world.scene().Find("Missile"), nullptr);
  EXPECT_NE(app.world.scene().Find("MissileHit"), nullptr);
}

TEST_F(ShootingTest, TheBazookaAtTimeScaleZeroKeepsOneCallPerDueTime) {
  Start();
  Ammo(keys::kMissileAmmo, 5);
  controls->ActivateWeapon(1);
  Fire(true);
  app.world.step();
  // The baseline is taken once the press has queued its call. Comparing with it, not with a fixed
  // number, leaves room for other calls that may be pending.
  const size_t pending = app.engine().scheduler().pendingCallCount();
  app.engine().time().SetTimeScale(0);
  // With time stopped the due time is not passed, so 300 frames of holding the button must not
  // queue a further call.
  app.world.step(300);
  EXPECT_EQ(app.engine().scheduler().pendingCallCount(), pending);
  app.engine().time().SetTimeScale(1);
  // Longer than the one-second delay, so the call held back by the stopped clock gets to fire.
  app.world.run(1.2);
  EXPECT_TRUE(controls->groundShooting);
  EXPECT_LT(Ammo(keys::kMissileAmmo), 5);
}

TEST_F(ShootingTest, TheLastRoundEmptiesTheClipAndTheNextPressOnlyHidesTheFlash) {
  Start();
  Ammo(keys::kRiffleAmmo, 1);
  controls->ActivateWeapon(0);
  app.world.run(1);
  Fire(true);
  app.world.step();
  EXPECT_EQ(Ammo(keys::kRiffleAmmo), 0);
  // The shot that uses the last round still shows its flash; hiding it is left to the next press.
  EXPECT_TRUE(app.Find("Player/Flash0")->activeSelf());
  // The release needs a frame of its own so that the controls see a new press and not one long
  // hold.
  Fire(false);
  app.world.step();
  Fire(true);
  app.world.run(0.5);
  EXPECT_EQ(Ammo(keys::kRiffleAmmo), 0);
  EXPECT_FALSE(app.Find("Player/Flash0")->activeSelf());
  EXPECT_FALSE(app.Find("Player/Shells")->activeSelf());
  EXPECT_FALSE(controls->CheckAmmo());
}

TEST_F(ShootingTest, HitsDamageByTag) {
  struct Case {
    const char* tag;
    bool gunman;
    double health;  // of the gunman after one rifle shot, when there is one
    bool warns;
  };
  // The rifle does 20, so the gunman goes from 100 to 80. The wall tagged "car" has no damage
  // component, which gives the warning, and an untagged wall gives none.
  const Case cases[] = {{"Enemy", true, 80, false}, {"car", false, 0, true}, {"", false, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    // Each case gets its own world, because log lines and health left from one case would spoil
    // the next.
    AppWorld fresh{SceneList{}};
    fresh.world.Build([&](Scene& s) { BuildRange(s, {0.1, k.tag, k.gunman}); });
    auto* c = fresh.Find("Player")->GetComponent<KAVO_PlayerShootingControls>();
    fresh.settings->SetInt(keys::kRiffleAmmo, 3);
    fresh.world.step();
    c->ActivateWeapon(0);
    fresh.world.run(1);
    fresh.services.buttons->Press("Fire");
    fresh.world.step();
    // The round is spent on any hit, whatever the wall's tag.
    EXPECT_EQ(fresh.settings->GetInt(keys::kRiffleAmmo), 2);
    if (k.gunman) {
      EXPECT_DOUBLE_EQ(fresh.Find("Wall")->GetComponent<KAVO_EnemyFireGrounded>()->enemyHealth, k.health);
    }
    EXPECT_EQ(fresh.world.HasLog("tagged car but has no KAVO_CarDamage", LogLevel::Warn), k.warns);
  }
}

TEST_F(ShootingTest, ActivatingAWeaponTakesItsStatsAndMuzzle) {
  Start({0.25});
  controls->ActivateWeapon(2);
  EXPECT_EQ(controls->activeWeapon(), 2);
  EXPECT_FALSE(app.Find("Player/0")->activeSelf());
  EXPECT_DOUBLE_EQ(controls->fireRate, 0.25);
  EXPECT_DOUBLE_EQ(controls->weaponDamage, 12);
  EXPECT_EQ(controls->bulletSpawnPoint.get(), app.Find("Player/2/Muzzle"));
  // The weapons run from 0 to 2, so both calls are out of range and must leave weapon 2 in hand.
  controls->ActivateWeapon(3);
  controls->ActivateWeapon(-1);
  EXPECT_EQ(controls->activeWeapon(), 2);
  EXPECT_TRUE(app.world.HasLog("no weapon 3", LogLevel::Warn));
}

// A weapon's stored damage survives a new load: only an unset or broken value takes the scene's.
TEST(WeaponStats, InitialisesTheStoredDamageOncePerLoad) {
  struct Case {
    const char* what;
    bool stored;
    float value;
    double expected;
  };
  // 20 is the damage the scene gives weapon 0. A stored zero or NaN counts as unset and gives way
  // to it, while 35 is kept.
  const Case cases[] = {{"absent", false, 0, 20},
                        {"zero", true, 0, 20},
                        {"nan", true, std::numeric_limits<float>::quiet_NaN(), 20},
                        {"upgraded", true, 35, 35}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AppWorld app{SceneList{}};
    // The never-written "fireRate" key has no say in it.
    app.settings->SetFloat(keys::kFireRate, 7);
    // Stored before the scene is built, because the damage is already settled when Build returns,
    // with no frame run in between.
    if (k.stored) app.settings->SetFloat(keys::WeaponDamage("0"), k.value);
    app.world.Build([&](Scene& s) { BuildRange(s, {}); });
    auto* stats = app.Find("Player/0")->GetComponent<KAVO_WeaponStats>();
    EXPECT_DOUBLE_EQ(stats->weaponDamage, k.expected);
    // The value settled on is also written back. It is stored as a float, hence the comparison as
    // floats.
    EXPECT_FLOAT_EQ(app.settings->GetFloat(keys::WeaponDamage("0")), static_cast<float>(k.expected));
    // An upgrade bought in this load is kept when the weapon is switched off and on again.
    app.settings->SetFloat(keys::WeaponDamage("0"), 50);
    // Reads the stored 50 into the component. Switching the weapon off and on must then not put
    // back the value from the start of the load.
    stats->GetWeaponDetails();
    app.Find("Player/0")->SetActive(false);
    app.Find("Player/0")->SetActive(true);
    EXPECT_DOUBLE_EQ(stats->weaponDamage, 50);
  }
}

TEST(ShakeObject, ShakesInTheViewPlaneWhileTimeIsLeft) {
  AppWorld app{SceneList{}};
  app.world.Build([](Scene& s) { s.CreateObject("Cam").AddComponent<KAVO_ShakeObject>(); });
  auto* shake = app.Find("Cam")->GetComponent<KAVO_ShakeObject>();
  app.world.step(3);
  shake->ShakeCamera(0.5f, 0.1f);
  const Vec3 start = app.Find("Cam")->transform().position();
  app.world.run(0.5);
  const Vec3 end = app.Find("Cam")->transform().position();
  // The camera is unrotated, so its view plane is x and y, and depth must stay exactly as it was.
  EXPECT_EQ(end.z, start.z);
  EXPECT_NE(end, start);
  // The timer is let run past zero, and a negative value means that the shake is over.
  EXPECT_LT(shake->shakeTimer, 0);
}

}  // namespace
}  // namespace lw::test
