#include "content/game_b/fight.h"

#include "content/common/character_anim.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/game_b/gunmen.h"
#include "game_b/flow/game_manager.h"
#include "game_b/player/melee_combat.h"
#include "game_b/player/weapon_specs.h"
#include "game_b/world/destroy_enemy_cars.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/map.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace lw::content {

namespace {

using game_b::PELMO_DestroyEnemyCars;
using game_b::PELMO_MeleeCombat;
using game_b::PELMO_MissileMover;
using game_b::PELMO_PlayerController;
using game_b::PELMO_WeaponSpecs;

// ---- the weapons, as data ----

struct WeaponTable {
  const char* name;
  const char* tag;   // "baz": held in the bazooka's idle pose; null: untagged
  double fireRate;   // the fire limiter spaces shots at least twice this apart
  double soundRate;  // likewise the shot sounds
  Sound shot;
};
// A pistol's deliberate shots, a rifle's bursts (about eight a second) and a launcher's
// reload: switched through in this order.
constexpr WeaponTable kPistol{"Pistol", nullptr, 0.15, 0.15, Sound::RifleShot};
constexpr WeaponTable kRifle{"Rifle", nullptr, 0.06, 0.06, Sound::MachineGunShot};
constexpr WeaponTable kBazooka{PELMO_WeaponSpecs::kMissileWeapon, "baz", 0.6, 0.6, Sound::BazookaLaunch};
constexpr const WeaponTable* kWeapons[] = {&kPistol, &kRifle, &kBazooka};

// A blow lands with a dull thud.
constexpr Sound kStrikeSound = Sound::FootstepEarth;
constexpr double kPunchDamage = 20;
constexpr double kKickDamage = 35;
// Each bullet takes this off an enemy car's 100: twenty rounds wreck one.
constexpr double kBulletDamage = 5;

constexpr Color kGunMetal = Color::Rgb(44, 46, 52);
constexpr Color kGunGrip = Color::Rgb(28, 26, 24);
constexpr Color kLauncherGreen = Color::Rgb(74, 86, 52);
constexpr Color kBrass = Color::Rgb(214, 170, 70);
constexpr Color kFlash = Color::Rgb(255, 214, 120);
constexpr Color kFlashCore = Color::Rgb(255, 248, 220);

// Turns a weapon's forward (its barrel) along the arm bone, out of the fist: the arm hangs
// down its -y, so a raised arm points the barrel ahead with the weapon's top up. The aim pose
// turns the raised right arm kAimArmTurn degrees in across the body (about the arm's z); the
// weapon is turned back by as much, so that it points where the body faces.
constexpr double kAimArmTurn = 5;
Quat AlongArm() { return math::Euler(0, 0, kAimArmTurn) * math::Euler(90, 0, 0); }
// The fist's end of the right arm, in the arm bone's frame.
constexpr double kGrip = -0.6;

// ---- particle helpers ----

ParticleSystem& Emitter(GameObject& o) {
  ParticleSystem& ps = o.AddComponent<ParticleSystem>();
  ps.playOnEnable = false;
  ps.loop = false;
  ps.duration = 0.05;
  ps.emissionRate = 0;
  ps.shape = ParticleShape::Cone;
  ps.simulationSpace = ParticleSpace::World;
  return ps;
}

// One burst at the start of a short play, then nothing.
ParticleSystem& Burst(GameObject& o, int count, ParticleRange lifetime, ParticleRange speed, ParticleRange size,
                      Color color, double gravity) {
  ParticleSystem& ps = Emitter(o);
  ps.bursts = {{0, count}};
  ps.startLifetime = lifetime;
  ps.startSpeed = speed;
  ps.startSize = size;
  ps.startColor = color;
  ps.gravityModifier = gravity;
  ps.maxParticles = count;
  return ps;
}

GameObject& Child(Scene& s, const char* name, GameObject& parent, const Vec3& at = {0, 0, 0},
                  const Vec3& angles = {0, 0, 0}) {
  GameObject& o = s.CreateObject(name, &parent);
  o.transform().SetLocalPosition(at);
  o.transform().SetLocalEulerAngles(angles);
  return o;
}

// An effect that plays once where it is made and takes its object away when done.
ParticleSystem& SelfRemoving(ParticleSystem& ps) {
  ps.playOnEnable = true;
  ps.removeObjectWhenFinished = true;
  ps.shape = ParticleShape::Sphere;
  ps.shapeRadius = 0.05;
  return ps;
}

// Impact templates face up (their forward along +y); their sprays are round, so a hit on a wall
// throws as much out of it as along it.
const Vec3 kEffectTurn{-90, 0, 0};

// Dims its light to nothing over `seconds`: an explosion's flash.
class FadeLight final : public Behaviour {
  LW_BEHAVIOUR(FadeLight)
 public:
  double seconds = 0.5;
  void OnCreate() override {
    light_ = GetComponent<Light>();
    if (Light* l = light_.get()) start_ = l->intensity;
  }
  void OnFrame() override {
    Light* l = light_.get();
    if (!l || !(seconds > 0)) return;
    age_ += time().frameTime();
    l->intensity = start_ * std::max(0.0, 1 - age_ / seconds);
  }
  static void Describe(ClassBuilder<FadeLight>& c) { c.Field("seconds", &FadeLight::seconds); }

 private:
  Ref<Light> light_;
  double start_ = 0;
  double age_ = 0;
};

// ---- the weapons' models ----

GameObject& Part(Scene& s, const char* name, GameObject& parent, const Vec3& at, const Vec3& size, Color color,
                 PrimitiveMesh mesh = PrimitiveMesh::Box) {
  GameObject& o = MakeShape(s, name, mesh, at, size, color, &parent);
  o.GetComponent<MeshRenderer>()->castShadows = false;
  return o;
}

// The flash at the muzzle: a few bright discs along the barrel, gone in a blink.
void MuzzleFlash(ParticleSystem& ps, double size) {
  ps.bursts = {{0, 8}};
  ps.startLifetime = {0.04, 0.07};
  ps.startSpeed = {0.5, 3.5};
  ps.startSize = {size * 0.5, size};
  ps.startColor = kFlash;
  ps.coneAngle = 18;
  ps.shapeRadius = 0.01;
  ps.simulationSpace = ParticleSpace::Local;  // stays at the barrel's end as the gun swings
  ps.maxParticles = 16;
}

// One spent case a shot, thrown right and up, falling and bouncing off the street.
void ShellCases(ParticleSystem& ps) {
  ps.bursts = {{0, 1}};
  ps.startLifetime = {0.7, 0.9};
  ps.startSpeed = {1.8, 2.6};
  ps.startSize = {0.045, 0.06};
  ps.startColor = kBrass;
  ps.gravityModifier = 1;
  ps.coneAngle = 20;
  ps.shapeRadius = 0.005;
  ps.maxParticles = 24;
  ps.collision.enabled = true;
  ps.collision.collidesWith = CityLayout::kLineOfSightMask;
  ps.collision.bounce = 0.3;
  ps.collision.dampen = 0.3;
}

// The weapon object under the arm: its record, child 0 the shell emitter, child 1 the muzzle
// flash, then the model. Hidden until shooting mode shows it.
GameObject& Weapon(Scene& s, GameObject& arm, const WeaponTable& w, const Vec3& at, const Vec3& ejector,
                   const Vec3& muzzle, double flashSize) {
  GameObject& o = Child(s, w.name, arm, at);
  o.transform().SetLocalRotation(AlongArm());
  if (w.tag) o.SetTag(w.tag);
  auto& record = o.AddComponent<PELMO_WeaponSpecs>();
  record.weaponName = w.name;
  record.fireRate = w.fireRate;
  record.soundRate = w.soundRate;
  // Right and up, out of the ejection port.
  ShellCases(Emitter(Child(s, "Shells", o, ejector, {-45, 90, 0})));
  GameObject& flash = Child(s, "Muzzle", o, muzzle);
  MuzzleFlash(Emitter(flash), flashSize);
  // A white-hot core inside the flame; playing the muzzle plays it too.
  ParticleSystem& core = Emitter(Child(s, "Core", flash));
  core.bursts = {{0, 1}};
  core.startLifetime = {0.04, 0.05};
  core.startSpeed = {0, 0};
  core.startSize = {flashSize * 0.6, flashSize * 0.7};
  core.startColor = kFlashCore;
  core.simulationSpace = ParticleSpace::Local;
  core.maxParticles = 2;
  o.SetActive(false);
  return o;
}

GameObject& BuildPistol(Scene& s, GameObject& arm) {
  GameObject& o = Weapon(s, arm, kPistol, {0, kGrip, 0.02}, {0.03, 0.06, 0.07}, {0, 0.035, 0.2}, 0.22);
  Part(s, "Slide", o, {0, 0.035, 0.07}, {0.045, 0.055, 0.22}, kGunMetal);
  GameObject& grip = Part(s, "Grip", o, {0, -0.03, -0.01}, {0.04, 0.11, 0.055}, kGunGrip);
  grip.transform().SetLocalEulerAngles({-15, 0, 0});
  return o;
}

GameObject& BuildRifle(Scene& s, GameObject& arm) {
  GameObject& o = Weapon(s, arm, kRifle, {0, kGrip, 0.02}, {0.04, 0.06, 0.1}, {0, 0.04, 0.66}, 0.32);
  Part(s, "Receiver", o, {0, 0.03, 0.1}, {0.06, 0.09, 0.44}, kGunMetal);
  Part(s, "Barrel", o, {0, 0.045, 0.48}, {0.028, 0.028, 0.34}, kGunMetal);
  Part(s, "Stock", o, {0, 0.0, -0.2}, {0.05, 0.1, 0.24}, kGunGrip);
  Part(s, "Magazine", o, {0, -0.07, 0.14}, {0.04, 0.13, 0.07}, kGunGrip);
  return o;
}

// On the shoulder: the tube lies along the raised arm a hand's width above it, most of it
// ahead; the missile leaves from its mouth.
GameObject& BuildBazooka(Scene& s, GameObject& arm, const Prefab& missile) {
  GameObject& o = Weapon(s, arm, kBazooka, {0, -0.25, 0.17}, {0, 0, -0.62}, {0, 0, 0.62}, 0.5);
  Part(s, "Tube", o, {0, 0, 0.05}, {0.17, 0.62, 0.17}, kLauncherGreen, PrimitiveMesh::Cylinder)
      .transform()
      .SetLocalEulerAngles({90, 0, 0});
  Part(s, "MouthRing", o, {0, 0, 0.64}, {0.21, 0.05, 0.21}, kGunMetal, PrimitiveMesh::Cylinder)
      .transform()
      .SetLocalEulerAngles({90, 0, 0});
  Part(s, "Sight", o, {-0.11, 0.06, 0.1}, {0.05, 0.08, 0.14}, kGunMetal);
  Part(s, "Grip", o, {0, -0.12, -0.12}, {0.04, 0.12, 0.05}, kGunGrip);
  GameObject& mouth = Child(s, "Mouth", o, {0, 0, 0.7});
  auto* record = o.GetComponent<PELMO_WeaponSpecs>();
  record->weaponAmmo = missile;
  record->weaponSpawnPoint = &mouth.transform();
  return o;
}

// A limb's strike trigger: off until its blow is out (StrikeWindow); its own kinematic body
// keeps what it touches from being heard by the character's body.
GameObject& Striker(Scene& s, GameObject& limb, const char* name, const Vec3& at, const Vec3& size, double damage) {
  GameObject& o = Child(s, name, limb, at);
  o.SetLayer(fight::kLimbLayer);
  Rigidbody& body = o.AddComponent<Rigidbody>();
  body.isKinematic = true;
  body.useGravity = false;
  body.SetEnabled(false);
  BoxCollider& box = o.AddComponent<BoxCollider>();
  box.isTrigger = true;
  box.size = size;
  box.SetEnabled(false);
  o.AddComponent<PELMO_MeleeCombat>().meleeAttackDamageAmt = damage;
  AudioSource& hit = o.AddComponent<AudioSource>();
  hit.playOnEnable = false;
  hit.spatialBlend = 1;
  return o;
}

GameObject* Bone(GameObject& figure, const char* path) {
  GameObject* o = figure.FindChild(path);
  if (!o) figure.scene().engine().log().Error("fight: figure {} has no {}", figure.name(), path);
  return o;
}

}  // namespace

// ---- effects ----

Prefab ImpactEffect(Surface surface) {
  switch (surface) {
    case Surface::Concrete:
      // A puff of grey dust that hangs a moment, and chips that fall.
      return Prefab{"ConcreteImpact", [](Scene& s) -> GameObject& {
                      GameObject& o = s.CreateObject("ConcreteImpact");
                      o.transform().SetEulerAngles(kEffectTurn);
                      SelfRemoving(Burst(o, 12, {0.5, 0.9}, {0.5, 1.4}, {0.35, 0.7},
                                         Color::Rgb(200, 194, 182, 215), 0.05));
                      SelfRemoving(Burst(Child(s, "Chips", o), 10, {0.3, 0.5}, {2.5, 4.5}, {0.07, 0.13},
                                         Color::Rgb(112, 108, 100), 1.2));
                      return o;
                    }};
    case Surface::Dirt:
      // Dark clods thrown up high, under a slow brown cloud.
      return Prefab{"DirtImpact", [](Scene& s) -> GameObject& {
                      GameObject& o = s.CreateObject("DirtImpact");
                      o.transform().SetEulerAngles(kEffectTurn);
                      SelfRemoving(Burst(o, 8, {0.7, 1.0}, {0.4, 1.1}, {0.3, 0.55}, Color::Rgb(150, 120, 84, 190),
                                         0.1));
                      SelfRemoving(Burst(Child(s, "Clods", o), 14, {0.45, 0.7}, {2.5, 4.5}, {0.06, 0.12},
                                         Color::Rgb(88, 64, 40), 1.5));
                      return o;
                    }};
    case Surface::Wood:
      // Pale splinters and a little sawdust.
      return Prefab{"WoodImpact", [](Scene& s) -> GameObject& {
                      GameObject& o = s.CreateObject("WoodImpact");
                      o.transform().SetEulerAngles(kEffectTurn);
                      SelfRemoving(Burst(o, 12, {0.45, 0.7}, {2.0, 4.5}, {0.05, 0.1}, Color::Rgb(206, 160, 104),
                                         1.2));
                      SelfRemoving(Burst(Child(s, "Sawdust", o), 5, {0.3, 0.5}, {0.3, 0.8}, {0.16, 0.3},
                                         Color::Rgb(176, 146, 104, 170), 0.1));
                      return o;
                    }};
    case Surface::Metal:
      // Quick hot sparks round a white flash.
      return Prefab{"MetalImpact", [](Scene& s) -> GameObject& {
                      GameObject& o = s.CreateObject("MetalImpact");
                      o.transform().SetEulerAngles(kEffectTurn);
                      SelfRemoving(Burst(o, 16, {0.15, 0.35}, {4.0, 8.0}, {0.03, 0.06},
                                         Color::Rgb(255, 222, 130), 1.0));
                      SelfRemoving(Burst(Child(s, "Flash", o), 2, {0.05, 0.07}, {0, 0.1}, {0.3, 0.4}, kFlashCore,
                                         0));
                      return o;
                    }};
  }
  return {};
}

Prefab BloodEffect() {
  return Prefab{"BloodHit", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("BloodHit");
                  o.transform().SetEulerAngles(kEffectTurn);
                  SelfRemoving(Burst(o, 16, {0.4, 0.7}, {1.5, 3.5}, {0.04, 0.09}, Color::Rgb(140, 12, 14), 1.5));
                  SelfRemoving(Burst(Child(s, "Mist", o), 4, {0.25, 0.4}, {0.2, 0.6}, {0.2, 0.35},
                                     Color::Rgb(170, 30, 30, 150), 0.2));
                  return o;
                }};
}

Prefab ExplosionEffect() {
  return Prefab{"Explosion", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Explosion");
                  // Smoke lasts longest: the object goes with its last puff (and after the two
                  // seconds the missiles and wrecks give their blasts at the latest). It rises a
                  // moment after the fire, so it does not hide the fireball's first flash.
                  ParticleSystem& smoke = SelfRemoving(
                      Burst(o, 26, {1.2, 1.7}, {1.2, 3.0}, {1.3, 2.6}, Color::Rgb(74, 68, 64, 205), -0.15));
                  smoke.bursts = {{0.12, 26}};
                  smoke.duration = 0.3;
                  smoke.shapeRadius = 0.8;
                  SelfRemoving(Burst(Child(s, "Fireball", o), 30, {0.35, 0.7}, {3.0, 7.0}, {1.0, 2.1},
                                     Color::Rgb(244, 108, 24), -0.3))
                      .shapeRadius = 0.5;
                  SelfRemoving(Burst(Child(s, "Flame", o), 26, {0.25, 0.5}, {2.0, 5.0}, {0.7, 1.5},
                                     Color::Rgb(255, 226, 130), -0.3))
                      .shapeRadius = 0.4;
                  SelfRemoving(Burst(Child(s, "Core", o), 8, {0.18, 0.32}, {0.5, 1.5}, {1.8, 2.8}, kFlashCore, 0));
                  SelfRemoving(Burst(Child(s, "Sparks", o), 26, {0.3, 0.6}, {8.0, 14.0}, {0.05, 0.08},
                                     Color::Rgb(255, 204, 96), 0.6));
                  ParticleSystem& debris = SelfRemoving(Burst(Child(s, "Debris", o), 18, {0.8, 1.3}, {6.0, 11.0},
                                                              {0.1, 0.18}, Color::Rgb(36, 32, 30), 1.0));
                  debris.collision.enabled = true;
                  debris.collision.collidesWith = CityLayout::kLineOfSightMask;
                  debris.collision.bounce = 0.25;
                  debris.collision.dampen = 0.4;
                  GameObject& flash = Child(s, "Flash", o, {0, 1, 0});
                  Light& light = flash.AddComponent<Light>();
                  light.type = LightType::Point;
                  light.color = Color::Rgb(255, 170, 80);
                  light.intensity = 4;
                  light.range = 16;
                  flash.AddComponent<FadeLight>().seconds = 0.6;
                  AudioSource& boom = o.AddComponent<AudioSource>();
                  if (AudioClipPtr clip = Clip(Sound::Explosion)) boom.clip = clip;
                  boom.playOnEnable = true;
                  boom.spatialBlend = 1;
                  boom.minDistance = 8;
                  boom.maxDistance = 300;
                  return o;
                }};
}

Prefab MissilePrefab() {
  return Prefab{"Missile", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Missile");
                  // Neither the bullets' rays nor the cameras see it; it flies straight and fast.
                  o.SetLayer(kIgnoreRaycastLayer);
                  Rigidbody& body = o.AddComponent<Rigidbody>();
                  body.mass = 1;
                  body.useGravity = false;
                  body.constraints = kFreezeRotation;
                  body.collisionDetection = CollisionDetection::Continuous;
                  o.AddComponent<SphereCollider>().radius = 0.12;
                  auto& mover = o.AddComponent<PELMO_MissileMover>();
                  mover.Lifetime = 4;
                  mover.Speed = 70;  // the impulse on its 1 kg: 70 units a second
                  mover.collisionEffect = ExplosionEffect();
                  Part(s, "Body", o, {0, 0, 0}, {0.11, 0.24, 0.11}, kLauncherGreen, PrimitiveMesh::Cylinder)
                      .transform()
                      .SetLocalEulerAngles({90, 0, 0});
                  Part(s, "Nose", o, {0, 0, 0.25}, {0.12, 0.12, 0.16}, Color::Rgb(170, 40, 30),
                       PrimitiveMesh::Sphere);
                  Part(s, "Fins", o, {0, 0, -0.2}, {0.3, 0.02, 0.1}, kGunMetal);
                  // Behind it: a flame that moves with it and a trail that stays.
                  ParticleSystem& flame = Emitter(Child(s, "Flame", o, {0, 0, -0.26}, {0, 180, 0}));
                  flame.playOnEnable = true;
                  flame.loop = true;
                  flame.duration = 1;
                  flame.emissionRate = 60;
                  flame.startLifetime = {0.05, 0.09};
                  flame.startSpeed = {2, 4};
                  flame.startSize = {0.14, 0.24};
                  flame.startColor = Color::Rgb(255, 190, 80);
                  flame.coneAngle = 10;
                  flame.shapeRadius = 0.02;
                  flame.simulationSpace = ParticleSpace::Local;
                  flame.maxParticles = 16;
                  ParticleSystem& trail = Emitter(Child(s, "Trail", o, {0, 0, -0.3}, {0, 180, 0}));
                  trail.playOnEnable = true;
                  trail.loop = true;
                  trail.duration = 1;
                  trail.emissionRate = 70;
                  trail.startLifetime = {0.7, 1.1};
                  trail.startSpeed = {0.2, 0.6};
                  trail.startSize = {0.18, 0.36};
                  trail.startColor = Color::Rgb(214, 210, 204, 170);
                  trail.gravityModifier = -0.05;
                  trail.coneAngle = 20;
                  trail.shapeRadius = 0.04;
                  trail.maxParticles = 90;
                  // The launch: a puff of smoke left at the tube's mouth.
                  ParticleSystem& puff = Burst(Child(s, "LaunchPuff", o), 14, {0.4, 0.8}, {1, 3}, {0.25, 0.5},
                                               Color::Rgb(204, 200, 194, 190), -0.05);
                  puff.playOnEnable = true;
                  puff.shape = ParticleShape::Sphere;
                  puff.shapeRadius = 0.1;
                  return o;
                }};
}

// ---- the characters ----

game_b::PELMO_PlayerController& ArmCharacter(Scene& s, GameObject& figure, game_b::PELMO_PlayerCamera& camera) {
  auto& c = figure.AddComponent<PELMO_PlayerController>();
  c.playerCam = &camera;
  c.mainCharacter = &figure.transform();
  // The spine follows the camera's pitch, so the raised arms aim where the crosshair is.
  c.rotateUpperBody = true;
  c.bulletDamage = kBulletDamage;
  c.ps_Concrete = ImpactEffect(Surface::Concrete);
  c.ps_Dirt = ImpactEffect(Surface::Dirt);
  c.ps_Wood = ImpactEffect(Surface::Wood);
  c.ps_Metal = ImpactEffect(Surface::Metal);
  c.dummyUperRotation = &Child(s, "AimDummy", figure, {0, 1.4, 0}).transform();
  c.targetHitPoint = &Child(s, "TargetHitPoint", figure, {0, 1.3, 0}).transform();
  if (GameObject* spine = Bone(figure, "Hips/Spine")) c.playerUperBody = &spine->transform();

  auto& window = figure.AddComponent<StrikeWindow>();
  if (GameObject* arm = Bone(figure, "Hips/Spine/ArmR")) {
    c.weaponsList = {&BuildPistol(s, *arm).transform(), &BuildRifle(s, *arm).transform(),
                     &BuildBazooka(s, *arm, MissilePrefab()).transform()};
    GameObject& fist = Striker(s, *arm, "Fist", {0, kGrip, 0}, {0.16, 0.24, 0.16}, kPunchDamage);
    window.strikers.emplace_back(fist.GetComponent<BoxCollider>());
    window.limbs.emplace_back("ArmR");
  }
  if (GameObject* leg = Bone(figure, "Hips/LegR")) {
    GameObject& foot = Striker(s, *leg, "Foot", {0, -0.86, 0.06}, {0.18, 0.16, 0.32}, kKickDamage);
    window.strikers.emplace_back(foot.GetComponent<BoxCollider>());
    window.limbs.emplace_back("LegR");
  }
  // The fighting levels switch it on.
  c.SetEnabled(false);
  return c;
}

// ---- the enemy car ----

GameObject& BuildEnemyCar(Scene& s, GameObject& parent, const std::string& name, const Vec3& at, double heading,
                          Color paint) {
  GameObject& car = s.CreateObject(name, &parent);
  car.SetLayer(fight::kEnemyCarBodyLayer);
  car.transform().SetPosition(at);
  car.transform().SetEulerAngles({0, heading, 0});
  Rigidbody& body = car.AddComponent<Rigidbody>();
  body.mass = 600;
  body.angularDrag = 0.3;
  BoxCollider& chassis = car.AddComponent<BoxCollider>();
  chassis.size = {1.76, 1.0, 4.2};
  chassis.center = {0, 0.5, 0};
  MapMarker& marker = car.AddComponent<MapMarker>();
  marker.icon = "enemy";
  marker.color = Color::Rgb(230, 50, 40);

  // Child 0: the body whose look the wreck swaps for the burnt one.
  MakeShape(s, "Body", PrimitiveMesh::Box, {0, 0.62, 0}, {1.8, 0.8, 4.3}, paint, &car);
  GameObject& cabin = MakeShape(s, "Cabin", PrimitiveMesh::Box, {0, 1.3, -0.25}, {1.6, 0.56, 2.2},
                                Color::Rgb(36, 44, 54), &car);
  cabin.SetLayer(fight::kEnemyCarShellLayer);
  cabin.AddComponent<BoxCollider>();
  // A shell a little outside the chassis, so a bullet anywhere on the car takes its toll.
  GameObject& shell = Child(s, "Shell", car, {0, 0.62, 0});
  shell.SetLayer(fight::kEnemyCarShellLayer);
  shell.AddComponent<BoxCollider>().size = {1.84, 0.84, 4.34};
  for (int k = 0; k < 4; ++k) {
    const double x = (k & 1) ? 0.82 : -0.82, z = (k & 2) ? 1.35 : -1.35;
    MakeShape(s, "Wheel", PrimitiveMesh::Cylinder, {x, 0.34, z}, {0.68, 0.1, 0.68}, Color::Rgb(22, 22, 24), &car)
        .transform()
        .SetLocalEulerAngles({0, 0, 90});
  }
  for (double x : {-0.6, 0.6}) {
    GameObject& lamp =
        MakeShape(s, "Headlight", PrimitiveMesh::Box, {x, 0.72, 2.16}, {0.34, 0.14, 0.04}, Color::Rgb(214, 208, 180), &car);
    lamp.GetComponent<MeshRenderer>()->castShadows = false;
  }

  auto& wreck = car.AddComponent<PELMO_DestroyEnemyCars>();
  wreck.blast = ExplosionEffect();
  wreck.damageMat.color = Color::Rgb(34, 30, 28);
  wreck.damageMat.texture = "asphalt";
  // The doors and the bonnet come off: solid and loose only once the car is wrecked.
  const Color panel = Color::Rgb(static_cast<int>(paint.r * 230), static_cast<int>(paint.g * 230),
                                 static_cast<int>(paint.b * 230));
  struct PanelSpot {
    const char* name;
    Vec3 at, size;
  };
  const PanelSpot panels[] = {{"DoorL", {-0.93, 0.72, 0.1}, {0.06, 0.56, 1.2}},
                              {"DoorR", {0.93, 0.72, 0.1}, {0.06, 0.56, 1.2}},
                              {"Bonnet", {0, 1.05, 1.42}, {1.6, 0.05, 1.3}}};
  for (const PanelSpot& p : panels) {
    GameObject& part = MakeShape(s, p.name, PrimitiveMesh::Box, p.at, p.size, panel, &car);
    BoxCollider& box = part.AddComponent<BoxCollider>();
    box.SetEnabled(false);
    Rigidbody& loose = part.AddComponent<Rigidbody>();
    loose.isKinematic = true;
    loose.mass = 4;
    wreck.destroyChildren.emplace_back(&part);
  }
  return car;
}

// ---- keys ----

namespace {

struct FightKeys {
  bool mapped = false;  // per engine: the key map outlives the scenes
};

constexpr std::pair<const char*, const char*> kFightKeys[] = {
    {"Punch", "V"}, {"Kick", "B"}, {"RollJump", "Left Ctrl"}, {"SwitchWeapon", "Q"}, {"ShowShootingMode", "Mouse 1"}};

}  // namespace

void MapFightKeys(Engine& engine) {
  VirtualButtons* buttons = VirtualButtonsOf(engine);
  if (!buttons) {
    engine.log().Warn("fight: no virtual buttons; the fight's keys are not mapped");
    return;
  }
  for (const auto& [button, key] : kFightKeys) buttons->Register(button);
  buttons->Register(fight::kJump);
  buttons->Register(fight::kFireBullet);
  buttons->Register(fight::kFireMissile);
  // The aim's look stick (touch mode); the look area drives the camera, so it reads 0 unless held.
  if (JoystickAxes* stick = JoystickOf(engine)) {
    stick->Register(fight::kAimStickX);
    stick->Register(fight::kAimStickY);
  }
  FightKeys& done = engine.appScene().Values<FightKeys>();
  if (done.mapped) return;
  done.mapped = true;
  const Input* in = InputOf(engine);
  for (const auto& [button, key] : kFightKeys) {
    if (in && !in->IsKeyName(key)) engine.log().Warn("fight: '{}' is not a key name; {} gets no key", key, button);
    buttons->MapKey(button, key);
  }
}

// ---- StrikeWindow ----

void StrikeWindow::OpenStrike(const std::string& limb) {
  bool found = false;
  for (size_t i = 0; i < strikers.size() && i < limbs.size(); ++i) {
    Collider* trigger = strikers[i].get();
    if (limbs[i] != limb || !trigger) continue;
    found = true;
    // The body first, so the trigger is its own and not the character's.
    if (Rigidbody* body = trigger->gameObject().GetComponent<Rigidbody>()) body->SetEnabled(true);
    trigger->SetEnabled(true);
  }
  if (!found) log().Warn("StrikeWindow: {} has no strike trigger on {}", gameObject().Path(), limb);
  ScheduleCall("CloseStrike", kLongestWindow);
}

void StrikeWindow::CloseStrike() {
  CancelScheduled("CloseStrike");
  for (const Ref<Collider>& r : strikers) {
    Collider* trigger = r.get();
    if (!trigger) continue;
    trigger->SetEnabled(false);
    if (Rigidbody* body = trigger->gameObject().GetComponent<Rigidbody>()) body->SetEnabled(false);
  }
}

void StrikeWindow::Describe(ClassBuilder<StrikeWindow>& c) {
  c.Field("strikers", &StrikeWindow::strikers);
  c.Op("OpenStrike", &StrikeWindow::OpenStrike).Op("CloseStrike", &StrikeWindow::CloseStrike);
}

// ---- MouseFire ----

void MouseFire::OnFrame() {
  VirtualButtons* buttons = VirtualButtonsOf(engine());
  const Input* in = InputOf(engine());
  if (!buttons || !in) return;
  std::string want;
  const bool aiming = shootingControls && shootingControls->activeSelf();
  if (buttons->scheme() == ControlScheme::Simple && aiming && in->GetKey(kMouseKey)) {
    if (missileFireBtn && missileFireBtn->activeSelf()) {
      want = fight::kFireMissile;
    } else if (bulletFireBtn && bulletFireBtn->activeSelf()) {
      want = fight::kFireBullet;
    }
  }
  if (want == held_) return;
  Let();
  if (want.empty()) return;
  buttons->Press(want);
  held_ = std::move(want);
}

void MouseFire::Let() {
  if (held_.empty()) return;
  if (VirtualButtons* buttons = VirtualButtonsOf(engine())) buttons->Release(held_);
  held_.clear();
}

void MouseFire::Describe(ClassBuilder<MouseFire>& c) {
  c.Field("shootingControls", &MouseFire::shootingControls)
      .Field("bulletFireBtn", &MouseFire::bulletFireBtn)
      .Field("missileFireBtn", &MouseFire::missileFireBtn);
}

// ---- AimFraming ----

void AimFraming::OnCreate() {
  camera_ = GetComponent<game_b::PELMO_PlayerCamera>();
  if (const game_b::PELMO_PlayerCamera* cam = camera_.get()) {
    restOffset_ = cam->targetOffset;
    restDistance_ = cam->cameraDistance;
  } else {
    log().Warn("AimFraming: {} has no on-foot follow camera to frame", gameObject().Path());
  }
}

void AimFraming::OnFrame() {
  game_b::PELMO_PlayerCamera* cam = camera_.get();
  if (!cam) return;
  const game_b::PELMO_GameManager* m = game_b::PELMO_GameManager::instance.get();
  const GameObject* player = m ? m->activePlayer.get() : nullptr;
  const auto* fighter = player ? player->GetComponent<PELMO_PlayerController>() : nullptr;
  const double goal = fighter && fighter->shootModeStatus ? 1 : 0;
  if (amount_ == goal) return;
  const double step = blendTime > 0 ? time().frameTime() / blendTime : 1;
  amount_ = goal > amount_ ? std::min(goal, amount_ + step) : std::max(goal, amount_ - step);
  const double k = math::SmoothStep(0, 1, amount_);
  cam->targetOffset = restOffset_ + (aimOffset - restOffset_) * k;
  cam->cameraDistance = restDistance_ + (aimDistance - restDistance_) * k;
}

void AimFraming::Describe(ClassBuilder<AimFraming>& c) {
  c.Field("aimOffset", &AimFraming::aimOffset)
      .Field("aimDistance", &AimFraming::aimDistance)
      .Field("blendTime", &AimFraming::blendTime);
}

// ---- FightingLevel ----

void FightingLevel::OnEnable() {
  for (const Ref<PELMO_PlayerController>& f : fighters)
    if (PELMO_PlayerController* c = f.get()) c->SetEnabled(true);
  HandOutSounds();
  if (GameObject* hud = fightControls.get()) hud->SetActive(true);
  if (GameObject* walk = walkActions.get()) walk->SetActive(false);
}

void FightingLevel::OnDisable() {
  for (const Ref<PELMO_PlayerController>& f : fighters)
    if (PELMO_PlayerController* c = f.get()) c->SetEnabled(false);
  if (GameObject* hud = fightControls.get()) hud->SetActive(false);
  if (GameObject* walk = walkActions.get()) walk->SetActive(true);
}

// The sounds are made when a fighting level starts, not with the scene: the other levels never
// pay for them.
void FightingLevel::HandOutSounds() {
  for (const Ref<PELMO_PlayerController>& f : fighters) {
    PELMO_PlayerController* c = f.get();
    if (!c) continue;
    for (const Ref<Transform>& w : c->weaponsList) {
      PELMO_WeaponSpecs* record = w ? w->gameObject().GetComponent<PELMO_WeaponSpecs>() : nullptr;
      if (!record) continue;
      const auto it = std::find_if(std::begin(kWeapons), std::end(kWeapons),
                                   [record](const WeaponTable* t) { return record->weaponName == t->name; });
      if (it == std::end(kWeapons)) {
        warnings_.Warn(log(), record->weaponName, "FightingLevel: no sound for weapon {}", record->weaponName);
        continue;
      }
      record->bulletSFX = Clip((*it)->shot);
    }
    for (PELMO_MeleeCombat* m : c->gameObject().GetComponentsInChildren<PELMO_MeleeCombat>(true))
      m->kickHit_SFX = Clip(kStrikeSound);
  }
  // The blasts' sound, made now rather than at the first blast.
  Clip(Sound::Explosion);
}

void FightingLevel::OnStart() {
  game_b::PELMO_GameManager* m = game_b::PELMO_GameManager::instance.get();
  GameObject* player = m ? m->activePlayer.get() : nullptr;
  if (!player) {
    log().Warn("FightingLevel: {} has no player to start at its spot", gameObject().name());
    return;
  }
  player->transform().SetPosition(playerStart);
  player->transform().SetEulerAngles({0, playerHeading, 0});
  PlaceGunmen(player->transform());
  if (Rigidbody* body = player->GetComponent<Rigidbody>()) body->SetVelocity({0, 0, 0});
  // The follow camera starts behind the player, looking the same way.
  if (game_b::PELMO_PlayerCamera* cam = m->mainPlayerCam.get()) {
    cam->x = playerHeading;
    cam->xSmooth = playerHeading;
  }
}

void FightingLevel::PlaceGunmen(Transform& player) {
  if (gunmanSpots.empty()) return;
  GameObject& parent = gameObject().scene().CreateObject("Gunmen", &gameObject());
  for (size_t i = 0; i < gunmanSpots.size(); ++i) {
    const GunmanSetup setup{&player, hud, static_cast<int>(i)};
    const bool a = i % 2 == 0;
    const Prefab kind = a ? GunmanAPrefab(setup) : GunmanBPrefab(setup);
    // Named before its creation, so its health bar carries its own name.
    const std::string name = fmt::format("Gunman{}{}", a ? 'A' : 'B', i);
    const Prefab named{name, [kind, name](Scene& s) -> GameObject& {
                         GameObject& g = kind.build(s);
                         g.SetName(name);
                         return g;
                       }};
    engine().Instantiate(named, gunmanSpots[i].at, math::Euler(0, gunmanSpots[i].heading, 0), &parent);
  }
}

std::string FightingLevel::ObjectiveText() const {
  const game_b::PELMO_GameManager* m = game_b::PELMO_GameManager::instance.get();
  if (!m) return {};
  if (m->levelWon()) return kWonText;
  const GameObject* live = m->activeObjective.get();
  for (const ObjectiveName& o : objectives) {
    const GameObject* objective = o.objective.get();
    if (!objective || objective != live) continue;
    if (o.countsParts) return fmt::format("{}  {}/{}", o.title, m->subObjCounter, objective->childCount());
    if (!o.countsWrecks) return o.title;
    int wrecked = 0;
    for (int i = 0; i < objective->childCount(); ++i) {
      const GameObject* car = objective->GetChild(i);
      const auto* d = car ? car->GetComponent<PELMO_DestroyEnemyCars>() : nullptr;
      if (d && d->dead) ++wrecked;
    }
    return fmt::format("{}  {}/{}", o.title, wrecked, objective->childCount());
  }
  return {};
}

void FightingLevel::OnFrame() {
  Text* label = objectiveLabel.get();
  if (!label) return;
  std::string text = ObjectiveText();
  if (label->text != text) label->text = std::move(text);
}

void FightingLevel::Describe(ClassBuilder<FightingLevel>& c) {
  c.Field("fighters", &FightingLevel::fighters)
      .Field("fightControls", &FightingLevel::fightControls)
      .Field("walkActions", &FightingLevel::walkActions)
      .Field("objectiveLabel", &FightingLevel::objectiveLabel)
      .Field("playerStart", &FightingLevel::playerStart)
      .Field("playerHeading", &FightingLevel::playerHeading);
}

}  // namespace lw::content
