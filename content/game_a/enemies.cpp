#include "content/game_a/enemies.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/game_a/weapons.h"
#include "game_a/world/enemies.h"
#include "game_a/world/projectiles.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "shell/death_voices.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace lw::content::game_a {

namespace {

using ::lw::game_a::KAVO_AICarWaypoints;
using ::lw::game_a::KAVO_CarDamage;
using ::lw::game_a::KAVO_EnemyBulletMover;
using ::lw::game_a::KAVO_EnemyFireGrounded;
using ::lw::game_a::KAVO_EnemyHeliShooter;
using ::lw::game_a::KAVO_MissileMover;

constexpr int kRocketLayer = 15;
constexpr int kPlayerMissileLayer = 13;
constexpr Color kEnemyRed = Color::Rgb(214, 40, 36);

GameObject& Part(Scene& s, const char* name, GameObject& parent, const Vec3& at, const Vec3& size, Color c,
                 PrimitiveMesh mesh = PrimitiveMesh::Box) {
  return MakeShape(s, name, mesh, at, size, c, &parent);
}

// The bar over a gunman's head: its fill shrinks with the gunman's health (the UI has no
// world-space canvases, so the bar is two thin boxes).
class GunmanHealthBar final : public Behaviour {
  LW_BEHAVIOUR(GunmanHealthBar)
 public:
  Ref<KAVO_EnemyFireGrounded> gunman;
  Ref<Transform> fill;
  double full = enemy_tuning::kGunmanHealth;
  void OnFrame() override {
    KAVO_EnemyFireGrounded* g = gunman.get();
    Transform* f = fill.get();
    if (!g || !f || !(full > 0)) return;
    const double share = std::clamp(g->enemyHealth / full, 0.0, 1.0);
    f->SetLocalScale({0.8 * share, 0.08, 0.02});
    f->SetLocalPosition({-0.4 * (1 - share), 0, -0.01});
  }
  static void Describe(ClassBuilder<GunmanHealthBar>& c) { c.Field("full", &GunmanHealthBar::full); }
};

// A wrecked car's driver lets go: the wreck rolls out on its drag while it waits to be removed.
class StopWhenWrecked final : public Behaviour {
  LW_BEHAVIOUR(StopWhenWrecked)
 public:
  void OnFrame() override {
    const auto* damage = GetComponent<KAVO_CarDamage>();
    auto* driver = GetComponent<KAVO_AICarWaypoints>();
    if (damage && driver && damage->dead && driver->canMove) driver->canMove = false;
  }
  static void Describe(ClassBuilder<StopWhenWrecked>&) {}
};

// Spins a rotor about its own up axis.
class Spin final : public Behaviour {
  LW_BEHAVIOUR(Spin)
 public:
  double degreesPerSecond = 900;
  void OnFrame() override { transform().Rotate({0, degreesPerSecond * time().frameTime(), 0}, Space::Self); }
  static void Describe(ClassBuilder<Spin>& c) { c.Field("degreesPerSecond", &Spin::degreesPerSecond); }
};

// Flies a gunship round a level circle of `radius` at a steady `speed`, anticlockwise seen from
// above, its nose along the way. It stands on its circle at `angle` when it starts, so the centre
// is taken then, a radius back from where it stands (a scene that moves it before it first flies
// moves its circle with it). The body is kinematic, so the pose is set each physics step; the
// shooter on its child keeps turning to the player on its own. A gunship whose shooter is down
// stops where it is (it falls out of the group half a second later).
class CircleStand final : public Behaviour {
  LW_BEHAVIOUR(CircleStand)
 public:
  Vec3 centre{0, 0, 0};
  double radius = 14;
  double speed = 8;  // units per second along the circle
  double angle = 0;  // radians round the centre, 0 to the east (+x)
  Ref<KAVO_EnemyHeliShooter> shooter;

  void OnStart() override {
    centre = transform().position() - Vec3{radius * std::cos(angle), 0, radius * std::sin(angle)};
  }
  void OnPhysicsStep() override {
    const KAVO_EnemyHeliShooter* s = shooter.get();
    if (!s || s->dead || !(radius > 0) || !std::isfinite(speed)) return;
    angle = std::remainder(angle + speed / radius * time().dt(), 2 * kPi);
    const double c = std::cos(angle), n = std::sin(angle);
    transform().SetPosition(centre + Vec3{radius * c, 0, radius * n});
    // Anticlockwise from above, the way ahead is (-sin, 0, cos).
    transform().SetRotation(math::LookRotation(Vec3{-n, 0, c}, kVecUp, transform().rotation()));
  }
  static void Describe(ClassBuilder<CircleStand>& c) {
    c.Field("radius", &CircleStand::radius).Field("speed", &CircleStand::speed).Field("angle", &CircleStand::angle);
  }
};

std::shared_ptr<AnimatorController> GunmanController() {
  static const std::shared_ptr<AnimatorController> made = [] {
    auto c = std::make_shared<AnimatorController>("KavoGunman");
    c->AddBool("Shoot");
    c->AddTrigger("Dead");
    c->AddTrigger("HitByCar");
    AnimatorLayer& base = c->AddLayer("Base Layer");
    base.defaultState = "Idle";
    base.AddState("Idle", 2, true, PoseId::Idle);
    base.AddState("Shoot", 1, true, PoseId::Aim);
    base.AddState("Death", 1.2, false, PoseId::Death);
    base.AddAnyStateTransition("Death").If("Dead").NoSelf().Duration(0.1);
    base.AddAnyStateTransition("Death").If("HitByCar").NoSelf().Duration(0.05);
    base.AddTransition("Idle", "Shoot").If("Shoot").Duration(0.15);
    base.AddTransition("Shoot", "Idle").IfNot("Shoot").Duration(0.25);
    return c;
  }();
  return made;
}

Prefab EnemyBullet() {
  return Prefab{"EnemyBullet", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("EnemyBullet");
                  o.SetLayer(kEnemyShotLayer);
                  Rigidbody& b = o.AddComponent<Rigidbody>();
                  b.mass = 3.2;  // 80 / 3.2: 25 units per second, a streak the player can see
                  b.useGravity = false;
                  o.AddComponent<SphereCollider>().radius = 0.06;
                  o.AddComponent<KAVO_EnemyBulletMover>().Lifetime = 2;
                  GameObject& t = Part(s, "Tracer", o, {0, 0, -0.15}, {0.05, 0.05, 0.4}, Color::Rgb(255, 214, 110),
                                       PrimitiveMesh::Sphere);
                  t.GetComponent<MeshRenderer>()->material.emissive = true;
                  t.GetComponent<MeshRenderer>()->castShadows = false;
                  return o;
                }};
}

Prefab Rocket() {
  return Prefab{"Rocket", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("Rocket");
                  o.SetLayer(kRocketLayer);
                  Rigidbody& b = o.AddComponent<Rigidbody>();
                  b.mass = 3;
                  b.useGravity = false;
                  o.AddComponent<SphereCollider>().radius = 0.15;
                  auto& m = o.AddComponent<KAVO_MissileMover>();
                  m.Lifetime = 5;
                  m.collisionEffect = ExplosionEffect();
                  Part(s, "Body", o, {0, 0, 0}, {0.12, 0.3, 0.12}, Color::Rgb(200, 200, 196), PrimitiveMesh::Cylinder)
                      .transform()
                      .SetLocalEulerAngles({90, 0, 0});
                  // A long bright exhaust and its glow, so a rocket on its way reads from far off.
                  GameObject& flame = Part(s, "Flame", o, {0, 0, -0.7}, {0.28, 0.28, 1.0}, Color::Rgb(255, 150, 50),
                                           PrimitiveMesh::Sphere);
                  flame.GetComponent<MeshRenderer>()->material.emissive = true;
                  flame.GetComponent<MeshRenderer>()->castShadows = false;
                  Light& glow = flame.AddComponent<Light>();
                  glow.color = Color::Rgb(255, 150, 50);
                  glow.range = 8;
                  glow.intensity = 2;
                  AudioSource& whoosh = o.AddComponent<AudioSource>();
                  whoosh.clip = Clip(Sound::BazookaLaunch);
                  whoosh.spatialBlend = 1;
                  whoosh.minDistance = 6;
                  whoosh.maxDistance = 200;
                  return o;
                }};
}

}  // namespace

GameObject& BuildKavoGunman(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading) {
  const FigureLook look{Color::Rgb(52, 56, 50), Color::Rgb(28, 28, 32), Color::Rgb(196, 150, 112),
                        Color::Rgb(120, 24, 20)};
  GameObject& g = MakeFigure(s, name.c_str(), look, &group);
  g.SetTag("Enemy");
  g.SetLayer(kGunmanLayer);
  g.transform().SetPosition(at);
  g.transform().SetEulerAngles({0, heading, 0});
  CapsuleCollider& capsule = g.AddComponent<CapsuleCollider>();
  capsule.height = 1.8;
  capsule.radius = 0.35;
  capsule.center = {0, 0.9, 0};
  g.AddComponent<Animator>().controller = GunmanController();
  AudioSource& audio = g.AddComponent<AudioSource>();
  audio.playOnEnable = false;
  audio.spatialBlend = 1;
  audio.minDistance = 5;
  audio.maxDistance = 120;
  auto& e = g.AddComponent<KAVO_EnemyFireGrounded>();
  e.bullet = EnemyBullet();
  e.fireRate = enemy_tuning::kGunmanFireRate;
  e.fireRateSound = enemy_tuning::kGunmanFireRate;
  e.gunSound = Clip(Sound::RifleShot);
  e.maxRange = enemy_tuning::kGunmanRange * enemy_tuning::kGunmanRange;
  e.enemyHealth = enemy_tuning::kGunmanHealth;
  e.destroyEnemyAfterDeathIn = 3;
  // The gun in the right hand, and the muzzle ahead of the body so a bullet never starts inside it.
  GameObject* arm = g.FindChild(kFigureRightArm);
  GameObject& gun = Part(s, "Gun", arm ? *arm : g, {0, -0.62, 0.12}, {0.06, 0.07, 0.55}, Color::Rgb(30, 30, 34));
  (void)gun;
  GameObject& muzzle = s.CreateObject("Muzzle", &g);
  muzzle.transform().SetLocalPosition({0.22, 1.35, 0.75});
  e.bulletSpawnLocation = &muzzle.transform();
  GameObject& flash = Part(s, "MuzzleGlow", muzzle, {0, 0, 0}, {0.08, 0.08, 0.08}, Color::Rgb(255, 210, 120),
                           PrimitiveMesh::Sphere);
  flash.GetComponent<MeshRenderer>()->material.emissive = true;
  // The health bar over the head.
  GameObject& bar = s.CreateObject("HealthBar", &g);
  bar.transform().SetLocalPosition({0, 2.15, 0});
  Part(s, "Back", bar, {0, 0, 0}, {0.84, 0.12, 0.015}, Color::Rgb(20, 20, 20));
  GameObject& fill = Part(s, "Fill", bar, {0, 0, -0.01}, {0.8, 0.08, 0.02}, kEnemyRed);
  fill.GetComponent<MeshRenderer>()->material.emissive = true;
  auto& hb = bar.AddComponent<GunmanHealthBar>();
  hb.gunman = &e;
  hb.fill = &fill.transform();
  e.mainCanvas = &bar;
  return g;
}

GameObject& BuildKavoEnemyCar(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double heading) {
  GameObject& car = s.CreateObject(name, &group);
  car.SetTag("car");
  car.transform().SetPosition(at);
  car.transform().SetEulerAngles({0, heading, 0});
  BoxCollider& box = car.AddComponent<BoxCollider>();
  box.size = {2.0, 1.5, 4.4};
  box.center = {0, 0.85, 0};
  // Child 0 is the body the wreck animation throws about.
  GameObject& body = s.CreateObject("Body", &car);
  const Color paint = Color::Rgb(32, 34, 30);
  Part(s, "Hull", body, {0, 0.65, 0}, {2.0, 0.7, 4.4}, paint);
  Part(s, "Cabin", body, {0, 1.25, -0.2}, {1.8, 0.55, 2.2}, Color::Rgb(24, 26, 28));
  Part(s, "Plate", body, {0, 0.8, 2.21}, {1.6, 0.35, 0.05}, Color::Rgb(90, 20, 18));
  for (int i = 0; i < 4; ++i) {
    GameObject& w = Part(s, "Wheel", body, {i % 2 ? 0.95 : -0.95, 0.38, i < 2 ? 1.35 : -1.35}, {0.76, 0.28, 0.76},
                         Color::Rgb(14, 14, 14), PrimitiveMesh::Cylinder);
    w.transform().SetLocalEulerAngles({0, 0, 90});
  }
  LegacyAnimation& wreck = body.AddComponent<LegacyAnimation>();
  LegacyClip& clip = wreck.AddClip("Wreck", 0.8);
  clip.moveBy = {0, 0.6, 0};
  clip.turnBy = {8, 0, 25};
  auto& d = car.AddComponent<KAVO_CarDamage>();
  d.health = enemy_tuning::kCarHealth;
  d.blast = ExplosionEffect();
  return car;
}

std::vector<Ref<Transform>> BuildCarRoute(Scene& s, const char* name, const std::vector<Vec3>& loop, double side) {
  GameObject& root = s.CreateObject(name);
  std::vector<Ref<Transform>> route;
  const size_t n = loop.size();
  route.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // The way here: from the point before to the point after; its right-hand side is (z, 0, -x).
    const Vec3 way = loop[(i + 1) % n] - loop[(i + n - 1) % n];
    const double len = std::hypot(way.x, way.z);
    const Vec3 right = len > 1e-9 ? Vec3{way.z / len, 0, -way.x / len} : Vec3{0, 0, 0};
    GameObject& p = s.CreateObject(fmt::format("Waypoint{}", i), &root);
    p.transform().SetPosition(loop[i] + right * side);
    route.emplace_back(&p.transform());
  }
  return route;
}

GameObject& BuildKavoDrivenEnemyCar(Scene& s, GameObject& group, const std::string& name,
                                    const std::vector<Ref<Transform>>& route, int start) {
  const int n = static_cast<int>(route.size());
  if (n < 2) {
    s.engine().log().Warn("enemy car {}: its route has {} points; it stands still", name, n);
    return BuildKavoEnemyCar(s, group, name, n == 1 && route[0] ? route[0]->position() : Vec3{0, 0, 0}, 0);
  }
  if (start < 0 || start >= n) {
    s.engine().log().Warn("enemy car {}: no route point {} (0 to {}); it starts on 0", name, start, n - 1);
    start = 0;
  }
  const int next = (start + 1) % n;
  const Vec3 at = route[start] ? route[start]->position() : Vec3{0, 0, 0};
  const Vec3 ahead = route[next] ? route[next]->position() - at : Vec3{0, 0, 1};
  GameObject& car = BuildKavoEnemyCar(s, group, name, at, std::atan2(ahead.x, ahead.z) * kRad2Deg);
  // Level on the road without touching it (the box's floor is a hand above the ground), turned by
  // its driver alone.
  Rigidbody& body = car.AddComponent<Rigidbody>();
  body.mass = 1500;
  body.useGravity = false;
  body.drag = enemy_tuning::kCarDrag;
  body.constraints = kFreezePositionY | kFreezeRotation;
  auto& driver = car.AddComponent<KAVO_AICarWaypoints>();
  driver.waypoints = route;
  driver.num = next;
  driver.speed = enemy_tuning::kCarPush;
  driver.rotationSpeed = enemy_tuning::kCarTurnRate;
  driver.minDistance = enemy_tuning::kCarArrival;
  car.AddComponent<StopWhenWrecked>();
  return car;
}

GameObject& BuildKavoEnemyHeli(Scene& s, GameObject& group, const std::string& name, const Vec3& at, double startAngle) {
  GameObject& heli = s.CreateObject(name, &group);
  heli.SetTag("heli");
  heli.transform().SetPosition(at);
  Rigidbody& body = heli.AddComponent<Rigidbody>();
  body.isKinematic = true;
  BoxCollider& box = heli.AddComponent<BoxCollider>();
  box.size = {2.2, 2.0, 6.5};
  box.center = {0, 0, -0.8};
  const Color black = Color::Rgb(26, 28, 30);
  Part(s, "Cabin", heli, {0, 0, 0}, {2.0, 1.8, 3.4}, black, PrimitiveMesh::Sphere);
  Part(s, "Tail", heli, {0, 0.3, -3.0}, {0.4, 0.4, 3.6}, black);
  Part(s, "Fin", heli, {0, 0.9, -4.6}, {0.1, 1.2, 0.6}, kEnemyRed);
  Part(s, "Pod", heli, {1.2, -0.5, 0.4}, {0.35, 0.35, 1.4}, Color::Rgb(70, 72, 66), PrimitiveMesh::Cylinder)
      .transform()
      .SetLocalEulerAngles({90, 0, 0});
  GameObject& mast = s.CreateObject("Rotor", &heli);
  mast.transform().SetLocalPosition({0, 1.1, 0});
  Part(s, "BladeA", mast, {0, 0, 0}, {9, 0.05, 0.35}, Color::Rgb(50, 50, 52));
  Part(s, "BladeB", mast, {0, 0, 0}, {0.35, 0.05, 9}, Color::Rgb(50, 50, 52));
  mast.AddComponent<Spin>();
  GameObject& lamp = s.CreateObject("Lamp", &heli);
  lamp.transform().SetLocalPosition({0, -1.0, 1.4});
  Light& l = lamp.AddComponent<Light>();
  l.color = Color::Rgb(255, 60, 40);
  l.range = 10;
  l.intensity = 1.5;
  // The shooter: it turns to the player; its launcher sits ahead of the cabin.
  // The shooter turns about a point under the cabin with the launcher straight ahead of it, so that
  // the launcher's ray runs at the target itself: from a launcher off that axis the ray passes under
  // a helicopter flying level with the gunship and nothing is fired.
  GameObject& shooter = s.CreateObject("Shooter", &heli);
  shooter.transform().SetLocalPosition({0, -1.2, 0});
  GameObject& launcher = s.CreateObject("Launcher", &shooter);
  launcher.transform().SetLocalPosition({0, 0, 3.6});
  auto& h = shooter.AddComponent<KAVO_EnemyHeliShooter>();
  h.rocket = Rocket();
  h.RocketReloadTime = enemy_tuning::kHeliReload;
  h.maxRange = enemy_tuning::kHeliRange * enemy_tuning::kHeliRange;
  h.WeaponsPivot = {&launcher.transform()};
  auto& circle = heli.AddComponent<CircleStand>();
  circle.radius = enemy_tuning::kHeliCircleRadius;
  circle.speed = enemy_tuning::kHeliCircleSpeed;
  circle.shooter = &h;
  circle.angle = std::isfinite(startAngle) ? startAngle * kDeg2Rad : 0;
  // It starts on its circle, heading along it.
  heli.transform().SetPosition(at + Vec3{circle.radius * std::cos(circle.angle), 0, circle.radius * std::sin(circle.angle)});
  heli.transform().SetRotation(math::LookRotation(Vec3{-std::sin(circle.angle), 0, std::cos(circle.angle)}));
  return heli;
}

GameObject& BuildDeathVoices(Scene& s) {
  GameObject& o = s.CreateObject("DeathVoices");
  AudioSource& a = o.AddComponent<AudioSource>();
  a.playOnEnable = false;
  auto& v = o.AddComponent<RandomDeathVOManager>();
  v.listOFVOs = {Clip(Sound::DeathVoiceGroan), Clip(Sound::DeathVoiceCry), Clip(Sound::DeathVoiceGasp)};
  v.audio = &a;
  return o;
}

void SetUpKavoFightLayers(Engine& engine) {
  Physics* p = Physics::Of(engine);
  if (!p) return;
  for (int other : {kPlayerBodyLayer, kGunmanLayer, kEnemyShotLayer, kPlayerMissileLayer, kRocketLayer})
    p->IgnoreLayerCollision(kEnemyShotLayer, other);
  p->IgnoreLayerCollision(kPlayerMissileLayer, kPlayerBodyLayer);
  p->IgnoreLayerCollision(kPlayerMissileLayer, kPlayerMissileLayer);
}

}  // namespace lw::content::game_a
