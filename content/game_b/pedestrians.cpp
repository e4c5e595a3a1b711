#include "content/game_b/pedestrians.h"

#include "content/common/character_anim.h"
#include "content/common/figures.h"
#include "content/common/sound_bank.h"
#include "content/game_b/traffic.h"
#include "game_b/player/third_person_character.h"
#include "game_b/world/pedestrians.h"
#include "game_b/world/spawner.h"
#include "platform/audio/audio.h"
#include "platform/navigation/navigation.h"
#include "platform/packages/road_network.h"
#include "platform/physics/physics.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace lw::content {

namespace {

struct Build {
  double height;  // scale of the figure
  double width;
};
constexpr Build kBuilds[] = {{1.0, 1.0}, {0.93, 1.12}, {1.06, 0.92}, {0.88, 0.95}};

const FigureLook kLooks[] = {
    {Color::Rgb(70, 120, 170), Color::Rgb(50, 50, 60), Color::Rgb(224, 180, 140), Color::Rgb(50, 36, 26)},
    {Color::Rgb(200, 170, 60), Color::Rgb(90, 70, 50), Color::Rgb(160, 110, 80), Color::Rgb(20, 20, 20)},
    {Color::Rgb(230, 230, 225), Color::Rgb(60, 80, 120), Color::Rgb(236, 200, 170), Color::Rgb(190, 150, 80)},
    {Color::Rgb(170, 60, 110), Color::Rgb(40, 40, 44), Color::Rgb(120, 80, 60), Color::Rgb(30, 24, 20)},
    {Color::Rgb(90, 150, 90), Color::Rgb(110, 100, 90), Color::Rgb(210, 160, 120), Color::Rgb(140, 60, 30)},
    {Color::Rgb(220, 120, 60), Color::Rgb(30, 50, 80), Color::Rgb(180, 130, 95), Color::Rgb(60, 40, 30)},
};

// A figure of a build and a look under `parent`; a female one wears long hair and a skirt.
GameObject& Figure(Scene& s, GameObject& parent, int look, bool female) {
  const FigureLook& l = kLooks[static_cast<size_t>(look) % std::size(kLooks)];
  const Build& b = kBuilds[static_cast<size_t>(look) % std::size(kBuilds)];
  GameObject& fig = MakeFigure(s, "Figure", l, &parent);
  fig.transform().SetLocalScale({b.width, b.height, b.width});
  if (female) {
    if (Transform* head = fig.transform().Find("Hips/Spine/Head"))
      MakeShape(s, "LongHair", PrimitiveMesh::Box, {0, 0.02, -0.1}, {0.26, 0.34, 0.1}, l.hair, &head->gameObject());
    if (Transform* hips = fig.transform().Find("Hips"))
      MakeShape(s, "Skirt", PrimitiveMesh::Cylinder, {0, -0.2, 0}, {0.42, 0.2, 0.3}, l.trousers, &hips->gameObject());
  }
  return fig;
}

MeshRenderer* Torso(GameObject& fig) {
  Transform* t = fig.transform().Find("Hips/Spine/Torso");
  return t ? t->gameObject().GetComponent<MeshRenderer>() : nullptr;
}

// The characters' controller without the way into "Airborne": a pedestrian's height is its
// agent's, on a body that never falls, so the motor, once it lost the ground over a kerb's edge,
// would wait for a fall that never comes.
AnimatorControllerPtr PedestrianAnimatorController() {
  static const AnimatorControllerPtr controller = [] {
    std::shared_ptr<AnimatorController> c = MakeCharacterAnimatorController();
    for (AnimatorLayer& layer : c->layers) {
      std::erase_if(layer.transitions,
                    [](const AnimatorTransition& t) { return t.to == character_anim::kAirborne; });
    }
    return AnimatorControllerPtr(c);
  }();
  return controller;
}

Prefab PedestrianPrefab(int look, bool female) {
  const std::string name = fmt::format("Pedestrian_{}{}", female ? "female_" : "male_", look);
  return Prefab{name, [name, look, female](Scene& s) -> GameObject& {
                  GameObject& p = s.CreateObject(name);
                  p.SetTag("Human");
                  p.SetLayer(kPedestrianLayer);
                  // Its height is the agent's (the mesh's): a body falling under gravity between
                  // the agent's moves would keep the speed it gathered through each of them and in
                  // the end drop through the ground. Light and free to be pushed sideways, so a car
                  // that meets it is not stopped dead as by a post.
                  Rigidbody& body = p.AddComponent<Rigidbody>();
                  body.mass = 70;
                  body.useGravity = false;
                  body.constraints = kFreezeRotation | kFreezePositionY;
                  CapsuleCollider& capsule = p.AddComponent<CapsuleCollider>();
                  capsule.radius = 0.3;
                  capsule.height = 1.8;
                  capsule.center = {0, 0.9, 0};
                  capsule.material.friction = 0;
                  // The limp body: one piece, still and without a collider until knocked down.
                  GameObject& rag = s.CreateObject("Ragdoll", &p);
                  rag.SetLayer(kPedestrianLayer);
                  Rigidbody& rb = rag.AddComponent<Rigidbody>();
                  rb.mass = 70;
                  rb.isKinematic = true;
                  rb.angularDrag = 1;
                  // It wakes inside whatever struck it: a discrete step could push it through the
                  // ground on the way out.
                  rb.collisionDetection = CollisionDetection::Continuous;
                  BoxCollider& box = rag.AddComponent<BoxCollider>();
                  box.size = {0.5, 1.7, 0.3};
                  box.center = {0, 0.87, 0};
                  box.SetEnabled(false);
                  GameObject& fig = Figure(s, rag, look, female);
                  Animator& anim = p.AddComponent<Animator>();
                  anim.controller = PedestrianAnimatorController();
                  AudioSource& voice = p.AddComponent<AudioSource>();
                  voice.playOnEnable = false;
                  voice.spatialBlend = 1;
                  auto& motor = p.AddComponent<game_b::PELMO_ThirdPersonCharacter>();
                  motor.m_GroundCheckDistance = 0.3;
                  motor.footsSoundActive = false;  // thirty pairs of feet would drown the street
                  NavMeshAgent& agent = p.AddComponent<NavMeshAgent>();
                  agent.radius = 0.35;
                  agent.speed = 1.2;
                  agent.stoppingDistance = 0.5;
                  auto& ai = p.AddComponent<game_b::PELMO_AICharacterControl>();
                  ai.playerRoot = &rag.transform();
                  ai.deathSoundClips = {Clip(Sound::DeathVoiceGroan), Clip(Sound::DeathVoiceCry),
                                        Clip(Sound::DeathVoiceGasp)};
                  auto& remover = p.AddComponent<game_b::PELMO_DestroyOutOfSight>();
                  remover.myRoot = &p;
                  remover.myBody = Torso(fig);
                  remover.human = true;
                  return p;
                }};
}

constexpr Color kTrafficPaints[] = {Color::Rgb(150, 40, 36), Color::Rgb(40, 70, 130), Color::Rgb(200, 196, 186),
                                    Color::Rgb(50, 52, 58),  Color::Rgb(70, 110, 70), Color::Rgb(190, 150, 40),
                                    Color::Rgb(120, 60, 120), Color::Rgb(30, 110, 140)};

Prefab TrafficPrefab(TrafficKind kind, int paint) {
  return Prefab{fmt::format("Traffic{}_{}", static_cast<int>(kind), paint), [kind, paint](Scene& s) -> GameObject& {
                  GameObject& v = BuildTrafficVehicle(s, kind, {0, 0, 0}, 0,
                                                      {kTrafficPaints[static_cast<size_t>(paint) % 8]});
                  v.SetLayer(kRunOverLayer);
                  auto& remover = v.AddComponent<game_b::PELMO_DestroyOutOfSight>();
                  remover.myRoot = &v;
                  remover.myBody = v.GetComponentInChildren<MeshRenderer>();
                  remover.vehicle = true;
                  return v;
                }};
}

}  // namespace

AnimatorControllerPtr CivilianAnimatorController() {
  static const AnimatorControllerPtr controller = [] {
    using namespace civilian_anim;
    auto c = std::make_shared<AnimatorController>("Civilian");
    c->AddBool("walk");
    c->AddBool("isRun");
    c->AddTrigger("Dead");
    AnimatorLayer& base = c->AddLayer("Base Layer");
    base.AddState(kIdle, 2, true, PoseId::Idle);
    AnimatorState& walk = base.AddState(kWalk, 1.1, true, PoseId::Locomotion);
    walk.poseAmount = 0.45;
    walk.Event(0.1, "LeftFoot").Event(0.65, "RightFoot");
    base.AddState(kRun, 0.7, true, PoseId::Locomotion).poseAmount = 1;
    base.AddState(kDead, 1.2, false, PoseId::Death);
    base.AddAnyStateTransition(kDead).If("Dead").NoSelf().Duration(0.1);
    base.AddTransition(kIdle, kRun).If("isRun").Duration(0.1);
    base.AddTransition(kWalk, kRun).If("isRun").Duration(0.1);
    base.AddTransition(kRun, kWalk).IfNot("isRun").If("walk").Duration(0.25);
    base.AddTransition(kRun, kIdle).IfNot("isRun").IfNot("walk").Duration(0.25);
    base.AddTransition(kIdle, kWalk).If("walk").Duration(0.25);
    base.AddTransition(kWalk, kIdle).IfNot("walk").Duration(0.25);
    return AnimatorControllerPtr(c);
  }();
  return controller;
}

std::vector<Prefab> PedestrianTemplates() {
  std::vector<Prefab> out;
  for (int i = 0; i < static_cast<int>(std::size(kLooks)); ++i) out.push_back(PedestrianPrefab(i, i % 2 == 1));
  return out;
}

std::vector<Prefab> TrafficTemplates() {
  constexpr TrafficKind kinds[] = {TrafficKind::Hatchback, TrafficKind::Saloon, TrafficKind::Pickup,
                                   TrafficKind::Hatchback, TrafficKind::Motorbike};
  std::vector<Prefab> out;
  for (int i = 0; i < 8; ++i) out.push_back(TrafficPrefab(kinds[i % 5], i));
  return out;
}

GameObject& BuildCivilianPath(Scene& s, GameObject& parent, const std::string& name, const std::vector<Vec3>& points) {
  // A civilian enters each waypoint with its body's capsule alone: its bullet shell passes
  // through them (and through the rest of layer 2, the player among it).
  if (Physics* physics = Physics::Of(s.engine())) physics->IgnoreLayerCollision(kCivilianBulletLayer, kIgnoreRaycastLayer);
  GameObject& path = s.CreateObject(name, &parent);
  for (size_t i = 0; i < points.size(); ++i) {
    GameObject& w = s.CreateObject(fmt::format("{}_Waypoint{}", name, i), &path);
    w.SetTag("waypoint");
    w.SetLayer(kIgnoreRaycastLayer);
    w.transform().SetPosition(points[i]);
    BoxCollider& box = w.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.size = {1.6, 2.4, 1.6};
    box.center = {0, 1.2, 0};
  }
  return path;
}

GameObject& BuildCivilian(Scene& s, GameObject& parent, Transform& path, int start, bool female, int look) {
  GameObject& c = s.CreateObject(fmt::format("Civilian_{}{}", female ? "female_" : "male_", look), &parent);
  c.SetLayer(kPedestrianLayer);
  if (start >= 0 && start < path.childCount())
    if (Transform* at = path.GetChild(start)) c.transform().SetPosition(at->position());
  Rigidbody& body = c.AddComponent<Rigidbody>();
  body.isKinematic = true;
  CapsuleCollider& capsule = c.AddComponent<CapsuleCollider>();
  capsule.radius = 0.3;
  capsule.height = 1.8;
  capsule.center = {0, 0.9, 0};
  GameObject& shell = s.CreateObject("BulletShell", &c);
  shell.SetLayer(kCivilianBulletLayer);
  CapsuleCollider& outer = shell.AddComponent<CapsuleCollider>();
  outer.radius = 0.34;
  outer.height = 1.86;
  outer.center = {0, 0.93, 0};
  Figure(s, c, look, female);
  Animator& anim = c.AddComponent<Animator>();
  anim.controller = CivilianAnimatorController();
  AudioSource& voice = c.AddComponent<AudioSource>();
  voice.playOnEnable = false;
  voice.spatialBlend = 1;
  NavMeshAgent& agent = c.AddComponent<NavMeshAgent>();
  agent.radius = 0.35;
  agent.speed = 0.6;
  agent.SetEnabled(false);  // its wake-up zone starts it
  auto& ai = c.AddComponent<game_b::CiviliansAI>();
  ai.path = &path;
  ai.startingPoint = start;
  ai.leftFootStep = Clip(Sound::FootstepConcrete);
  ai.rightFootStep = Clip(Sound::FootstepConcrete);
  ai.scream = Clip(Sound::DeathVoiceCry);
  ai.death = Clip(Sound::DeathVoiceGroan);
  ai.SetEnabled(false);
  GameObject& zone = s.CreateObject("WakeUpZone", &c);
  zone.SetLayer(kCivilianZoneLayer);
  zone.AddComponent<Rigidbody>().isKinematic = true;
  SphereCollider& sphere = zone.AddComponent<SphereCollider>();
  sphere.isTrigger = true;
  sphere.radius = kCivilianZoneRadius;
  return c;
}

GameObject& BuildCivilians(Scene& s, const CityLayout& city, int blocks, int perBlock) {
  GameObject& root = s.CreateObject("Civilians");
  RoadNetwork* net = city.roads.network.get();
  if (!net) {
    s.engine().log().Warn("civilians: no road network to find the blocks by");
    return root;
  }
  std::set<double> xs, zs;
  for (const Ref<RoadJunction>& j : net->junctions) {
    if (!j) continue;
    const Vec3 p = j->transform().position();
    xs.insert(std::round(p.x * 10) / 10);
    zs.insert(std::round(p.z * 10) / 10);
  }
  const std::vector<double> gx(xs.begin(), xs.end()), gz(zs.begin(), zs.end());
  if (gx.size() < 2 || gz.size() < 2) return root;
  // The middle of the pavement, from a crossing's centre along both streets.
  constexpr double kIn = 6.4 + 2.25;
  const double y = city.kerbHeight;
  int made = 0, look = 0;
  for (size_t r = 0; r + 1 < gz.size() && made < blocks; ++r) {
    for (size_t c = 0; c + 1 < gx.size() && made < blocks; ++c) {
      // Round the block anticlockwise seen from above, corners and the middles of its sides.
      const double x0 = gx[c] + kIn, x1 = gx[c + 1] - kIn, z0 = gz[r] + kIn, z1 = gz[r + 1] - kIn;
      const double xm = (x0 + x1) / 2, zm = (z0 + z1) / 2;
      const std::vector<Vec3> pts = {{x0, y, z0}, {xm, y, z0}, {x1, y, z0}, {x1, y, zm},
                                     {x1, y, z1}, {xm, y, z1}, {x0, y, z1}, {x0, y, zm}};
      GameObject& path = BuildCivilianPath(s, root, fmt::format("Block{}Path", made), pts);
      for (int k = 0; k < perBlock; ++k) {
        const int start = (k * static_cast<int>(pts.size())) / std::max(1, perBlock);
        BuildCivilian(s, root, path.transform(), start, k % 2 == 1, look++);
      }
      ++made;
    }
  }
  return root;
}

GameObject& BuildSpawner(Scene& s, GameObject& follow) {
  GameObject& o = s.CreateObject("AISpawner", &follow);
  auto& spawner = o.AddComponent<game_b::PELMO_CreateAI>();
  spawner.nodeMask = LayerBit(RoadGraph::kRoadNodeLayer);
  // A try of each kind at every pass (the cool-down rule would stretch 2 s into minutes).
  spawner.InstantiateTime = 0;
  // The city is about 280 by 210: from most of it no road node lies 200 away. Traffic appears
  // beyond the next crossings instead, pedestrians within a few blocks (the remover still takes
  // both once 150 away and unseen).
  spawner.searchRadius = 140;
  spawner.ringInner = 70;
  spawner.ringOuter = 120;
  spawner.humanRadius = 90;
  // The mesh takes in the roofs: pedestrians keep to the streets, pavements and squares.
  spawner.humanMaxHeight = 1.5;
  return o;
}

}  // namespace lw::content
