#pragma once
// The test car of the wheel collider tests and the wheel benchmark: a 1500 kg box 1.8 x 0.6 x 4
// on four wheel colliders of radius 0.35 and 20 kg at the bottom corners (track 1.6, wheelbase
// 2.8), suspension 0.3 with spring 35000 and damper 4500. Other set-ups (the tank) change the
// fields of TestCarSetup.
//
// Only engine headers here (no test framework): the benchmarks build it too.

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "platform/scene/transform.h"

#include <array>
#include <functional>
#include <string>

namespace lw::test {

constexpr double kTestCarMass = 1500;
constexpr double kTestCarWheelRadius = 0.35;
constexpr double kTestCarWheelMass = 20;
constexpr double kTestCarTravel = 0.3;  // suspension distance
constexpr double kTestCarSpring = 35000;
constexpr double kTestCarDamper = 4500;
constexpr double kTestCarWheelbase = 2.8;

struct TestCarSetup {
  double mass = kTestCarMass;
  Vec3 size{1.8, 0.6, 4};
  // The front right wheel's attachment in the body's frame; the others mirror it.
  Vec3 wheelOffset{0.8, -0.3, 1.4};
  double radius = kTestCarWheelRadius, wheelMass = kTestCarWheelMass, travel = kTestCarTravel;
  double spring = kTestCarSpring, damper = kTestCarDamper;
};

struct TestCar {
  Rigidbody* body = nullptr;
  std::array<WheelCollider*, 4> wheels{};  // front right, front left, back right, back left
  void Each(const std::function<void(WheelCollider&)>& f) const {
    for (WheelCollider* w : wheels) f(*w);
  }
  Vec3 forward() const { return math::Rotate(body->rotation(), kVecForward); }
  double speed() const { return math::Dot(body->velocity(), forward()); }
};

// The four attachment points of a set-up, in the body's frame, in TestCar::wheels order.
inline std::array<Vec3, 4> TestCarWheelPositions(const TestCarSetup& setup = {}) {
  const Vec3& k = setup.wheelOffset;
  return {Vec3(k.x, k.y, k.z), Vec3(-k.x, k.y, k.z), Vec3(k.x, k.y, -k.z), Vec3(-k.x, k.y, -k.z)};
}

// A car object "Car" with a box collider and a rigid body at a world pose, and its wheels as
// children "Wheel0" .. "Wheel3".
inline TestCar BuildTestCar(Scene& s, const TestCarSetup& setup, const Vec3& position,
                            const Quat& rotation = kQuatIdentity) {
  TestCar car;
  GameObject& o = s.CreateObject("Car");
  o.transform().SetPosition(position);
  o.transform().SetRotation(rotation);
  o.AddComponent<BoxCollider>().size = setup.size;
  car.body = &o.AddComponent<Rigidbody>();
  car.body->mass = setup.mass;
  const std::array<Vec3, 4> at = TestCarWheelPositions(setup);
  for (size_t i = 0; i < 4; ++i) {
    GameObject& wo = s.CreateObject("Wheel" + std::to_string(i), &o);
    wo.transform().SetLocalPosition(at[i]);
    WheelCollider& w = wo.AddComponent<WheelCollider>();
    w.radius = setup.radius;
    w.mass = setup.wheelMass;
    w.suspensionDistance = setup.travel;
    w.suspensionSpring.spring = setup.spring;
    w.suspensionSpring.damper = setup.damper;
    car.wheels[i] = &w;
  }
  return car;
}

}  // namespace lw::test
