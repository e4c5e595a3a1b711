#pragma once
// A small car and motorbike for the vehicle tests: a box body on its wheel visuals, a
// PELMO_AIVehicle whose inputs the tests write (the test driver; the traffic driver behaviour is
// switched off, its fields still read by the physics), on a flat "street" ground.

#include "game_b/vehicles/bike_control.h"
#include "game_b/vehicles/vehicle_control.h"
#include "game_b/world/ai_vehicle.h"
#include "support/physics_testing.h"

#include <functional>

namespace lw::test {

using game_b::PELMO_AIVehicle;
using game_b::PELMO_BikeControl;
using game_b::PELMO_VehicleControl;
using game_b::VehicleStatus;

inline GameObject& StreetGround(Scene& s, const char* tag = "street", double size = 400) {
  GameObject& g = Place(s, "Ground", {0, -0.5, 0});
  g.SetTag(tag);
  AddBox(g, {size, 1, size});
  return g;
}

struct CarRig {
  GameObject* object = nullptr;
  Rigidbody* body = nullptr;
  PELMO_AIVehicle* ai = nullptr;
  PELMO_VehicleControl* car = nullptr;
  Vec3 forward() const { return object->transform().forward(); }
};

// A 1000 kg car standing on y = 0 at `at`, facing +z.
inline CarRig BuildRigCar(Scene& s, const Vec3& at, VehicleStatus status,
                          const std::function<void(PELMO_VehicleControl&)>& tune = {}) {
  CarRig r;
  GameObject& o = Place(s, "Car", at + Vec3{0, 0.75, 0});
  r.object = &o;
  AddBox(o, {1.8, 0.8, 4.2}).center = {0, 0.2, 0};
  r.body = &o.AddComponent<Rigidbody>();
  r.body->mass = 1000;
  r.ai = &o.AddComponent<PELMO_AIVehicle>();
  r.ai->vehicleStatus = status;
  r.ai->SetEnabled(false);  // the tests write its inputs: the traffic driver itself stays off
  r.car = &o.AddComponent<PELMO_VehicleControl>();
  const char* names[4] = {"FR", "FL", "BR", "BL"};
  const Vec3 pos[4] = {{0.8, -0.25, 1.35}, {-0.8, -0.25, 1.35}, {0.8, -0.25, -1.35}, {-0.8, -0.25, -1.35}};
  Ref<Transform>* slots[4] = {&r.car->carWheels.wheels.frontRight, &r.car->carWheels.wheels.frontLeft,
                              &r.car->carWheels.wheels.backRight, &r.car->carWheels.wheels.backLeft};
  for (int i = 0; i < 4; ++i) {
    GameObject& w = s.CreateObject(names[i], &o);
    w.transform().SetLocalPosition(pos[i]);
    *slots[i] = &w.transform();
  }
  r.car->carSetting.springs = 40000;
  r.car->carSetting.dampers = 3000;
  if (tune) tune(*r.car);
  return r;
}

struct BikeRig {
  GameObject* object = nullptr;
  Rigidbody* body = nullptr;
  PELMO_AIVehicle* ai = nullptr;
  PELMO_BikeControl* bike = nullptr;
  Transform* mainBody = nullptr;
};

// A 250 kg motorbike standing on y = 0 at `at`, facing +z.
inline BikeRig BuildRigBike(Scene& s, const Vec3& at, VehicleStatus status,
                            const std::function<void(PELMO_BikeControl&)>& tune = {}) {
  BikeRig r;
  GameObject& o = Place(s, "Bike", at + Vec3{0, 0.6, 0});
  r.object = &o;
  AddBox(o, {0.5, 0.6, 1.9}).center = {0, 0.2, 0};
  r.body = &o.AddComponent<Rigidbody>();
  r.body->mass = 250;
  r.ai = &o.AddComponent<PELMO_AIVehicle>();
  r.ai->vehicleStatus = status;
  r.ai->SetEnabled(false);  // the tests write its inputs: the traffic driver itself stays off
  r.bike = &o.AddComponent<PELMO_BikeControl>();
  auto& cw = r.bike->bikeWheels.wheels;
  GameObject& axleF = s.CreateObject("AxleFront", &o);
  axleF.transform().SetLocalPosition({0, -0.25, 0.75});
  GameObject& axleB = s.CreateObject("AxleBack", &o);
  axleB.transform().SetLocalPosition({0, -0.25, -0.75});
  cw.AxleFront = &axleF.transform();
  cw.AxleBack = &axleB.transform();
  cw.wheelFront = &s.CreateObject("WheelFront", &axleF).transform();
  cw.wheelBack = &s.CreateObject("WheelBack", &axleB).transform();
  GameObject& main = s.CreateObject("MainBody", &o);
  r.mainBody = &main.transform();
  r.bike->bikeSetting.MainBody = r.mainBody;
  r.bike->bikeSetting.bikeSteer = &s.CreateObject("Handlebar", &main).transform();
  r.bike->bikeSetting.springs = 20000;
  r.bike->bikeSetting.dampers = 2000;
  if (tune) tune(*r.bike);
  return r;
}

}  // namespace lw::test
