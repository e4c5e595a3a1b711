/*
 * Prefabs here are named lambdas that assemble their objects piece by piece in whatever scene they
 * are given. Both gunmen go through one shared body builder, which lays down the figure, physics,
 * animator, gun sound, map marker and HUD bar; each prefab then adds its own AI behaviour last and
 * fills in its tuning. That order matters, because the bar component has to come first on the
 * object and hand its slider to the AI when it is created. The animation controllers are built
 * once and shared, while bullets, tracers, ragdoll and blast are nested prefabs stored in the AI's
 * fields.
 */
#include "content/game_b/gunmen.h"

#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/common/ui_kit.h"
#include "game_b/world/projectiles.h"
#include "game_b/world/street_enemies.h"
#include "platform/animation/animation.h"
#include "platform/audio/audio.h"
#include "platform/packages/map.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"

#include <fmt/format.h>

namespace lw::content {

namespace {

using namespace gunman_anim;
using game_b::PELMO_EnemyAI;
using game_b::PELMO_EnemyFireGrounded1;

constexpr Color kGunMetal = Color::Rgb(28, 28, 32);
constexpr Color kFlash = Color::Rgb(255, 214, 90);
constexpr Color kEnemyRed = Color::Rgb(220, 40, 40);
constexpr double kBodyRadius = 0.35;
// Where the gun sits on the figure (right hand side, chest high, pointing ahead) and its muzzle,
// clear of the body's capsule so a bullet never starts inside its own shooter.
const Vec3 kGunAt{0.22, 1.35, 0.45};
// The gun box is 0.6 long and centred at z 0.45, so its front face is at 0.75 and the muzzle sits
// 0.05 beyond it. Moving the gun or widening kBodyRadius means checking this point again.
const Vec3 kMuzzleAt{0.22, 1.35, 0.8};

// Gunmen wear dark street clothes, never one of the playable looks.
const FigureLook kGunmanALook{Color::Rgb(60, 62, 70), Color::Rgb(26, 26, 30), Color::Rgb(205, 160, 120),
                              Color::Rgb(18, 18, 20)};
// The ragdoll wears this look too, so the body left behind matches the gunman it replaces.
const FigureLook kGunmanBLook{Color::Rgb(110, 40, 36), Color::Rgb(34, 36, 44), Color::Rgb(170, 120, 90),
                              Color::Rgb(30, 22, 18)};

// ---- animation controllers ----

void AddGunmanAStates(AnimatorLayer& base) {
  base.AddState(kIdle, 2, true, PoseId::Idle);
  base.AddState(kAim, 1, true, PoseId::Aim);
  base.AddState(kDuck, 1, true, PoseId::Crouch).poseAmount = 0;  // crouched still
  base.AddState(kHit, 0.4, false, PoseId::Hit);
  base.AddState(kDeath, 1.2, false, PoseId::Death);
  // Death is the only any-state transition, so nothing leads out of it.
  base.AddAnyStateTransition(kDeath).If("Death").NoSelf().Duration(0.1);
  // Duck is a source as well, so a crouched gunman still flinches. Hit leads on to Aim or Idle, so
  // he does not go back to Duck afterwards without a new Reload.
  for (const char* from : {kIdle, kAim, kDuck}) base.AddTransition(from, kHit).If("Hit").Duration(0.05);
  // Hit is not a source here, so a Reload set during the flinch does not cut it short.
  for (const char* from : {kIdle, kAim}) base.AddTransition(from, kDuck).If("Reload").Duration(0.15);
  for (const char* from : {kIdle, kDuck}) base.AddTransition(from, kAim).If("Shooting").Duration(0.15);
  base.AddTransition(kAim, kIdle).IfNot("Shooting").Duration(0.2);
  // ExitTime(1) holds the flinch for its full 0.4 s. This transition and the next test Shooting in
  // opposite ways, so one of them always applies at the end and the state cannot get stuck.
  base.AddTransition(kHit, kAim).If("Shooting").ExitTime(1).Duration(0.1);
  base.AddTransition(kHit, kIdle).IfNot("Shooting").ExitTime(1).Duration(0.1);
}

std::shared_ptr<AnimatorController> MakeGunmanAController() {
  auto c = std::make_shared<AnimatorController>("GunmanA");
  c->AddBool("Shooting");
  c->AddTrigger("Reload");
  c->AddTrigger("Hit");
  c->AddTrigger("Death");
  AnimatorLayer& base = c->AddLayer("Base Layer");
  // This must name one of the states added just below; it is where the layer starts.
  base.defaultState = kIdle;
  AddGunmanAStates(base);
  return c;
}

// Idle and Shoot are the two hubs, and the four interludes hang off them. No interlude leads
// straight to another: going from Reload to Hide passes through Idle or Shoot, as Shoot says at
// that moment.
void AddGunmanBStates(AnimatorLayer& base) {
  base.AddState(kIdle, 2, true, PoseId::Idle);
  base.AddState(kShoot, 1, true, PoseId::Aim);
  base.AddState(kReload, 1, true, PoseId::Idle);                         // gun lowered
  base.AddState(kHide, 1, true, PoseId::Crouch).poseAmount = 0;          // down behind cover
  base.AddState(kWalk, 1.1, true, PoseId::Locomotion).poseAmount = 0.45;  // on the spot: no root motion
  base.AddState(kLook, 2, true, PoseId::Idle);
  base.AddState(kDead, 1.2, false, PoseId::Death);
  base.AddAnyStateTransition(kDead).If("Dead").NoSelf().Duration(0.1);
  for (const char* interlude : {kReload, kHide, kWalk, kLook}) {
    // The interludes' bools and the states share their names.
    for (const char* from : {kIdle, kShoot}) base.AddTransition(from, interlude).If(interlude).Duration(0.15);
    // The interlude's own bool must clear before either way out opens, and Shoot then picks the
    // hub. For example, with Shoot still true, clearing Reload blends back to the shooting pose in
    // 0.15 s.
    base.AddTransition(interlude, kShoot).IfNot(interlude).If("Shoot").Duration(0.15);
    base.AddTransition(interlude, kIdle).IfNot(interlude).IfNot("Shoot").Duration(0.2);
  }
  base.AddTransition(kIdle, kShoot).If("Shoot").Duration(0.15);
  base.AddTransition(kShoot, kIdle).IfNot("Shoot").Duration(0.2);
}

std::shared_ptr<AnimatorController> MakeGunmanBController() {
  auto c = std::make_shared<AnimatorController>("GunmanB");
  // These literals must match the state constants used as condition names in AddGunmanBStates.
  // Renaming kHide's text alone, for instance, would leave its transitions testing a bool that was
  // not declared here.
  for (const char* b : {"Shoot", "Reload", "Hide", "Walk", "Look"}) c->AddBool(b);
  c->AddTrigger("Dead");
  AnimatorLayer& base = c->AddLayer("Base Layer");
  base.defaultState = kIdle;
  AddGunmanBStates(base);
  return c;
}

// ---- the health bar on the HUD ----

// Makes its gunman's health bar on the HUD when the gunman is first shown, before the gunman's
// own creation reads it (it comes first on the object), shows it only while the gunman is shown,
// and takes it away with the gunman.
class GunmanHudBar final : public Behaviour {
  LW_BEHAVIOUR(GunmanHudBar)
 public:
  Ref<GameObject> hud;
  // Counts downwards from 0 at the top; two gunmen given the same row would draw their bars over
  // each other.
  int row = 0;
  Ref<GameObject> bar;  // the bar's own box (the slider's parent)

  void OnCreate() override {
    GameObject* canvas = hud.get();
    if (!canvas) return;  // the gunman warns that it has no bar
    // The box is created in the gunman's scene but parented to the canvas, so both have to live in
    // the same scene.
    if (&canvas->scene() != &gameObject().scene()) {
      log().Warn("gunman {}: its HUD is in another scene; no health bar", gameObject().Path());
      return;
    }
    Scene& s = gameObject().scene();
    // Anchored to the middle of the top edge. Rows are 30 apart and 22 high, which leaves a gap of
    // 8: row 0 is at -120, row 2 at -180.
    GameObject& box = MakeBox(s, *canvas, fmt::format("{}Health", gameObject().name()).c_str(), {0.5, 1},
                              {0, -120 - 30.0 * row}, {220, 22}, Color::Rgb(16, 18, 24, 190));
    GameObject& gauge = s.CreateObject("Bar", &box);
    gauge.AddComponent<UiRect>().Stretch(3, 3, 3, 3);
    lw::Slider& slider = gauge.AddComponent<lw::Slider>();
    slider.color = Color::Rgb(40, 12, 12);
    slider.fillColor = kEnemyRed;
    slider.handle = false;  // a gauge, not a control
    slider.maxValue = gunman_tuning::kHealth;
    // The gauge starts full. Both prefabs set enemyHealth from the same constant, so the bar and
    // the health it shows share one scale.
    slider.SetValue(gunman_tuning::kHealth);
    // The outer box is kept rather than the gauge, so hiding or destroying it takes the frame and
    // the fill together.
    bar = &box;
    // Each prefab carries one of the two AI types, so one lookup finds nothing and is skipped. The
    // AI is added after this component, so the lookup relies on creation running once the whole
    // object is assembled.
    if (auto* a = GetComponent<PELMO_EnemyAI>()) a->healthSlider = &slider;
    if (auto* b = GetComponent<PELMO_EnemyFireGrounded1>()) b->Slider = &slider;
  }
  // Undoes only a hide made by OnDisable. A living gunman's bar is active when he is hidden, so
  // the flag is set and the bar returns with him; a dead one's bar is already inactive, so the
  // flag stays false and nothing reappears.
  void OnEnable() override {
    if (hiddenWithGunman_ && bar) bar->SetActive(true);
    hiddenWithGunman_ = false;
  }
  void OnDisable() override {
    // A bar the gunman hid itself (at death) stays hidden when the gunman is shown again.
    if (bar && bar->activeSelf()) {
      bar->SetActive(false);
      hiddenWithGunman_ = true;
    }
  }
  void OnDestroy() override {
    // The bar hangs under the HUD canvas, not under the gunman, so destroying the gunman would not
    // remove it. The reference may be empty, either because no bar was made or because the HUD
    // went first.
    if (bar) engine().Destroy(bar.get());
  }
  static void Describe(ClassBuilder<GunmanHudBar>& c) { c.Field("hud", &GunmanHudBar::hud).Field("bar", &GunmanHudBar::bar); }

 private:
  bool hiddenWithGunman_ = false;
};

// ---- shared pieces ----

struct GunmanParts {
  // Plain pointers to objects the scene owns, meant for use while the prefab is being assembled
  // and not for keeping.
  GameObject* root = nullptr;
  GameObject* figure = nullptr;
  GameObject* muzzle = nullptr;
};

GunmanParts BuildGunmanBody(Scene& s, const char* name, const FigureLook& look, const GunmanSetup& setup,
                            AnimatorControllerPtr controller, double capsuleHeight, double capsuleCentre) {
  GunmanParts p;
  GameObject& root = s.CreateObject(name);
  p.root = &root;
  // Child 0: the figure, with the gun in its hands.
  GameObject& figure = MakeFigure(s, "Body", look, &root);
  p.figure = &figure;
  MakeShape(s, "Gun", PrimitiveMesh::Box, kGunAt, {0.08, 0.12, 0.6}, kGunMetal, &figure);
  // An empty object under the figure, so the firing point turns and moves with the body. Gunman
  // A's flash hangs from it.
  GameObject& muzzle = s.CreateObject("Muzzle", &figure);
  muzzle.transform().SetLocalPosition(kMuzzleAt);
  p.muzzle = &muzzle;

  Rigidbody& body = root.AddComponent<Rigidbody>();
  body.isKinematic = true;  // it stands where the level puts it
  body.mass = 80;
  CapsuleCollider& capsule = root.AddComponent<CapsuleCollider>();
  capsule.radius = kBodyRadius;
  capsule.height = capsuleHeight;
  capsule.center = {0, capsuleCentre, 0};
  Animator& anim = root.AddComponent<Animator>();
  anim.controller = std::move(controller);
  anim.applyRootMotion = false;
  AudioSource& gun = root.AddComponent<AudioSource>();
  // Without this the gun could sound as soon as the gunman appears; the AI plays the shots.
  gun.playOnEnable = false;
  gun.spatialBlend = 1;
  gun.minDistance = 3;
  gun.maxDistance = 120;
  MapMarker& marker = root.AddComponent<MapMarker>();
  marker.icon = "enemy";
  marker.color = kEnemyRed;
  // Before the gunman behaviour, so the bar exists when the gunman is created.
  auto& hudBar = root.AddComponent<GunmanHudBar>();
  // Filled in after AddComponent, which works because OnCreate reads these fields later, when the
  // gunman is first shown.
  hudBar.hud = setup.hud;
  hudBar.row = setup.hudRow;
  return p;
}

// A small sphere body flying straight: no gravity, swept so it never passes a thin wall.
GameObject& SmallShot(Scene& s, const char* name, double radius, Color color) {
  GameObject& o = s.CreateObject(name);
  o.AddComponent<SphereCollider>().radius = radius;
  Rigidbody& rb = o.AddComponent<Rigidbody>();
  rb.mass = 1;  // the launch impulse is then the speed
  rb.useGravity = false;
  rb.collisionDetection = CollisionDetection::Continuous;
  // The size is a diameter, hence twice the radius: a bullet of radius 0.05 is drawn 0.1 across,
  // the same as its collider.
  GameObject& look = MakeShape(s, "Look", PrimitiveMesh::Sphere, {0, 0, 0}, Vec3{2, 2, 2} * radius, color, &o);
  look.GetComponent<MeshRenderer>()->castShadows = false;
  return o;
}

}  // namespace

AnimatorControllerPtr GunmanAAnimatorController() {
  // Built on the first call and then shared by each gunman A, so changing this controller at run
  // time would affect all of them.
  static const AnimatorControllerPtr controller = MakeGunmanAController();
  return controller;
}

AnimatorControllerPtr GunmanBAnimatorController() {
  static const AnimatorControllerPtr controller = MakeGunmanBController();
  return controller;
}

Prefab EnemyBulletPrefab() {
  return Prefab{"EnemyBullet", [](Scene& s) -> GameObject& {
                  GameObject& o = SmallShot(s, "EnemyBullet", 0.05, kFlash);
                  auto& mover = o.AddComponent<game_b::PELMO_EnemyBulletMover>();
                  mover.Lifetime = gunman_tuning::kBulletLifetime;
                  mover.Speed = 80;
                  return o;
                }};
}

Prefab TracerPrefab() {
  return Prefab{"Tracer", [](Scene& s) -> GameObject& {
                  GameObject& o = SmallShot(s, "Tracer", 0.04, kFlash);
                  auto& mover = o.AddComponent<game_b::PELMO_MoverBullet>();
                  // The cast drops any fraction: 2 stays 2, but tuning the constant to 2.5 would
                  // still give 2 seconds.
                  mover.Lifetime = static_cast<int>(gunman_tuning::kTracerSeconds);
                  mover.Speed = 60;
                  return o;
                }};
}

Prefab GunmanRagdollPrefab() {
  return Prefab{"GunmanRagdoll", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("GunmanRagdoll");
                  // The figure lies on its back, head towards where the gunman's back was.
                  const Quat lying = math::Euler(-90, 0, 0);
                  GameObject& figure = MakeFigure(s, "Body", kGunmanBLook, &o);
                  // Raised by the capsule's radius, so the underside of the lying body is at the
                  // object's origin.
                  figure.transform().SetLocalPosition({0, 0.22, 0});
                  figure.transform().SetLocalRotation(lying);
                  Rigidbody& rb = o.AddComponent<Rigidbody>();
                  rb.mass = 70;
                  rb.angularDrag = 2;
                  CapsuleCollider& c = o.AddComponent<CapsuleCollider>();
                  c.radius = 0.22;
                  c.height = 1.8;
                  // Axis 2 is Z, the way the figure lies once pitched by 90 degrees. It does not
                  // follow from the rotation, so a different pitch needs a different axis here.
                  c.direction = 2;
                  // Finds the middle of the lying body by rotating half its height. The upright
                  // offset (0, 0.9, 0) becomes (0, 0, -0.9), so the centre is (0, 0.22, -0.9) and
                  // the capsule runs from the feet at z 0 to the head at -1.8.
                  c.center = Vec3{0, 0.22, 0} + math::Rotate(lying, Vec3{0, 0.9, 0});
                  return o;
                }};
}

Prefab GunmanBlastPrefab() {
  return Prefab{"GunmanBlast", [](Scene& s) -> GameObject& {
                  GameObject& o = s.CreateObject("GunmanBlast");
                  ParticleSystem& fire = o.AddComponent<ParticleSystem>();
                  fire.loop = false;
                  fire.duration = 0.8;
                  // No steady emission: all 40 particles come from the single burst at time 0,
                  // which fits under the limit of 64.
                  fire.emissionRate = 0;
                  fire.bursts = {{0, 40}};
                  fire.shape = ParticleShape::Sphere;
                  fire.shapeRadius = 0.4;
                  fire.startLifetime = {0.3, 0.8};
                  fire.startSpeed = {2, 6};
                  fire.startSize = {0.3, 0.8};
                  fire.startColor = Color::Rgb(255, 150, 40);
                  // Particles already emitted stay where they are in the world, even if the blast
                  // object moves.
                  fire.simulationSpace = ParticleSpace::World;
                  fire.maxParticles = 64;
                  AudioSource& boom = o.AddComponent<AudioSource>();
                  boom.clip = Clip(Sound::Explosion);
                  boom.spatialBlend = 1;
                  boom.minDistance = 5;
                  return o;
                }};
}

Prefab GunmanAPrefab(const GunmanSetup& setup) {
  // The setup is captured by value, because the prefab can be run long after the caller's
  // reference has gone.
  return Prefab{"GunmanA", [setup](Scene& s) -> GameObject& {
                  // Standing, as the cycle's ready step makes it.
                  GunmanParts p = BuildGunmanBody(s, "GunmanA", kGunmanALook, setup, GunmanAAnimatorController(),
                                                  PELMO_EnemyAI::kStandHeight, 1);
                  GameObject& flash = MakeShape(s, "MuzzleFlash", PrimitiveMesh::Sphere, {0, 0, 0.06},
                                                {0.12, 0.12, 0.2}, kFlash, p.muzzle);
                  flash.GetComponent<MeshRenderer>()->castShadows = false;
                  flash.SetActive(false);  // shown while firing
                  auto& ai = p.root->AddComponent<PELMO_EnemyAI>();
                  ai.player = setup.player;
                  ai.gunSound = Clip(Sound::RifleShot);
                  ai.bulletSpawnPoint = &p.muzzle->transform();
                  ai.muzzel = &flash;
                  ai.bullet = EnemyBulletPrefab();
                  ai.maxRange = gunman_tuning::kRange;
                  ai.enemyHealth = gunman_tuning::kHealth;
                  ai.bulletRandomnes = gunman_tuning::kASpread;
                  return *p.root;
                }};
}

Prefab GunmanBPrefab(const GunmanSetup& setup) {
  return Prefab{"GunmanB", [setup](Scene& s) -> GameObject& {
                  GunmanParts p = BuildGunmanBody(s, "GunmanB", kGunmanBLook, setup, GunmanBAnimatorController(),
                                                  1.9, 0.95);
                  // The walk probe looks ahead from the chest.
                  GameObject& probe = s.CreateObject("WalkProbe", p.figure);
                  probe.transform().SetLocalPosition({0, 1.2, 0.2});
                  auto& g = p.root->AddComponent<PELMO_EnemyFireGrounded1>();
                  g.bullet = TracerPrefab();
                  g.bulletSpawnLocation = &p.muzzle->transform();
                  g.fireRate = gunman_tuning::kBFireRate;
                  // Shots and their sound have separate rates; giving both the same constant keeps
                  // them in step.
                  g.fireRateSound = gunman_tuning::kBFireRate;
                  g.gunSound = Clip(Sound::MachineGunShot);
                  g.maxRange = gunman_tuning::kRange;
                  g.damageValue = gunman_tuning::kBDamage;
                  g.target = setup.player;
                  g.enemyHealth = gunman_tuning::kHealth;
                  g.blast = GunmanBlastPrefab();
                  g.animLength = 3;
                  g.detectionPt = &probe.transform();
                  g.reLoad = true;
                  g.hide = true;
                  g.walk = true;
                  g.ragdollDummy = GunmanRagdollPrefab();
                  return *p.root;
                }};
}

}  // namespace lw::content
