// The helicopter flight controller: switched off it adds nothing; switched on it climbs, yaws
// and moves at its limits, hovers when the controls are released, rights itself, reads the
// virtual buttons, the on-screen stick and the Input axes, and spins its rotors.

#include "platform/packages/helicopter.h"

#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/virtual_buttons.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace lw::test {
namespace {

// Drives a HelicopterController inside a small simulated world and checks the resulting motion
// rather than the forces behind it. A test fills in a HeliSetup, builds a HeliWorld from it,
// presses buttons or holds axes by name, advances the physics and then compares speed, height,
// lean and heading with the controller's own limits. Time is counted in steps of 0.02 s, so 50
// steps are one second, and the waits before a check are there to let the motion settle. Tests
// with a table of cases mostly build a new world for each row, so that no motion or held control
// carries over.
constexpr double kG = 9.81;

// The defaults give an enabled, dynamic helicopter that starts in the air with its controls
// present. Change fields before building the HeliWorld, because the set-up is read only in its
// constructor.
struct HeliSetup {
  bool enabled = true;
  bool kinematic = false;
  bool withBody = true;
  bool withControls = true;  // Input (default bindings), virtual buttons and the joystick axes
  double mass = 1200;
  double drag = 0;
  // The ground's top is at y = 0 and the box is 1.5 high, so this start leaves 19.25 of clear air
  // below it. Several hover checks compare against this 20 directly.
  Vec3 position{0, 20, 0};
  Quat rotation = kQuatIdentity;
};

// A helicopter (a 2 x 1.5 x 5 box with a main and a tail rotor) over a large ground box.
struct HeliWorld {
  // The pointers below refer to objects living in this world, so they are usable only as long as
  // it is.
  PhysicsWorld w;
  // These three stay null when withControls is false.
  Input* input = nullptr;
  VirtualButtons* buttons = nullptr;
  JoystickAxes* joystick = nullptr;
  HelicopterController* heli = nullptr;
  // Null when withBody is false; vel() and yawRateDeg() then must not be called, while pos() still
  // works.
  Rigidbody* body = nullptr;
  Transform* mainRotor = nullptr;
  Transform* tailRotor = nullptr;

  // Adds the control subsystems before building the scene, so they already exist when the
  // controller is created, and then runs one step. Readings therefore start one step in: a
  // disabled dynamic helicopter is already falling at about 0.2 when the test gets it.
  explicit HeliWorld(const HeliSetup& setup = {}) {
    Engine& e = w.engine();
    if (setup.withControls) {
      input = &e.AddSubsystem(std::make_unique<Input>(e));
      input->LoadDefaultBindings();
      buttons = &e.AddSubsystem(std::make_unique<VirtualButtons>(e));
      joystick = &e.AddSubsystem(std::make_unique<JoystickAxes>(e));
    }
    w.Build([&](Scene& s) {
      // Centred at -0.5 and 1 thick, which puts the surface at y = 0.
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {1000, 1, 1000});
      GameObject& o = Place(s, "Heli", setup.position);
      o.transform().SetRotation(setup.rotation);
      AddBox(o, {2, 1.5, 5});
      if (setup.withBody) {
        body = &AddBody(o, setup.kinematic);
        body->mass = setup.mass;
        body->drag = setup.drag;
      }
      // The rotors are children of the helicopter, so their localRotation shows only their own
      // spin and not the turning of the body.
      mainRotor = &Place(s, "MainRotor", setup.position + Vec3(0, 1, 0), &o).transform();
      tailRotor = &Place(s, "TailRotor", setup.position + Vec3(0.3, 0.5, -3), &o).transform();
      heli = &o.AddComponent<HelicopterController>();
      heli->mainRotor = mainRotor;
      heli->tailRotor = tailRotor;
      heli->SetEnabled(setup.enabled);
    });
    w.Steps(1);
  }

  Vec3 pos() const { return body ? body->position() : heli->transform().position(); }
  Vec3 vel() const { return body->velocity(); }
  Vec3 forward() const { return heli->transform().forward(); }
  // Zero when upright, whatever the heading, since only the two up directions are compared.
  double tilt() const { return math::Angle(heli->transform().up(), kVecUp); }
  double yawRateDeg() const { return body->angularVelocity().y * kRad2Deg; }
  // Measured from +z towards +x: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives 90. The result
  // wraps at 180, so compare two headings through math::DeltaAngle and not by subtraction.
  double heading() const {
    const Vec3 f = forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  size_t warnings() const { return w.CountLogs(LogLevel::Warn); }
};

// ---- switched off ----

TEST(HelicopterController, SwitchedOffItAddsNoForceWhateverTheControls) {
  struct Case {
    const char* what;
    bool kinematic;
    double fallSpeedAfterOneSecond;
  };
  // The kinematic body is not moved by gravity and must gain no speed, while the dynamic one must
  // fall exactly as if no controller were there.
  for (const Case& c : {Case{"parked, kinematic", true, 0.0}, Case{"dynamic, in the air", false, kG}}) {
    SCOPED_TRACE(c.what);
    HeliSetup setup;
    setup.enabled = false;
    setup.kinematic = c.kinematic;
    HeliWorld h(setup);
    const Quat rotor = h.mainRotor->localRotation();
    const Vec3 start = h.pos();
    // The dynamic body has already gained speed in the constructor's step, so the fall is measured
    // as a difference.
    const double startSpeed = h.vel().y;
    h.buttons->Press("HeliUp");
    h.buttons->Press("HeliYawRight");
    h.joystick->Hold("HeliVertical", 1);
    // One second, over which free fall without drag adds 9.81 to the downward speed.
    h.w.Steps(50);
    EXPECT_NEAR(h.vel().y - startSpeed, -c.fallSpeedAfterOneSecond, 0.01);
    EXPECT_NEAR(h.pos().x, start.x, 1e-9);
    EXPECT_NEAR(h.pos().z, start.z, 1e-9);
    EXPECT_NEAR(math::Magnitude(h.body->angularVelocity()), 0, 1e-9);
    EXPECT_NEAR(math::Angle(h.mainRotor->localRotation(), rotor), 0, 1e-9);
    // The pressed button does not even show in inputs() while the controller is disabled, unlike
    // an enabled controller with an unusable body, which still reports it.
    EXPECT_EQ(h.heli->inputs().climb, 0);
    EXPECT_EQ(h.w.CountLogs(LogLevel::Warn), 0u);
  }
}

TEST(HelicopterController, SwitchedOffInFlightItIsLeftToFallAndSettle) {
  HeliWorld h;
  h.w.Steps(50);
  // Proves the controller was holding the helicopter up; otherwise the fall after switching off
  // would show nothing, so the test stops here on failure.
  ASSERT_NEAR(h.pos().y, 20, 0.01);
  h.heli->SetEnabled(false);
  // Half a second of free fall gives 9.81 * 0.5 = 4.9 downwards.
  h.w.Steps(25);
  EXPECT_NEAR(h.vel().y, -kG * 0.5, 0.1);
  // Falling the 19.25 to the ground takes about 2 s, or 99 steps, so these 250 leave over 3 s for
  // it to come to rest.
  h.w.Steps(250);
  EXPECT_FALSE(h.body->isKinematic);
  EXPECT_NEAR(h.pos().y, 0.75, 0.05);  // resting on the ground on its box
  EXPECT_NEAR(h.vel().y, 0, 0.05);
}

// ---- climbing ----

TEST(HelicopterController, HeldClimbOrDescendMovesAtTheMaxClimbRateForAnyMassAndDrag) {
  struct Case {
    const char* button;
    double sign;
    double maxClimbRate;
    double mass;
    double drag;
  };
  // The rows vary direction, limit, mass and drag, yet all share one 2% tolerance, so thrust that
  // failed to make up for weight or drag would show.
  const Case cases[] = {
      {"HeliUp", 1, 6, 1200, 0}, {"HeliDown", -1, 6, 1200, 0}, {"HeliUp", 1, 3, 1200, 0},
      {"HeliUp", 1, 6, 50, 0.8}, {"HeliDown", -1, 4, 9000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.maxClimbRate) + ", mass " +
                 std::to_string(c.mass) + ", drag " + std::to_string(c.drag));
    HeliSetup setup;
    setup.mass = c.mass;
    setup.drag = c.drag;
    // Started higher because the fastest descent covers up to 6 * 3 s = 18 during the 150 steps.
    setup.position = {0, 40, 0};
    HeliWorld h(setup);
    // Set after the world is built, so this also relies on the controller picking up changed
    // limits while running.
    h.heli->maxClimbRate = c.maxClimbRate;
    h.buttons->Press(c.button);
    // Two seconds to reach the steady rate before anything is measured.
    h.w.Steps(100);
    EXPECT_EQ(h.heli->inputs().climb, c.sign);
    EXPECT_NEAR(h.heli->altitudeRate(), c.sign * c.maxClimbRate, 0.02 * c.maxClimbRate);
    EXPECT_NEAR(h.heli->altitudeRate(), h.vel().y, 1e-12);
    const double before = h.pos().y;
    // Over exactly one second the distance equals the rate: 6 climbed, within 0.12, for a limit of
    // 6. This checks the real movement and not just the reported speed.
    h.w.Steps(50);
    EXPECT_NEAR(h.pos().y - before, c.sign * c.maxClimbRate, 0.02 * c.maxClimbRate);
    EXPECT_LT(h.heli->horizontalSpeed(), 0.01);
    EXPECT_LT(h.tilt(), 0.1);
  }
}

// ---- hovering ----

TEST(HelicopterController, ReleasedItHoversAtTheAltitudeItCameToRestAt) {
  struct Case {
    const char* what;
    int climbSteps;    // HeliUp held first for this long
    int forwardSteps;  // and the stick forward
  };
  // In the last row the climb ends at step 150 while the forward stick stays held to step 300, so
  // the release happens at full speed in level flight.
  for (const Case& c : {Case{"boarded in the air, no controls", 0, 0}, Case{"after a climb", 100, 0},
                        Case{"after a climb at full speed ahead", 150, 300}}) {
    SCOPED_TRACE(c.what);
    HeliWorld h;
    if (c.climbSteps > 0) h.buttons->Press("HeliUp");
    if (c.forwardSteps > 0) h.joystick->Hold("HeliVertical", 1);
    for (int i = 0; i < std::max(c.climbSteps, c.forwardSteps); ++i) {
      if (i == c.climbSteps) h.buttons->Release("HeliUp");
      if (i == c.forwardSteps) h.joystick->ReleaseHold("HeliVertical");
      h.w.Steps(1);
    }
    // The loop ends before the longer-held control reaches its release step, so whatever is still
    // held is let go here.
    h.buttons->ForceAllUp();
    h.joystick->ReleaseHold("HeliVertical");

    const double released = h.pos().y;
    double low = released, high = released;
    std::vector<double> speeds;
    for (int i = 0; i < 150; ++i) {  // 3 s
      h.w.Steps(1);
      low = std::min(low, h.pos().y);
      high = std::max(high, h.pos().y);
      // One sample every 0.2 s, 15 in all, spaced out so that the comparison below follows the
      // trend of the drift.
      if (i % 10 == 9) speeds.push_back(h.heli->horizontalSpeed());
    }
    // A climb is braked (it rises a little further), never dropped; then the altitude is held.
    EXPECT_GT(low, released - 0.02);
    // After a climb at up to 6 it needs room to brake, hence 2.5; with no climb it may rise only
    // 0.01.
    EXPECT_LT(high - released, c.climbSteps > 0 ? 2.5 : 0.01);
    EXPECT_TRUE(h.heli->hovering());
    EXPECT_NEAR(h.pos().y, h.heli->holdAltitude(), 0.02);
    // A second look two seconds later catches a slow sink or rise that the first check would let
    // through.
    const double held = h.pos().y;
    h.w.Steps(100);
    EXPECT_NEAR(h.pos().y, held, 0.02);
    EXPECT_NEAR(h.heli->altitudeRate(), 0, 0.02);
    // The drift dies away, never picking up again.
    for (size_t i = 1; i < speeds.size(); ++i) EXPECT_LE(speeds[i], speeds[i - 1] + 1e-6) << "sample " << i;
    EXPECT_LT(h.heli->horizontalSpeed(), 0.05);
    EXPECT_LT(math::Magnitude(h.body->angularVelocity()), 0.01);
    EXPECT_LT(h.tilt(), 0.5);
  }
}

TEST(HelicopterController, KnockedOverItRightsItselfAndStopsTheSpin) {
  HeliSetup setup;
  // Tipped about more than one axis and, below, also spinning, sliding and sinking, so righting,
  // stopping the spin and braking must all work together with no control pressed.
  setup.rotation = math::Euler(35, 20, -50);
  HeliWorld h(setup);
  h.body->SetAngularVelocity({2, 3, -1.5});
  h.body->SetVelocity({6, -3, 2});
  h.w.Steps(300);
  EXPECT_LT(h.tilt(), 0.5);
  EXPECT_LT(math::Magnitude(h.body->angularVelocity()), 0.01);
  EXPECT_LT(h.heli->horizontalSpeed(), 0.05);
  EXPECT_NEAR(h.heli->altitudeRate(), 0, 0.02);
  // Tilted thrust carries less weight, so some height is lost during recovery; less than 5 of the
  // starting 20 is accepted.
  EXPECT_GT(h.pos().y, 15);
}

// ---- yaw ----

TEST(HelicopterController, YawButtonsTurnAtTheMaxYawRateAndTheTurnStopsWhenReleased) {
  struct Case {
    const char* button;
    double sign;
    double maxYawRate;
  };
  // Right is positive, which matches a growing heading().
  for (const Case& c :
       {Case{"HeliYawRight", 1, 90}, Case{"HeliYawLeft", -1, 90}, Case{"HeliYawRight", 1, 45}}) {
    SCOPED_TRACE(std::string(c.button) + " at " + std::to_string(c.maxYawRate));
    HeliWorld h;
    h.heli->maxYawRate = c.maxYawRate;
    h.buttons->Press(c.button);
    h.w.Steps(50);
    EXPECT_EQ(h.heli->inputs().yaw, c.sign);
    EXPECT_NEAR(h.yawRateDeg(), c.sign * c.maxYawRate, 0.02 * c.maxYawRate);
    const double before = h.heading();
    h.w.Steps(25);  // half a second at full rate
    // At 90 per second, half a second must turn it by 45, within 1.8.
    EXPECT_NEAR(math::DeltaAngle(before, h.heading()), c.sign * c.maxYawRate * 0.5, 0.02 * c.maxYawRate);
    h.buttons->Release(c.button);
    h.w.Steps(75);
    EXPECT_NEAR(h.yawRateDeg(), 0, 0.05);
    // A near-zero rate could still hide a slow creep, so the heading is compared again after
    // another second.
    const double stopped = h.heading();
    h.w.Steps(50);
    EXPECT_NEAR(math::DeltaAngle(stopped, h.heading()), 0, 0.05);
    EXPECT_LT(h.tilt(), 0.1);
    EXPECT_LT(h.heli->horizontalSpeed(), 0.01);
    EXPECT_NEAR(h.pos().y, 20, 0.01);
  }
}

// ---- moving ----

TEST(HelicopterController, MoveFliesAlongTheHeadingLeaningIntoItAndCapsAtMaxSpeed) {
  struct Case {
    const char* what;
    double headingDeg;
    const char* axis;  // an Input axis
    double value;
    Vec3 localDirection;  // expected, in the heading frame
  };
  // Each direction is given relative to the nose and turned by the heading before comparison. For
  // "back, heading 30", (0, 0, -1) becomes about (-0.5, 0, -0.87) in the world.
  const Case cases[] = {
      {"forward, heading east", 90, "Vertical", 1, {0, 0, 1}},
      {"right, heading north", 0, "Horizontal", 1, {1, 0, 0}},
      {"back, heading 30", 30, "Vertical", -1, {0, 0, -1}},
      {"left, heading -135", -135, "Horizontal", -1, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeliSetup setup;
    setup.rotation = math::Euler(0, c.headingDeg, 0);
    HeliWorld h(setup);
    const double maxSpeed = h.heli->maxHorizontalSpeed;
    h.input->HoldAxis(c.axis, c.value);
    double top = 0, lean = 0;
    for (int i = 0; i < 300; ++i) {
      h.w.Steps(1);
      // Keeps the highest speed of the whole run, so an overshoot fails even if the speed later
      // settles at the limit.
      top = std::max(top, h.heli->horizontalSpeed());
      // Sampled about one second in, as the lean during the run-up is what is compared with
      // maxTiltAngle.
      if (i == 50) lean = h.tilt();
    }
    const Vec3 expected = math::Rotate(math::Euler(0, c.headingDeg, 0), c.localDirection);
    EXPECT_NEAR(h.heli->horizontalSpeed(), maxSpeed, 0.01 * maxSpeed);
    EXPECT_LT(top, maxSpeed * 1.005);
    EXPECT_LT(math::Angle(h.vel(), expected), 1.0);
    EXPECT_NEAR(h.pos().y, 20, 0.1);
    // It leans into the move: nose down going forward, nose up going back, a wing down sideways.
    const double tiltMax = h.heli->maxTiltAngle;
    EXPECT_GT(lean, 0.5 * tiltMax);
    EXPECT_LT(lean, tiltMax + 0.5);
    // Tipping the helicopter moves its up vector towards the side it leans to, so the horizontal
    // part of that vector points along the lean.
    const Vec3 leanDirection = math::ProjectOnPlane(h.heli->transform().up(), kVecUp);
    EXPECT_LT(math::Angle(leanDirection, expected), 2.0);
    EXPECT_NEAR(math::DeltaAngle(c.headingDeg, h.heading()), 0, 0.5);

    h.input->ReleaseAxis(c.axis);
    h.w.Steps(200);
    EXPECT_LT(h.tilt(), 0.5);
    EXPECT_LT(h.heli->horizontalSpeed(), 0.1);
  }
}

// ---- control sources ----

TEST(HelicopterController, StickAndInputAxesAreSummedAndClampedPerAxis) {
  struct Case {
    double stickH, stickV, inputH, inputV;
    double strafe, forward;
  };
  const double d = std::sqrt(0.5);
  // Stick and input add up first: 0.5 + 0.25 gives 0.75, opposite full inputs cancel to 0, and
  // -0.75 - 0.75 = -1.5 is cut to -1. A diagonal is also limited in length: (1, 1) is 1.41 long
  // and becomes 0.71 on each axis, whereas (0.8, 0.6) has length 1 and passes unchanged.
  const Case cases[] = {
      {1, 0, 0, 0, 1, 0},         {0, 0, 0, -1, 0, -1},        {0, 1, 0, 1, 0, 1}, {0, 1, 0, -1, 0, 0},
      {0.5, 0, 0.25, 0, 0.75, 0}, {-0.75, 0, -0.75, 0, -1, 0}, {1, 1, 0, 0, d, d}, {0, 0.6, 0.8, 0, 0.8, 0.6},
  };
  // One world serves all rows because every row sets all four axes again and only inputs() is
  // checked, not the motion.
  HeliWorld h;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "stick " << c.stickH << ", " << c.stickV << "; input " << c.inputH << ", " << c.inputV);
    h.joystick->Hold("HeliHorizontal", c.stickH);
    h.joystick->Hold("HeliVertical", c.stickV);
    h.input->HoldAxis("Horizontal", c.inputH);
    h.input->HoldAxis("Vertical", c.inputV);
    h.w.Steps(1);
    EXPECT_NEAR(h.heli->inputs().strafe, c.strafe, 1e-12);
    EXPECT_NEAR(h.heli->inputs().forward, c.forward, 1e-12);
  }
}

TEST(HelicopterController, TheOnScreenStickAloneFliesIt) {
  HeliWorld h;
  const double maxSpeed = h.heli->maxHorizontalSpeed;
  h.joystick->Set("HeliVertical", 1);  // as the on-screen stick sets it
  h.w.Steps(250);
  EXPECT_NEAR(h.vel().z, maxSpeed, 0.01 * maxSpeed);
  // A value given through Set stays until it is replaced, so forward has to be zeroed before the
  // sideways leg.
  h.joystick->Set("HeliVertical", 0);
  h.joystick->Set("HeliHorizontal", -1);
  // The heading is still 0, so sideways flight shows in x and any forward speed left over shows in
  // z.
  h.w.Steps(300);
  EXPECT_NEAR(h.vel().x, -maxSpeed, 0.01 * maxSpeed);
  EXPECT_NEAR(h.vel().z, 0, 0.01 * maxSpeed);
}

TEST(HelicopterController, KeysHoldItsButtonsInTheSimpleControlScheme) {
  struct Case {
    const char* key;
    double climb, yaw;
  };
  for (ControlScheme scheme : {ControlScheme::Simple, ControlScheme::Touch}) {
    // A new world per scheme; the four keys within a scheme share it.
    HeliWorld h;
    h.buttons->SetScheme(scheme);
    for (const Case& c :
         {Case{"Space", 1, 0}, Case{"Left Shift", -1, 0}, Case{"Q", 0, -1}, Case{"E", 0, 1}}) {
      SCOPED_TRACE(std::string(c.key) + (scheme == ControlScheme::Simple ? " (simple)" : " (touch)"));
      h.input->FeedKey(c.key, true);
      h.w.Steps(1);
      const bool simple = scheme == ControlScheme::Simple;
      // In the Touch scheme the same key must have no effect, so 0 is expected there.
      EXPECT_EQ(h.heli->inputs().climb, simple ? c.climb : 0);
      EXPECT_EQ(h.heli->inputs().yaw, simple ? c.yaw : 0);
      h.input->FeedKey(c.key, false);
      // The release needs a step of its own to be read, and must bring both inputs back to 0
      // before the next key is tried.
      h.w.Steps(1);
      EXPECT_EQ(h.heli->inputs().climb, 0);
      EXPECT_EQ(h.heli->inputs().yaw, 0);
    }
  }
}

TEST(HelicopterController, RegistersItsControlNamesWhileStillSwitchedOff) {
  HeliSetup setup;
  setup.enabled = false;
  // Only the constructor's single step has run, with the controller disabled, so the names must be
  // registered without waiting for it to be switched on.
  HeliWorld h(setup);
  for (const char* b : {"HeliUp", "HeliDown", "HeliYawLeft", "HeliYawRight"})
    EXPECT_TRUE(h.buttons->IsRegistered(b)) << b;
  for (const char* a : {"HeliHorizontal", "HeliVertical"}) EXPECT_TRUE(h.joystick->IsRegistered(a)) << a;
  EXPECT_EQ(h.warnings(), 0u);
}

TEST(HelicopterController, WithoutControlSubsystemsItReadsNothingAndHovers) {
  HeliSetup setup;
  // The input, buttons and joystick pointers are null in this test and must not be used.
  setup.withControls = false;
  HeliWorld h(setup);
  h.w.Steps(150);
  EXPECT_EQ(h.heli->inputs().climb, 0);
  EXPECT_EQ(h.heli->inputs().forward, 0);
  EXPECT_NEAR(h.pos().y, 20, 0.01);
  EXPECT_EQ(h.warnings(), 0u);
}

// ---- bad set-ups ----

TEST(HelicopterController, ABodyItCannotFlyIsReportedOnceAndLeftAlone) {
  struct Case {
    const char* what;
    bool withBody, kinematic;
    const char* warning;
  };
  for (const Case& c : {Case{"no body", false, false, "no enabled Rigidbody"},
                        Case{"kinematic body", true, true, "kinematic"}}) {
    SCOPED_TRACE(c.what);
    HeliSetup setup;
    setup.withBody = c.withBody;
    setup.kinematic = c.kinematic;
    HeliWorld h(setup);
    h.buttons->Press("HeliUp");
    h.w.Steps(50);
    // With no body this reads the transform, so both rows check that the helicopter has not been
    // moved.
    EXPECT_NEAR(h.pos().y, 20, 1e-9);
    EXPECT_EQ(h.heli->inputs().climb, 1);  // the controls are still read back
    // One warning after more than 50 steps shows that it is not repeated on each step.
    EXPECT_EQ(h.warnings(), 1u);
    EXPECT_TRUE(h.w.HasLog(c.warning, LogLevel::Warn));
  }
}

TEST(HelicopterController, ATuningValueThatIsNotANumberIsReportedOnceAndTheLastGoodOneUsed) {
  HeliWorld h;
  // The constructor's step ran with the valid default of 6, which gives the controller a good
  // value to fall back on.
  h.heli->maxClimbRate = std::nan("");
  h.buttons->Press("HeliUp");
  h.w.Steps(100);
  EXPECT_NEAR(h.heli->altitudeRate(), 6, 0.1);
  // The field itself is put back to 6, not just ignored; NaN is equal to nothing, so this would
  // fail if it were still there.
  EXPECT_EQ(h.heli->maxClimbRate, 6);
  EXPECT_EQ(h.warnings(), 1u);
  EXPECT_TRUE(h.w.HasLog("maxClimbRate", LogLevel::Warn));
  EXPECT_TRUE(Finite(h.pos()));
}

// ---- rotors ----

TEST(HelicopterController, RotorsSpinAboutTheirOwnAxesOnlyWhileEnabled) {
  HeliSetup setup;
  setup.enabled = false;
  HeliWorld h(setup);
  // Taken before any spin, these also serve as the reference for the axis checks further down.
  const Quat mainStart = h.mainRotor->localRotation(), tailStart = h.tailRotor->localRotation();
  h.w.Steps(50);
  EXPECT_NEAR(math::Angle(h.mainRotor->localRotation(), mainStart), 0, 1e-9);

  h.heli->SetEnabled(true);
  // Spinning up: it turns, but slower than at full speed.
  Quat last = h.mainRotor->localRotation();
  h.w.Steps(1);
  const double early = math::Angle(h.mainRotor->localRotation(), last);
  EXPECT_GT(early, 0);
  // Two seconds for the rotors to reach full speed, so that the next single step can be measured
  // exactly.
  h.w.Steps(100);
  last = h.mainRotor->localRotation();
  const Quat tailLast = h.tailRotor->localRotation();
  h.w.Steps(1);
  // The turn in one 0.02 s step. The angle between two rotations is never more than 180, so the
  // comparisons below work only while a step's turn stays under that for both rotors.
  const double full = h.heli->rotorSpeed * 0.02;
  EXPECT_NEAR(math::Angle(h.mainRotor->localRotation(), last), full, 1e-6);
  EXPECT_NEAR(math::Angle(h.tailRotor->localRotation(), tailLast), full * h.heli->tailRotorRatio, 1e-6);
  EXPECT_LT(early, full);
  // About their own axes: the main rotor's up and the tail rotor's right stay put.
  EXPECT_LT(math::Angle(math::Rotate(h.mainRotor->localRotation(), kVecUp), math::Rotate(mainStart, kVecUp)),
            1e-6);
  EXPECT_LT(
      math::Angle(math::Rotate(h.tailRotor->localRotation(), kVecRight), math::Rotate(tailStart, kVecRight)),
      1e-6);

  h.heli->SetEnabled(false);
  // Read right after switching off: the rotors must stop at once, with no running down over the
  // next 20 steps.
  last = h.mainRotor->localRotation();
  h.w.Steps(20);
  EXPECT_NEAR(math::Angle(h.mainRotor->localRotation(), last), 0, 1e-9);
}

}  // namespace
}  // namespace lw::test
