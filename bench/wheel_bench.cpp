// Wheel colliders against Bullet's own ray-cast vehicle: 1, 10 and 100 four-wheel cars (1500 kg
// box 1.8 x 0.6 x 4, wheels of radius 0.35 on 0.3 of suspension, spring 35000, damper 4500)
// driving a slight curve on a flat ground box. Each run steps both worlds alternately and
// reports the whole world step per car for each and the ratio (ours / Bullet's).
//
// Both worlds are checked after their timed loop: every car still on its wheels and moving.

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/engine.h"
#include "platform/scene/transform.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lw {
namespace {

constexpr double kMass = 1500, kRadius = 0.35, kTravel = 0.3, kSpring = 35000, kDamper = 4500;
constexpr double kTorque = 40, kSteer = 8, kDt = 0.02;
const std::array<Vec3, 4> kWheelAt{Vec3(0.8, -0.3, 1.4), Vec3(-0.8, -0.3, 1.4), Vec3(0.8, -0.3, -1.4),
                                   Vec3(-0.8, -0.3, -1.4)};

// 50 m apart: each car's circle (about 40 m across) stays clear of its neighbours'.
Vec3 Slot(int i) {
  return Vec3((i % 10) * 50.0 - 225, 0.7, (i / 10) * 50.0 - 225);
}

struct OurWorld {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  std::vector<Rigidbody*> bodies;

  explicit OurWorld(int cars) {
    engine.log().SetConsoleEnabled(false);
    engine.ReplaceActiveScene("Cars", 0, [&](Scene& s) {
      GameObject& g = s.CreateObject("Ground");
      g.transform().SetPosition({0, -0.5, 0});
      g.AddComponent<BoxCollider>().size = {1000, 1, 1000};
      for (int i = 0; i < cars; ++i) {
        GameObject& o = s.CreateObject("Car");
        o.transform().SetPosition(Slot(i));
        o.AddComponent<BoxCollider>().size = {1.8, 0.6, 4};
        Rigidbody& rb = o.AddComponent<Rigidbody>();
        rb.mass = kMass;
        bodies.push_back(&rb);
        for (size_t k = 0; k < 4; ++k) {
          GameObject& wo = s.CreateObject("Wheel", &o);
          wo.transform().SetLocalPosition(kWheelAt[k]);
          WheelCollider& w = wo.AddComponent<WheelCollider>();
          w.radius = kRadius;
          w.suspensionDistance = kTravel;
          w.suspensionSpring.spring = kSpring;
          w.suspensionSpring.damper = kDamper;
          w.motorTorque = kTorque;
          w.steerAngle = k < 2 ? kSteer : 0;
        }
      }
    });
  }
  void Step() {
    physics.PhysicsStep(kDt);
    physics.AfterPhysicsStep();
  }
  bool Sane() const {
    for (Rigidbody* rb : bodies) {
      const double y = rb->position().y;
      if (!(y > 0.4 && y < 1.2) || math::Magnitude(rb->velocity()) < 0.5) return false;
    }
    return true;
  }
};

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape groundShape{btVector3(500, 0.5, 500)};
  btBoxShape chassisShape{btVector3(0.9, 0.3, 2)};
  btDefaultMotionState groundState{btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5, 0))};
  std::unique_ptr<btRigidBody> ground;
  btDefaultVehicleRaycaster raycaster{&world};
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> chassis;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

  explicit BulletWorld(int cars) {
    world.setGravity(btVector3(0, -9.81f, 0));
    ground = std::make_unique<btRigidBody>(0, &groundState, &groundShape);
    world.addRigidBody(ground.get());
    btRaycastVehicle::btVehicleTuning tuning;
    // Bullet's suspension stiffness and damping are per kilogram of chassis.
    tuning.m_suspensionStiffness = static_cast<btScalar>(kSpring / kMass);
    tuning.m_suspensionCompression = static_cast<btScalar>(kDamper / kMass);
    tuning.m_suspensionDamping = static_cast<btScalar>(kDamper / kMass);
    tuning.m_maxSuspensionTravelCm = static_cast<btScalar>(kTravel * 100);
    tuning.m_frictionSlip = 1;
    btVector3 inertia;
    chassisShape.calculateLocalInertia(static_cast<btScalar>(kMass), inertia);
    for (int i = 0; i < cars; ++i) {
      const Vec3 p = Slot(i);
      states.push_back(std::make_unique<btDefaultMotionState>(
          btTransform(btQuaternion::getIdentity(), btVector3(btScalar(p.x), btScalar(p.y), btScalar(p.z)))));
      btRigidBody::btRigidBodyConstructionInfo info(static_cast<btScalar>(kMass), states.back().get(),
                                                    &chassisShape, inertia);
      chassis.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody& body = *chassis.back();
      body.setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(&body);
      vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, &body, &raycaster));
      btRaycastVehicle& v = *vehicles.back();
      v.setCoordinateSystem(0, 1, 2);
      world.addVehicle(&v);
      for (size_t k = 0; k < 4; ++k) {
        // A hair below the box so Bullet's ray does not start inside the chassis.
        const btVector3 at(btScalar(kWheelAt[k].x), btScalar(kWheelAt[k].y - 0.01), btScalar(kWheelAt[k].z));
        v.addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), btScalar(kTravel), btScalar(kRadius), tuning,
                   k < 2);
        v.applyEngineForce(btScalar(kTorque / kRadius), static_cast<int>(k));
        // Bullet steers positive to the left about its y axis.
        v.setSteeringValue(k < 2 ? btScalar(-kSteer * kPi / 180) : 0, static_cast<int>(k));
      }
    }
  }
  ~BulletWorld() {
    for (auto& v : vehicles) world.removeVehicle(v.get());
    for (auto& c : chassis) world.removeRigidBody(c.get());
    world.removeRigidBody(ground.get());
  }
  void Step() { world.stepSimulation(static_cast<btScalar>(kDt), 0, static_cast<btScalar>(kDt)); }
  bool Sane() const {
    for (const auto& c : chassis) {
      const btScalar y = c->getCenterOfMassPosition().y();
      if (!(y > 0.4f && y < 1.2f) || c->getLinearVelocity().length() < 0.5f) return false;
    }
    return true;
  }
};

void BM_WheelCarsOursVsBullet(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  OurWorld ours(cars);
  BulletWorld bullet(cars);
  for (int i = 0; i < 100; ++i) {  // settle and get going
    ours.Step();
    bullet.Step();
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration tOurs{}, tBullet{};
  int steps = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ours.Step();
    auto t1 = Clock::now();
    bullet.Step();
    auto t2 = Clock::now();
    tOurs += t1 - t0;
    tBullet += t2 - t1;
    ++steps;
    if (steps % 500 == 0) {  // hold the speed near 3 m/s, along each car's heading
      state.PauseTiming();
      for (Rigidbody* rb : ours.bodies) rb->SetVelocity(math::Rotate(rb->rotation(), kVecForward) * 3.0);
      for (auto& c : bullet.chassis) c->setLinearVelocity(c->getWorldTransform().getBasis().getColumn(2) * 3);
      state.ResumeTiming();
    }
  }
  if (!ours.Sane()) state.SkipWithError("a car on wheel colliders fell over, sank or stopped");
  if (!bullet.Sane()) state.SkipWithError("a Bullet vehicle fell over, sank or stopped");
  const double perCar = 1e6 / (static_cast<double>(steps) * cars);
  const double ourUs = std::chrono::duration<double>(tOurs).count() * perCar;
  const double bulletUs = std::chrono::duration<double>(tBullet).count() * perCar;
  state.counters["us_per_car_ours"] = ourUs;
  state.counters["us_per_car_bullet"] = bulletUs;
  state.counters["ratio"] = bulletUs > 0 ? ourUs / bulletUs : 0;
  state.counters["cars"] = cars;
}
BENCHMARK(BM_WheelCarsOursVsBullet)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
