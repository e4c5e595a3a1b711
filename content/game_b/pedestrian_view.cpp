// "PELMO_PedestrianView": game B's people on foot on one pavement of the city, seen from the
// street: a dozen pedestrians walking off to their random points and four civilians on their
// block's path. At 6 s a civilian is shot (one bullet's damage) and runs; at 10 s a car is sent
// along the street at 14 units a second into a pedestrian standing in the lane, who falls.
// (`--seconds` 5, 8 and 14.5 catch each.)

#include "content/game_b/cars.h"
#include "content/game_b/city.h"
#include "content/game_b/pedestrians.h"
#include "content/scene_list.h"
#include "game_b/world/pedestrians.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace lw::content {

namespace {

// Runs the scene's three moments.
class PedestrianShow final : public Behaviour {
  LW_BEHAVIOUR(PedestrianShow)
 public:
  Vec3 crowdAt{0, 0, 0};  // where the walkers start
  Vec3 standAt{0, 0, 0};  // the pedestrian in the lane
  Ref<Rigidbody> car;
  Ref<GameObject> civilians;
  Ref<Transform> camera;
  static constexpr double kShotAt = 6, kCarAt = 10, kCarSpeed = 14;

  void OnCreate() override {
    NavMesh* mesh = NavMeshOf(engine());
    const std::vector<Prefab> walkers = PedestrianTemplates();
    if (mesh && !walkers.empty()) {
      for (int i = 0; i < 12; ++i) {
        NavMeshHit hit;
        const Vec3 at = crowdAt + Vec3{random().Range(-12.0, 12.0), 0, random().Range(-3.0, 3.0)};
        if (mesh->SamplePosition(at, hit, 4, kWalkable))
          engine().Instantiate(walkers[static_cast<size_t>(i) % walkers.size()], hit.position, Quat());
      }
      if (GameObject* p = engine().Instantiate(walkers.front(), standAt, math::Euler(0, 180, 0))) {
        // It stands where it was put: its agent stays off.
        if (auto* a = p->GetComponent<NavMeshAgent>()) a->SetEnabled(false);
      }
    }
    // The civilians are woken as the player's zone would.
    if (GameObject* root = civilians.get()) {
      for (game_b::CiviliansAI* c : root->GetComponentsInChildren<game_b::CiviliansAI>(true)) {
        c->SetEnabled(true);
        if (c->agent) c->agent->SetEnabled(true);
        if (auto* anim = c->gameObject().GetComponent<Animator>()) anim->SetBool("walk", true);
      }
    }
  }
  void OnPhysicsStep() override {
    const double t = time().timeSinceLoad();
    if (!shot_ && t >= kShotAt) {
      shot_ = true;
      if (GameObject* root = civilians.get()) {
        shotOne_ = root->GetComponentInChildren<game_b::CiviliansAI>();
        if (shotOne_) shotOne_->GetDamage(5);
      }
      if (Transform* cam = camera.get()) {
        streetEye_ = cam->position();
        streetRot_ = cam->rotation();
      }
    }
    // Close on the shot civilian while it runs, then back to the street.
    if (Transform* cam = camera.get(); cam && shotOne_ && t >= kShotAt && t < kCarAt) {
      const Vec3 at = shotOne_->transform().position();
      cam->SetPosition(at + Vec3{-2.5, 2.2, -4.5});
      cam->LookAt(at + Vec3{0, 0.9, 0});
    } else if (cam && shot_ && !back_ && t >= kCarAt) {
      back_ = true;
      cam->SetPosition(streetEye_);
      cam->SetRotation(streetRot_);
    }
    if (Rigidbody* body = car.get(); body && t >= kCarAt && t < kCarAt + 3) {
      const Vec3 v = body->velocity();
      body->SetVelocity({-kCarSpeed, v.y, v.z});
    }
  }

 private:
  static constexpr int kWalkable = 1;  // the walkable area
  bool shot_ = false, back_ = false;
  Ref<game_b::CiviliansAI> shotOne_;
  Vec3 streetEye_{0, 0, 0};
  Quat streetRot_;
};

}  // namespace

void BuildGameBPedestrianView(Scene& s) {
  BuildCitySun(s);
  const CityLayout city = BuildCity(s);
  RequestCityNavMesh(s, city);
  GameObject& civilians = BuildCivilians(s, city, 1, 4);
  // The block's south pavement: its path runs from corner 0 east through waypoint 1.
  Transform* corner = civilians.transform().Find("Block0Path/Block0Path_Waypoint0");
  const Vec3 c = corner ? corner->position() : city.centre;
  const Vec3 pavement = c + Vec3{7, 0, 0};
  const double laneZ = c.z - 8.65 + 3;  // the near lane of the street south of the block

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& camera = cam.AddComponent<Camera>();
  camera.farClipPlane = 800;
  camera.backgroundColor = Color::Rgb(150, 180, 215);
  cam.transform().SetPosition({pavement.x, 4.5, laneZ - 9});
  cam.transform().LookAt(pavement + Vec3{0, 0.8, 0});

  // From the east (the city's west edge is near): along the near lane, westwards.
  GameObject& car = BuildCar(s, CarBody::Saloon, {pavement.x + 40, 0, laneZ + 1.5}, 270,
                             game_b::VehicleStatus::EmptyOff, {Color::Rgb(40, 70, 130)});
  auto& show = s.CreateObject("Show").AddComponent<PedestrianShow>();
  show.crowdAt = pavement;
  show.standAt = {pavement.x + 2, 0, laneZ + 1.5};
  show.car = car.GetComponent<Rigidbody>();
  show.civilians = &civilians;
  show.camera = &cam.transform();
}

}  // namespace lw::content
