// Game B's player in a fight, on a small scene: the player (animation, audio, an upper-body bone,
// an aim dummy and up to three weapons: a rifle, a pistol and a bazooka), the follow camera in
// front of it looking along +z, the input hub and a mission manager whose active player it is.
// Walls and targets are placed per test in the camera's line of fire.

#include "game_b/player/player_controller.h"

#include "content/game_b/pedestrians.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/melee_combat.h"
#include "game_b/player/player_camera.h"
#include "game_b/player/weapon_specs.h"
#include "game_b/vehicles/game_control.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/projectiles.h"
#include "game_b/world/robots.h"
#include "platform/audio/audio.h"
#include "support/allocation_count.h"
#include "support/app_fixture.h"
#include "support/physics_testing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lw::test {
namespace {

using game_b::ControlMode;
using game_b::PELMO_DestroyEnemyCars;
using game_b::PELMO_GameControl;
using game_b::PELMO_GameManager;
using game_b::PELMO_MeleeCombat;
using game_b::PELMO_MissileMover;
using game_b::PELMO_PlayerCamera;
using game_b::PELMO_PlayerController;
using game_b::PELMO_WeaponSpecs;

// Plays Game B's player through fights in a scene built in code and checks shots, weapons, damage,
// animation layers and the shooting-mode camera. FightWorld registers the on-screen controls and
// starts the "Fight" scene, whose builder calls back into FightWorld::Build and fills the pointers
// that the tests use. A test places a wall, car, robot or civilian, taps or holds buttons by name,
// steps frames and reads the controller, animator, audio and scene. Entering shooting mode is what
// takes a weapon, so it has to come before the firing of bullets.
constexpr const char* kButtons[] = {"Punch",        "Kick",       "RollJump",   "Jump", "ShowShootingMode",
                                    "SwitchWeapon", "FireBullet", "FireMissile"};
constexpr const char* kAxes[] = {"HorizontalJoystickas", "VerticalJoystickas", "Camera X", "Camera Y"};
// The world's frame length; the timing bounds below are given in multiples of it.
constexpr double kDt = 1.0 / 60.0;
// Bullets follow the view from here along +z at height 1.5, so targets are centred on that line.
const Vec3 kCameraAt{0, 1.5, 0};
const Quat kEffectTurn = math::Euler(-90, 0, 0);  // the impact templates' own orientation

using Allocations = AllocationCount;  // the program's counting operator new

// Describes one weapon for Build to turn into an object with its record. The defaults describe a
// bullet weapon with both its emitters.
struct WeaponCase {
  const char* name;
  const char* tag;
  double fireRate;
  double soundRate;
  // The first child is named Shells and the second Muzzle; their order matters, since the
  // controller finds the emitters by child index.
  int children = 2;
  // When false the children exist but carry no particle system.
  bool emitters = true;
  bool missile = false;  // ammo and a spawn point of its own
};

const WeaponCase kRifle{"Rifle", "Untagged", 0.2, 0.2};
const WeaponCase kPistol{"Pistol", "Untagged", 0.3, 0.3};
// The sound rate is well below the fire rate, so the two limiters can be told apart.
const WeaponCase kBazooka{"Bazooka", "baz", 0.5, 0.1, 2, true, true};

struct Setup {
  std::vector<WeaponCase> weapons{kRifle, kPistol, kBazooka};
  bool followCamera = false;  // the manager hands the camera the player; else it stands still
  bool loopingEffects = false;
};

// A small animator with three layers: the base plays the actions, the arms layer has full weight,
// and the shooting layer starts at weight 0 until the controller raises it.
AnimatorControllerPtr FightAnimation() {
  auto c = std::make_shared<AnimatorController>("Fight");
  const char* actions[] = {"Punch", "Kick", "RollJump"};
  for (const char* t : actions) c->AddTrigger(t);
  for (const char* b : {"ShootingMode", "Fire", "bazIdle"}) c->AddBool(b);
  AnimatorLayer& base = c->AddLayer("Base");
  base.AddState("Idle", 1, true);
  // The action states are long and do not loop, so the base layer is still in one when a test
  // reads its name two frames after the tap.
  for (const char* t : actions) base.AddState(t, 5, false);
  // Reachable from whichever state is current and without a blend, so the state's name changes at
  // once. NoSelf keeps an action from restarting itself.
  for (const char* t : actions) base.AddAnyStateTransition(t).If(t).Duration(0).NoSelf();
  c->AddLayer("Arms", 1).AddState("Arms", 1, true);
  c->AddLayer("Shooting", 0).AddState("Aim", 1, true);
  return c;
}

// An impact template: one emitter, turned its own way; a short burst, or a loop that never ends.
Prefab Effect(const char* name, bool loop) {
  // The name is captured as a bare pointer, so it must outlive the prefab; the literals passed
  // here do.
  return Prefab{name, [name, loop](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject(name);
                  o.transform().SetRotation(kEffectTurn);
                  ParticleSystem& ps = o.AddComponent<ParticleSystem>();
                  ps.loop = loop;
                  // Without a loop the effect is over after about 0.3 s of emission plus 0.2 s of
                  // particle life, 0.5 s in total.
                  ps.duration = 0.3;
                  ps.startLifetime = {0.2, 0.2};
                  ps.emissionRate = 20;
                  return o;
                }};
}

// A missile template with its own body, collider and mover; gravity is off so that it does not
// sink on its way.
Prefab Missile() {
  return Prefab{"Missile", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Missile");
                  o.AddComponent<SphereCollider>().radius = 0.1;
                  Rigidbody& rb = o.AddComponent<Rigidbody>();
                  rb.useGravity = false;
                  o.AddComponent<PELMO_MissileMover>().Lifetime = 3;
                  return o;
                }};
}

// An app world with the whole fight scene. Objects are owned by the scene; the public pointers are
// shortcuts, filled by Build and good while that scene is loaded.
class FightWorld : public AppWorld {
 public:
  // `this` goes into the scene list before the members exist. That works because the list just
  // stores it: Build runs from StartWith in the body, after the member initialisers have set the
  // pointers to null.
  explicit FightWorld(Setup setup = {}) : AppWorld(Scenes(setup, this), kDt) {
    Engine& e = engine();
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    // The controls are registered before the scene starts, so that the components find them from
    // their first frame.
    for (const char* b : kButtons) services.buttons->Register(b);
    for (const char* a : kAxes) services.joystick->Register(a);
    loader->StartWith("Fight");
    world.step(1);
  }

  PELMO_PlayerController& c() { return *controller; }
  VirtualButtons& buttons() { return *services.buttons; }
  JoystickAxes& stick() { return *services.joystick; }
  double now() { return engine().time().gameTime(); }
  void step(int frames = 1) { world.step(frames); }
  // One frame in which the buttons went down, then one in which they are up again (so the
  // next tap goes down anew).
  void Tap(const std::vector<const char*>& names) {
    for (const char* n : names) buttons().Press(n);
    for (const char* n : names) buttons().Release(n);
    step(2);
  }
  void Tap(const char* name) { Tap(std::vector<const char*>{name}); }
  double ShootingWeight() { return anim->GetLayerWeight(PELMO_PlayerController::kShootingLayer); }
  // The index is not checked; it must be below the number of weapons in the set-up.
  GameObject& Weapon(int i) { return controller->weaponsList[static_cast<size_t>(i)]->gameObject(); }
  // A wall across the line of fire whose near face is at z = 9.9.
  GameObject& Wall(int layer) {
    // The wall is 0.2 deep round z = 10, so its near face is at 10 - 0.1 = 9.9.
    GameObject& w = Place(world.scene(), fmt::format("Wall{}", layer), {0, 1.5, 10});
    w.SetLayer(layer);
    AddBox(w, {4, 4, 0.2});
    return w;
  }
  // An enemy car whose cabin, on the bullets' layer, stands across the line of fire.
  PELMO_DestroyEnemyCars& Car() {
    // The car's box runs from z = 8 to 12 and the cabin's from 9 to 11. They are on different
    // layers, and a bullet is expected to stop at the cabin, at z = 9. The health sits on the
    // parent, so a hit on the cabin has to be passed up to it.
    GameObject& car = Place(world.scene(), "EnemyCar", {0, 0.75, 10});
    car.SetLayer(PELMO_MissileMover::kEnemyCarLayer);
    AddBox(car, {2, 1.5, 4});
    AddBody(car, true);
    GameObject& cabin = Place(world.scene(), "Cabin", kCameraAt + Vec3(0, 0, 10), &car);
    cabin.SetLayer(PELMO_PlayerController::kEnemyCarLayer);
    AddBox(cabin, {1.8, 0.6, 2});
    return car.AddComponent<PELMO_DestroyEnemyCars>();
  }
  // The game times at which bullets left while `frames` frames ran.
  std::vector<double> ShotTimes(int frames) {
    // Bullets are rays and leave no object to count, so a shot is seen by the change it makes to
    // nextFireTime. One step can add at most one entry.
    std::vector<double> times;
    double last = controller->nextFireTime;
    for (int i = 0; i < frames; ++i) {
      step();
      if (controller->nextFireTime != last) times.push_back(now());
      last = controller->nextFireTime;
    }
    return times;
  }
  int CountNamed(std::string_view name) {
    int n = 0;
    // Objects already marked for destruction are left out, though the scene may still list them.
    world.scene().ForEachObject([&](GameObject& o) { n += o.name() == name && !o.isDying(); });
    return n;
  }
  // Counts warnings that contain the given piece of text. The controller's class name as `part`
  // counts those that mention it, whatever their subject.
  size_t Warnings(std::string_view part) {
    size_t n = 0;
    for (const LogLine& l : world.logs)
      n += l.level == LogLevel::Warn && l.text.find(part) != std::string::npos;
    return n;
  }

  PELMO_PlayerController* controller = nullptr;
  PELMO_PlayerCamera* cam = nullptr;
  PELMO_GameControl* hub = nullptr;
  Animator* anim = nullptr;
  AudioSource* audio = nullptr;
  GameObject* player = nullptr;
  GameObject* shootingControls = nullptr;
  GameObject* bulletBtn = nullptr;
  GameObject* missileBtn = nullptr;
  Transform* bone = nullptr;

 private:
  static SceneList Scenes(const Setup& setup, FightWorld* w) {
    SceneList list;
    // The set-up is copied into the builder, so that it does not depend on the constructor's
    // argument still being there.
    list.Add("Fight", [setup, w](Scene& s) { w->Build(s, setup); });
    return list;
  }

  void Build(Scene& s, const Setup& setup) {
    GameObject& camObj = Place(s, "Main Camera", kCameraAt);
    camObj.SetTag("MainCamera");
    cam = &camObj.AddComponent<PELMO_PlayerCamera>();
    hub = &s.CreateObject("GameControl").AddComponent<PELMO_GameControl>();

    GameObject& managerObj = s.CreateObject("GameManager");
    auto& m = managerObj.AddComponent<PELMO_GameManager>();
    GameObject& levels = s.CreateObject("Levels");
    GameObject& level = s.CreateObject("Level0", &levels);
    auto& stats = level.AddComponent<game_b::PELMO_LevelStats>();
    for (int i = 0; i < 2; ++i) {
      GameObject& o = s.CreateObject(fmt::format("Objective{}", i), &level);
      // Objectives start inactive, as it is the manager's part to open them.
      o.SetActive(false);
      stats.mainObjectives.emplace_back(&o);
    }
    m.mainLevels = &levels.transform();
    GameObject& spawns = s.CreateObject("Spawns");
    // The spawn point is where the player is built, so being put there by the manager does not
    // shift the scene.
    Place(s, "Spawn0", {0, 0, -3}, &spawns);
    m.playerSpawnPoints = &spawns.transform();
    if (setup.followCamera) m.mainPlayerCam = cam;

    GameObject& players = s.CreateObject("Players");
    m.mainPlayers = &players.transform();
    // The player stands 3 units behind the camera, so neither its body nor its weapons come
    // between the camera and a target.
    player = &Place(s, "Player", {0, 0, -3}, &players);
    AddBody(*player, true, false);
    anim = &player->AddComponent<Animator>();
    anim->controller = FightAnimation();
    audio = &player->AddComponent<AudioSource>();
    audio->playOnEnable = false;
    controller = &player->AddComponent<PELMO_PlayerController>();
    PELMO_PlayerController& c = *controller;
    c.playerCam = cam;
    bone = &Place(s, "UpperBody", {0, 1.2, -3}, player).transform();
    c.playerUperBody = bone;
    c.dummyUperRotation = &Place(s, "AimDummy", {0, 1.4, -3}, player).transform();
    c.mainCharacter = &player->transform();
    c.ps_Concrete = Effect("ConcreteHit", setup.loopingEffects);
    c.ps_Dirt = Effect("DirtHit", setup.loopingEffects);
    c.ps_Wood = Effect("WoodHit", setup.loopingEffects);
    c.ps_Metal = Effect("MetalHit", setup.loopingEffects);

    // Twenty seconds of silence, longer than the runs whose shot sounds are counted, so no sound
    // can end before it is counted.
    auto clip = MakeClip("shot", std::vector<float>(static_cast<size_t>(kAudioSampleRate) * 20, 0.0f));
    GameObject& weapons = s.CreateObject("Weapons", player);
    for (const WeaponCase& weapon : setup.weapons) {
      GameObject& w = s.CreateObject(weapon.name, &weapons);
      w.SetTag(weapon.tag);
      for (int i = 0; i < weapon.children; ++i) {
        GameObject& child = s.CreateObject(i == 0 ? "Shells" : "Muzzle", &w);
        // Switched off on enable, so that showing a weapon does not start its emitters by itself.
        if (weapon.emitters) child.AddComponent<ParticleSystem>().playOnEnable = false;
      }
      auto& record = w.AddComponent<PELMO_WeaponSpecs>();
      record.weaponName = weapon.name;
      record.fireRate = weapon.fireRate;
      record.soundRate = weapon.soundRate;
      record.bulletSFX = clip;
      if (weapon.missile) {
        record.weaponAmmo = Missile();
        // Placed and tilted unlike the camera, so a missile's pose tells which of the two it
        // started from.
        GameObject& muzzle = Place(s, "SpawnPoint", {0.3, 1.4, -2.5}, &w);
        muzzle.transform().SetRotation(math::Euler(-5, 10, 0));
        record.weaponSpawnPoint = &muzzle.transform();
      }
      // Weapons start hidden; the controller shows the one it takes. The list keeps the set-up's
      // order, so an index means the same weapon in both.
      w.SetActive(false);
      c.weaponsList.emplace_back(&w.transform());
    }

    GameObject& hud = s.CreateObject("HUD");
    shootingControls = &s.CreateObject("ShootingControls", &hud);
    // The fire buttons hang below these controls, so they are hidden with them until shooting mode
    // starts, whatever their own active flag says.
    shootingControls->SetActive(false);
    bulletBtn = &s.CreateObject("FireBullet", shootingControls);
    missileBtn = &s.CreateObject("FireMissile", shootingControls);
    c.shootingControls = shootingControls;
    c.bulletFireBtn = bulletBtn;
    c.missileFireBtn = missileBtn;
  }
};

// ---------------------------------------------------------------- firing

TEST(PlayerController, HeldFireShootsStrictlyMoreThanTwiceTheFireRateApartEachWithItsSound) {
  FightWorld w;
  w.Wall(8);
  w.Tap("ShowShootingMode");  // the rifle: fire rate 0.2, sound rate 0.2
  ASSERT_EQ(w.c().fireRate, 0.2);
  w.buttons().Press("FireBullet");
  // 150 frames are 2.5 s, enough for at least five shots a little over 0.4 s apart.
  const std::vector<double> shots = w.ShotTimes(150);
  ASSERT_GE(shots.size(), 5u);
  for (size_t i = 1; i < shots.size(); ++i) {
    // The gap must be strictly longer than 2 * 0.2 = 0.4 s. A shot leaves on the first frame after
    // that, hence the upper bound of one and a half frames more.
    EXPECT_GT(shots[i] - shots[i - 1], 0.4) << "shot " << i;
    EXPECT_LT(shots[i] - shots[i - 1], 0.4 + 1.5 * kDt) << "shot " << i;  // the first frame past it
  }
  // Both rates are 0.2 for the rifle, so the sound limiter lets through one sound for each shot.
  EXPECT_EQ(w.audio->oneShotCount(), static_cast<int>(shots.size()));
  EXPECT_TRUE(w.c().firing);
  EXPECT_TRUE(w.anim->GetBool("Fire"));
  EXPECT_NEAR(w.c().hitPoint.z, 9.9, 1e-6);
  EXPECT_NEAR(w.c().hitPoint.y, kCameraAt.y, 1e-6);

  w.buttons().Release("FireBullet");
  w.step(2);
  EXPECT_FALSE(w.c().firing);
  EXPECT_FALSE(w.anim->GetBool("Fire"));
}

TEST(PlayerController, TheFirstActionButtonThatWentDownInAFrameIsTheOnlyOneHandled) {
  struct Case {
    std::vector<const char*> pressed;
    const char* state;  // of the base layer afterwards
    bool jump, shootingMode;
  };
  // The pairs are neighbours in the order of handling: Punch, Kick, RollJump, Jump,
  // ShowShootingMode, SwitchWeapon. Together the five rows fix the whole order.
  const std::vector<Case> cases = {
      {{"Punch", "Kick"}, "Punch", false, false},
      {{"Kick", "RollJump"}, "Kick", false, false},
      {{"RollJump", "Jump"}, "RollJump", false, false},
      {{"Jump", "ShowShootingMode"}, "Idle", true, false},
      {{"ShowShootingMode", "SwitchWeapon"}, "Idle", false, true},
  };
  for (const Case& c : cases) {
    FightWorld w;
    SCOPED_TRACE(c.pressed.front());
    w.Tap(c.pressed);
    EXPECT_EQ(w.anim->GetCurrentStateInfo(0).name, c.state);
    // A jump raises a flag on the shared hub and plays no state here, so the base layer stays in
    // Idle.
    EXPECT_EQ(PELMO_GameControl::Shared(w.world.scene()).jump, c.jump);
    EXPECT_EQ(w.c().shootModeStatus, c.shootingMode);
    EXPECT_EQ(w.c().weaponCounter, 0);  // never switched
  }
}

TEST(PlayerController, AnActionInShootingModeDropsTheShootingLayerForItsDelay) {
  struct Case {
    const char* button;
    double delay;
  };
  // Punch and jump hold the layer down for 1 s, kick and roll for 2 s.
  for (const Case& c : {Case{"Punch", 1}, Case{"Jump", 1}, Case{"Kick", 2}, Case{"RollJump", 2}}) {
    SCOPED_TRACE(c.button);
    FightWorld w;
    w.Tap("ShowShootingMode");
    ASSERT_EQ(w.ShootingWeight(), 1);
    w.Tap(c.button);
    // Taken after the two frames of the tap, so the real start is slightly earlier. The margins of
    // 0.05 s, three frames, on both sides absorb that.
    const double t0 = w.now();
    EXPECT_EQ(w.ShootingWeight(), 0);
    while (w.now() < t0 + c.delay - 0.05) w.step();
    EXPECT_EQ(w.ShootingWeight(), 0);
    EXPECT_TRUE(w.c().actionInProcess);
    // The upper body stops following the aim for as long as the action runs, and takes it up again
    // together with the layer.
    EXPECT_FALSE(w.c().bodyEffect);
    while (w.now() < t0 + c.delay + 0.05) w.step();
    EXPECT_EQ(w.ShootingWeight(), 1);
    EXPECT_FALSE(w.c().actionInProcess);
    EXPECT_TRUE(w.c().bodyEffect);
  }
}

TEST(PlayerController, ShootingModeShowsTheWeaponAndControlsAndLeavingHidesThem) {
  FightWorld w;
  w.Tap("ShowShootingMode");
  EXPECT_TRUE(w.c().shootModeStatus);
  EXPECT_TRUE(w.shootingControls->activeSelf());
  EXPECT_TRUE(w.Weapon(0).activeSelf());
  EXPECT_TRUE(w.anim->GetBool("ShootingMode"));
  EXPECT_EQ(w.ShootingWeight(), 1);
  w.Tap("ShowShootingMode");
  EXPECT_FALSE(w.c().shootModeStatus);
  EXPECT_FALSE(w.shootingControls->activeSelf());
  EXPECT_FALSE(w.Weapon(0).activeSelf());
  EXPECT_FALSE(w.anim->GetBool("ShootingMode"));
  EXPECT_EQ(w.ShootingWeight(), 0);
  // Leaving shooting mode sets this flag too, just as a strike does.
  EXPECT_TRUE(w.c().actionInProcess);
}

// ---------------------------------------------------------------- weapons

TEST(PlayerController, SwitchingWeaponsGoesThroughTheListAndWrapsToTheFirst) {
  struct Case {
    const char* what;
    std::vector<WeaponCase> weapons;
    int from, to;
  };
  const std::vector<Case> cases = {
      {"the next of three", {kRifle, kPistol, kBazooka}, 0, 1},
      {"from the last of three", {kRifle, kPistol, kBazooka}, 2, 0},
      {"a single weapon takes itself again", {kPistol}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightWorld w({.weapons = c.weapons});
    // Set before shooting mode starts, because entering it takes the weapon that the counter
    // points to.
    w.c().weaponCounter = c.from;
    w.Tap("ShowShootingMode");
    ASSERT_TRUE(w.Weapon(c.from).activeSelf());
    // A changed record shows that the switch read the weapon afresh.
    w.Weapon(c.to).GetComponent<PELMO_WeaponSpecs>()->fireRate = 0.7;
    w.Tap("SwitchWeapon");
    EXPECT_EQ(w.c().weaponCounter, c.to);
    for (int i = 0; i < static_cast<int>(c.weapons.size()); ++i)
      EXPECT_EQ(w.Weapon(i).activeSelf(), i == c.to) << "weapon " << i;
    EXPECT_EQ(w.c().activeWeapon.get(), &w.Weapon(c.to).transform());
    // 0.7 is no weapon's original rate. In the single-weapon case the index does not change, so
    // this value is what proves that the record was read again.
    EXPECT_EQ(w.c().fireRate, 0.7);
    EXPECT_EQ(w.c().soundRate, c.weapons[static_cast<size_t>(c.to)].soundRate);
    // The shells come from child 0 and the muzzle flash from child 1.
    EXPECT_EQ(w.c().bulletShellsParticle.get(), w.Weapon(c.to).GetChild(0)->GetComponent<ParticleSystem>());
    EXPECT_EQ(w.c().muzzleParticle.get(), w.Weapon(c.to).GetChild(1)->GetComponent<ParticleSystem>());
  }
}

TEST(PlayerController, TheBazookaSwapsTheFireButtonsIsReadyToFireAndItsAmmoOutlivesIt) {
  FightWorld w;
  w.Tap("ShowShootingMode");  // the rifle
  struct Step {
    const char* weapon;
    bool missileButton, bazIdle, firing;
  };
  // The rows build on each other: each is one more tap, starting from the rifle, and the last
  // wraps round to it.
  const std::vector<Step> steps = {
      {"Pistol", false, false, false},
      {"Bazooka", true, true, true},
      {"Rifle", false, false, true},  // nothing stops the readiness but a release of fire
  };
  for (const Step& s : steps) {
    w.Tap("SwitchWeapon");
    SCOPED_TRACE(s.weapon);
    ASSERT_EQ(w.c().activeWeapon->name(), s.weapon);
    EXPECT_EQ(w.missileBtn->activeSelf(), s.missileButton);
    // The two fire buttons swap places, so exactly one of them is active for a given weapon.
    EXPECT_EQ(w.bulletBtn->activeSelf(), !s.missileButton);
    EXPECT_EQ(w.anim->GetBool("bazIdle"), s.bazIdle);
    EXPECT_EQ(w.c().firing, s.firing);
  }
  // The rifle has no spawn point or ammo of its own: the bazooka's stay.
  const Transform* spawn = w.Weapon(2).transform().Find("SpawnPoint");
  EXPECT_EQ(w.c().bulletSpawnPoint.get(), spawn);
  // The ammo came from the bazooka two steps ago or less and is still held, though the rifle is
  // now in hand.
  EXPECT_TRUE(static_cast<bool>(w.c().weaponAmmo));
}

TEST(PlayerController, AMissileLeavesFromTheSpawnPointNoOftenerThanTheLimiterAllows) {
  FightWorld w;
  w.Tap("ShowShootingMode");
  w.Tap("SwitchWeapon");
  w.Tap("SwitchWeapon");  // the bazooka: fire rate 0.5, sound rate 0.1
  ASSERT_EQ(w.c().activeWeapon->name(), "Bazooka");
  const Transform& spawn = *w.c().bulletSpawnPoint;
  std::vector<double> launches;
  std::vector<Ref<GameObject>> seen;
  // 200 frames are about 3.3 s, room for three launches a little over a second apart.
  for (int frame = 0; frame < 200; ++frame) {
    // A press on alternate frames goes down anew each time; a button held down would count as a
    // single press.
    if (frame % 2 == 0) {
      w.buttons().Press("FireMissile");
      w.buttons().Release("FireMissile");
    }
    w.step();
    w.world.scene().ForEachObject([&](GameObject& o) {
      if (o.name() != "Missile") return;
      // A missile lives for many frames, so those already seen are skipped and a launch is counted
      // once.
      for (const Ref<GameObject>& r : seen)
        if (r.get() == &o) return;
      seen.emplace_back(&o);
      launches.push_back(w.now());
      // Checked in the frame in which the missile first appears, while it is still at its starting
      // pose.
      EXPECT_NEAR(math::Distance(o.transform().position(), spawn.position()), 0, 1e-9);
      EXPECT_NEAR(math::Angle(o.transform().rotation(), spawn.rotation()), 0, 1e-6);
    });
  }
  ASSERT_GE(launches.size(), 3u);
  for (size_t i = 1; i < launches.size(); ++i) {
    // The limit is twice the fire rate, 2 * 0.5 = 1 s. The upper bound is wider than for bullets
    // because presses come on alternate frames, so a launch can be one frame later still.
    EXPECT_GT(launches[i] - launches[i - 1], 1.0) << "missile " << i;
    EXPECT_LT(launches[i] - launches[i - 1], 1.0 + 2.5 * kDt) << "missile " << i;
  }
  // The shot sound has its own limiter: presses the fire limiter refused were heard too.
  EXPECT_GT(w.audio->oneShotCount(), static_cast<int>(launches.size()));
}

// ---------------------------------------------------------------- what bullets hit

TEST(PlayerController, WhatABulletDoesIsDecidedByTheLayerItHits) {
  struct Case {
    int layer;
    const char* effect;  // the impact effect made at the hit, or none
    double carHealth;
  };
  // The layer number alone picks the row: 22, 23, 29 and 30 leave an effect, 27 and 9 cost health,
  // and the rest do nothing.
  const std::vector<Case> cases = {
      {27, nullptr, 95},  // the enemy car's cabin: the car takes the bullet's damage
      {22, "ConcreteHit", 100}, {23, "DirtHit", 100}, {29, "WoodHit", 100},
      {30, "MetalHit", 100},    {8, nullptr, 100},  // any other layer: nothing at all
      {9, nullptr, 100},  // a robot: no impact effect; it takes the bullet's damage (below)
      {26, nullptr, 100},  // the civilians' layer with none there: no effect, no damage
  };
  const char* effects[] = {"ConcreteHit", "DirtHit", "WoodHit", "MetalHit"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    FightWorld w;
    PELMO_DestroyEnemyCars* car = nullptr;
    game_b::PELMO_EnemyFireGroundedRobot* robot = nullptr;
    if (c.layer == PELMO_PlayerController::kEnemyCarLayer) {
      car = &w.Car();
    } else {
      GameObject& wall = w.Wall(c.layer);
      if (c.layer == PELMO_PlayerController::kRobotLayer) robot = &wall.AddComponent<game_b::PELMO_EnemyFireGroundedRobot>();
    }
    w.Tap("ShowShootingMode");
    w.buttons().Press("FireBullet");
    // Exactly one shot falls into this half second, so the damage and the effect below belong to a
    // single bullet.
    ASSERT_EQ(w.ShotTimes(30).size(), 1u);
    // The car's cabin has its face at z = 9, the wall at 9.9.
    const Vec3 at = kCameraAt + Vec3(0, 0, c.layer == 27 ? 9 : 9.9);
    EXPECT_NEAR(math::Distance(w.c().hitPoint, at), 0, 1e-6);
    if (car) {
      EXPECT_EQ(car->health, c.carHealth);
    }
    if (robot) {
      // Taken from the controller's own damage value, so the check holds when that setting
      // changes.
      EXPECT_EQ(robot->enemyHealth, 100 - w.c().bulletDamage);
    }
    // One copy of the named effect and none of the other three; with no effect named, none at all.
    for (const char* e : effects)
      EXPECT_EQ(w.CountNamed(e), c.effect && std::string_view(e) == c.effect) << e;
    if (c.effect) {
      const GameObject* copy = w.world.scene().Find(c.effect);
      ASSERT_NE(copy, nullptr);
      EXPECT_NEAR(math::Distance(copy->transform().position(), at), 0, 1e-9);
      // The copy keeps the template's orientation and is not turned to face the surface.
      EXPECT_NEAR(math::Angle(copy->transform().rotation(), kEffectTurn), 0, 1e-6);
    }
    EXPECT_EQ(w.Warnings("PELMO_PlayerController"), 0u);
  }
}

TEST(PlayerController, ABulletOnACivilianDealsItsDamageThroughTheCiviliansShell) {
  FightWorld w;
  // A civilian standing in the line of fire, its shell (layer 26) round its body (layer 19).
  GameObject& people = w.world.scene().CreateObject("People");
  GameObject& path = content::BuildCivilianPath(w.world.scene(), people, "Path", {{0, 0, 10}});
  content::BuildCivilian(w.world.scene(), people, path.transform(), 0, false, 0);
  // The new civilian needs a frame to start before it can be shot at.
  w.world.step(1);
  auto* civ = w.world.scene().Find("People/Civilian_male_0")->GetComponent<game_b::CiviliansAI>();
  ASSERT_NE(civ, nullptr);
  w.Tap("ShowShootingMode");
  w.buttons().Press("FireBullet");
  ASSERT_EQ(w.ShotTimes(30).size(), 1u);
  // The shell surrounds the body, so a bullet that counted for both would take twice this much.
  EXPECT_DOUBLE_EQ(civ->health, 100 - w.c().bulletDamage);
  EXPECT_FALSE(civ->isDead);
}

TEST(PlayerController, TheBulletRayAllocatesNothingOnceWarm) {
  // A layer without any reaction and the one that damages a car. Layers with an impact effect are
  // left out, since making a new object allocates.
  for (int layer : {8, 27}) {
    SCOPED_TRACE(layer);
    FightWorld w;
    PELMO_DestroyEnemyCars* car = nullptr;
    if (layer == 27) {
      car = &w.Car();
      car->health = 1e9;  // never wrecked
    } else {
      w.Wall(layer);
    }
    w.step(2);
    // The first ray may set up buffers that later ones reuse, so it runs before the counting
    // starts.
    w.c().RaycastBullet({});
    long allocations = 0;
    {
      Allocations count;
      for (int i = 0; i < 100; ++i) w.c().RaycastBullet({});
      allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    if (car) {
      // 101 hits: the warm-up ray and the 100 counted ones.
      EXPECT_EQ(car->health, 1e9 - 101 * w.c().bulletDamage);  // the rays did hit
    }
    // The counter is live in this program (else the zero above would say nothing).
    Allocations check;
    auto probe = std::make_unique<int>(1);
    EXPECT_EQ(check.count(), 1);
  }
}

// ---------------------------------------------------------------- the upper-body aim

TEST(PlayerController, TheUpperBodyAimsOnlyWhileTheMovementStickIsIdle) {
  struct Case {
    const char* what;
    double stick;
    bool rotateUpperBody;
    double weight;
    bool bent;
    Vec3 bend;  // the bone's local angles when bent
  };
  // The camera is pitched 15 degrees down; the scene's bend is (3, 0, 7).
  const std::vector<Case> cases = {
      {"walking", 0.5, true, 0, false, {}},
      {"standing, x follows the pitch", 0, true, 1, true, {15, 0, 7}},
      {"standing, z follows the pitch", 0, false, 1, true, {3, 0, -15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightWorld w;
    w.cam->transform().SetRotation(math::Euler(15, 0, 0));
    w.c().uperBodyRotation = {3, 0, 7};
    w.c().rotateUpperBody = c.rotateUpperBody;
    w.Tap("ShowShootingMode");
    w.stick().Hold("HorizontalJoystickas", c.stick);
    w.buttons().Press("FireBullet");
    // Ten frames show that the bend is set afresh and not added up; otherwise 15 degrees would
    // have grown by now.
    w.step(10);
    EXPECT_EQ(w.ShootingWeight(), c.weight);
    EXPECT_EQ(w.c().bodyEffect, c.bent);
    // Walking hides the aim but does not end the firing state; holding the fire button is enough
    // for that here.
    EXPECT_TRUE(w.c().firing);
    // Without the bend the bone must be back at its unturned local pose.
    const Quat expected = c.bent ? math::Euler(c.bend) : kQuatIdentity;
    EXPECT_NEAR(math::Angle(w.bone->localRotation(), expected), 0, 1e-6);
  }
}

TEST(PlayerController, TheLookStickPitchesTheAimDummyWithinItsRange) {
  FightWorld w;
  // The step is the smoothing times the frame time: 60 * 1/60 = 1, so nothing of the way is left
  // over and the angles come out exact.
  w.c().lerpSmoothing = 60;  // the whole way each frame of 1/60 s
  w.c().touchSmoothing = 10;
  w.Tap("ShowShootingMode");
  const double start = w.c().orbitY;  // clamped into [20, 80] on the first aim
  EXPECT_EQ(start, 20);
  w.stick().Hold("Camera Y", -0.5);  // pulled back: the aim rises by 5 a frame
  // Half a stick times 10 is 5 a frame, so four frames lift the aim from 20 to 40.
  w.step(4);
  EXPECT_NEAR(w.c().orbitY, 40, 1e-9);
  EXPECT_NEAR(w.c().dummyUperRotation->eulerAngles().x, 40, 1e-6);
  // Twenty more frames would lead to 140; the range ends at 80.
  w.step(20);
  EXPECT_EQ(w.c().orbitY, 80);
}

// ---------------------------------------------------------------- faults

TEST(PlayerController, ABrokenSetUpSkipsItsStepWithOneWarning) {
  // One broken set-up: how to provoke it, the warning it must give, and what has to be unchanged
  // afterwards. Each act meets its fault repeatedly, so that a warning repeated on a later try or
  // frame would be counted.
  struct Case {
    const char* what;
    std::vector<WeaponCase> weapons;
    std::function<void(FightWorld&)> act;
    const char* warning;
    std::function<void(FightWorld&)> expect;
  };
  // Has a shells child but no muzzle child, so it cannot be taken.
  WeaponCase oneChild = kPistol;
  oneChild.children = 1;
  WeaponCase noEmitters = kRifle;
  noEmitters.emitters = false;
  const std::vector<Case> cases = {
      {"no weapons",
       {},
       [](FightWorld& w) {
         // Entering the mode and the three switches are four tries at an empty list, for one
         // warning.
         w.Tap("ShowShootingMode");
         for (int i = 0; i < 3; ++i) w.Tap("SwitchWeapon");
       },
       "has no weapons",
       [](FightWorld& w) { EXPECT_FALSE(w.c().activeWeapon); }},
      {"a weapon with one child",
       {kRifle, oneChild},
       [](FightWorld& w) {
         w.Tap("ShowShootingMode");
         for (int i = 0; i < 4; ++i) w.Tap("SwitchWeapon");  // 1 (refused), 0, 1 (refused), 0
         // The counter moves on even when a weapon is refused, so this fifth tap lands on index 1
         // once more and the rifle stays in hand.
         w.Tap("SwitchWeapon");
       },
       "needs its record and two children",
       [](FightWorld& w) {
         EXPECT_EQ(w.c().activeWeapon->name(), "Rifle");  // kept
         EXPECT_TRUE(w.Weapon(0).activeSelf());
         EXPECT_FALSE(w.Weapon(1).activeSelf());
       }},
      {"a missile before any weapon gave one",
       {kRifle},
       [](FightWorld& w) {
         for (int i = 0; i < 3; ++i) w.Tap("FireMissile");
       },
       "no missile to fire",
       [](FightWorld& w) {
         EXPECT_EQ(w.CountNamed("Missile"), 0);
         EXPECT_FALSE(w.c().firing);
         EXPECT_EQ(w.audio->oneShotCount(), 0);
       }},
      {"bullets before any weapon was taken",
       {kRifle},
       [](FightWorld& w) {
         // On the concrete layer a bullet would leave an effect, so its absence below shows that
         // no ray did its work.
         w.Wall(22);
         w.buttons().Press("FireBullet");
         w.step(60);
       },
       "no muzzle or shell emitter",
       [](FightWorld& w) {
         // Still 0, the value from before a first shot.
         EXPECT_EQ(w.c().nextFireTime, 0);
         EXPECT_EQ(w.CountNamed("ConcreteHit"), 0);
         EXPECT_FALSE(w.anim->GetBool("Fire"));
       }},
      {"bullets from a weapon without emitters",
       {noEmitters},
       [](FightWorld& w) {
         w.Tap("ShowShootingMode");
         w.buttons().Press("FireBullet");
         w.step(60);
       },
       "no muzzle or shell emitter",
       [](FightWorld& w) { EXPECT_EQ(w.c().nextFireTime, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FightWorld w({.weapons = c.weapons});
    c.act(w);
    EXPECT_EQ(w.Warnings(c.warning), 1u);
    // The same count for the class name shows that the expected warning is the controller's sole
    // one.
    EXPECT_EQ(w.Warnings("PELMO_PlayerController"), 1u);
    c.expect(w);
  }
}

TEST(PlayerController, ImpactEffectsRemoveThemselvesWhenDoneAndAfterFiveSecondsAtTheLatest) {
  struct Case {
    const char* what;
    bool looping;
    double stillThereAt;  // seconds after the hit
  };
  // The burst is looked at after 0.3 s, while it still emits. The loop has no end of its own, so
  // it must last until just before the cap and be gone just after it.
  for (const Case& c : {Case{"a burst that finishes", false, 0.3}, Case{"a loop", true, 4.9}}) {
    SCOPED_TRACE(c.what);
    FightWorld w({.loopingEffects = c.looping});
    GameObject& wall = w.Wall(PELMO_PlayerController::kWoodLayer);
    // Calls the layer decision directly with a made-up point, so no shot timing comes in and the
    // moment of the hit is known exactly.
    w.c().DetectLayerForBullet({1, 2, 3}, wall);
    const double made = w.now();
    ASSERT_EQ(w.CountNamed("WoodHit"), 1);
    while (w.now() < made + c.stillThereAt) w.step();
    EXPECT_EQ(w.CountNamed("WoodHit"), 1);
    while (w.now() < made + 5.05) w.step();
    EXPECT_EQ(w.CountNamed("WoodHit"), 0);
  }
  // The finished burst went long before the cap.
  FightWorld w;
  w.c().DetectLayerForBullet({1, 2, 3}, w.Wall(PELMO_PlayerController::kMetalLayer));
  // The burst needs about 0.5 s, so after 1 s it must be gone, well ahead of the five seconds.
  w.world.run(1);
  EXPECT_EQ(w.CountNamed("MetalHit"), 0);
}

TEST(PlayerController, AnActionEndingAfterShootingModeWasLeftLeavesTheUpperBodyAlone) {
  FightWorld w;
  w.Tap("ShowShootingMode");
  w.Tap("Kick");  // the shooting layer comes back in 2 s
  // Leaves shooting mode while the kick's delay still has about 1.5 s to go.
  w.world.run(0.5);
  w.Tap("ShowShootingMode");  // left: the weapon goes
  w.c().firing = true;        // as a missile weapon leaves it
  // Runs past the moment at which the kick would have brought the layer back. The weight must stay
  // 0 and the bone unbent, since there is no weapon in hand to aim.
  w.world.run(2);
  EXPECT_FALSE(w.c().IsScheduled("ResetLayerWeight"));
  EXPECT_EQ(w.ShootingWeight(), 0);
  EXPECT_FALSE(w.c().bodyEffect);
  EXPECT_NEAR(math::Angle(w.bone->localRotation(), kQuatIdentity), 0, 1e-12);
}

TEST(PlayerController, ResetCamGivesTheCameraBackTheMainCharacter) {
  FightWorld w;
  // The set-up without a follow camera leaves the target for this call to set.
  w.c().ResetCam();
  EXPECT_EQ(w.cam->target.get(), &w.player->transform());
}

// ---------------------------------------------------------------- melee

TEST(MeleeCombat, ARobotStruckTakesTheDamageAndTheHitSoundsOtherStrikesStaySilent) {
  struct Case {
    const char* tag;
    int layer;
    bool robot;        // the target carries a robot's health
    double health;     // the robot's health after the strike
    int sounds;
    size_t warnings;   // a "Flesh" target that is no robot is reported
  };
  // A robot, a robot on the civilians' layer (the tag wins), "Flesh" that is no robot, a civilian
  // (no receiver yet), and something else.
  const std::vector<Case> cases = {
      {"Flesh", 0, true, 80, 1, 0},      {"Flesh", 19, true, 80, 1, 0}, {"Flesh", 0, false, 0, 0, 1},
      {"Untagged", 19, false, 0, 0, 0}, {"Untagged", 8, true, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} on {}, robot {}", c.tag, c.layer, c.robot));
    FightWorld w;
    Scene& s = w.world.scene();
    Recorder rec;
    // Placed 5 units to the side, away from the player and the line of fire.
    GameObject& foot = Place(s, "Foot", {5, 0.5, 0});
    AddSphere(foot, 0.3).isTrigger = true;
    AddBody(foot, true, false);
    auto& melee = foot.AddComponent<PELMO_MeleeCombat>();
    melee.meleeAttackDamageAmt = 20;
    melee.kickHit_SFX = MakeClip("kick", std::vector<float>(44100, 0.0f));
    AudioSource& sound = foot.AddComponent<AudioSource>();
    sound.playOnEnable = false;
    foot.AddComponent<ContactProbe>().rec = &rec;
    // The box begins at z = 0.4 - 0.25 = 0.15, inside the foot's radius of 0.3, so the two overlap
    // from the start and the strike needs no movement.
    GameObject& target = Place(s, "Target", {5, 0.5, 0.4});
    target.SetTag(c.tag);
    target.SetLayer(c.layer);
    AddBox(target, {0.5, 1, 0.5});
    game_b::PELMO_EnemyFireGroundedRobot* robot =
        c.robot ? &target.AddComponent<game_b::PELMO_EnemyFireGroundedRobot>() : nullptr;
    w.step(5);
    EXPECT_EQ(rec.Count("Foot.TriggerEnter(Target)"), 1u);  // the strike did land
    if (robot) {
      EXPECT_EQ(robot->enemyHealth, c.health);
    }
    EXPECT_EQ(sound.oneShotCount(), c.sounds);
    // A bare robot component may log warnings about itself; they are taken off, so that the count
    // is about the strike.
    EXPECT_EQ(w.world.CountLogs(LogLevel::Warn) - (robot ? w.Warnings("robot ") : 0), c.warnings);
  }
}

// ---------------------------------------------------------------- the camera in shooting mode

TEST(PlayerCameraShootingMode, TouchShootingModeHoldsThePitchWithinTwentyDegrees) {
  struct Case {
    ControlMode mode;
    bool shooting;
    double yMin, yMax, pitch;
  };
  // The scene's limits are [-30, 50]; the camera wants to look 45 down.
  const std::vector<Case> cases = {
      {ControlMode::touch, true, -20, 20, 20},
      {ControlMode::touch, false, -40, 60, 45},
      {ControlMode::simple, true, -30, 50, 45},
  };
  for (const Case& c : cases) {
    FightWorld w({.followCamera = true});
    w.hub->controlMode = c.mode;
    w.cam->yMinLimit = -30;
    w.cam->yMaxLimit = 50;
    w.cam->y = 45;
    if (c.shooting) w.Tap("ShowShootingMode");
    w.step(3);
    EXPECT_EQ(w.cam->yMinLimit, c.yMin);
    EXPECT_EQ(w.cam->yMaxLimit, c.yMax);
    EXPECT_EQ(w.cam->y, c.pitch);
  }
}

TEST(PlayerCameraShootingMode, HoldingTheMovementStickForbidsFiringAndLettingGoAllowsItAndTurnsThePlayer) {
  FightWorld w({.followCamera = true});
  w.hub->controlMode = ControlMode::touch;
  w.Wall(8);
  w.cam->x = 40;
  // Held before shooting mode starts, so there is no frame in which firing would be allowed.
  w.stick().Hold("VerticalJoystickas", 1);
  w.Tap("ShowShootingMode");
  w.buttons().Press("FireBullet");
  // Three seconds are many times the rifle's interval, so a shot would have left by now. They also
  // let the camera settle on its heading of 40.
  w.world.run(3);
  EXPECT_FALSE(w.c().enableShooting);
  EXPECT_FALSE(w.buttons().GetButton("FireBullet"));  // forced up
  EXPECT_EQ(w.c().nextFireTime, 0);                   // nothing left
  // The player does not turn with the camera while the stick is held; that comes on letting go.
  EXPECT_NEAR(math::Angle(w.player->transform().rotation(), kQuatIdentity), 0, 1e-12);

  w.stick().ReleaseHold("VerticalJoystickas");
  w.step();
  EXPECT_TRUE(w.c().enableShooting);
  const Vec3 e = w.player->transform().eulerAngles();
  EXPECT_NEAR(e.y, 40, 1e-4);  // the camera's settled heading, upright
  // Rebuilt from the yaw alone, which shows that none of the camera's pitch or roll reached the
  // player.
  EXPECT_NEAR(math::Angle(w.player->transform().rotation(), math::Euler(0, e.y, 0)), 0, 1e-9);
  // The hold had forced the button up, so it has to be pressed again. Ten frames, about 0.17 s,
  // are shorter than the rifle's interval and so fit one shot.
  w.buttons().Press("FireBullet");
  EXPECT_EQ(w.ShotTimes(10).size(), 1u);
}

TEST(PlayerCameraShootingMode, ACameraLookingStraightDownLeavesThePlayerFacingAsItWas) {
  struct Case {
    double pitch;
    double yaw;  // the player's afterwards
  };
  // Looking straight up or down, the camera's forward direction has no horizontal part and so
  // gives no heading: the player keeps its 70. At a pitch of 30 there is one, and the player turns
  // to the camera's 25.
  for (const Case& c : {Case{90, 70}, Case{-90, 70}, Case{30, 25}}) {
    SCOPED_TRACE(c.pitch);
    FightWorld w({.followCamera = true});
    w.cam->target = nullptr;  // the camera stays where it is put
    w.cam->transform().SetRotation(math::Euler(c.pitch, 25, 0));
    w.player->transform().SetRotation(math::Euler(0, 70, 0));
    w.Tap("ShowShootingMode");
    w.step();
    EXPECT_NEAR(math::Angle(w.player->transform().rotation(), math::Euler(0, c.yaw, 0)), 0, 1e-6);
  }
}

}  // namespace
}  // namespace lw::test
