// Game B's walking character: the motor's forward and turn amounts and its own turn, the jump,
// extra gravity, crouching under a ceiling, footsteps, the ground speeds the animation gives,
// the Animator it feeds (swapped, or with parameters missing), and the user control's
// camera-relative moves, jump latch and missing-camera warning.

#include "game_b/player/third_person_character.h"

#include "content/common/character_anim.h"
#include "game_b/player/third_person_user_control.h"
#include "game_b/vehicles/game_control.h"
#include "platform/input/input.h"
#include "platform/packages/joystick.h"
#include "platform/render/camera.h"
#include "support/physics_testing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lw::test {
namespace {

using game_b::ControlMode;
using game_b::PELMO_GameControl;
using game_b::PELMO_ThirdPersonCharacter;
using game_b::PELMO_ThirdPersonUserControl;

constexpr double kStep = Time::kPhysicsStep;
constexpr double kG = 9.81;
constexpr const char* kNoCameraWarning =
    "Warning: no main camera found. Third person character needs a Camera tagged \"MainCamera\", for "
    "camera-relative controls.";

// Calls the motor once per physics step, as the user control does, and notes what a step did.
class MoveDriver : public Behaviour {
  LW_BEHAVIOUR(MoveDriver)
 public:
  PELMO_ThirdPersonCharacter* motor = nullptr;
  bool active = true;
  Vec3 move{0, 0, 0};
  bool crouch = false;
  bool jumpOnce = false;
  int movesLeft = -1;  // -1: every step
  // Of the last call.
  Vec3 velocityBefore{0, 0, 0};
  Vec3 velocityAfter{0, 0, 0};
  bool footstep = false;  // the footstep cycle fell due
  void OnPhysicsStep() override {
    if (!active || movesLeft == 0 || !motor) return;
    if (movesLeft > 0) --movesLeft;
    Rigidbody* body = GetComponent<Rigidbody>();
    velocityBefore = body->velocity();
    const double next = motor->m_NextStep;
    motor->Move(move, crouch, jumpOnce);
    jumpOnce = false;
    footstep = motor->m_NextStep != next;
    velocityAfter = body->velocity();
  }
};

struct RigSetup {
  bool camera = true;
  bool cameraAfterCharacter = false;
  bool hub = true;
  ControlMode mode = ControlMode::simple;
  bool userControl = false;  // otherwise a MoveDriver drives the motor
  double mass = 70;
  // The scenes' probe length: a body resting on flat ground sits right at the default 0.1, where
  // float noise in its height would flip the probe between hit and miss.
  double groundCheck = 0.3;
  Vec3 start{0, 0, 0};
  double cameraYaw = 0;
  double cameraPitch = 20;
  // A ceiling box (bottom at ceilingBottom) over z in [ceilingFrom, ceilingTo]; none when empty.
  double ceilingBottom = 1.2, ceilingFrom = 0, ceilingTo = 0;
};

// Ground, an optional main camera and input hub, and the character: a Rigidbody, a capsule of
// height 1.8 and radius 0.3 centred at 0.9, an Animator with the characters' controller, an
// AudioSource, the motor with the footstep clips and either the user control or a MoveDriver.
struct Rig {
  explicit Rig(const RigSetup& setup = {}) {
    Engine& e = world.engine();
    e.AddSubsystem(std::make_unique<AnimationSystem>(e));
    e.AddSubsystem(std::make_unique<AudioMixer>(e));
    input = &e.AddSubsystem(std::make_unique<Input>(e));
    input->LoadDefaultBindings();
    stick = &e.AddSubsystem(std::make_unique<JoystickAxes>(e));
    stick->Register("HorizontalJoystickas");
    stick->Register("VerticalJoystickas");
    world.Build([&](Scene& s) {
      AddBox(Place(s, "Ground", {0, -0.5, 0}), {400, 1, 400});
      if (setup.ceilingTo > setup.ceilingFrom) {
        const double depth = setup.ceilingTo - setup.ceilingFrom;
        AddBox(Place(s, "Ceiling", {0, setup.ceilingBottom + 0.2, setup.ceilingFrom + depth / 2}),
               {20, 0.4, depth});
      }
      if (setup.hub) s.CreateObject("GameControl").AddComponent<PELMO_GameControl>().controlMode = setup.mode;
      auto addCamera = [&] {
        GameObject& c = Place(s, "Main Camera", setup.start + Vec3{0, 3, -5});
        c.SetTag("MainCamera");
        c.transform().SetEulerAngles({setup.cameraPitch, setup.cameraYaw, 0});
        c.AddComponent<Camera>();
        camera = &c.transform();
      };
      if (setup.camera && !setup.cameraAfterCharacter) addCamera();
      GameObject& p = Place(s, "Player", setup.start);
      object = &p;
      body = &p.AddComponent<Rigidbody>();
      body->mass = setup.mass;
      capsule = &p.AddComponent<CapsuleCollider>();
      capsule->radius = 0.3;
      capsule->height = 1.8;
      capsule->center = {0, 0.9, 0};
      // Root motion sets the speed on the ground; friction would only take some of it away.
      capsule->material.friction = 0;
      anim = &p.AddComponent<Animator>();
      anim->controller = content::CharacterAnimatorController();
      source = &p.AddComponent<AudioSource>();
      motor = &p.AddComponent<PELMO_ThirdPersonCharacter>();
      motor->m_FootstepSounds = content::FootstepClips();
      motor->m_GroundCheckDistance = setup.groundCheck;
      if (setup.userControl) {
        control = &p.AddComponent<PELMO_ThirdPersonUserControl>();
      } else {
        driver = &p.AddComponent<MoveDriver>();
        driver->motor = motor;
      }
      if (setup.camera && setup.cameraAfterCharacter) addCamera();
    });
  }

  // Runs until the character has stood still on the ground for a while.
  void Settle() {
    world.Steps(15);
    ASSERT_TRUE(motor->m_IsGrounded) << "the character should stand on the ground";
  }
  double yaw() const { return object->transform().eulerAngles().y; }
  Vec3 position() const { return object->transform().position(); }
  double Horizontal(const Vec3& v) const { return std::hypot(v.x, v.z); }

  PhysicsWorld world;
  Input* input = nullptr;
  JoystickAxes* stick = nullptr;
  Transform* camera = nullptr;
  GameObject* object = nullptr;
  Rigidbody* body = nullptr;
  CapsuleCollider* capsule = nullptr;
  Animator* anim = nullptr;
  AudioSource* source = nullptr;
  PELMO_ThirdPersonCharacter* motor = nullptr;
  PELMO_ThirdPersonUserControl* control = nullptr;
  MoveDriver* driver = nullptr;
};

TEST(ThirdPersonCharacter, ForwardAndTurnAmountsAndTheMotorsOwnTurn) {
  struct Case {
    const char* what;
    Vec3 move;
    double forward;
    double turn;            // radians
    double degreesPerStep;  // the motor's own turn in the one step
  };
  const double kHalfSqrt2 = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"length 2 ahead", {0, 0, 2}, 1, 0, 0},
      {"length 0.5 ahead", {0, 0, 0.5}, 0.5, 0, 0},
      {"none", {0, 0, 0}, 0, 0, 0},
      // Behind: the forward amount is clamped at 0 for the rate, so the stationary 180 applies.
      {"behind", {0, 0, -1}, -1, kPi, kPi * 180 * kStep},
      {"right", {1, 0, 0}, 0, kPi / 2, kPi / 2 * 180 * kStep},
      {"left, short", {-0.5, 0, 0}, 0, -kPi / 2, -kPi / 2 * 180 * kStep},
      // Half way between the stationary 180 and the moving 360 by the forward amount.
      {"ahead right", {1, 0, 1}, kHalfSqrt2, kPi / 4, kPi / 4 * (180 + 180 * kHalfSqrt2) * kStep},
      // Vertical parts fall away on flat ground.
      {"ahead and up", {0, 3, 0.4}, 0.4 / std::hypot(3.0, 0.4), 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Settle();
    const double yaw0 = rig.yaw();
    rig.driver->move = c.move;
    rig.driver->movesLeft = 1;
    rig.world.Steps(1);
    EXPECT_NEAR(rig.motor->m_ForwardAmount, c.forward, 1e-9) << c.what;
    // Straight behind, either sign of the half turn is right.
    const bool behind = c.turn == kPi;
    const double turned = math::DeltaAngle(yaw0, rig.yaw());
    EXPECT_NEAR(behind ? std::abs(rig.motor->m_TurnAmount) : rig.motor->m_TurnAmount, c.turn, 1e-9) << c.what;
    EXPECT_NEAR(behind ? std::abs(turned) : turned, c.degreesPerStep, 1e-4) << c.what;  // float pose
  }
}

TEST(ThirdPersonCharacter, JumpGivesTwelveUpKeepsTheRunAndShortensTheProbe) {
  Rig rig;
  rig.Settle();
  rig.driver->move = {0, 0, 1};
  rig.world.Steps(50);  // running
  ASSERT_GT(rig.Horizontal(rig.body->velocity()), 4);
  rig.driver->jumpOnce = true;
  rig.world.Steps(1);
  EXPECT_EQ(rig.driver->velocityAfter.y, 12);
  EXPECT_EQ(rig.driver->velocityAfter.x, rig.driver->velocityBefore.x);
  EXPECT_EQ(rig.driver->velocityAfter.z, rig.driver->velocityBefore.z);
  EXPECT_EQ(rig.motor->m_GroundCheckDistance, 0.1);
  EXPECT_FALSE(rig.motor->m_IsGrounded);
  EXPECT_FALSE(rig.anim->applyRootMotion);

  // Rising the probe is nearly off; falling it is back at the scene length; then it lands.
  rig.world.Steps(5);
  EXPECT_FALSE(rig.motor->m_IsGrounded);
  EXPECT_EQ(rig.motor->m_GroundCheckDistance, 0.01);
  EXPECT_NEAR(rig.anim->GetFloat("Jump"), rig.body->velocity().y, 0.5);
  bool fell = false, landed = false;
  for (int i = 0; i < 200 && !landed; ++i) {
    rig.world.Steps(1);
    if (!rig.motor->m_IsGrounded && rig.body->velocity().y < -1) {
      fell = true;
      EXPECT_EQ(rig.motor->m_GroundCheckDistance, rig.motor->m_OrigGroundCheckDistance);
    }
    landed = rig.motor->m_IsGrounded;
  }
  EXPECT_TRUE(fell);
  EXPECT_TRUE(landed);
  EXPECT_TRUE(rig.anim->applyRootMotion);
}

TEST(ThirdPersonCharacter, JumpIsDroppedWhenCrouchingAirborneOrOutOfTheGroundedState) {
  struct Case {
    const char* what;
    bool crouch;
    bool airborne;
    const char* state;  // played on layer 0 before the jump, or null
  };
  const std::vector<Case> cases = {
      {"crouching", true, false, nullptr},
      {"airborne", false, true, nullptr},
      {"in the crouching state", false, false, "Crouching"},
      {"dead", false, false, "Death"},
  };
  for (const Case& c : cases) {
    Rig rig({.start = c.airborne ? Vec3{0, 10, 0} : Vec3{0, 0, 0}});
    rig.world.Steps(15);
    if (c.state) rig.anim->Play(c.state, 0, 0);
    rig.driver->crouch = c.crouch;
    rig.driver->jumpOnce = true;
    rig.world.Steps(1);
    EXPECT_LT(rig.driver->velocityAfter.y, 1) << c.what;
  }
}

TEST(ThirdPersonCharacter, ExtraGravityIsAForceOfGravityTimesMultiplierLessOne) {
  struct Case {
    double mass, multiplier, expectedFall;  // downward acceleration
  };
  const std::vector<Case> cases = {
      {1, 2, 2 * kG},         // doubled on a body of mass 1
      {1, 1, kG},             // no extra
      {2, 3, 2 * kG},         // 2 g of force on 2 units of mass: one g more
      {70, 2, kG + kG / 70},  // a force, so a heavy body hardly feels it
  };
  for (const Case& c : cases) {
    Rig rig({.mass = c.mass, .start = {0, 50, 0}});
    rig.motor->m_GravityMultiplier = c.multiplier;
    rig.world.Steps(3);
    const double v0 = rig.body->velocity().y;
    rig.world.Steps(20);
    ASSERT_FALSE(rig.motor->m_IsGrounded);
    EXPECT_NEAR((v0 - rig.body->velocity().y) / (20 * kStep), c.expectedFall, 1e-3)
        << "mass " << c.mass << " multiplier " << c.multiplier;
  }
}

TEST(ThirdPersonCharacter, CrouchHalvesTheCapsuleAndStaysDownUnderACeiling) {
  // The ceiling's underside at 1.2 spans z 2..4: room for the crouched 0.9, not the standing 1.8.
  Rig rig({.ceilingBottom = 1.2, .ceilingFrom = 2, .ceilingTo = 4});
  rig.Settle();
  auto crouched = [&rig] {
    return rig.motor->m_Crouching && rig.capsule->height == 0.9 && rig.capsule->center == Vec3(0, 0.45, 0);
  };
  auto standing = [&rig] {
    return !rig.motor->m_Crouching && rig.capsule->height == 1.8 && rig.capsule->center == Vec3(0, 0.9, 0);
  };

  // In the open, crouch and stand up again at once.
  rig.driver->crouch = true;
  rig.world.Steps(1);
  EXPECT_TRUE(crouched());
  rig.driver->crouch = false;
  rig.world.Steps(1);
  EXPECT_TRUE(standing());

  // Crouch, walk under the ceiling, let go of crouch there.
  rig.driver->crouch = true;
  rig.world.Steps(20);
  EXPECT_EQ(rig.anim->GetCurrentStateInfo(0).name, "Crouching");
  rig.driver->move = {0, 0, 1};
  while (rig.position().z < 2.5 && rig.world.framesRun() < 2000) rig.world.Steps(1);
  ASSERT_GE(rig.position().z, 2.5) << "the crouched walk should reach the ceiling";
  rig.driver->crouch = false;
  int underSteps = 0;
  while (rig.position().z < 3.7 && rig.world.framesRun() < 4000) {
    rig.world.Steps(1);
    ++underSteps;
    ASSERT_TRUE(crouched()) << "at z " << rig.position().z;
    ASSERT_TRUE(rig.anim->GetBool("Crouch"));
    ASSERT_TRUE(rig.motor->m_IsGrounded);
  }
  EXPECT_GT(underSteps, 20);
  // Past the ceiling it stands up by itself.
  while (rig.position().z < 4.6 && rig.world.framesRun() < 6000) rig.world.Steps(1);
  EXPECT_TRUE(standing());
  EXPECT_FALSE(rig.anim->GetBool("Crouch"));
}

// The clips played, one per footstep that fell due, in order (null for a step that played none).
std::vector<AudioClipPtr> WalkAndListen(Rig& rig, int steps) {
  std::vector<AudioClipPtr> played;
  rig.motor->m_StepInterval = 0.1;
  rig.driver->move = {0, 0, 0.4};
  for (int i = 0; i < steps; ++i) {
    rig.source->clip = nullptr;  // a footstep sets the clip it plays
    rig.world.Steps(1);
    if (!rig.driver->footstep) continue;
    played.push_back(rig.source->clip);
    if (rig.source->clip) {
      EXPECT_GT(rig.source->oneShotCount(), 0) << "a footstep plays as a one-shot";
    }
  }
  return played;
}

TEST(ThirdPersonCharacter, FootstepsNeverRepeatAClipTwiceInARow) {
  Rig rig;
  rig.Settle();
  const std::vector<AudioClipPtr> bank = content::FootstepClips();
  const std::vector<AudioClipPtr> played = WalkAndListen(rig, 1500);
  // 0.4 x 0.02 of step cycle per step against an interval of 0.1: a footstep every 13 steps.
  ASSERT_GT(played.size(), 100u);
  std::vector<int> uses(bank.size(), 0);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_TRUE(played[i]) << "footstep " << i << " played nothing";
    if (i > 0) {
      ASSERT_NE(played[i], played[i - 1]) << "footstep " << i;
    }
    for (size_t k = 0; k < bank.size(); ++k) uses[k] += played[i] == bank[k];
  }
  for (size_t k = 0; k < bank.size(); ++k) EXPECT_GT(uses[k], 10) << "clip " << k;
}

TEST(ThirdPersonCharacter, FootstepsWithOneClipNoClipsOrSoundOff) {
  const AudioClipPtr only = content::FootstepClips().front();
  struct Case {
    const char* what;
    std::vector<AudioClipPtr> clips;
    bool active;
    bool plays;
  };
  const std::vector<Case> cases = {
      {"one clip", {only}, true, true},
      {"no clips", {}, true, false},
      {"sound off", content::FootstepClips(), false, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.motor->m_FootstepSounds = c.clips;
    rig.motor->footsSoundActive = c.active;
    rig.Settle();
    const std::vector<AudioClipPtr> played = WalkAndListen(rig, 300);
    ASSERT_GT(played.size(), 10u) << c.what << ": the footstep cycle should fall due";
    for (const AudioClipPtr& p : played) EXPECT_EQ(p, c.plays ? only : nullptr) << c.what;
    EXPECT_EQ(rig.motor->m_FootstepSounds.size(), c.clips.size()) << c.what;
    if (c.active) {
      EXPECT_EQ(rig.motor->m_FootstepSounds, c.clips) << c.what << ": nothing reordered";
    }
  }
}

TEST(ThirdPersonCharacter, AtRestNoFootstepAndTheAmountsDecay) {
  Rig rig;
  rig.Settle();
  rig.driver->move = {0.3, 0, 1};
  rig.world.Steps(40);
  ASSERT_GT(rig.anim->GetFloat("Forward"), 0.5);
  rig.driver->move = {0, 0, 0};
  rig.world.Steps(25);  // five damping times
  EXPECT_NEAR(rig.anim->GetFloat("Forward"), 0, 0.02);
  EXPECT_NEAR(rig.anim->GetFloat("Turn"), 0, 0.02);
  const double cycle = rig.motor->m_StepCycle;
  const int shots = rig.source->oneShotCount();
  rig.world.Steps(200);
  EXPECT_EQ(rig.motor->m_StepCycle, cycle);
  EXPECT_LE(rig.source->oneShotCount(), shots);
  EXPECT_LT(rig.Horizontal(rig.body->velocity()), 0.05);
}

TEST(ThirdPersonCharacter, TheAnimationGivesTheGroundSpeed) {
  struct Case {
    const char* what;
    double move;
    bool crouch;
    double speed;
  };
  const std::vector<Case> cases = {
      {"walk at 0.3", 0.3, false, 1.5},
      {"walk at 0.4", 0.4, false, 1.5},
      {"walk at 0.5", 0.5, false, 1.5},
      {"run at full deflection", 1, false, 5.5},
      {"crouched at full deflection", 1, true, 1.2},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.Settle();
    rig.driver->move = {0, 0, c.move};
    rig.driver->crouch = c.crouch;
    rig.world.Steps(60);
    const Vec3 from = rig.position();
    rig.world.Steps(100);
    const double speed = rig.Horizontal(rig.position() - from) / (100 * kStep);
    EXPECT_NEAR(speed, c.speed, 0.15 * c.speed) << c.what;
    EXPECT_TRUE(rig.motor->m_IsGrounded) << c.what;
  }
}

TEST(ThirdPersonUserControl, MovesRelativeToTheCameraByControlMode) {
  struct Case {
    const char* what;
    ControlMode mode;
    bool camera;
    double inputH, inputV, stickH, stickV;
    Vec3 expected;
  };
  // The camera looks along +x (yaw 90) and 20 degrees down: its flattened forward is +x, its
  // right -z.
  const std::vector<Case> cases = {
      {"simple, ahead", ControlMode::simple, true, 0, 1, 0, 0, {1, 0, 0}},
      {"simple, right", ControlMode::simple, true, 1, 0, 0, 0, {0, 0, -1}},
      {"simple ignores the stick", ControlMode::simple, true, 0, 0.5, 1, 1, {0.5, 0, 0}},
      {"touch, ahead half", ControlMode::touch, true, 0, 0, 0, 0.5, {0.5, 0, 0}},
      {"touch, ahead left", ControlMode::touch, true, 0, 0, -1, 1, {1, 0, 1}},
      {"touch ignores the keys", ControlMode::touch, true, 1, 1, 0, 0, {0, 0, 0}},
      {"no camera: world axes", ControlMode::simple, false, 1, 0.5, 0, 0, {1, 0, 0.5}},
  };
  for (const Case& c : cases) {
    Rig rig({.camera = c.camera, .mode = c.mode, .userControl = true, .cameraYaw = 90});
    rig.Settle();
    rig.input->HoldAxis("Horizontal", c.inputH);
    rig.input->HoldAxis("Vertical", c.inputV);
    rig.stick->Hold("HorizontalJoystickas", c.stickH);
    rig.stick->Hold("VerticalJoystickas", c.stickV);
    rig.world.Steps(1);
    const Vec3 m = rig.control->m_Move;
    EXPECT_NEAR(m.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(m.y, c.expected.y, 1e-9) << c.what;
    EXPECT_NEAR(m.z, c.expected.z, 1e-9) << c.what;
    if (c.camera) {
      EXPECT_NEAR(rig.control->m_CamForward.x, 1, 1e-9) << c.what;
    }
    // The character turns to the move and walks that way.
    if (math::Magnitude(c.expected) > 0) {
      rig.world.Steps(100);
      const Vec3 v = rig.body->velocity();
      const Vec3 want = math::Normalized(Vec3{c.expected.x, 0, c.expected.z});
      EXPECT_GT(math::Dot(math::Normalized(Vec3{v.x, 0, v.z}), want), 0.99) << c.what;
    }
  }
}

TEST(ThirdPersonUserControl, JumpLatchByControlMode) {
  struct Case {
    const char* what;
    bool hub;
    ControlMode mode;
    bool touchFlag;
    bool button;
    bool jumps;
    bool flagLeft;
  };
  const std::vector<Case> cases = {
      {"touch: the shared flag is taken", true, ControlMode::touch, true, false, true, false},
      {"touch: the button is not read", true, ControlMode::touch, false, true, false, false},
      {"simple: the button", true, ControlMode::simple, false, true, true, false},
      {"simple: the shared flag is left", true, ControlMode::simple, true, false, false, true},
      {"no hub: nothing", false, ControlMode::simple, true, true, false, true},
  };
  for (const Case& c : cases) {
    Rig rig({.hub = c.hub, .mode = c.mode, .userControl = true});
    rig.Settle();
    PELMO_GameControl::Shared(rig.world.scene()).jump = c.touchFlag;
    if (c.button) rig.input->HoldButton("Jump", true);
    rig.world.Steps(1);  // the frame latches
    EXPECT_EQ(rig.control->m_Jump, c.jumps) << c.what;
    rig.world.Steps(1);  // the physics step jumps
    EXPECT_FALSE(rig.control->m_Jump) << c.what << ": cleared after the step";
    EXPECT_EQ(rig.body->velocity().y > 5, c.jumps) << c.what;
    EXPECT_EQ(PELMO_GameControl::Shared(rig.world.scene()).jump, c.flagLeft) << c.what;
    if (!c.hub) {
      EXPECT_TRUE(rig.world.HasLog("no input hub", LogLevel::Warn));
      rig.world.Steps(30);
      int warnings = 0;
      for (const LogLine& l : rig.world.logs) warnings += l.text.find("no input hub") != std::string::npos;
      EXPECT_EQ(warnings, 1);
    }
  }
}

TEST(ThirdPersonUserControl, MissingCameraWarnsOnceWithTheExactText) {
  struct Case {
    const char* what;
    bool camera;
    bool after;
  };
  const std::vector<Case> cases = {
      {"camera first", true, false},
      {"camera built after the character", true, true},
      {"no camera", false, false},
  };
  for (const Case& c : cases) {
    Rig rig({.camera = c.camera, .cameraAfterCharacter = c.after, .userControl = true});
    rig.world.Steps(5);
    int warnings = 0;
    for (const LogLine& l : rig.world.logs)
      warnings += l.level == LogLevel::Warn && l.text == kNoCameraWarning;
    EXPECT_EQ(warnings, c.camera ? 0 : 1) << c.what;
    EXPECT_EQ(rig.control->m_Cam.get(), c.camera ? rig.camera : nullptr) << c.what;
    EXPECT_EQ(rig.control->m_Character.get(), rig.motor) << c.what;
  }
}

TEST(ThirdPersonCharacter, FeedsTheAnimatorItPointsAtAndWarnsOfMissingParametersOnce) {
  // Pointed at another Animator mid-walk: that one is fed from the next step on, the first keeps
  // the values it had.
  {
    Rig rig;
    rig.Settle();
    rig.driver->move = {0, 0, 1};
    rig.world.Steps(20);
    const double forward = rig.anim->GetFloat("Forward");
    EXPECT_GT(forward, 0.5);
    Animator& other = rig.world.scene().CreateObject("Other").AddComponent<Animator>();
    other.controller = content::CharacterAnimatorController();
    rig.motor->m_Animator = &other;
    rig.world.Steps(20);
    EXPECT_EQ(rig.anim->GetFloat("Forward"), forward);
    EXPECT_GT(other.GetFloat("Forward"), 0.5);
    EXPECT_TRUE(other.GetBool("OnGround"));
    // And back: the first one is fed again.
    rig.driver->move = kVecZero;
    rig.motor->m_Animator = rig.anim;
    rig.world.Steps(40);
    EXPECT_LT(rig.anim->GetFloat("Forward"), 0.1);
    EXPECT_EQ(rig.world.CountLogs(LogLevel::Warn), 0u);
  }
  // A controller with only some of the parameters: each missing one is warned once, on the
  // step that first sets it, and the rest are fed.
  {
    Rig rig;
    auto tiny = std::make_shared<AnimatorController>("Tiny");
    tiny->AddFloat("Forward");
    tiny->AddBool("OnGround");
    tiny->AddLayer("Base Layer").AddState("Grounded", 1, true);
    rig.anim->controller = tiny;
    rig.driver->move = {0, 0, 1};
    rig.world.Steps(30);
    // "Jump" is set only in the air, so it is never asked for here.
    for (const char* name : {"Turn", "Crouch", "JumpLeg"}) {
      const std::string text = std::string("Animator on 'Player': the controller 'Tiny' has no parameter '") + name + "'";
      EXPECT_EQ(std::count_if(rig.world.logs.begin(), rig.world.logs.end(),
                              [&](const LogLine& l) { return l.level == LogLevel::Warn && l.text == text; }),
                1)
          << name;
    }
    EXPECT_EQ(rig.world.CountLogs(LogLevel::Warn), 3u);
    EXPECT_GT(rig.anim->GetFloat("Forward"), 0.5);
    EXPECT_TRUE(rig.anim->GetBool("OnGround"));
  }
}

TEST(ThirdPersonCharacter, BadInputAndMissingPartsAreLoggedNotFatal) {
  Rig rig;
  rig.Settle();
  rig.driver->move = {std::numeric_limits<double>::quiet_NaN(), 0, 1};
  rig.world.Steps(3);
  EXPECT_TRUE(rig.world.HasLog("non-finite", LogLevel::Warn));
  EXPECT_TRUE(Finite(rig.position()));
  EXPECT_TRUE(std::isfinite(rig.motor->m_TurnAmount));

  TestWorld bare;
  PELMO_ThirdPersonCharacter* motor = nullptr;
  bare.Build([&](Scene& s) { motor = &s.CreateObject("Lonely").AddComponent<PELMO_ThirdPersonCharacter>(); });
  EXPECT_TRUE(bare.HasLog("missing Rigidbody, CapsuleCollider, Animator, AudioSource", LogLevel::Error));
  motor->Move({0, 0, 1}, true, true);
  motor->OnRootMotion({1, 0, 0}, kQuatIdentity);
  EXPECT_TRUE(bare.HasLog("moves are ignored", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
