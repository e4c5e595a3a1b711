// Game B's on-foot follow camera: where it settles (distance by pitch, the orbit angles, the
// pivot offset), the sway with the player's speed, walls on the sight mask, look input by control
// mode, the angle and motion helpers, and doing nothing without a target.

#include "game_b/player/player_camera.h"

#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/packages/touch_input.h"
#include "support/physics_testing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace lw::test {
namespace {

using game_b::ControlMode;
using game_b::PELMO_GameControl;
using game_b::PELMO_PlayerCamera;

// Drives the on-foot follow camera in a small world and checks its angles, distance and position
// against worked-out values. Rig builds the camera, a frozen player body and the input subsystems;
// its set-up can leave out the hub, the target or the body. A typical test sets the wanted yaw x
// and pitch y or holds an input axis, runs the world until the smoothing has settled, and reads
// the component and its transform. Most case tables build a new Rig for each row, because the
// smoothed state carries over from frame to frame.
constexpr double kNear = 1e-6;

struct RigSetup {
  bool hub = true;  // an input hub in simple mode
  // Off unless walls matter; without it no physics step runs and a velocity set on the body serves
  // just as a reading for the sway.
  bool physics = false;
  bool target = true;
  bool controller = true;
  double dt = 1.0 / 60.0;
};

// The main camera with the follow camera, a player (a body without colliders, kept in place)
// and, unless asked otherwise, the scene's input hub.
struct Rig {
  explicit Rig(const RigSetup& setup = {}) : world(1, setup.dt) {
    Engine& e = world.engine();
    if (setup.physics) e.AddSubsystem(std::make_unique<Physics>(e));
    // The subsystems are added before the scene is built, so that they exist when the components
    // start.
    input = &e.AddSubsystem(std::make_unique<Input>(e));
    input->LoadDefaultBindings();
    touch = &e.AddSubsystem(std::make_unique<TouchInput>(e));
    touch->RegisterAxis("Mouse X");
    touch->RegisterAxis("Mouse Y");
    world.Build([&](Scene& s) {
      if (setup.hub) hub = &s.CreateObject("GameControl").AddComponent<PELMO_GameControl>();
      GameObject& p = s.CreateObject("Player");
      player = &p.transform();
      body = &p.AddComponent<Rigidbody>();
      body->useGravity = false;
      body->constraints = kFreezeAll;
      GameObject& c = s.CreateObject("Main Camera");
      c.SetTag("MainCamera");
      c.transform().SetPosition({0, 5, -10});
      cam = &c.AddComponent<PELMO_PlayerCamera>();
      // Left null when the set-up says so; the camera then has to cope with the missing reference.
      if (setup.target) cam->target = player;
      if (setup.controller) cam->controller = body;
    });
  }
  // The camera's pose the placement formula gives for the settled state.
  Vec3 SettledPosition(double reach) const {
    // The pivot is the player plus targetPos, the vertical offset. The sideways offset and the 0.1
    // forward are turned with the camera, and so is the step back by `reach`.
    const Quat q = cam->rotation;
    return player->position() + cam->targetPos + math::Rotate(q, Vec3(cam->targetOffset.x, 0, 0.1)) +
           math::Rotate(q, kVecBack) * reach;
  }
  Transform& camera() const { return cam->transform(); }

  // The world owns the objects behind the pointers below, so they hold no longer than it does. The
  // hub pointer stays null when the set-up leaves the hub out.
  TestWorld world;
  Input* input = nullptr;
  TouchInput* touch = nullptr;
  PELMO_GameControl* hub = nullptr;
  Transform* player = nullptr;
  Rigidbody* body = nullptr;
  PELMO_PlayerCamera* cam = nullptr;
};

void ExpectNear(const Vec3& a, const Vec3& b, double tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(PlayerCamera, ClampAngleWrapsOneTurnThenClamps) {
  struct Case {
    double angle, min, max, expected;
  };
  // At most one turn is added or taken off, and just beyond 360 either way: -370 becomes -10, 720
  // becomes 360, and 360 itself stays. Clamping comes after that: -400 becomes -40, the lower
  // limit, while 350 is not wrapped and ends at 60.
  const std::vector<Case> cases = {
      {-370, -40, 60, -10},    {370, -40, 60, 10},        {-400, -40, 60, -40},    {350, -40, 60, 60},
      {-30, -40, 60, -30},     {100, -40, 60, 60},        {720, -1000, 1000, 360}, {-720, -1000, 1000, -360},
      {360, -1000, 1000, 360}, {-360, -1000, 1000, -360},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(PELMO_PlayerCamera::ClampAngle(c.angle, c.min, c.max), c.expected)
        << c.angle << " in [" << c.min << ", " << c.max << "]";
}

TEST(PlayerCamera, CameraMotionIsATriangleWaveOfGameTime) {
  struct Case {
    double time, speed, angle, expected;
  };
  // In time order: the world only runs forwards.
  const std::vector<Case> cases = {
      {0, 2, 1, -0.25},      {0.125, 2, 0.5, 0.125}, {0.25, 2, 1, 0.25},   {0.25, 2, 0.5, 0.375},
      {0.25, 1, 0.5, 0.125}, {0.5, 2, 1, 0.75},      {0.5, 1, 0.5, 0.375}, {0.5, 2, 0, 0},
      {0.5, 2, -1, 0},       {0.625, 1, 0.5, 0.25},  {0.75, 2, 1, 0.25},   {1.0, 2, 1, -0.25},
      {1.5, 2, 1, 0.75},
  };
  Rig rig({.target = false, .dt = 0.125});  // frames of 1/8 s: the game times are exact
  rig.world.step(1);
  for (const Case& c : cases) {
    while (rig.world.engine().time().gameTime() < c.time) rig.world.step(1);
    // Guards the table itself: a time out of order or off the 1/8 s grid fails here, before the
    // wave is blamed.
    ASSERT_EQ(rig.world.engine().time().gameTime(), c.time);
    EXPECT_DOUBLE_EQ(rig.cam->CameraMotion(c.speed, c.angle), c.expected)
        << "T " << c.time << " speed " << c.speed << " angle " << c.angle;
  }
}

TEST(PlayerCamera, LookingUpPullsTheCameraInOneUnitPerThirtyDegrees) {
  struct Case {
    double pitch, expected;
  };
  // Below the horizon value 0 the distance is 2.5 + pitch / 30: -15 gives 2.0 and -40 gives about
  // 1.17. A positive pitch leaves it at 2.5.
  const std::vector<Case> cases = {{-30, 1.5}, {-40, 2.5 - 40.0 / 30}, {-15, 2.0}, {0, 2.5}, {45, 2.5}};
  for (const Case& c : cases) {
    Rig rig;
    rig.cam->cameraDistance = 2.5;
    rig.cam->y = c.pitch;
    rig.world.run(4);
    EXPECT_NEAR(rig.cam->distance, c.expected, kNear) << "pitch " << c.pitch;
    ExpectNear(rig.camera().position(), rig.SettledPosition(c.expected), kNear, "camera position");
  }
}

TEST(PlayerCamera, StandingStillSettlesExactlyOnTheWantedAnglesWithTheOffsets) {
  Rig rig;
  rig.cam->x = 30;
  rig.cam->y = 20;
  rig.cam->targetOffset = {0.5, 1.5, 0};
  rig.player->SetPosition({3, 0, 4});
  rig.world.run(4);
  EXPECT_NEAR(rig.cam->xSmooth, 30, kNear);
  EXPECT_NEAR(rig.cam->ySmooth, 20, kNear);
  EXPECT_NEAR(rig.cam->zSmooth, 0, kNear);
  const Vec3 e = rig.camera().eulerAngles();
  EXPECT_NEAR(e.x, 20, kNear);
  EXPECT_NEAR(e.y, 30, kNear);
  // Euler angles may come back just under 360 instead of just under 0, so the roll is measured
  // from the nearer end.
  EXPECT_NEAR(std::min(e.z, 360 - e.z), 0, kNear);
  // Just the height of targetOffset goes into targetPos; its 0.5 sideways is applied later, in the
  // camera's own directions.
  ExpectNear(rig.cam->targetPos, {0, 1.5, 0}, kNear, "pivot offset");
  // Pivot 1.5 above the player, 0.5 to the camera's right and 0.1 forward, then 2.5 back.
  const Quat q = math::Euler(20, 30, 0);
  const Vec3 expected = Vec3(3, 1.5, 4) + math::Rotate(q, Vec3(0.5, 0, 0.1 - 2.5));
  ExpectNear(rig.camera().position(), expected, kNear, "camera position");
}

TEST(PlayerCamera, RunningAtFourUnitsASecondSwaysYawFromMinusOneToThreeDegreesEverySecond) {
  Rig rig;
  rig.cam->x = 10;
  rig.cam->smoothTime = 0;  // floored to the shortest smoothing: the sway itself shows
  rig.body->SetVelocity({0, 0, 4});
  // The first second lets the start-up of the smoothing pass before samples are taken.
  rig.world.run(1);
  std::vector<double> yaw, roll;
  for (int i = 0; i < 120; ++i) {
    rig.world.step(1);
    yaw.push_back(rig.cam->xSmooth - rig.cam->x);
    roll.push_back(rig.cam->zSmooth);
  }
  // These are CameraMotion's bounds for an angle of 4: -4 / 4 = -1 and 3/4 of 4 = 3. The roll
  // sways half as far, from -0.5 to 1.5.
  EXPECT_NEAR(*std::max_element(yaw.begin(), yaw.end()), 3, 1e-3);
  EXPECT_NEAR(*std::min_element(yaw.begin(), yaw.end()), -1, 1e-3);
  EXPECT_NEAR(*std::max_element(roll.begin(), roll.end()), 1.5, 1e-3);
  EXPECT_NEAR(*std::min_element(roll.begin(), roll.end()), -0.5, 1e-3);
  // Sixty frames are one second, so equal samples that far apart show the period. A flat line
  // would pass this too, hence the half-period check that follows.
  for (size_t i = 0; i + 60 < yaw.size(); ++i) ASSERT_NEAR(yaw[i], yaw[i + 60], 1e-3) << "frame " << i;
  for (size_t i = 0; i + 30 < yaw.size(); i += 30)
    EXPECT_GT(std::abs(yaw[i] - yaw[i + 30]), 1) << "half a period apart, frame " << i;
}

TEST(PlayerCamera, WallsOnTheSightMaskStopTheCameraOthersAreIgnored) {
  struct Case {
    const char* what;
    int wallLayer;
    bool trigger;
    LayerMask mask;
    double reach;
  };
  // The wall's near face is 1.4 behind the pivot.
  const std::vector<Case> cases = {
      {"wall on the mask", 8, false, LayerBit(8), 1.4},
      {"wall on another layer", 9, false, LayerBit(8), 2.5},
      {"trigger on the mask", 8, true, LayerBit(8), 2.5},
      {"one of several mask layers", 9, false, LayerBit(8) | LayerBit(9), 1.4},
      {"empty mask", 8, false, 0, 2.5},
  };
  for (const Case& c : cases) {
    Rig rig({.physics = true, .dt = 0.02});
    // The box is 0.2 deep round z = -1.5, so its near face is at -1.4. It stands at the pivot's
    // height of 1.
    GameObject& wall = Place(rig.world.scene(), "Wall", {0, 1, -1.5});
    wall.SetLayer(c.wallLayer);
    AddBox(wall, {4, 4, 0.2}).isTrigger = c.trigger;
    rig.cam->lineOfSightMask = c.mask;
    rig.cam->targetOffset = {0, 1, 0};
    rig.world.run(3);
    EXPECT_NEAR(rig.cam->AdjustLineOfSight({0, 1, 0}, kVecBack), c.reach, 1e-6) << c.what;
    // The placement adds 0.1 forward after the reach is found, so a reach of 1.4 puts the camera
    // at z = -1.3.
    ExpectNear(rig.camera().position(), {0, 1, 0.1 - c.reach}, 1e-5, c.what);
  }
}

TEST(PlayerCamera, LookInputFollowsTheControlMode) {
  struct Case {
    const char* what;
    ControlMode mode;
    bool getInCar;
    double dx, dy;  // per frame
    double yMin, yMax;
  };
  // Swipe 0.5 / 0.25, mouse 0.2 / 0.1, sensitivity 150: one frame adds axis * 150 * 0.02.
  const std::vector<Case> cases = {
      {"touch swipes", ControlMode::touch, false, 1.5, -0.75, -40, 60},
      {"touch while getting in a car", ControlMode::touch, true, 0, 0, -40, 60},
      {"simple mouse", ControlMode::simple, false, 0.6, -0.3, -10, 10},
      {"unknown mode", static_cast<ControlMode>(0), false, 0, 0, -10, 10},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.hub->controlMode = c.mode;
    rig.cam->getInCar = c.getInCar;
    rig.cam->yMinLimit = -10;
    rig.cam->yMaxLimit = 10;
    rig.touch->Hold("Mouse X", 0.5);
    rig.touch->Hold("Mouse Y", 0.25);
    rig.input->HoldAxis("Mouse X", 0.2);
    rig.input->HoldAxis("Mouse Y", 0.1);
    // The first frame is over before the baseline is read, so start-up does not count. Five frames
    // move the pitch by at most 3.75, so no limit cuts the difference short.
    rig.world.step(1);
    const double x0 = rig.cam->x, y0 = rig.cam->y;
    rig.world.step(4);
    EXPECT_NEAR(rig.cam->x - x0, 4 * c.dx, 1e-9) << c.what;
    EXPECT_NEAR(rig.cam->y - y0, 4 * c.dy, 1e-9) << c.what;
    EXPECT_EQ(rig.cam->yMinLimit, c.yMin) << c.what;
    EXPECT_EQ(rig.cam->yMaxLimit, c.yMax) << c.what;
  }
}

TEST(PlayerCamera, WithoutAHubTheLookInputIsSkippedWithOneWarning) {
  Rig rig({.hub = false});
  rig.touch->Hold("Mouse X", 0.5);
  rig.input->HoldAxis("Mouse X", 0.5);
  rig.world.step(30);
  // The held swipe and mouse would both have turned the yaw, so 0 shows that neither was read.
  EXPECT_EQ(rig.cam->x, 0);
  EXPECT_EQ(rig.cam->xSmooth2, 0);
  // Thirty frames met the same missing hub, yet the log has one line.
  EXPECT_EQ(rig.world.CountLogs(LogLevel::Warn), 1u);
  EXPECT_TRUE(rig.world.HasLog("no input hub", LogLevel::Warn));
}

TEST(PlayerCamera, WithoutATargetOrItsBodyTheCameraDoesNotMove) {
  struct Case {
    const char* what;
    bool target, controller;
    size_t warnings;
  };
  // A missing target is an ordinary state and stays silent; a target whose body is missing is
  // reported, once in 30 frames.
  const std::vector<Case> cases = {
      {"no target", false, true, 0},
      {"no target and no body", false, false, 0},
      {"target without a body", true, false, 1},
  };
  for (const Case& c : cases) {
    Rig rig({.target = c.target, .controller = c.controller});
    rig.hub->controlMode = ControlMode::touch;
    rig.touch->Hold("Mouse X", 0.5);
    const Vec3 p0 = rig.camera().position();
    const Quat q0 = rig.camera().rotation();
    rig.world.step(30);
    EXPECT_EQ(rig.camera().position(), p0) << c.what;
    EXPECT_EQ(rig.camera().rotation(), q0) << c.what;
    EXPECT_EQ(rig.cam->x, 0) << c.what;
    // The distance still has the value it started with, so not even the zoom was worked out.
    EXPECT_EQ(rig.cam->distance, 10) << c.what;
    EXPECT_EQ(rig.world.CountLogs(LogLevel::Warn), c.warnings) << c.what;
  }
}

TEST(PlayerCamera, StartsFromTheCameraYawAndPitchAndSetsTheCursor) {
  TestWorld world;
  Input& input = world.engine().AddSubsystem(std::make_unique<Input>(world.engine()));
  PELMO_PlayerCamera* cam = nullptr;
  world.Build([&](Scene& s) {
    GameObject& c = s.CreateObject("Main Camera");
    c.transform().SetEulerAngles({25, 70, 0});
    cam = &c.AddComponent<PELMO_PlayerCamera>();
    cam->visibleMouseCursor = false;
  });
  // The fields are crossed against the Euler angles: x holds the yaw, Euler y, and y the pitch,
  // Euler x. They are read right after Build, with no frame stepped.
  EXPECT_NEAR(cam->x, 70, 1e-9);
  EXPECT_NEAR(cam->y, 25, 1e-9);
  EXPECT_FALSE(input.cursorVisible());
}

TEST(PlayerCamera, ANonFiniteSettingIsReportedOnceAndTheCameraKeepsItsPose) {
  Rig rig;
  rig.world.run(1);
  const Vec3 p0 = rig.camera().position();
  rig.cam->cameraDistance = std::numeric_limits<double>::quiet_NaN();
  rig.world.step(10);
  EXPECT_EQ(rig.camera().position(), p0);
  EXPECT_EQ(rig.world.CountLogs(LogLevel::Warn), 1u);
  // Getting back to 2.5 shows that the NaN did not get into the smoothed distance, from which it
  // could not have come out again.
  rig.cam->cameraDistance = 2.5;
  rig.world.run(4);
  EXPECT_NEAR(rig.cam->distance, 2.5, kNear);
}

}  // namespace
}  // namespace lw::test
