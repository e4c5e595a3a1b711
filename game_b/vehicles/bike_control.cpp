/*
 * Simulates a two-wheeled vehicle in the physics step and dresses it up in the frame update.
 * OnCreate builds one wheel collider per wheel; each physics step then reads the driver, settles
 * the gear, runs WheelPass for both wheels and turns the resulting rpm into torque and steering.
 * OnFrame uses the speed, steer and boost state left by that step to turn the handlebar, lean and
 * lift the visible body and keep the rigid body from rolling. Slip, wantedRPM and the boost charge
 * are shared by both wheels, so the order of calls within a step matters.
 */
#include "game_b/vehicles/bike_control.h"

#include "game_b/vehicles/vehicle_internal.h"
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

// setUp_ becomes true on the last line, so leaving early on missing parts keeps the physics, frame
// and collision callbacks from doing anything.
void PELMO_BikeControl::OnCreate() {
  // NeutralGear starts out true and ApplyTorqueAndSteer gives no torque in neutral, so an
  // automatic motorbike has to leave neutral here.
  if (bikeSetting.automaticGear) NeutralGear = false;
  AIVScript = gameObject().GetComponent<PELMO_AIVehicle>();
  body_ = gameObject().GetComponent<Rigidbody>();
  const ConnectWheel& cw = bikeWheels.wheels;
  if (!AIVScript || !body_ || !cw.wheelFront || !cw.wheelBack || !cw.AxleFront || !cw.AxleBack ||
      !bikeSetting.bikeSteer || !bikeSetting.MainBody) {
    log().Error("{}: a motorbike needs a PELMO_AIVehicle, a Rigidbody, two wheel visuals with their axles, "
                "bikeSteer and MainBody; it stays parked",
                gameObject().name());
    return;
  }
  if (bikeSounds.horn) AIVScript->horn = bikeSounds.horn;
  if (AIVScript->vehicleStatus == VehicleStatus::EmptyOff) {
    bikeOff = true;
    for (auto& l : bikeLights.brakeLights)
      if (l) l->SetEnabled(false), l->intensity = 0;
  } else {
    bikeOff = false;
  }
  // The rest rotation is kept so that OnFrame can apply the steering angle on top of it afresh
  // each time instead of adding turn upon turn.
  SteerRotation = bikeSetting.bikeSteer->localRotation();

  const WheelSetting& ws = bikeWheels.setting;
  Transform* const visuals[2] = {cw.wheelFront.get(), cw.wheelBack.get()};
  Transform* const axles[2] = {cw.AxleFront.get(), cw.AxleBack.get()};
  for (int i = 0; i < 2; ++i) {
    WheelComponent& w = wheels[i];
    w.wheel = visuals[i];
    w.axle = axles[i];
    w.drive = i == 1;
    w.maxSteer = i == 0 ? bikeSetting.maxSteerAngle : 0;
    // The collider gets an object of its own, level with the vehicle, because WheelPass spins the
    // visual.
    GameObject& o = scene().CreateObject(visuals[i]->gameObject().name() + "_Collider", &gameObject());
    o.transform().SetPosition(visuals[i]->position());
    o.transform().SetRotation(transform().rotation());
    w.pos_y = o.transform().localPosition().y;
    // The axle's rest height is the middle of the suspension travel that WheelPass allows.
    w.startPos = axles[i]->localPosition();
    // Clearing x puts both contact points on the vehicle's centre line even when the visuals sit
    // slightly to one side.
    Vec3 centred = o.transform().localPosition();
    centred.x = 0;
    o.transform().SetLocalPosition(centred);
    WheelCollider& c = o.AddComponent<WheelCollider>();
    c.suspensionDistance = ws.Distance;
    c.suspensionSpring.spring = bikeSetting.springs;
    c.suspensionSpring.damper = bikeSetting.dampers;
    c.radius = ws.Radius;
    c.mass = ws.Weight;
    c.forwardFriction.asymptoteValue = 0.5;
    c.forwardFriction.extremumSlip = 0.4;
    c.forwardFriction.asymptoteSlip = 0.8;
    c.forwardFriction.stiffness = bikeSetting.stiffness;
    c.sidewaysFriction.asymptoteValue = 0.75;
    c.sidewaysFriction.extremumSlip = 0.2;
    c.sidewaysFriction.asymptoteSlip = 0.5;
    c.sidewaysFriction.stiffness = bikeSetting.stiffness;
    w.collider = &c;
  }
  for (int i = 0; i < 2; ++i) effects_[i] = FindWheelEffect(Particle[i].get());
  // One ratio is the minimum: the physics step clamps currentGear to size - 1 and then indexes
  // with it, which needs a non-empty list.
  if (bikeSetting.gears.empty()) bikeSetting.gears.push_back(1);
  setUp_ = true;
}

void PELMO_BikeControl::OnPhysicsStep() {
  if (!setUp_ || !body_ || !AIVScript) return;
  Rigidbody& rb = *body_;
  const double dt = time().dt();
  // currentGear can also be changed from outside as a described field, so it is brought back into
  // range before it is used as an index. Gear 0 is reverse; the default six ratios allow 0 to 5.
  currentGear = std::clamp(currentGear, 0, static_cast<int>(bikeSetting.gears.size()) - 1);

  speed = kSpeedFactor * math::Magnitude(rb.velocity());
  AIVScript->vehicleSpeed = speed;
  rb.lockLocalRoll = true;
  ApplyCentreOfMass(rb, bikeSetting.shiftCentre, appliedCentre_);

  const VehicleStatus status = AIVScript->vehicleStatus;
  ReadInput(status);

  // The hand brake alone does not light the motorbike's lamp.
  if (status != VehicleStatus::EmptyOff)
    FadeLights(bikeLights.brakeLights, (accel < 0 || speed < 1) ? 8 : 0, LightFade::Fraction, 0.1);

  if (bikeSetting.automaticGear) {
    // First gear goes into reverse only once the motorbike has all but stopped.
    const GearShift change = AutomaticShift(currentGear, accel, speed, motorRPM, brake, bikeSetting.shiftUpRPM,
                                            bikeSetting.shiftDownRPM, 1);
    if (change == GearShift::Up) ShiftUp();
    if (change == GearShift::Down) ShiftDown();
  }

  // Backward is set at a near standstill and then holds for as long as gear 0 stays engaged, so
  // reversing goes on once the speed rises above 1.
  if (speed < 1) Backward = true;
  if (currentGear != 0) Backward = false;
  // In reverse the pedal's sign is flipped so that WheelPass does not take it for braking. With
  // gears[0] at -10 this works below a speed of 100: accel -1 becomes 1, and the negative ratio
  // then drives the wheel backwards.
  if (currentGear == 0 && Backward && speed < bikeSetting.gears[0] * -10) accel = -accel;

  // A smoothed throttle target that settles at 5500 * accel. At full throttle from rest it goes
  // 550, then 1045, and so on; braking in WheelPass puts it back to 0.
  wantedRPM = accel * 5500 * 0.1 + wantedRPM * 0.9;

  rpmSum_ = 0;
  rpmCount_ = 0;
  // Sampled before the loop so that both wheel passes act on the same answer.
  const bool anyGrounded = wheels[0].collider->isGrounded() || wheels[1].collider->isGrounded();
  for (int i = 0; i < 2; ++i) WheelPass(wheels[i], i, dt, anyGrounded);

  motorRPM = NextMotorRPM(motorRPM, rpmSum_, rpmCount_, bikeSetting.gears[currentGear]);

  // Comes after the wheel passes because it needs the new motorRPM and the torque chosen by Boost,
  // and because WheelPass would overwrite the brake torque it sets above the speed limit.
  ApplyTorqueAndSteer();
  if (status != VehicleStatus::EmptyOff)
    EngineSound(bikeSounds.IdleEngine.get(), motorRPM, accel, bikeSetting.idleRPM, bikeSetting.shiftUpRPM);
}

// The current values go in and come back out, so an input that ReadDriver leaves alone keeps its
// last value.
void PELMO_BikeControl::ReadInput(VehicleStatus status) {
  DriverInput io{accel, steer, brake, shift};
  ReadDriver(*this, status, AIVScript.get(), true, io);
  accel = io.accel;
  steer = io.steer;
  brake = io.brake;
  shift = io.shift;
}

// Runs once per wheel and updates the one shared slip estimate each time. With the hand brake on
// and accel not negative, the front wheel matches none of the braking branches: it keeps its last
// brake torque and goes on turning.
void PELMO_BikeControl::WheelPass(WheelComponent& w, int index, double dt, bool anyGrounded) {
  WheelCollider& c = *w.collider;
  const bool back = index == 1;
  if (w.drive) {
    rpmSum_ +=
        EngineSample(c, NeutralGear, brake, currentGear, accel, bikeSetting.idleRPM, bikeSetting.idleRPM * 2);
    ++rpmCount_;
  }

  const double settle = speed > 1 ? 0.002 : 0.02;
  if (brake && (accel < 0 || back)) {
    if (accel > 0) {
      // Slip climbs towards slipBrake in proportion to the throttle. With accel 1, slip 1 and
      // slipBrake 3, one pass adds 2 * 0.01 = 0.02.
      slip += (bikeSetting.slipBrake - slip) * math::Clamp(accel * 0.01, 0, 1);
    } else {
      slip += (1 - slip) * settle;
    }
    wantedRPM = 0;
    c.brakeTorque = bikeSetting.brakePower;
    // Going back to the angle saved while rolling freely keeps the spin from building up under
    // braking; just this step's turn is added below.
    w.rotation = w_rotate;
  } else if (!brake && accel < 0) {
    slip += (1 - slip) * settle;
    wantedRPM = 0;
    c.brakeTorque = bikeSetting.brakePower;
    w.rotation = w_rotate;
  } else if (!brake) {
    // With the throttle released a moderate brake torque slows the coasting wheel.
    c.brakeTorque = accel == 0 ? 3000 : 0;
    slip = math::MoveTowards(slip, 1, 0.02);
    w_rotate = w.rotation;
  }

  if (back) {
    // More slip means less rear grip. Slip starts at 0, so the floor is needed to keep the
    // division bounded.
    const double grip = bikeSetting.stiffness / std::max(slip, kMinGripDivisor);
    c.forwardFriction.stiffness = grip;
    c.sidewaysFriction.stiffness = grip;
  }

  // Called from both wheel passes, so the rates inside Boost apply twice per physics step.
  Boost(dt);

  // One rpm is 360 / 60 = 6 degrees per second; 60 rpm over 0.02 s turns the wheel by 7.2 degrees.
  w.rotation = math::WrapAngle360(w.rotation + dt * c.rpm() * 6);
  if (Transform* visual = w.wheel.get()) visual->SetLocalRotation(math::Euler(w.rotation, 0, 0));

  Transform* axle = w.axle.get();
  WheelHit hit;
  // During a wheelie the front wheel counts as airborne whatever its collider touches, so its axle
  // hangs at full droop to match the lifted body.
  const bool counted = (back || Wheelie == 0) && c.GetGroundHit(hit);
  if (counted) {
    if (bikeParticles.brakeParticles) SurfaceEffect(bikeSetting.hitGround, effects_[index], hit, speed, brake);
    if (axle && w.wheel) {
      // The bracket is the gap between tyre and ground along the body's up axis. A wheel centre
      // 0.35 above the contact with radius 0.3 leaves 0.05, so the axle drops by 0.05, within
      // Distance of its rest height.
      const double h = axle->localPosition().y -
                       (math::Dot(w.wheel->position() - hit.point, transform().up()) - c.radius);
      Vec3 p = axle->localPosition();
      p.y = math::Clamp(h, w.startPos.y - bikeWheels.setting.Distance, w.startPos.y + bikeWheels.setting.Distance);
      axle->SetLocalPosition(p);
    }
    body_->angularDrag = 10;
  } else {
    if (axle) {
      Vec3 p = axle->localPosition();
      p.y = w.startPos.y - bikeWheels.setting.Distance;
      axle->SetLocalPosition(p);
    }
    if (!anyGrounded) {
      // This lasts until the next physics step, which puts shiftCentre back before anything else
      // moves.
      ApplyCentreOfMass(*body_, {0, 0.2, 0}, appliedCentre_);
      body_->angularDrag = 1;
      body_->AddForce({0, -10000, 0});
    }
  }
}

// powerShift is the boost charge and shifmotor the permission to use it. Counting both calls per
// step, a full charge of 100 drains in 5 s at 20 per second. Once it is empty, the permission
// returns when the charge passes 20, about 2 s later, which stops the boost from flickering on and
// off while the button is held.
void PELMO_BikeControl::Boost(double dt) {
  AudioSource* nitro = bikeSounds.nitro.get();
  if (shift && currentGear >= 2 && speed > 50 && shifmotor) {
    shifting = true;
    if (powerShift == 0) shifmotor = false;
    powerShift = math::MoveTowards(powerShift, 0, 10 * dt);
    if (nitro) {
      nitro->volume = math::Lerp(nitro->volume, 0.3, math::Clamp(10 * dt, 0, 1));
      if (!nitro->isPlaying()) nitro->Play();
    }
    curTorque = powerShift > 0 ? bikeSetting.shiftPower : bikeSetting.bikePower;
  } else {
    shifting = false;
    if (powerShift > 20) shifmotor = true;
    if (nitro) {
      nitro->volume = math::MoveTowards(nitro->volume, 0, 2 * dt);
      if (nitro->volume == 0 && nitro->isPlaying()) nitro->Stop();
    }
    powerShift = math::MoveTowards(powerShift, 100, 5 * dt);
    curTorque = bikeSetting.bikePower;
  }
}

void PELMO_BikeControl::ApplyTorqueAndSteer() {
  const double e = efficiencyTable[EfficiencyIndex(motorRPM, efficiencyTableStep)];
  const double ratio = bikeSetting.gears[currentGear];
  // Narrows the steering lock with speed. With maxSteerAngle 30, full lock holds up to speed 30,
  // and speed 90 gives a divisor of 3, hence 10 degrees.
  const double lockDivisor =
      math::Clamp(bikeSetting.maxSteerAngle > 0 ? speed / bikeSetting.maxSteerAngle : 1, 1,
                  std::max(bikeSetting.maxSteerAngle, 1.0));
  for (WheelComponent& w : wheels) {
    WheelCollider& c = *w.collider;
    if (w.drive) {
      // A wheel already turning faster than wantedRPM gets no push, so wantedRPM acts as the
      // throttle's ceiling.
      if (std::abs(c.rpm()) > std::abs(wantedRPM)) {
        c.motorTorque = 0;
      } else if (brake || accel == 0 || NeutralGear) {
        c.motorTorque = 0;
      } else if ((speed < bikeSetting.LimitForwardSpeed && currentGear > 0) ||
                 (speed < bikeSetting.LimitBackwardSpeed && currentGear == 0)) {
        // Carrying over 0.9 of the last torque builds it up over several steps towards ten times
        // the fresh share. Ratio 9, curTorque 120 and e 1 give 1080 at first and approach 10800.
        c.motorTorque = ratio * curTorque * e + c.motorTorque * 0.9;
      } else {
        c.motorTorque = 0;
        c.brakeTorque = kLimitBrakeTorque;
      }
    }
    c.steerAngle = steer * w.maxSteer / lockDivisor;
  }
}

void PELMO_BikeControl::OnFrame() {
  if (!setUp_ || !AIVScript || !body_) return;
  PELMO_AIVehicle& ai = *AIVScript;
  const double dt = time().frameTime();
  AudioSource* idle = bikeSounds.IdleEngine.get();
  AudioSource* nitro = bikeSounds.nitro.get();
  if (ai.vehicleStatus == VehicleStatus::EmptyOff) {
    if (idle) idle->mute = true;
    if (nitro) nitro->mute = true;
  } else if (bikeOff) {
    if (idle) idle->mute = false;
    if (nitro) nitro->mute = false;
    bikeOff = false;
  }
  ai.AIActive = ai.vehicleStatus == VehicleStatus::AI;
  if (ai.vehicleStatus == VehicleStatus::Player) {
    ai.automaticGear = bikeSetting.automaticGear;
    ai.neutralGear = NeutralGear;
    ai.currentGear = currentGear;
    ai.motorRPM = motorRPM;
    ai.powerShift = powerShift;
    if (!bikeSetting.automaticGear) {
      if (const Input* in = InputOf(engine())) {
        if (in->GetKeyDown("page up")) ShiftUp();
        if (in->GetKeyDown("page down")) ShiftDown();
      }
    }
  }

  steer2 = math::LerpAngle(steer2, steer * -bikeSetting.maxSteerAngle, math::Clamp(10 * dt, 0, 1));
  // The lean grows with speed up to 100. Steer 1 with a lock of 30 takes steer2 to -30; at speed
  // 50 and maxTurn 1.5 the target is -22.5 degrees.
  MotorRotation = math::LerpAngle(MotorRotation, steer2 * bikeSetting.maxTurn * math::Clamp(speed / 100, 0, 1),
                                  math::Clamp(5 * dt, 0, 1));
  bikeSetting.bikeSteer->SetLocalRotation(SteerRotation *
                                          math::AngleAxis(wheels[0].collider->steerAngle, kVecUp));

  const double z = transform().eulerAngles().z;
  flipRotate = (z > 90 && z < 270) ? 180 : 0;

  Wheelie = math::Clamp(Wheelie, 0, bikeSetting.maxWheelie);
  if (shifting) {
    // The nose lifts more slowly at higher speed: speedWheelie 30 gives 15 degrees per second at
    // speed 100.
    if (speed > 0) Wheelie += bikeSetting.speedWheelie * dt / (speed / 50);
  } else {
    Wheelie = math::MoveTowards(Wheelie, 0, bikeSetting.speedWheelie * 2.6 * dt);
  }

  // Both deltas cancel the current roll r. A roll of 5 is turned by -5 to upright; a roll of 170
  // has flipRotate 180 and is turned by 10 to lie flat on its back. The visible body adds the lean
  // and the wheelie to that.
  const double r = transform().localEulerAngles().z;
  deltaRotation1 = math::Euler(-Wheelie, 0, MotorRotation + flipRotate - r);
  deltaRotation2 = math::Euler(0, 0, flipRotate - r);
  body_->MoveRotation(body_->rotation() * deltaRotation2);
  bikeSetting.MainBody->SetLocalRotation(deltaRotation1);
}

void PELMO_BikeControl::ShiftUp() {
  GearUp(time().timeSinceLoad(), bikeSetting.automaticGear, static_cast<int>(bikeSetting.gears.size()), currentGear,
         NeutralGear, shiftDelay);
}

void PELMO_BikeControl::ShiftDown() {
  GearDown(time().timeSinceLoad(), bikeSetting.automaticGear, currentGear, NeutralGear, shiftDelay);
}

void PELMO_BikeControl::OnCollisionEnter(const Collision& c) {
  if (!setUp_ || !body_) return;
  // Water restarts the scene for a motorbike the player is riding; with another status the contact
  // is treated as an ordinary crash.
  if (c.colliderObject && c.colliderObject->CompareTag("Water") && AIVScript &&
      AIVScript->vehicleStatus == VehicleStatus::Player) {
    ReloadCurrentScene(engine());
  }
  PlayCrash(bikeSounds.crash.get(), *body_);
}

void PELMO_BikeControl::Describe(ClassBuilder<PELMO_BikeControl>& c) {
  c.Field("steer", &PELMO_BikeControl::steer)
      .Field("accel", &PELMO_BikeControl::accel)
      .Field("brake", &PELMO_BikeControl::brake)
      .Field("shifting", &PELMO_BikeControl::shifting)
      .Field("powerShift", &PELMO_BikeControl::powerShift)
      .Field("speed", &PELMO_BikeControl::speed)
      .Field("currentGear", &PELMO_BikeControl::currentGear)
      .Field("motorRPM", &PELMO_BikeControl::motorRPM)
      .Field("MotorRotation", &PELMO_BikeControl::MotorRotation)
      .Field("Wheelie", &PELMO_BikeControl::Wheelie)
      .Field("flipRotate", &PELMO_BikeControl::flipRotate);
  c.Op("ShiftUp", &PELMO_BikeControl::ShiftUp).Op("ShiftDown", &PELMO_BikeControl::ShiftDown);
}

}  // namespace lw::game_b
