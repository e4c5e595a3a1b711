/*
 * Arms game A's player in code: hangs three weapons on the figure, builds their effects, lays out
 * their HUD buttons and maps the keys that fire and switch them. ArmKavoPlayer joins these into
 * one KAVO_PlayerShootingControls, and a weapon is known throughout by its index: 0 rifle, 1
 * bazooka, 2 machine gun. Effects are handed over as Prefabs, whose functions build the objects in
 * the scene they are given. MapKavoFightKeys names the virtual buttons and gives them keys;
 * KavoWeaponKeys polls those buttons every frame and passes a pressed index to ActivateWeapon, the
 * same call the HUD buttons make.
 */
#include "content/game_a/weapons.h"

#include "game_a/flow/game_manager.h"
#include "game_a/flow/ui_manager.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "game_a/world/projectiles.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"

#include <fmt/format.h>

#include <algorithm>

namespace lw::content::game_a {

namespace {

using ::lw::game_a::KAVO_BazookaMissileMover;
using ::lw::game_a::KAVO_PlayerShootingControls;
using ::lw::game_a::KAVO_ShakeObject;
using ::lw::game_a::KAVO_WeaponStats;

// Shared so that parts match: kTube paints both the bazooka's tube and its missile's body, kFlash
// both the star and the light of a muzzle flash.
constexpr Color kGunMetal = Color::Rgb(40, 42, 48);
constexpr Color kStock = Color::Rgb(92, 60, 36);
constexpr Color kTube = Color::Rgb(84, 96, 58);
constexpr Color kFlash = Color::Rgb(255, 220, 120);

// `at` and `size` are in the parent's axes. The part is returned so that a caller can still turn
// it or change its material, as the cylinders and the glowing parts need.
GameObject& Part(Scene& s, const char* name, GameObject& parent, const Vec3& at, const Vec3& size, Color c,
                 PrimitiveMesh mesh = PrimitiveMesh::Box) {
  GameObject& o = MakeShape(s, name, mesh, at, size, c, &parent);
  if (MeshRenderer* r = o.GetComponent<MeshRenderer>()) r->castShadows = false;
  return o;
}

// Adds a one-shot particle system to `o`. The returned reference lets a caller override a default,
// as the explosion does with shapeRadius. A positive `gravity` makes particles fall (sparks, 0.6);
// a negative one makes them rise (smoke, -0.15).
ParticleSystem& Burst(GameObject& o, int count, ParticleRange life, ParticleRange speed, ParticleRange size, Color c,
                      double gravity) {
  ParticleSystem& ps = o.AddComponent<ParticleSystem>();
  ps.loop = false;
  ps.duration = 0.05;
  ps.emissionRate = 0;
  // With an emission rate of 0, this burst at time 0 is the sole source of particles. maxParticles
  // below equals its count, so none of them is dropped.
  ps.bursts = {{0, count}};
  ps.startLifetime = life;
  ps.startSpeed = speed;
  ps.startSize = size;
  ps.startColor = c;
  ps.gravityModifier = gravity;
  ps.maxParticles = count;
  ps.shape = ParticleShape::Sphere;
  ps.shapeRadius = 0.05;
  ps.simulationSpace = ParticleSpace::World;
  ps.playOnEnable = true;
  // Cleans up the spawned effect without outside help. It depends on `loop` being false, since a
  // looping system would not finish.
  ps.removeObjectWhenFinished = true;
  return ps;
}

// An empty object under `parent`, unturned, so its +z is the parent's +z: a muzzle made this way
// looks along the barrel.
GameObject& Child(Scene& s, const char* name, GameObject& parent, const Vec3& at = {0, 0, 0}) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(at);
  return o;
}

// A muzzle flash: a bright cross of quads and a small light, shown while its gun fires.
GameObject& MuzzleFlash(Scene& s, GameObject& muzzle, const char* name) {
  GameObject& f = Child(s, name, muzzle, {0, 0, 0.05});
  GameObject& a = Part(s, "Star", f, {0, 0, 0.08}, {0.16, 0.16, 0.22}, kFlash, PrimitiveMesh::Sphere);
  a.GetComponent<MeshRenderer>()->material.emissive = true;
  GameObject& b = Part(s, "Core", f, {0, 0, 0.02}, {0.09, 0.09, 0.09}, Color::Rgb(255, 250, 230), PrimitiveMesh::Sphere);
  b.GetComponent<MeshRenderer>()->material.emissive = true;
  // The light sits on the flash object itself, so switching that one object shows or hides the
  // quads and the light together.
  Light& l = f.AddComponent<Light>();
  l.color = kFlash;
  l.range = 5;
  l.intensity = 2.5;
  f.SetActive(false);
  return f;
}

// The weapon's root and its muzzle; the scene owns both objects, these are plain pointers to them.
struct Built {
  GameObject* weapon;
  GameObject* muzzle;
};

// A weapon under the right arm: its barrel along the arm, out of the fist. Child 0 is the muzzle.
Built Weapon(Scene& s, GameObject& arm, int index, double muzzleAhead) {
  // `index` becomes the object's name and picks the row of kWeaponTuning. It isn't checked, so it
  // must be a valid weapon index.
  GameObject& w = s.CreateObject(fmt::format("{}", index), &arm);
  w.transform().SetLocalPosition({0, -0.6, 0.05});
  // A quarter turn about x lays the weapon's +z along the arm's -y, down toward the hand. The
  // rifle's muzzle, 0.62 ahead, thus ends up at y = -0.6 - 0.62 = -1.22 in the arm's axes.
  w.transform().SetLocalEulerAngles({90, 0, 0});
  GameObject& muzzle = Child(s, "Muzzle", w, {0, 0, muzzleAhead});
  auto& st = w.AddComponent<KAVO_WeaponStats>();
  st.weaponDamage = kWeaponTuning[index].damage;
  st.fireRate = kWeaponTuning[index].fireRate;
  st.upgradeRate = kWeaponTuning[index].upgradeRate;
  return {&w, &muzzle};
}

// The missile points along +z: nose at 0.22, flame at -0.26, and a body cylinder turned from y
// onto z. Keep new parts to that axis.
Prefab BazookaMissile() {
  return Prefab{"BazookaMissile", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("BazookaMissile");
                  o.SetLayer(kEnemyShotLayer);  // flies through the player's own body
                  Rigidbody& b = o.AddComponent<Rigidbody>();
                  b.mass = 2;  // 80 / 2: 40 units per second
                  b.useGravity = false;
                  o.AddComponent<SphereCollider>().radius = 0.12;
                  auto& m = o.AddComponent<KAVO_BazookaMissileMover>();
                  m.Lifetime = 2;
                  // The same explosion prefab that ArmKavoPlayer sets as MissileEffect.
                  m.collisionEffect = ExplosionEffect();
                  Part(s, "Body", o, {0, 0, 0}, {0.1, 0.22, 0.1}, kTube, PrimitiveMesh::Cylinder)
                      .transform()
                      .SetLocalEulerAngles({90, 0, 0});
                  GameObject& nose =
                      Part(s, "Nose", o, {0, 0, 0.22}, {0.11, 0.11, 0.14}, Color::Rgb(180, 40, 30), PrimitiveMesh::Sphere);
                  (void)nose;
                  GameObject& flame = Part(s, "Flame", o, {0, 0, -0.26}, {0.09, 0.09, 0.2}, Color::Rgb(255, 170, 60),
                                           PrimitiveMesh::Sphere);
                  flame.GetComponent<MeshRenderer>()->material.emissive = true;
                  return o;
                }};
}

}  // namespace

Prefab BulletImpactEffect() {
  return Prefab{"BulletImpact", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("BulletImpact");
                  Burst(o, 10, {0.2, 0.4}, {2, 5}, {0.03, 0.06}, Color::Rgb(255, 210, 120), 0.8);
                  Burst(Child(s, "Dust", o), 8, {0.4, 0.8}, {0.5, 1.5}, {0.15, 0.3}, Color::Rgb(150, 140, 120, 200),
                        -0.05);
                  return o;
                }};
}

Prefab ExplosionEffect() {
  return Prefab{"Explosion", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Explosion");
                  // The smoke belongs on the root because it lives longest, 1.0 to 1.6 s against
                  // at most 0.7 s for the child bursts. The root removes itself when its own burst
                  // ends, so a child given a longer life than the smoke could be cut short.
                  Burst(o, 24, {1.0, 1.6}, {1.0, 2.5}, {1.2, 2.4}, Color::Rgb(70, 64, 60, 200), -0.15).shapeRadius = 0.8;
                  Burst(Child(s, "Fireball", o), 30, {0.35, 0.7}, {3, 7}, {1.0, 2.0}, Color::Rgb(244, 108, 24), -0.3)
                      .shapeRadius = 0.5;
                  Burst(Child(s, "Flame", o), 20, {0.25, 0.5}, {2, 5}, {0.7, 1.4}, Color::Rgb(255, 226, 130), -0.3);
                  Burst(Child(s, "Sparks", o), 24, {0.3, 0.6}, {8, 14}, {0.05, 0.08}, Color::Rgb(255, 204, 96), 0.6);
                  // The light has no timer of its own: it shines at full intensity until the
                  // explosion's root goes.
                  GameObject& flash = Child(s, "Flash", o, {0, 1, 0});
                  Light& light = flash.AddComponent<Light>();
                  light.color = Color::Rgb(255, 170, 80);
                  light.intensity = 4;
                  light.range = 16;
                  AudioSource& boom = o.AddComponent<AudioSource>();
                  boom.clip = Clip(Sound::Explosion);
                  boom.playOnEnable = true;
                  boom.spatialBlend = 1;
                  boom.minDistance = 8;
                  boom.maxDistance = 300;
                  return o;
                }};
}

// Expects a player that isn't armed yet, as each call adds new components, weapons and HUD
// widgets. The controls returned are already wired to all of them.
KAVO_PlayerShootingControls& ArmKavoPlayer(Scene& s, GameObject& player, GameObject& camera, GameObject& hud) {
  camera.AddComponent<KAVO_ShakeObject>();
  AudioSource& shot = player.AddComponent<AudioSource>();
  shot.clip = Clip(Sound::RifleShot);
  shot.playOnEnable = false;
  auto& c = player.AddComponent<KAVO_PlayerShootingControls>();
  c.mainCam = &camera;
  c.BulletEffect = BulletImpactEffect();
  c.MissileEffect = ExplosionEffect();
  c.bazookaMissile = BazookaMissile();
  GameObject* arm = player.FindChild(kFigureRightArm);
  if (!arm) arm = &player;  // a figure without limbs holds its weapons at its root
  // A figure without a spine leaves playerUperBody unset.
  if (GameObject* spine = player.FindChild(kFigureSpine)) c.playerUperBody = &spine->transform();

  // 0 the rifle: a long barrel and a wooden stock.
  Built rifle = Weapon(s, *arm, 0, 0.62);
  Part(s, "Barrel", *rifle.weapon, {0, 0, 0.28}, {0.04, 0.05, 0.7}, kGunMetal);
  Part(s, "Stock", *rifle.weapon, {0, -0.02, -0.16}, {0.05, 0.09, 0.26}, kStock);
  Part(s, "Scope", *rifle.weapon, {0, 0.05, 0.16}, {0.035, 0.035, 0.2}, Color::Rgb(20, 20, 24),
       PrimitiveMesh::Cylinder);
  // 1 the bazooka: a fat olive tube over the shoulder.
  Built bazooka = Weapon(s, *arm, 1, 0.7);
  // The cylinder's length is its y size, 0.5; the quarter turn lays it along the barrel.
  Part(s, "Tube", *bazooka.weapon, {0, 0.05, 0.12}, {0.14, 0.5, 0.14}, kTube, PrimitiveMesh::Cylinder)
      .transform()
      .SetLocalEulerAngles({90, 0, 0});
  Part(s, "Sight", *bazooka.weapon, {0.08, 0.1, 0.2}, {0.04, 0.08, 0.06}, kGunMetal);
  // 2 the machine gun: boxy, with a drum.
  Built mg = Weapon(s, *arm, 2, 0.55);
  Part(s, "Receiver", *mg.weapon, {0, 0, 0.18}, {0.08, 0.1, 0.5}, kGunMetal);
  Part(s, "Drum", *mg.weapon, {0, -0.09, 0.12}, {0.12, 0.05, 0.12}, Color::Rgb(60, 60, 64), PrimitiveMesh::Cylinder);
  Part(s, "Grip", *mg.weapon, {0, -0.08, -0.04}, {0.04, 0.1, 0.05}, kStock);
  // The order is the weapon index and must agree with kWeaponTuning, the HUD captions and counters
  // below, and the selection keys in OnFrame.
  c.weapons = {rifle.weapon, bazooka.weapon, mg.weapon};
  // Not indexed by weapon: the bazooka has no flash, so entry 1 belongs to weapon 2, the machine
  // gun.
  c.bulletsprite = {&MuzzleFlash(s, *rifle.muzzle, "Flash"), &MuzzleFlash(s, *mg.muzzle, "Flash")};
  // Just the rifle starts visible, which matches the spawn point set below to the rifle's muzzle.
  bazooka.weapon->SetActive(false);
  mg.weapon->SetActive(false);
  c.bulletSpawnPoint = rifle.muzzle;

  // Spent shells out of the right side of the gun.
  GameObject& shells = Child(s, "Shells", *rifle.weapon, {0.05, 0.02, 0.15});
  ParticleSystem& ps = shells.AddComponent<ParticleSystem>();
  ps.loop = true;
  ps.emissionRate = 12;
  ps.startLifetime = {0.4, 0.6};
  ps.startSpeed = {1.5, 2.5};
  ps.startSize = {0.03, 0.04};
  ps.startColor = Color::Rgb(214, 170, 70);
  ps.gravityModifier = 1;
  ps.shape = ParticleShape::Cone;
  // Shells already thrown out stay on their own path in the world when the gun turns.
  ps.simulationSpace = ParticleSpace::World;
  ps.playOnEnable = true;
  // Turns the cone's +z to the gun's +x, its right side.
  shells.transform().SetLocalEulerAngles({0, 90, 0});
  // The system loops and plays on enable, so activating this object is what starts the stream of
  // shells. As a child of the rifle it is also hidden whenever the rifle is.
  shells.SetActive(false);
  c.bulletShells = &ps;

  // ---- the HUD's weapon set: three weapon buttons, the fire button, the counters ----
  GameObject& set = MakeGroup(s, hud, "Weapons");
  const char* captions[] = {"RIFLE", "BAZOOKA", "MG"};
  // Pointers to the controls' own fields, so the loop can fill each one by weapon index. This list
  // and the captions need an entry for every index below kWeaponCount.
  Ref<Text>* counters[] = {&c.RiffleAmmo, &c.MissileAmmo, &c.MachineGunAmmo};
  for (int i = 0; i < ::lw::game_a::kWeaponCount; ++i) {
    // Offsets from the top right corner, weapon 0 leftmost: x is -240, -128 and -16. A step of 112
    // with buttons 104 wide leaves a gap of 8.
    const Vec2 at{-16.0 - 112 * (2 - i), -110};
    // The button reaches the controls by the method's name as text, with `i` as argument; renaming
    // ActivateWeapon means changing this string too.
    Button& b = MakeButton(s, set, fmt::format("ActivateWeapon{}", i).c_str(), captions[i], {1, 1}, at, {104, 48}, c,
                           "ActivateWeapon", MsgArg(i), Color::Rgb(44, 54, 64, 245));
    *counters[i] = &MakeLabel(s, b.gameObject(), "Ammo", "0", {0.5, 0}, {0, -16}, {100, 24}, 20,
                              Color::Rgb(255, 170, 40));
  }
  GameObject& fire = MakeOnScreenButton(s, set, KAVO_PlayerShootingControls::kFireButton, "FIRE", {1, 0}, {-40, 160},
                                        {130, 130});
  c.fireButton = &fire;
  // The aim point: where the shot rays go.
  MakeBox(s, set, "Crosshair", {0.5, 0.5}, {0, 0}, {6, 6}, Color::Rgb(255, 255, 255, 220), "round");
  return c;
}

namespace {

struct KavoKeys {
  bool mapped = false;  // per engine: the key map outlives the scenes
};

// Virtual button name, then key name. The three selection names are repeated in
// KavoWeaponKeys::OnFrame and must stay identical there.
constexpr std::pair<const char*, const char*> kKeys[] = {{"Fire", "Mouse 0"},
                                                        {"Zoom", "Mouse 1"},
                                                        {"Select Weapon 1", "1"},
                                                        {"Select Weapon 2", "2"},
                                                        {"Select Weapon 3", "3"}};

}  // namespace

// May be called again for later scenes: the buttons are registered on every call, the keys mapped
// once per engine. If there are no virtual buttons it returns before the flag is set, so a later
// call can still do the mapping.
void MapKavoFightKeys(Engine& engine) {
  VirtualButtons* buttons = VirtualButtonsOf(engine);
  if (!buttons) {
    engine.log().Warn("game A: no virtual buttons; the fight's keys are not mapped");
    return;
  }
  for (const auto& [button, key] : kKeys) buttons->Register(button);
  // Kept in the app scene so that the flag lasts as long as the key map it describes; held in a
  // gameplay scene, it would be lost with it and the keys mapped again.
  KavoKeys& done = engine.appScene().Values<KavoKeys>();
  if (done.mapped) return;
  done.mapped = true;
  const Input* in = InputOf(engine);
  for (const auto& [button, key] : kKeys) {
    if (in && !in->IsKeyName(key)) engine.log().Warn("game A: '{}' is not a key name; {} gets no key", key, button);
    buttons->MapKey(button, key);
  }
}

// Puts the controls into a selected state through the same call a key press makes. A negative
// activeWeapon() becomes 0, the rifle; an index such as 2 is kept.
void KavoWeaponKeys::OnStart() {
  if (auto* c = GetComponent<KAVO_PlayerShootingControls>()) c->ActivateWeapon(std::max(0, c->activeWeapon()));
}

// Needs the shooting controls on the same object and does nothing without them. If several
// selection keys go down in one frame, each is handled in turn and the highest permitted index is
// activated last.
void KavoWeaponKeys::OnFrame() {
  const VirtualButtons* vb = VirtualButtonsOf(engine());
  auto* c = GetComponent<KAVO_PlayerShootingControls>();
  if (!vb || !c) return;
  static constexpr const char* kSelect[] = {"Select Weapon 1", "Select Weapon 2", "Select Weapon 3"};
  // Null when there is no game manager or it has no UI manager; the purchase check is then skipped
  // and every weapon can be selected.
  const auto* ui = ::lw::game_a::KAVO_GameManager1::instance ? ::lw::game_a::KAVO_GameManager1::instance->uiManRef.get()
                                                              : nullptr;
  for (int i = 0; i < ::lw::game_a::kWeaponCount; ++i) {
    if (!vb->IsRegistered(kSelect[i]) || !vb->GetButtonDown(kSelect[i])) continue;
    // A weapon not yet bought stays in the shop (its HUD button is hidden too).
    if (ui && !ui->isWeaponLocked(i)) {
      log().Info("KavoWeaponKeys: weapon {} is not bought yet", i);
      continue;
    }
    c->ActivateWeapon(i);
  }
}

}  // namespace lw::content::game_a
