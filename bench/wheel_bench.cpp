// Wheel colliders against Bullet's own ray-cast vehicle, car for car: the test car
// (tests/support/test_car.h: 1500 kg box 1.8 x 0.6 x 4, wheels of radius 0.35 on 0.3 of
// suspension, spring 35000, damper 4500) driving a slight circle, on two grounds:
//   - flat: one ground box, 50 Hz, 1 to 100 cars;
//   - city: one static triangle mesh of 79 600 triangles (a ground grid of 200 x 190 quads over
//     1050 x 1000 m and 360 box buildings, one per block of 50 x 50 m), 60 Hz, 1 to 60 cars,
//     each circling in a block of its own (a square with no building) among the buildings.
//     Our side has it as a MeshCollider, Bullet's as a btBvhTriangleMeshShape of the same
//     vertices and indices.
// Each run builds both worlds in one process, steps them alternately and reports, per car and
// step, the whole world step for each and its ratio (ours / Bullet's), and the vehicles' own share
// of it: our wheel colliders' simulation hook against Bullet's vehicles' actions (their ray casts,
// suspension and friction), and that ratio. The rest of a step, the bodies' own simulation, is the
// same Bullet code on both sides. Under callgrind, WheelGroup::Step and
// btRaycastVehicle::updateAction are those two shares (the step count is a counter).
//
// Both worlds are checked after their timed loop: every car upright, on all four wheels and moving.

#include "platform/physics/physics.h"
#include "platform/physics/wheel_collider.h"
#include "platform/scene/engine.h"
#include "platform/scene/transform.h"
#include "tests/support/test_car.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lw {
namespace {

using test::kTestCarDamper;
using test::kTestCarMass;
using test::kTestCarSpring;
using test::kTestCarTravel;
using test::kTestCarWheelRadius;

constexpr double kTorque = 40, kSteer = 8;
constexpr double kStartHeight = 0.7;  // of the body's centre: a hair above its rest height
const test::TestCarSetup kCar{};
const std::array<Vec3, 4> kWheelAt = test::TestCarWheelPositions(kCar);

// ---------------------------------------------------------------- the grounds

enum class Ground { Flat, City };

// Where the cars start, heading +z. Steering right, each drives a circle of about 40 m across
// with its centre 20 m to its right (+x).
struct Layout {
  double dt = 0.02;
  std::vector<Vec3> starts;
  std::shared_ptr<TriangleMesh> city;  // null on the flat ground
};

// 50 m apart: each car's circle stays clear of its neighbours'.
std::vector<Vec3> FlatStarts(int cars) {
  std::vector<Vec3> out;
  for (int i = 0; i < cars; ++i) out.push_back(Vec3((i % 10) * 50.0 - 225, kStartHeight, (i / 10) * 50.0 - 225));
  return out;
}

// The city: 21 x 20 blocks of 50 m; 60 of them (every seventh along a diagonal pattern) are
// open squares, one per car, the other 360 hold a box building of 20..34 m by 20..34 m, 8..60 m
// high, in their middle (so the streets between buildings are 16 m wide or more). The ground is
// one grid over the whole city, front faces up; a building has its four walls and its roof.
constexpr int kBlocksX = 21, kBlocksZ = 20;
constexpr double kBlock = 50;
constexpr int kGroundQuadsX = 200, kGroundQuadsZ = 190;

std::shared_ptr<TriangleMesh> BuildCity(std::vector<Vec3>& squares) {
  auto m = std::make_shared<TriangleMesh>();
  const double x0 = -kBlocksX * kBlock / 2, z0 = -kBlocksZ * kBlock / 2;
  const double sx = kBlocksX * kBlock / kGroundQuadsX, sz = kBlocksZ * kBlock / kGroundQuadsZ;
  for (int j = 0; j <= kGroundQuadsZ; ++j)
    for (int i = 0; i <= kGroundQuadsX; ++i) m->vertices.push_back(Vec3(x0 + i * sx, 0, z0 + j * sz));
  auto at = [](int i, int j) { return j * (kGroundQuadsX + 1) + i; };
  for (int j = 0; j < kGroundQuadsZ; ++j)
    for (int i = 0; i < kGroundQuadsX; ++i) {
      m->indices.insert(m->indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
      m->indices.insert(m->indices.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    }
  // A quad a b c d, in the turn for which cross(b - a, c - a) points out, as two triangles.
  auto quad = [&m](const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const int n = static_cast<int>(m->vertices.size());
    m->vertices.insert(m->vertices.end(), {a, b, c, d});
    m->indices.insert(m->indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
  };
  uint32_t seed = 12345;
  auto next = [&seed](double lo, double hi) {  // a fixed sequence, the same on every run
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  for (int bz = 0; bz < kBlocksZ; ++bz)
    for (int bx = 0; bx < kBlocksX; ++bx) {
      const Vec3 c(x0 + (bx + 0.5) * kBlock, 0, z0 + (bz + 0.5) * kBlock);
      if ((bx + 2 * bz) % 7 == 0) {
        squares.push_back(c);
        continue;
      }
      const double hx = next(10, 17), hz = next(10, 17), h = next(8, 60);
      const Vec3 p0 = c + Vec3(-hx, 0, -hz), p1 = c + Vec3(hx, 0, -hz), p2 = c + Vec3(hx, 0, hz),
                 p3 = c + Vec3(-hx, 0, hz);
      const Vec3 up(0, h, 0);
      quad(p1, p0, p0 + up, p1 + up);  // facing -z
      quad(p2, p1, p1 + up, p2 + up);  // +x
      quad(p3, p2, p2 + up, p3 + up);  // +z
      quad(p0, p3, p3 + up, p0 + up);  // -x
      quad(p0 + up, p3 + up, p2 + up, p1 + up);  // the roof, facing up
    }
  return m;
}

Layout MakeLayout(Ground ground, int cars) {
  Layout l;
  if (ground == Ground::Flat) {
    l.starts = FlatStarts(cars);
    return l;
  }
  l.dt = 1.0 / 60;
  std::vector<Vec3> squares;
  l.city = BuildCity(squares);
  for (int i = 0; i < cars && i < static_cast<int>(squares.size()); ++i)
    l.starts.push_back(squares[static_cast<size_t>(i)] + Vec3(-20, kStartHeight, 0));
  return l;
}

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------- our side

struct OurWorld {
  Engine engine{EngineConfig{1, false}};
  Physics& physics = engine.AddSubsystem(std::make_unique<Physics>(engine));
  std::vector<test::TestCar> cars;
  double dt;
  // The wheels' share of the steps: the wheel group's hook runs between these two hooks (hooks run
  // in the order they were added; the group adds its own with the first wheel, at the build).
  Clock::time_point wheelsStart{};
  Clock::duration wheels{};

  explicit OurWorld(const Layout& layout) : dt(layout.dt) {
    engine.log().SetConsoleEnabled(false);
    physics.AddSimulationHook([this](double) { wheelsStart = Clock::now(); });
    engine.ReplaceActiveScene("Cars", 0, [&](Scene& s) {
      GameObject& g = s.CreateObject("Ground");
      if (layout.city) {
        g.AddComponent<MeshCollider>().mesh = layout.city;
      } else {
        g.transform().SetPosition({0, -0.5, 0});
        g.AddComponent<BoxCollider>().size = {1000, 1, 1000};
      }
      for (const Vec3& at : layout.starts) {
        cars.push_back(test::BuildTestCar(s, kCar, at));
        test::TestCar& car = cars.back();
        for (size_t k = 0; k < 4; ++k) {
          car.wheels[k]->motorTorque = kTorque;
          car.wheels[k]->steerAngle = k < 2 ? kSteer : 0;
        }
      }
    });
    physics.AddSimulationHook([this](double) { wheels += Clock::now() - wheelsStart; });
  }
  void Step() {
    physics.PhysicsStep(dt);
    physics.AfterPhysicsStep();
  }
  void HoldSpeed(double speed) {
    for (const test::TestCar& c : cars) c.body->SetVelocity(c.forward() * speed);
  }
  bool Sane() const {
    for (const test::TestCar& c : cars) {
      const double y = c.body->position().y;
      const double upY = math::Rotate(c.body->rotation(), kVecUp).y;
      if (!(y > 0.4 && y < 1.2) || upY < 0.9 || math::Magnitude(c.body->velocity()) < 0.5) return false;
      for (const WheelCollider* w : c.wheels)
        if (!w->isGrounded()) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------- Bullet's side

btVector3 Bt(const Vec3& v) {
  return btVector3(static_cast<btScalar>(v.x), static_cast<btScalar>(v.y), static_cast<btScalar>(v.z));
}

// Bullet's vehicles as one action that updates each in turn, as the world would in the order they
// were added, and adds up the time they take.
class TimedVehicles final : public btActionInterface {
 public:
  std::vector<btRaycastVehicle*> vehicles;
  Clock::duration spent{};
  void updateAction(btCollisionWorld* world, btScalar step) override {
    const auto t0 = Clock::now();
    for (btRaycastVehicle* v : vehicles) v->updateAction(world, step);
    spent += Clock::now() - t0;
  }
  void debugDraw(btIDebugDraw*) override {}
};

struct BulletWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape chassisShape{Bt(kCar.size * 0.5)};
  // The ground: a box, or the city's triangles (Bullet reads the arrays in place).
  std::unique_ptr<btBoxShape> groundBox;
  std::vector<float> cityVertices;
  std::vector<int> cityIndices;
  std::unique_ptr<btTriangleIndexVertexArray> cityArray;
  std::unique_ptr<btBvhTriangleMeshShape> cityShape;
  std::unique_ptr<btDefaultMotionState> groundState;
  std::unique_ptr<btRigidBody> ground;
  btDefaultVehicleRaycaster raycaster{&world};
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> chassis;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
  TimedVehicles timedVehicles;
  double dt;

  explicit BulletWorld(const Layout& layout) : dt(layout.dt) {
    world.setGravity(btVector3(0, -9.81f, 0));
    btCollisionShape* groundShape = nullptr;
    Vec3 groundAt(0, 0, 0);
    if (layout.city) {
      for (const Vec3& v : layout.city->vertices)
        cityVertices.insert(cityVertices.end(),
                            {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
      cityIndices = layout.city->indices;
      cityArray = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(cityIndices.size() / 3), cityIndices.data(), static_cast<int>(3 * sizeof(int)),
          static_cast<int>(cityVertices.size() / 3), cityVertices.data(), static_cast<int>(3 * sizeof(float)));
      cityShape = std::make_unique<btBvhTriangleMeshShape>(cityArray.get(), true);
      groundShape = cityShape.get();
    } else {
      groundBox = std::make_unique<btBoxShape>(btVector3(500, 0.5, 500));
      groundShape = groundBox.get();
      groundAt = Vec3(0, -0.5, 0);
    }
    groundState = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), Bt(groundAt)));
    ground = std::make_unique<btRigidBody>(0, groundState.get(), groundShape);
    world.addRigidBody(ground.get());

    btRaycastVehicle::btVehicleTuning tuning;
    // Bullet's suspension stiffness and damping are per kilogram of chassis.
    tuning.m_suspensionStiffness = static_cast<btScalar>(kTestCarSpring / kTestCarMass);
    tuning.m_suspensionCompression = static_cast<btScalar>(kTestCarDamper / kTestCarMass);
    tuning.m_suspensionDamping = static_cast<btScalar>(kTestCarDamper / kTestCarMass);
    tuning.m_maxSuspensionTravelCm = static_cast<btScalar>(kTestCarTravel * 100);
    tuning.m_frictionSlip = 1;
    btVector3 inertia;
    chassisShape.calculateLocalInertia(static_cast<btScalar>(kTestCarMass), inertia);
    for (const Vec3& p : layout.starts) {
      states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), Bt(p))));
      btRigidBody::btRigidBodyConstructionInfo info(static_cast<btScalar>(kTestCarMass), states.back().get(),
                                                    &chassisShape, inertia);
      chassis.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody& body = *chassis.back();
      body.setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(&body);
      vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, &body, &raycaster));
      btRaycastVehicle& v = *vehicles.back();
      v.setCoordinateSystem(0, 1, 2);
      timedVehicles.vehicles.push_back(&v);
      for (size_t k = 0; k < 4; ++k) {
        // A hair below the box so Bullet's ray does not start inside the chassis.
        const btVector3 at = Bt(kWheelAt[k] - Vec3(0, 0.01, 0));
        v.addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), static_cast<btScalar>(kTestCarTravel),
                   static_cast<btScalar>(kTestCarWheelRadius), tuning, k < 2);
        v.applyEngineForce(static_cast<btScalar>(kTorque / kTestCarWheelRadius), static_cast<int>(k));
        // Bullet turns a wheel by its steering value about +y: positive turns it from +z towards
        // +x, our right, as a positive steerAngle does. Both cars circle the same way.
        v.setSteeringValue(k < 2 ? static_cast<btScalar>(kSteer * kPi / 180) : 0, static_cast<int>(k));
      }
    }
    world.addAction(&timedVehicles);
  }
  ~BulletWorld() {
    world.removeAction(&timedVehicles);
    for (auto& c : chassis) world.removeRigidBody(c.get());
    world.removeRigidBody(ground.get());
  }
  void Step() {
    const auto step = static_cast<btScalar>(dt);
    world.stepSimulation(step, 0, step);
  }
  void HoldSpeed(double speed) {
    for (auto& c : chassis)
      c->setLinearVelocity(c->getWorldTransform().getBasis().getColumn(2) * static_cast<btScalar>(speed));
  }
  bool Sane() const {
    for (size_t i = 0; i < chassis.size(); ++i) {
      const btRigidBody& c = *chassis[i];
      const btScalar y = c.getCenterOfMassPosition().y();
      const btScalar upY = c.getWorldTransform().getBasis().getColumn(1).y();
      if (!(y > 0.4f && y < 1.2f) || upY < 0.9f || c.getLinearVelocity().length() < 0.5f) return false;
      for (int k = 0; k < vehicles[i]->getNumWheels(); ++k)
        if (!vehicles[i]->getWheelInfo(k).m_raycastInfo.m_isInContact) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------- the runs

void RunOursVsBullet(benchmark::State& state, Ground ground) {
  const int cars = static_cast<int>(state.range(0));
  const Layout layout = MakeLayout(ground, cars);
  if (static_cast<int>(layout.starts.size()) != cars) {
    state.SkipWithError("not that many places for cars");
    return;
  }
  OurWorld ours(layout);
  BulletWorld bullet(layout);
  for (int i = 0; i < 150; ++i) {  // settle, then get going at about 3 m/s
    if (i == 100) {
      ours.HoldSpeed(3);
      bullet.HoldSpeed(3);
    }
    ours.Step();
    bullet.Step();
  }
  const Clock::duration wheelsBefore = ours.wheels, vehiclesBefore = bullet.timedVehicles.spent;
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
      ours.HoldSpeed(3);
      bullet.HoldSpeed(3);
      state.ResumeTiming();
    }
  }
  if (!ours.Sane()) state.SkipWithError("a car on wheel colliders fell over, sank, left the ground or stopped");
  if (!bullet.Sane()) state.SkipWithError("a Bullet vehicle fell over, sank, left the ground or stopped");
  const double perCar = 1e6 / (static_cast<double>(steps) * cars);
  const double ourUs = std::chrono::duration<double>(tOurs).count() * perCar;
  const double bulletUs = std::chrono::duration<double>(tBullet).count() * perCar;
  state.counters["us_per_car_ours"] = ourUs;
  state.counters["us_per_car_bullet"] = bulletUs;
  state.counters["ratio"] = bulletUs > 0 ? ourUs / bulletUs : 0;
  const double wheelsUs = std::chrono::duration<double>(ours.wheels - wheelsBefore).count() * perCar;
  const double vehiclesUs =
      std::chrono::duration<double>(bullet.timedVehicles.spent - vehiclesBefore).count() * perCar;
  state.counters["us_per_car_wheels_ours"] = wheelsUs;
  state.counters["us_per_car_vehicle_bullet"] = vehiclesUs;
  state.counters["wheel_ratio"] = vehiclesUs > 0 ? wheelsUs / vehiclesUs : 0;
  state.counters["cars"] = cars;
  state.counters["steps"] = 150 + steps;  // with the settling ones, for instruction counts per step
}

void BM_WheelCarsFlat(benchmark::State& state) {
  RunOursVsBullet(state, Ground::Flat);
}
void BM_WheelCarsCity(benchmark::State& state) {
  RunOursVsBullet(state, Ground::City);
}
BENCHMARK(BM_WheelCarsFlat)->Arg(1)->Arg(10)->Arg(30)->Arg(60)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelCarsCity)->Arg(1)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lw
