// The shooter template: the walker moves relative to the camera's heading, runs, crouches,
// turns, jumps, climbs kerbs and brakes when its movement is switched off; the orbit camera
// turns with the look axes, keeps its pitch in range, pulls in before walls, freezes for
// cut-scenes and eases in for aiming; bad numbers are guarded and a warm step allocates nothing.

#include "platform/packages/shooter_template.h"

#include "platform/animation/animation.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/packages/touch_input.h"
#include "platform/packages/virtual_buttons.h"
#include "platform/render/camera.h"
#include "support/allocation_count.h"
#include "support/physics_testing.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace lw::test {
namespace {

// Serves two ends: as a bad number written into fields, and as the mark for "not set" in a case
// table. NaN is unequal even to itself, so the mark has to be tested with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Physics, Input with the default bindings, virtual buttons, the on-screen stick, the swipe
// axes and animation; one 0.02 s physics step per frame.
class ShooterWorld : public PhysicsWorld {
 public:
  // Members are initialised in the order they are declared, not the order written here, so the
  // order of the four references below decides the order in which the subsystems join the engine.
  // The engine takes ownership; the fields only refer to what it holds.
  ShooterWorld()
      : input(engine().AddSubsystem(std::make_unique<Input>(engine()))),
        buttons(engine().AddSubsystem(std::make_unique<VirtualButtons>(engine()))),
        stick(engine().AddSubsystem(std::make_unique<JoystickAxes>(engine()))),
        touch(engine().AddSubsystem(std::make_unique<TouchInput>(engine()))) {
    input.LoadDefaultBindings();
    engine().AddSubsystem(std::make_unique<AnimationSystem>(engine()));
  }
  Input& input;
  VirtualButtons& buttons;
  JoystickAxes& stick;
  TouchInput& touch;
  // A press of an Input button for one frame.
  void Tap(const std::string& button) {
    // The button is down for exactly one step. Its release comes after that step, so the game
    // first sees the button up on the next step a test runs.
    input.HoldButton(button, true);
    Steps(1);
    input.HoldButton(button, false);
  }
};

struct Walker {
  GameObject* root = nullptr;
  Rigidbody* body = nullptr;
  CapsuleCollider* capsule = nullptr;
  ShooterCharacter* ch = nullptr;
  Vec3 feet() const { return body->position(); }  // the object's origin is at its feet
  // Measured from +z towards +x, in -180 to 180: a forward of (1, 0, 0) gives atan2(1, 0), which
  // is 90 and matches the yaw of a camera turned right.
  double heading() const {
    const Vec3 f = root->transform().forward();
    return std::atan2(f.x, f.z) * kRad2Deg;
  }
  // Leaves out falling and jumping, so a direction check is not upset by vertical speed.
  Vec3 level() const {
    const Vec3 v = body->velocity();
    return {v.x, 0, v.z};
  }
};

// The ground (top at y = 0), a player 1.8 tall (radius 0.3) standing at `at` facing +z, and a
// main camera at the origin turned to `cameraYaw`.
struct Street {
  Walker player;
  GameObject* camera = nullptr;
};

Walker AddWalker(Scene& s, const Vec3& at) {
  Walker w;
  GameObject& o = Place(s, "Player", at);
  w.root = &o;
  w.body = &AddBody(o);
  w.body->mass = 70;
  w.capsule = &o.AddComponent<CapsuleCollider>();
  w.capsule->radius = 0.3;
  w.capsule->height = 1.8;
  // Half the height, so the capsule's lowest point lies at the object's origin. feet() is only
  // right while this holds.
  w.capsule->center = {0, 0.9, 0};
  w.ch = &o.AddComponent<ShooterCharacter>();
  return w;
}

GameObject& AddMainCamera(Scene& s, double yaw) {
  GameObject& cam = Place(s, "Main Camera", {0, 2, -5});
  // Tests that assign no cameraTransform rely on this camera to give the walker its heading.
  cam.SetTag("MainCamera");
  cam.AddComponent<Camera>();
  cam.transform().SetRotation(math::AngleAxis(yaw, kVecUp));
  return cam;
}

// The extra builder runs last, when the ground, player and camera exist, so it may look up
// "Player" and "Main Camera" by name. The five steps afterwards mean that fields a test changes
// later have already been used with their defaults.
Street BuildStreet(ShooterWorld& w, double cameraYaw = 0, const std::function<void(Scene&)>& more = nullptr) {
  Street st;
  w.Build([&](Scene& s) {
    // One unit thick and centred at -0.5, which puts the top at y = 0, the height the feet are
    // compared with.
    AddBox(Place(s, "Ground", {0, -0.5, 0}), {200, 1, 200});
    st.player = AddWalker(s, {0, 0, 0});
    st.camera = &AddMainCamera(s, cameraYaw);
    if (more) more(s);
  });
  w.Steps(5);  // set up and settled
  return st;
}

// A model under the player with an Animator whose controller has the parameters the walker writes.
Animator& AddModel(Scene& s) {
  // Looks the player up by name, so it must run after AddWalker; passing it to BuildStreet as the
  // extra builder ensures that.
  GameObject& model = s.CreateObject("Model", s.Find("Player"));
  auto c = std::make_shared<AnimatorController>("Walker");
  for (const char* f : {"Forward", "Turn", "Jump"}) c->AddFloat(f);
  for (const char* b : {"Crouch", "OnGround"}) c->AddBool(b);
  c->AddLayer("Base Layer").AddState("Grounded", 1, true);
  Animator& a = model.AddComponent<Animator>();
  a.controller = c;
  return a;
}

// Steps `seconds` of game time.
void Hold(ShooterWorld& w, double seconds) {
  // 0.02 has no exact binary form, so the quotient can land just beside a whole number. Rounding
  // keeps a plain cast from losing a step: 0.3 s is 15 steps.
  w.Steps(static_cast<int>(std::lround(seconds / 0.02)));
}

// ---------------------------------------------------------------- the walker

TEST(ShooterCharacter, WalksAlongTheCameraHeadingAndTurnsToFaceTheMove) {
  struct Case {
    const char* name;
    double mainYaw;
    double fieldYaw;  // NaN: no cameraTransform
    const char* axis;
    double value;
    Vec3 dir;
  };
  // Directions follow from the camera's yaw: at 90 it faces +x, so its right is -z; at 180 it
  // faces -z, so backwards is +z. The last case gives the two cameras different yaws, so only the
  // assigned one can produce -x.
  const Case cases[] = {
      {"camera ahead, forward", 0, kNaN, "Vertical", 1, {0, 0, 1}},
      {"camera turned right, forward", 90, kNaN, "Vertical", 1, {1, 0, 0}},
      {"camera turned right, right", 90, kNaN, "Horizontal", 1, {0, 0, -1}},
      {"camera turned round, back", 180, kNaN, "Vertical", -1, {0, 0, 1}},
      {"cameraTransform over the main camera", 0, -90, "Vertical", 1, {-1, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    GameObject* other = nullptr;
    Street st = BuildStreet(w, k.mainYaw, [&](Scene& s) {
      // Leaves `other` null, so no cameraTransform is assigned below and the main camera leads.
      if (std::isnan(k.fieldYaw)) return;
      other = &Place(s, "Other Camera", {0, 3, 0});
      other->transform().SetRotation(math::Euler(30, k.fieldYaw, 0));  // looking down a little
    });
    if (other) st.player.ch->cameraTransform = &other->transform();
    // Taken after settling, so the measured path holds nothing but the walk.
    const Vec3 start = st.player.feet();
    w.input.HoldAxis(k.axis, k.value);
    Hold(w, 2);
    const Vec3 moved = st.player.feet() - start;
    EXPECT_NEAR(math::Angle(moved, k.dir), 0, 1.0);
    // The walk speed is a default that BuildStreet leaves alone. Two seconds are enough to finish
    // both speeding up and turning.
    EXPECT_NEAR(st.player.ch->speed(), 2, 0.02);
    EXPECT_NEAR(math::Angle(st.player.root->transform().forward(), k.dir), 0, 0.5);
    EXPECT_NEAR(st.player.feet().y, 0, 0.02);
    EXPECT_TRUE(st.player.ch->grounded());
    EXPECT_FALSE(st.player.ch->running());
  }
}

TEST(ShooterCharacter, RunsCrouchesAndReadsTheTouchControls) {
  struct Case {
    const char* name;
    std::function<void(ShooterWorld&)> hold;
    double speed;
    bool running, crouching;
  };
  // Default speeds are 2 walking, 5.5 running and 1.2 crouched, and crouching wins over running.
  // Half a stick gives 0.5 * 2 = 1, where reading the keyboard would give 2. A stick pushed fully
  // runs with no run button held.
  const Case cases[] = {
      {"walk", [](ShooterWorld& w) { w.input.HoldAxis("Vertical", 1); }, 2, false, false},
      {"run key",
       [](ShooterWorld& w) {
         w.input.HoldAxis("Vertical", 1);
         w.input.FeedKey("Left Shift", true);
       },
       5.5, true, false},
      {"run button",
       [](ShooterWorld& w) {
         w.input.HoldAxis("Vertical", 1);
         w.buttons.Press("Run");
       },
       5.5, true, false},
      {"crouch key",
       [](ShooterWorld& w) {
         w.input.HoldAxis("Vertical", 1);
         w.input.FeedKey("Left Ctrl", true);
       },
       1.2, false, true},
      {"crouched, the run key does not run",
       [](ShooterWorld& w) {
         w.input.HoldAxis("Vertical", 1);
         w.input.FeedKey("Left Ctrl", true);
         w.input.FeedKey("Left Shift", true);
       },
       1.2, false, true},
      {"touch: stick half way walks at half speed",
       [](ShooterWorld& w) {
         w.buttons.SetScheme(ControlScheme::Touch);
         w.stick.Hold("MoveVertical", 0.5);
         w.input.HoldAxis("Vertical", 1);  // the keyboard is not read in the touch scheme
       },
       1, false, false},
      {"touch: stick pushed fully runs",
       [](ShooterWorld& w) {
         w.buttons.SetScheme(ControlScheme::Touch);
         w.stick.Hold("MoveVertical", 1);
       },
       5.5, true, false},
      {"touch: crouch button",
       [](ShooterWorld& w) {
         w.buttons.SetScheme(ControlScheme::Touch);
         w.stick.Hold("MoveVertical", 1);
         w.buttons.Press("Crouch");
       },
       1.2, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Street st = BuildStreet(w);
    k.hold(w);
    Hold(w, 2);
    EXPECT_NEAR(st.player.ch->speed(), k.speed, k.speed * 0.01);
    EXPECT_NEAR(math::Angle(st.player.level(), kVecForward), 0, 0.5);
    EXPECT_EQ(st.player.ch->running(), k.running);
    EXPECT_EQ(st.player.ch->crouching(), k.crouching);
    // Crouching halves the capsule, 1.8 to 0.9, and a walker that stays up must keep its full
    // height to the last digit.
    EXPECT_NEAR(st.player.capsule->height, k.crouching ? 0.9 : 1.8, 1e-9);
  }
}

TEST(ShooterCharacter, TurnsAtTurnSpeedWhileMovingAlongTheMoveAtOnce) {
  ShooterWorld w;
  Street st = BuildStreet(w);
  // Gives 7.2 degrees per step. Twelve steps reach 86.4 and the thirteenth is cut short at 90, so
  // the heading still grows on each of the twelve passes of the loop below.
  st.player.ch->turnSpeed = 360;
  w.input.HoldAxis("Horizontal", 1);  // right: heading 90
  w.Steps(1);
  EXPECT_NEAR(st.player.heading(), 360 * 0.02, 1e-6);
  EXPECT_GT(st.player.level().x, 0);  // already moving right
  // After one step the walker faces only 7.2 degrees, yet its velocity has no part along +z: it
  // moves along the input, not along its facing.
  EXPECT_NEAR(st.player.level().z, 0, 1e-6);
  double last = st.player.heading();
  for (int i = 0; i < 12; ++i) {
    w.Steps(1);
    EXPECT_GT(st.player.heading(), last);
    last = st.player.heading();
  }
  EXPECT_NEAR(last, 90, 1e-6);  // 0.26 s at 360 degrees per second: there
  // Further steps show that the turn stops at its goal and does not swing past it.
  w.Steps(10);
  EXPECT_NEAR(st.player.heading(), 90, 1e-6);
}

TEST(ShooterCharacter, JumpsOnlyFromTheGroundAndAfterItsCooldown) {
  ShooterWorld w;
  Street st = BuildStreet(w);
  ShooterCharacter& ch = *st.player.ch;
  // Longer than a whole flight, which lasts 2 * 5 / 9.81 = 1.02 s, so the walker can be back on
  // the ground while the cooldown still runs.
  ch.jumpCooldown = 2;
  // Steps the world and returns the greatest height seen. It starts from the present height, so a
  // walker that stays down gives about 0 and one already in the air gives at least where it is.
  auto peak = [&](double seconds) {
    double top = st.player.feet().y;
    for (int i = 0; i < std::lround(seconds / 0.02); ++i) {
      w.Steps(1);
      top = std::max(top, st.player.feet().y);
    }
    return top;
  };
  w.Tap("Jump");
  EXPECT_FALSE(ch.grounded());
  // 5 units per second up: 5^2 / (2 g) = 1.27 high.
  EXPECT_NEAR(peak(0.5), 25 / (2 * 9.81), 0.06);
  w.Tap("Jump");  // in the air: dropped, not saved for the landing
  EXPECT_LT(peak(1.0), 1.3);
  EXPECT_TRUE(ch.grounded());
  EXPECT_NEAR(st.player.feet().y, 0, 0.02);
  w.Tap("Jump");  // 1.5 s after the jump: still in its cooldown
  EXPECT_LT(peak(0.5), 0.02);
  w.Steps(10);              // 2.2 s after it
  w.buttons.Press("Jump");  // the virtual button jumps too
  w.Steps(1);
  w.buttons.Release("Jump");
  EXPECT_GT(peak(0.5), 1.2);
  // 1.2 s, more than is left of the flight, so the next part starts from the ground.
  w.Steps(60);

  // A press just before landing is kept for the landing.
  ch.jumpCooldown = 0.3;
  // Starts a fresh flight so that there is a landing to press before. Its shortened cooldown ends
  // well before the landing, so only the timing of the second press is tested.
  w.Tap("Jump");
  w.Steps(1);
  while (!(st.player.feet().y < 0.25 && st.player.body->velocity().y < 0) && w.framesRun() < 1000) w.Steps(1);
  // At 0.25 up it falls at about sqrt(25 - 2 * 9.81 * 0.25) = 4.5 units per second, or 0.09 per
  // step, so this press comes about three steps before touching down.
  w.Tap("Jump");
  // Covers the last of the fall and the 0.51 s of rising to the new peak.
  EXPECT_GT(peak(0.8), 1.2);
  w.Steps(60);

  // Crouched: no jump.
  w.input.FeedKey("Left Ctrl", true);
  w.Steps(2);
  // Without the crouch, the low peak expected below would say nothing about jumping from one, so
  // the test ends here if it failed.
  ASSERT_TRUE(ch.crouching());
  w.Tap("Jump");
  EXPECT_LT(peak(0.5), 0.02);
}

TEST(ShooterCharacter, CrouchShrinksTheCapsuleAndStandingUpWaitsForHeadroom) {
  ShooterWorld w;
  // A low roof from z = 2 to z = 8, its underside 1.3 above the ground.
  Street st = BuildStreet(w, 0, [](Scene& s) { AddBox(Place(s, "Roof", {0, 1.55, 5}), {6, 0.5, 6}); });
  Walker& p = st.player;
  w.input.FeedKey("Left Ctrl", true);
  w.Steps(1);
  EXPECT_TRUE(p.ch->crouching());
  EXPECT_NEAR(p.capsule->height, 0.9, 1e-9);
  // Half the crouched height. Were the centre left at 0.9, the shrunken capsule would hang 0.45
  // above the ground.
  EXPECT_NEAR(p.capsule->center.y, 0.45, 1e-9);  // the feet stay where they are
  w.input.HoldAxis("Vertical", 1);
  Hold(w, 3);  // 1.2 units per second: under the roof
  // The roof starts at z = 2, so from here on the whole capsule is beneath it. Its underside at
  // 1.3 lets the crouched 0.9 through but not the standing 1.8.
  ASSERT_GT(p.feet().z, 3);
  w.input.ReleaseAxis("Vertical");
  // Released while under the roof: from now on only the lack of headroom keeps the walker down.
  w.input.FeedKey("Left Ctrl", false);
  Hold(w, 1);
  EXPECT_TRUE(p.ch->crouching());  // no room to stand
  EXPECT_NEAR(p.capsule->height, 0.9, 1e-9);
  EXPECT_NEAR(p.feet().y, 0, 0.02);
  // Out backwards: it stands up as soon as it is clear of the roof.
  w.input.HoldAxis("Vertical", -1);
  while (p.ch->crouching() && w.framesRun() < 1000) w.Steps(1);
  // The capsule clears the roof's edge when its centre is a radius before z = 2, at 1.7. At 1.2
  // units per second a step covers 0.024, so the window of 1.6 to 1.75 leaves room for a few steps
  // of delay but not for standing up early.
  EXPECT_LT(p.feet().z, 2 - 0.3 + 0.05);
  EXPECT_GT(p.feet().z, 2 - 0.3 - 0.1);
  EXPECT_NEAR(p.capsule->height, 1.8, 1e-9);
  EXPECT_NEAR(p.capsule->center.y, 0.9, 1e-9);
}

TEST(ShooterCharacter, StepsOntoKerbsAndNotOntoWalls) {
  struct Case {
    const char* name;
    double height;  // of the block ahead, from z = 1
    double stepOffset;
    bool run;
    bool onTop;
  };
  // A block is climbed when its height is within stepOffset: 0.18 fits in 0.3 and 0.5 does not. An
  // offset of 0 turns stepping off, so even the kerb then blocks the way.
  const Case cases[] = {
      {"kerb 0.18, walking", 0.18, 0.3, false, true},
      {"kerb 0.18, running", 0.18, 0.3, true, true},
      {"kerb 0.18 without stepping", 0.18, 0, false, false},
      {"low wall 0.5", 0.5, 0.3, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Street st = BuildStreet(w, 0, [&](Scene& s) {
      // Centred at half its height, so it stands on the ground with its top at k.height. Its 20
      // units of depth around z = 11 put the near face at z = 1.
      AddBox(Place(s, "Pavement", {0, k.height / 2, 11}), {20, k.height, 20});
    });
    Walker& p = st.player;
    p.ch->stepOffset = k.stepOffset;
    w.input.HoldAxis("Vertical", 1);
    if (k.run) w.input.FeedKey("Left Shift", true);
    // Counts the steps spent off the ground. Zero shows that a kerb is climbed without a hop,
    // which would otherwise break off the walk.
    int airborne = 0;
    for (int i = 0; i < 100; ++i) {
      w.Steps(1);
      airborne += p.ch->grounded() ? 0 : 1;
    }
    if (k.onTop) {
      EXPECT_NEAR(p.feet().y, k.height, 0.02);
      EXPECT_GT(p.feet().z, 2.5);
      EXPECT_EQ(airborne, 0);
    } else {
      EXPECT_NEAR(p.feet().y, 0, 0.02);
      // With a radius of 0.3, a capsule against the face at z = 1 has its centre near 0.7; the
      // limit of 0.75 allows for its rounded side meeting the edge.
      EXPECT_LT(p.feet().z, 1 - 0.25);  // the capsule against the edge
    }
    // A walker that never got up has nothing to come down from.
    if (!k.onTop) continue;
    // Back down off it: it stays on the ground all the way.
    w.input.HoldAxis("Vertical", -1);
    airborne = 0;
    // Three seconds back against two seconds out, at the same speed, so the walker passes the edge
    // and its starting point. A walker that simply fell off the 0.18 drop would be counted as
    // airborne.
    for (int i = 0; i < 150; ++i) {
      w.Steps(1);
      airborne += p.ch->grounded() ? 0 : 1;
    }
    EXPECT_LT(p.feet().z, 0);
    EXPECT_NEAR(p.feet().y, 0, 0.02);
    EXPECT_EQ(airborne, 0);
  }
}

TEST(ShooterCharacter, MovementSwitchedOffBrakesAndIgnoresTheControls) {
  ShooterWorld w;
  Street st = BuildStreet(w);
  ShooterCharacter& ch = *st.player.ch;
  w.input.HoldAxis("Vertical", 1);
  w.input.FeedKey("Left Shift", true);
  Hold(w, 1);
  ASSERT_NEAR(ch.speed(), 5.5, 0.06);
  // The run key and the axis stay held, so the walker has to brake against live controls.
  ch.movementEnabled = false;
  Hold(w, 0.3);  // 5.5 / 20: stopped after 0.28 s
  EXPECT_NEAR(ch.speed(), 0, 1e-6);
  const Vec3 stopped = st.player.feet();
  // The jump and crouch are asked for while movement is off. The place, checked a second later,
  // must not have changed.
  w.Tap("Jump");
  w.input.FeedKey("Left Ctrl", true);
  Hold(w, 1);
  EXPECT_NEAR(math::Distance(st.player.feet(), stopped), 0, 0.01);
  EXPECT_FALSE(ch.crouching());
  EXPECT_FALSE(ch.running());
  ch.movementEnabled = true;
  // No key was let go, so the held controls act again without a new press. Both run and crouch are
  // down, and crouching wins with its speed of 1.2.
  Hold(w, 1);
  EXPECT_TRUE(ch.crouching());
  EXPECT_NEAR(ch.speed(), 1.2, 0.02);
}

TEST(ShooterCharacter, FeedsTheAnimatorClipMatchedValuesWithoutRootMotion) {
  ShooterWorld w;
  Animator* anim = nullptr;
  BuildStreet(w, 0, [&](Scene& s) { anim = &AddModel(s); });
  EXPECT_FALSE(anim->applyRootMotion);
  struct Phase {
    const char* name;
    std::function<void()> hold;
    double forward;
    bool crouch;
  };
  // The phases share one world and build on each other, so their order matters: running needs the
  // axis held by the first, and the last lets go of both keys. Walking at 2 gives 0.4 + 0.6 * 0.5
  // / 4 = 0.475; slow walking at 1 gives 0.4 / 1.5 = 0.267.
  const Phase phases[] = {
      {"walk: between the walk clip (1.5 at 0.4) and the run clip", [&] { w.input.HoldAxis("Vertical", 1); },
       0.4 + 0.6 * (2 - 1.5) / (5.5 - 1.5), false},
      {"run", [&] { w.input.FeedKey("Left Shift", true); }, 1, false},
      {"crouched walk: 1.2 of 1.2", [&] { w.input.FeedKey("Left Ctrl", true); }, 1, true},
      {"slow walk: 1 at 0.4 per 1.5",
       [&] {
         w.input.FeedKey("Left Ctrl", false);
         w.input.FeedKey("Left Shift", false);
         w.input.HoldAxis("Vertical", 0.5);
       },
       0.4 / 1.5, false},
  };
  for (const Phase& ph : phases) {
    SCOPED_TRACE(ph.name);
    ph.hold();
    Hold(w, 2);
    EXPECT_NEAR(anim->GetFloat("Forward"), ph.forward, 0.01);
    EXPECT_EQ(anim->GetBool("Crouch"), ph.crouch);
    EXPECT_TRUE(anim->GetBool("OnGround"));
    // The heading has settled after two seconds, so no turn may be left in the animation.
    EXPECT_NEAR(anim->GetFloat("Turn"), 0, 1e-3);
  }
  w.Tap("Jump");
  w.Steps(3);
  EXPECT_FALSE(anim->GetBool("OnGround"));
  // The jump starts at 5 units per second, and four steps of gravity take off about 0.8, leaving
  // about 4.2.
  EXPECT_GT(anim->GetFloat("Jump"), 3);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 0u);
}

TEST(ShooterCharacter, WithoutABodyCapsuleOrCameraItSaysSoOnce) {
  struct Case {
    const char* name;
    std::function<void(Walker&)> spoil;
    const char* warning;
    bool moves;
  };
  // No case has a camera, yet each expects one warning: a walker that lacks its body or capsule
  // must report that and not the camera as well. Only the last case, with both in order, gets as
  // far as the missing camera and still walks.
  const Case cases[] = {
      {"no body", [](Walker& p) { p.body->SetEnabled(false); }, "no enabled dynamic rigid body", false},
      {"kinematic body", [](Walker& p) { p.body->isKinematic = true; }, "no enabled dynamic rigid body",
       false},
      {"no capsule", [](Walker& p) { p.capsule->SetEnabled(false); }, "no enabled capsule collider", false},
      {"lying capsule", [](Walker& p) { p.capsule->direction = 2; }, "does not stand upright", false},
      {"no camera: world axes", [](Walker&) {}, "no camera to move by", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Walker p;
    w.Build([&](Scene& s) {
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {200, 1, 200});
      p = AddWalker(s, {0, 0, 0});
      // Done while building, before the first step, so the walker never runs in a sound state.
      k.spoil(p);
    });
    w.input.HoldAxis("Vertical", 1);
    Hold(w, 1);
    // Fifty steps have run, so a warning repeated at each step would show up here.
    EXPECT_EQ(w.CountLogs(LogLevel::Warn), 1u);
    EXPECT_TRUE(w.HasLog(k.warning, LogLevel::Warn));
    EXPECT_EQ(p.feet().z > 1, k.moves);
  }
}

// ---------------------------------------------------------------- the camera

struct Orbit {
  GameObject* target = nullptr;
  ShooterCamera* cam = nullptr;
  Camera* camera = nullptr;
};

// A static target (a 1 x 2 x 1 box at `at`, facing yaw) and the orbit camera following it.
Orbit BuildOrbit(Scene& s, const Vec3& at, double yaw) {
  Orbit o;
  o.target = &Place(s, "Target", at);
  o.target->transform().SetRotation(math::AngleAxis(yaw, kVecUp));
  // Raised by 1, so the box stands on the target's origin and reaches from 0 to 2. The pivot at
  // 1.5 therefore lies inside it, and the camera must not be stopped by it.
  AddBox(*o.target, {1, 2, 1}).center = {0, 1, 0};
  GameObject& cam = AddMainCamera(s, 0);
  o.camera = cam.GetComponent<Camera>();
  o.cam = &cam.AddComponent<ShooterCamera>();
  o.cam->SetTarget(&o.target->transform());
  return o;
}

// Where the camera belongs with the defaults for a still target at `at`.
Vec3 OrbitPoint(const Vec3& at, double yaw, double pitch, double distance = 4.5, double shoulder = 0.4) {
  // The pivot is 1.5 above the target, and the offset from it turns with the orbit. At yaw 0,
  // pitch 0 and the origin, the defaults give (0.4, 1.8, -4.5): to the right, above and behind.
  return at + Vec3(0, 1.5, 0) + math::Rotate(math::Euler(pitch, yaw, 0), Vec3(shoulder, 0.3, -distance));
}

TEST(ShooterCamera, OrbitsWithTheLookAxesOfTheSchemeAndKeepsItsPitchInRange) {
  struct Case {
    const char* name;
    bool touch;
    const char* axis;
    double value;
    bool invert;
    double yaw, pitch;  // after 10 frames
  };
  // One unit of look turns 3 degrees sideways or 2 up and down per frame, so ten frames give 30 or
  // 20. A positive pitch looks down, which is why mouse up subtracts. Ten units would move the
  // pitch by 200, far past both limits of -40 and 70.
  const Case cases[] = {
      {"mouse right", false, "Mouse X", 1, false, 30 + 30, 10},
      {"mouse up looks up", false, "Mouse Y", 1, false, 30, 10 - 20},
      {"inverted, mouse up looks down", false, "Mouse Y", 1, true, 30, 10 + 20},
      {"mouse far up stops at minPitch", false, "Mouse Y", 10, false, 30, -40},
      {"mouse far down stops at maxPitch", false, "Mouse Y", -10, false, 30, 70},
      {"touch swipe right", true, "Mouse X", -1, false, 30 - 30, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Orbit o;
    const Vec3 at(2, 0, 3);
    w.Build([&](Scene& s) { o = BuildOrbit(s, at, 30); });
    o.cam->invertY = k.invert;
    // The first step puts the camera straight at its place behind the target, with no easing,
    // before any look input is held.
    w.Steps(1);
    EXPECT_NEAR(o.cam->heading(), 30, 1e-9);  // behind the target
    EXPECT_NEAR(math::Distance(o.cam->transform().position(), OrbitPoint(at, 30, 10)), 0, 1e-9);
    if (k.touch) {
      w.buttons.SetScheme(ControlScheme::Touch);
      w.touch.Hold(k.axis, k.value);
      w.input.HoldAxis("Mouse X", 5);  // not read in the touch scheme
    } else {
      w.input.HoldAxis(k.axis, k.value);
    }
    w.Steps(10);
    EXPECT_NEAR(o.cam->heading(), math::WrapAngle360(k.yaw), 1e-9);
    EXPECT_NEAR(o.cam->pitch(), k.pitch, 1e-9);
    const Transform& t = o.cam->transform();
    EXPECT_NEAR(math::Distance(t.position(), OrbitPoint(at, k.yaw, k.pitch)), 0, 1e-6);
    // Looking at the point beside the pivot: its heading is the orbit's.
    const Vec3 f = t.forward();
    // The difference is taken as an angle, because atan2 gives -180 to 180 while the expected yaw
    // need not lie in that range.
    EXPECT_NEAR(math::DeltaAngle(std::atan2(f.x, f.z) * kRad2Deg, k.yaw), 0, 1e-6);
  }
}

TEST(ShooterCamera, PullsInBeforeWallsAndEasesBackOut) {
  struct Case {
    const char* name;
    bool trigger;
    bool onTarget;
    int layer;
    bool pulled;
  };
  const Case cases[] = {
      {"wall", false, false, 0, true},
      {"trigger wall", true, false, 0, false},
      {"wall on the ignore-ray-cast layer", false, false, kIgnoreRaycastLayer, false},
      {"the target's own collider", false, true, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Orbit o;
    GameObject* wall = nullptr;
    w.Build([&](Scene& s) {
      o = BuildOrbit(s, {0, 0, 0}, 0);
      // 0.2 thick across the way 2.5 behind the target: its near face at z = -2.4.
      wall = &Place(s, "Wall", {0, 2, -2.5}, k.onTarget ? o.target : nullptr);
      wall->SetLayer(k.layer);
      AddBox(*wall, {8, 4, 0.2}).isTrigger = k.trigger;
    });
    w.Steps(1);
    const Vec3 pivot(0, 1.5, 0);
    const Vec3 full = OrbitPoint({0, 0, 0}, 0, 10);
    const Vec3 cam = o.cam->transform().position();
    // These walls must not count at all, so the camera stands at its full distance and there is
    // nothing to ease back from.
    if (!k.pulled) {
      EXPECT_NEAR(math::Distance(cam, full), 0, 1e-9);
      continue;
    }
    // On the line from the pivot to its place, the sphere (0.2) touching the wall.
    const Vec3 dir = math::Normalized(full - pivot);
    // The sphere's centre stops at z = -2.2. The full offset is about 4.53 long and 4.38 of it
    // runs along z, so the distance along the line is 2.2 / 0.967, about 2.27.
    EXPECT_NEAR(math::Distance(cam, pivot + dir * ((2.4 - 0.2) / -dir.z)), 0, 1e-3);
    w.engine().Destroy(wall);
    w.Steps(2);
    // Pulling in was complete after one step, but going out takes time: after two steps the camera
    // must have moved, yet be more than 0.5 short of its full distance.
    const double out = math::Distance(o.cam->transform().position(), pivot);
    EXPECT_GT(out, math::Distance(cam, pivot) + 0.01);
    EXPECT_LT(out, math::Distance(full, pivot) - 0.5);
    Hold(w, 3);
    EXPECT_NEAR(math::Distance(o.cam->transform().position(), full), 0, 0.01);
  }
}

TEST(ShooterCamera, CameraMovementOffFreezesItAndBackOnItTakesUpItsOrbit) {
  ShooterWorld w;
  Orbit o;
  w.Build([&](Scene& s) { o = BuildOrbit(s, {0, 0, 0}, 0); });
  w.Steps(1);
  o.cam->cameraMovement = false;
  const Vec3 pos(5, 5, 5);
  o.cam->transform().SetPosition(pos);  // a cut-scene moves it
  o.target->transform().SetPosition({3, 0, 0});
  w.input.HoldAxis("Mouse X", 1);
  w.Steps(10);
  EXPECT_EQ(o.cam->transform().position(), pos);
  EXPECT_NEAR(o.cam->heading(), 0, 1e-9);
  // Let go before the camera is switched on again, or the held axis would turn the orbit in the
  // very step that checks it.
  w.input.ReleaseAxis("Mouse X");
  o.cam->cameraMovement = true;
  w.Steps(1);
  // One step is enough: the camera goes straight to its place behind the moved target and does not
  // glide there from the cut-scene's position.
  EXPECT_NEAR(math::Distance(o.cam->transform().position(), OrbitPoint({3, 0, 0}, 0, 10)), 0, 1e-9);
}

TEST(ShooterCamera, AimingEasesInTheSameAtAnyFrameRateAndBack) {
  std::vector<double> seen;
  // The 0.2 s of easing is 6 frames at one rate and 24 at the other. Easing by a fixed share per
  // frame would give different distances; it has to depend on the time passed.
  for (double dt : {1.0 / 30, 1.0 / 120}) {
    SCOPED_TRACE(dt);
    TestWorld w(1, dt);
    Orbit o;
    w.Build([&](Scene& s) { o = BuildOrbit(s, {0, 0, 0}, 0); });
    o.cam->aimFieldOfView = 40;
    w.step(1);
    o.cam->SetAiming(true);
    w.run(0.2);
    seen.push_back(o.cam->currentDistance());
    EXPECT_GT(o.cam->currentDistance(), 1.8 + 0.1);  // on the way
    w.run(2);
    EXPECT_NEAR(o.cam->currentDistance(), 1.8, 1e-3);
    EXPECT_NEAR(o.camera->fieldOfView, 40, 0.01);
    EXPECT_NEAR(math::Distance(o.cam->transform().position(), OrbitPoint({0, 0, 0}, 0, 10, 1.8, 0.6)), 0,
                2e-3);
    o.cam->aiming = false;
    w.run(3);
    EXPECT_NEAR(o.cam->currentDistance(), 4.5, 1e-3);
    // Compared for equality, as easing alone would only come close to 60.
    EXPECT_EQ(o.camera->fieldOfView, 60);  // given back exactly
    // A distance written by the game is eased to as well.
    o.cam->distance = 1;
    w.step(1);
    EXPECT_GT(o.cam->currentDistance(), 2);
    w.run(3);
    EXPECT_NEAR(o.cam->currentDistance(), 1, 1e-3);
  }
  // Both distances were taken part of the way in, where a dependence on the frame rate would show;
  // once settled they would agree anyway.
  EXPECT_NEAR(seen[0], seen[1], 1e-9);
}

// Over the shoulder: with no height while aiming the view runs along the orbit, so the middle of
// the screen is where the yaw and pitch point, from beside the target's shoulder.
TEST(ShooterCamera, AimingWithNoHeightLooksAlongTheOrbitFromBesideTheShoulder) {
  struct Case {
    const char* name;
    double yaw, pitch;
  };
  const Case cases[] = {{"level, facing north", 0, 0}, {"looking down, facing east", 90, 20},
                        {"looking up, facing south-west", 225, -15}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    Orbit o;
    w.Build([&](Scene& s) { o = BuildOrbit(s, {0, 0, 0}, k.yaw); });
    o.cam->startPitch = k.pitch;
    o.cam->aimDistance = 1.5;
    o.cam->aimShoulderOffset = 0.7;
    o.cam->aimHeight = 0;
    // BuildOrbit has already set this target, before startPitch was changed. Setting it again
    // starts the orbit with the new pitch.
    o.cam->SetTarget(&o.target->transform());
    w.Steps(1);
    o.cam->SetAiming(true);
    Hold(w, 3);
    // A reference, so the check after aiming ends reads the camera's new place, not a copy of this
    // one.
    const Transform& t = o.cam->transform();
    // pivot (0, 1.5, 0) + orbit * (0.7, 0, -1.5)
    const Vec3 at = Vec3(0, 1.5, 0) + math::Rotate(math::Euler(k.pitch, k.yaw, 0), Vec3(0.7, 0, -1.5));
    EXPECT_NEAR(math::Distance(t.position(), at), 0, 1e-3);
    const Vec3 ahead = math::Rotate(math::Euler(k.pitch, k.yaw, 0), kVecForward);
    EXPECT_NEAR(math::Distance(t.forward(), ahead), 0, 1e-3);
    o.cam->SetAiming(false);
    Hold(w, 3);
    EXPECT_NEAR(math::Distance(t.position(), OrbitPoint({0, 0, 0}, k.yaw, k.pitch)), 0, 1e-2) << "back to the walk";
  }
}

// A game with look input of its own hands it over: it turns like the axes, only while the camera
// can turn, and is not kept for later.
TEST(ShooterCamera, LookHandedOverTurnsLikeTheAxesAndIsDroppedWhileItCannotTurn) {
  ShooterWorld w;
  Orbit o;
  w.Build([&](Scene& s) { o = BuildOrbit(s, {0, 0, 0}, 0); });
  o.cam->lookXAxis.clear();
  o.cam->lookYAxis.clear();
  w.Steps(1);
  w.input.HoldAxis("Mouse X", 5);  // not read: no axis names
  o.cam->AddLook(4, 0);
  // Both calls come before the step and are added up: 10 * 3 = 30 degrees of heading, and 1 * 2
  // degrees up from the pitch of 10.
  o.cam->AddLook(6, 1);  // summed: 10 units right, 1 up
  w.Steps(1);
  EXPECT_NEAR(o.cam->heading(), 30, 1e-9);
  EXPECT_NEAR(o.cam->pitch(), 10 - 2, 1e-9);
  w.Steps(1);
  EXPECT_NEAR(o.cam->heading(), 30, 1e-9) << "used once";
  o.cam->cameraMovement = false;
  o.cam->AddLook(10, 0);
  w.Steps(1);
  o.cam->cameraMovement = true;
  w.Steps(1);
  EXPECT_NEAR(o.cam->heading(), 30, 1e-9) << "what came while it stood still is gone";
  // A NaN that got into the heading would stay there, since each later sum with it is NaN too.
  o.cam->AddLook(std::nan(""), 0);
  w.Steps(1);
  EXPECT_NEAR(o.cam->heading(), 30, 1e-9);
}

TEST(ShooterCamera, WithoutATargetItStaysWhereItIsAndWarnsOnce) {
  ShooterWorld w;
  Orbit o;
  w.Build([&](Scene& s) {
    o = BuildOrbit(s, {3, 0, 3}, 0);
    // Clearing the field directly leaves the camera without a target unannounced, which is warned
    // about. SetTarget(nullptr), used at the end, counts as intended and stays quiet.
    o.cam->target = nullptr;
    o.cam->transform().SetPosition({1, 2, 3});
  });
  w.Steps(10);
  EXPECT_EQ(o.cam->transform().position(), Vec3(1, 2, 3));
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 1u);
  EXPECT_TRUE(w.HasLog("has no target", LogLevel::Warn));
  o.cam->target = &o.target->transform();  // a target: behind it at once
  w.Steps(1);
  EXPECT_NEAR(math::Distance(o.cam->transform().position(), OrbitPoint({3, 0, 3}, 0, 10)), 0, 1e-9);
  const Vec3 last = o.cam->transform().position();
  w.engine().Destroy(o.target);
  w.Steps(10);
  EXPECT_EQ(o.cam->transform().position(), last);
  // Having had a target in between makes the warning due again, so losing it adds exactly one more
  // over these ten steps.
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 2u);
  o.cam->SetTarget(nullptr);  // on purpose: quiet
  w.Steps(5);
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 2u);
}

// ---------------------------------------------------------------- together

TEST(ShooterTemplate, TheWalkerGoesWhereTheOrbitCameraLooks) {
  ShooterWorld w;
  ShooterCamera* cam = nullptr;
  Street st = BuildStreet(w, 0, [&](Scene& s) {
    cam = &s.Find("Main Camera")->AddComponent<ShooterCamera>();
    cam->SetTarget(&s.Find("Player")->transform());
    // At 89 degrees down, the level part of the view direction is only cos 89 = 0.017. The walker
    // must still get a full-speed direction from it.
    cam->maxPitch = 89;
  });
  // Turned a quarter right and looking straight down: the heading still says where ahead is.
  w.input.HoldAxis("Mouse X", 1);
  w.input.HoldAxis("Mouse Y", -100);
  w.Steps(30);  // 30 frames of 3 degrees
  w.input.ReleaseAxis("Mouse X");
  w.input.ReleaseAxis("Mouse Y");
  ASSERT_NEAR(cam->heading(), 90, 1e-9);
  const Vec3 start = st.player.feet();
  w.input.HoldAxis("Vertical", 1);
  Hold(w, 1);
  EXPECT_NEAR(math::Angle(st.player.feet() - start, kVecRight), 0, 1.0);
  // The camera came along.
  EXPECT_GT(cam->transform().position().x, start.x + 1);
}

TEST(ShooterTemplate, NumbersThatAreNotFiniteAreReportedOnceAndTheLastGoodOnesKept) {
  struct Case {
    const char* name;
    std::function<void(ShooterCharacter&, ShooterCamera&)> spoil;
    const char* warning;
  };
  const Case cases[] = {
      {"walk speed", [](ShooterCharacter& c, ShooterCamera&) { c.walkSpeed = kNaN; }, "shooter character"},
      {"acceleration", [](ShooterCharacter& c, ShooterCamera&) { c.acceleration = kInfinity; },
       "shooter character"},
      {"step offset", [](ShooterCharacter& c, ShooterCamera&) { c.stepOffset = kNaN; }, "shooter character"},
      {"turn speed", [](ShooterCharacter& c, ShooterCamera&) { c.turnSpeed = -kInfinity; },
       "shooter character"},
      {"camera distance", [](ShooterCharacter&, ShooterCamera& k) { k.distance = kNaN; }, "shooter camera"},
      {"camera damping", [](ShooterCharacter&, ShooterCamera& k) { k.followDamping = kNaN; },
       "shooter camera"},
      {"camera pitch limit", [](ShooterCharacter&, ShooterCamera& k) { k.maxPitch = kNaN; },
       "shooter camera"},
      {"look sensitivity", [](ShooterCharacter&, ShooterCamera& k) { k.sensitivityX = kNaN; },
       "shooter camera"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ShooterWorld w;
    ShooterCamera* cam = nullptr;
    Street st = BuildStreet(w, 0, [&](Scene& s) {
      cam = &s.Find("Main Camera")->AddComponent<ShooterCamera>();
      cam->SetTarget(&s.Find("Player")->transform());
    });
    // The street has already run five steps with the defaults, so there are good values to fall
    // back on.
    k.spoil(*st.player.ch, *cam);
    w.input.HoldAxis("Vertical", 1);
    Hold(w, 2);
    EXPECT_NEAR(st.player.ch->speed(), 2, 0.02);
    EXPECT_GT(st.player.feet().z, 2.5);
    EXPECT_TRUE(Finite(cam->transform().position()));
    // The full offset is about 4.53 long. The wide margin leaves room for the camera trailing a
    // walking target.
    EXPECT_NEAR(math::Distance(cam->transform().position(), st.player.feet() + Vec3(0, 1.5, 0)),
                std::hypot(4.5, 0.4, 0.3), 0.6);
    EXPECT_EQ(w.CountLogs(LogLevel::Warn), 1u);
    EXPECT_TRUE(w.HasLog(k.warning, LogLevel::Warn));
  }
}

TEST(ShooterTemplate, AWarmStepAllocatesNothing) {
  // Without the counting allocator the total would prove nothing, so the test is skipped and does
  // not pass.
  if (!AllocationCount::counting()) GTEST_SKIP() << "the counting allocator is not linked in";
  ShooterWorld w;
  ShooterCamera* cam = nullptr;
  Street st = BuildStreet(w, 0, [&](Scene& s) {
    cam = &s.Find("Main Camera")->AddComponent<ShooterCamera>();
    cam->SetTarget(&s.Find("Player")->transform());
    AddBox(Place(s, "Pavement", {0, 0.09, 20}), {20, 0.18, 30});
    AddModel(s);
  });
  w.input.HoldAxis("Vertical", 1);
  w.input.HoldAxis("Mouse Y", 0.2);  // the camera looks up, the heading stays
  w.buttons.Press("Run");
  // Lets first-use allocations happen before counting starts.
  w.Steps(5);
  long allocations = 0;
  for (int i = 0; i < 150; ++i) {
    // The jump, the crouch and the standing up are spread over the run, so the counted calls also
    // meet the airborne and crouched states, not just plain running.
    if (i == 20) w.input.HoldButton("Jump", true);
    if (i == 21) w.input.HoldButton("Jump", false);
    if (i == 80) w.input.FeedKey("Left Ctrl", true);
    if (i == 120) w.input.FeedKey("Left Ctrl", false);
    {
      // The inner block limits the count to the two direct calls. The engine's own step comes
      // after it, so what the rest of the engine allocates is left out.
      AllocationCount count;
      st.player.ch->OnPhysicsStep();
      cam->OnAfterFrame();
      allocations += count.count();
    }
    w.Steps(1);
  }
  EXPECT_EQ(allocations, 0);
  // Shows that the climbing code was among the counted work; on flat ground the zero would not
  // cover it.
  EXPECT_GT(st.player.feet().y, 0.1);  // it went up the kerb
}

}  // namespace
}  // namespace lw::test
