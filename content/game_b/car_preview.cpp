// "PELMO_CarPreview": game B's hatchback, saloon, pick-up and motorbike parked in a row on the
// street east of the start of the drive test, engines off. The camera takes each in turn for six
// seconds: first as the follow camera sees it when the player drives it (snapped behind, at the
// drive test's distance and height), then from its right side at wheel height, where a wheel in
// the ground or a floating part shows (a screenshot after 2, 5, 8, ... seconds catches each view).

#include "content/game_b/cars.h"
#include "content/game_b/city.h"
#include "content/scene_list.h"
#include "platform/packages/car_controller.h"
#include "platform/render/camera.h"

#include <array>

namespace lw::content {

namespace {

using game_b::VehicleStatus;

class PelmoCarPreviewCamera final : public Behaviour {
  LW_BEHAVIOUR(PelmoCarPreviewCamera)
 public:
  static constexpr double kHold = 3;  // seconds a view
  std::array<Ref<Transform>, 4> vehicles;
  Ref<CarFollowCamera> follow;
  int view = -1;

  void OnFrame() override {
    const int next = static_cast<int>(time().gameTime() / kHold) % (2 * static_cast<int>(vehicles.size()));
    Transform* target = vehicles[static_cast<size_t>(next / 2)].get();
    if (!target || !follow) return;
    const bool bike = next / 2 == 3;
    if (next != view) {
      view = next;
      follow->distance = bike ? 5.5 : 7;
      follow->height = bike ? 2.2 : 2.8;
      follow->SetEnabled(next % 2 == 0);
      if (next % 2 == 0) follow->SetTarget(target);
    }
    if (next % 2 == 1) {
      const Vec3 at = target->position();
      const Vec3 eye = at + target->right() * (bike ? 3.2 : 5.2) + target->forward() * (bike ? 0.8 : 1.5) +
                       Vec3{0, 0.5, 0};
      transform().SetPositionAndRotation(eye, math::LookRotation(at + Vec3{0, -0.1, 0} - eye));
    }
  }
  static void Describe(ClassBuilder<PelmoCarPreviewCamera>& c) { c.Field("view", &PelmoCarPreviewCamera::view); }
};

}  // namespace

void BuildGameBCarPreview(Scene& s) {
  BuildCitySun(s);

  const CityLayout city = BuildCity(s);
  // In the inner lane heading east (its right is -z), one behind the other.
  const Vec3 start = (city.blockLoop.empty() ? city.centre : city.blockLoop[0]) + Vec3{0, 0, -2};
  const Vec3 step{13, 0, 0};
  GameObject* parked[4] = {
      &BuildCar(s, CarBody::Hatchback, start, 90, VehicleStatus::EmptyOff),
      &BuildCar(s, CarBody::Saloon, start + step, 90, VehicleStatus::EmptyOff, {Color::Rgb(40, 70, 130)}),
      &BuildCar(s, CarBody::Pickup, start + step * 2.0, 90, VehicleStatus::EmptyOff, {Color::Rgb(200, 196, 186)}),
      &BuildMotorbike(s, start + step * 3.0, 90, VehicleStatus::EmptyOff, {Color::Rgb(30, 90, 170)}),
  };

  GameObject& cam = s.CreateObject("Main Camera");
  cam.SetTag("MainCamera");
  Camera& c = cam.AddComponent<Camera>();
  c.farClipPlane = 800;
  c.backgroundColor = Color::Rgb(150, 180, 215);
  CarFollowCamera& follow = cam.AddComponent<CarFollowCamera>();
  follow.obstacleMask = CityLayout::kLineOfSightMask;
  follow.SetTarget(&parked[0]->transform());
  PelmoCarPreviewCamera& preview = cam.AddComponent<PelmoCarPreviewCamera>();
  preview.follow = &follow;
  for (size_t i = 0; i < 4; ++i) preview.vehicles[i] = &parked[i]->transform();
}

}  // namespace lw::content
