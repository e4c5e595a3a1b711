/*
 * Simulates a four-wheeled car on wheel colliders that it creates itself at the wheel visuals.
 * Each physics step measures the speed, reads the driver, picks the gear, passes over the four
 * wheels for brakes, grip, boost and visuals, then derives the motor RPM and applies torque and
 * steering. The order matters, because the wheel passes change the wanted RPM, slip and torque
 * that the last stage uses. The frame update handles muting, the AI flag, the values mirrored for
 * a player's car and the manual gear keys. Collisions feed back through slip2, which lowers grip
 * and decays step by step.
 */
#include "game_b/vehicles/vehicle_control.h"

#include "game_b/vehicles/game_control.h"
#include "game_b/vehicles/vehicle_internal.h"
#include "platform/input/input.h"
#include "platform/scene/scene_loading.h"

#include <algorithm>
#include <cmath>

namespace lw::game_b {

// Both limits are tested before the cast, because converting an out-of-range double to int is
// undefined. The fraction is cut off: 3.7 within 0 to 5 gives 3, and 7.9 gives 5.
int ClampedInt(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;  // NaN too
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// The floor keeps the division in WheelPass away from zero. A larger sum of the two slips means
// less grip.
double PELMO_VehicleControl::GripDivisor() const { return std::max(slip + slip2, kMinGripDivisor); }

// Fills in only the visual, the steering limit and the drive flag. The last argument is ignored;
// OnCreate sets pos_y, startPos and the collider once the collider object exists.
PELMO_VehicleControl::WheelComponent PELMO_VehicleControl::SetWheelComponent(Transform* wheel, double maxSteer,
                                                                             bool drive, double /*pos_y*/) {
  WheelComponent w;
  w.wheel = wheel;
  w.maxSteer = maxSteer;
  w.drive = drive;
  return w;
}

void PELMO_VehicleControl::OnCreate() {
  AIVScript = gameObject().GetComponent<PELMO_AIVehicle>();
  body_ = gameObject().GetComponent<Rigidbody>();
  const ConnectWheel& cw = carWheels.wheels;
  // Returning here leaves setUp_ false, and the physics step, the frame update and
  // OnCollisionEnter then do nothing. The later code relies on this when it uses the wheel
  // colliders unchecked.
  if (!AIVScript || !body_ || !cw.frontRight || !cw.frontLeft || !cw.backRight || !cw.backLeft) {
    log().Error("{}: a car needs a PELMO_AIVehicle, a Rigidbody and four wheel visuals; it stays parked",
                gameObject().name());
    return;
  }
  if (carSounds.horn) AIVScript->horn = carSounds.horn;
  // The physics step skips light fading for an EmptyOff car, so its lamps have to be put out here.
  if (AIVScript->vehicleStatus == VehicleStatus::EmptyOff) {
    carOff = true;
    for (auto& l : carLights.brakeLights)
      if (l) l->SetEnabled(false), l->intensity = 0;
    for (auto& l : carLights.reverseLights)
      if (l) l->SetEnabled(false), l->intensity = 0;
  } else {
    carOff = false;
  }
  // Neutral cuts the drive torque in ApplyTorqueAndSteer, so an automatic car must not start with
  // it set.
  if (carSetting.automaticGear) NeutralGear = false;

  const WheelSetting& ws = carWheels.setting;
  // The order is fixed: indices 0 and 1 are the front wheels, 2 and 3 the back ones. WheelPass
  // tells back wheels by index >= 2, and the Particle slots are looked up by the same index.
  Transform* const visuals[4] = {cw.frontRight.get(), cw.frontLeft.get(), cw.backRight.get(), cw.backLeft.get()};
  for (int i = 0; i < 4; ++i) {
    const bool front = i < 2;
    wheels[i] = SetWheelComponent(visuals[i], front ? carSetting.maxSteerAngle : 0,
                                  front ? cw.frontWheelDrive : cw.backWheelDrive, 0);
    // The collider gets an object of its own, placed at the visual but turned like the car. The
    // visual is spun and moved every step, and a collider on it would turn along.
    GameObject& o = scene().CreateObject(visuals[i]->gameObject().name() + "_Collider", &gameObject());
    o.transform().SetPosition(visuals[i]->position());
    o.transform().SetRotation(transform().rotation());
    // The mounting height is the upper limit for the visual in WheelPass; startPos gives the
    // height from which an airborne wheel hangs down.
    wheels[i].pos_y = o.transform().localPosition().y;
    wheels[i].startPos = o.transform().localPosition();
    WheelCollider& c = o.AddComponent<WheelCollider>();
    c.suspensionDistance = ws.Distance;
    c.suspensionSpring.spring = carSetting.springs;
    c.suspensionSpring.damper = carSetting.dampers;
    c.radius = ws.Radius;
    c.mass = ws.Weight;
    c.forwardFriction.asymptoteValue = 5000;
    c.forwardFriction.extremumSlip = 2;
    c.forwardFriction.asymptoteSlip = 20;
    c.forwardFriction.stiffness = carSetting.stiffness;
    c.sidewaysFriction.asymptoteValue = 7500;
    c.sidewaysFriction.asymptoteSlip = 2;
    c.sidewaysFriction.stiffness = carSetting.stiffness;
    wheels[i].collider = &c;
  }
  // The rest angles are kept because each step adds the steering roll to them, not to the current
  // angles, which would accumulate.
  if (carSetting.carSteer) steerCurAngle = carSetting.carSteer->localEulerAngles();
  for (int i = 0; i < 4; ++i) effects_[i] = FindWheelEffect(Particle[i].get());
  if (carSetting.gears.empty()) carSetting.gears.push_back(1);  // a box without gears drives in one
  // Set last, so that the other callbacks act only on a car whose four colliders and gear list are
  // complete.
  setUp_ = true;
}

void PELMO_VehicleControl::OnPhysicsStep() {
  if (!setUp_ || !body_ || !AIVScript) return;
  Rigidbody& rb = *body_;
  const double dt = time().dt();
  // Keeps every gears[currentGear] below within the list, which OnCreate made non-empty. With one
  // gear the only index is 0.
  currentGear = std::clamp(currentGear, 0, static_cast<int>(carSetting.gears.size()) - 1);

  speed = kSpeedFactor * math::Magnitude(rb.velocity());
  AIVScript->vehicleSpeed = speed;
  // A loss of more than 10 within one step counts as an impact and loosens the grip: falling from
  // 60 to 45 sets slip to 60 / 15 = 4.
  if (speed < lastSpeed - 10 && slip < 10) slip = lastSpeed / 15;
  lastSpeed = speed;
  // The decay is per step, not per second: the largest value a collision sets, 10, needs 100 steps
  // to fade.
  if (slip2 != 0) slip2 = math::MoveTowards(slip2, 0, 0.1);
  ApplyCentreOfMass(rb, carSetting.shiftCentre, appliedCentre_);

  const VehicleStatus status = AIVScript->vehicleStatus;
  ReadInput(status);
  const ConnectWheel& cw = carWheels.wheels;
  if (!cw.frontWheelDrive && !cw.backWheelDrive) accel = 0;

  // Half steering, 0.5, rolls the steering wheel by -60 degrees from its rest angle.
  if (Transform* s = carSetting.carSteer.get()) s->SetLocalEulerAngles(steerCurAngle + Vec3{0, 0, steer * -120});

  if (carSetting.automaticGear) {
    const GearShift change = AutomaticShift(currentGear, accel, speed, motorRPM, brake, carSetting.shiftUpRPM,
                                            carSetting.shiftDownRPM, 5);
    if (change == GearShift::Up) ShiftUp();
    if (change == GearShift::Down) ShiftDown();
  }

  // In gear 0 the throttle sign is flipped, so that holding reverse drives and does not count as
  // braking in WheelPass. A ratio of -4 allows this below speed 40; at 40 the flag drops and
  // negative throttle brakes until the speed is under 1 again. A positive ratio gives a negative
  // limit, so nothing is flipped.
  if (speed < 1) Backward = true;
  if (currentGear == 0 && Backward) {
    if (speed < carSetting.gears[0] * -10) {
      accel = -accel;
    } else {
      Backward = false;
    }
  }

  if (status != VehicleStatus::EmptyOff) {
    // Uses the throttle after the flip above, so driving in reverse does not light the brake lamps
    // once the speed reaches 1.
    FadeLights(carLights.brakeLights, (brake || accel < 0 || speed < 1) ? 8 : 0, LightFade::By, 0.5);
    FadeLights(carLights.reverseLights, (speed > 2 && currentGear == 0) ? 8 : 0, LightFade::By, 0.5);
  }

  // A smoothing filter: full throttle from rest gives 550, then 1045, and settles at 5500. It runs
  // before the wheel passes because a braked wheel resets the value to 0.
  wantedRPM = accel * 5500 * 0.1 + wantedRPM * 0.9;

  // The sum and count are gathered over driven wheels only. With no driven axle the count stays 0,
  // which NextMotorRPM has to accept.
  rpmSum_ = 0;
  rpmCount_ = 0;
  for (int i = 0; i < 4; ++i) WheelPass(wheels[i], i, dt);

  motorRPM = NextMotorRPM(motorRPM, rpmSum_, rpmCount_, carSetting.gears[currentGear]);

  // Needs the curTorque that Boost chose and the wantedRPM left by the wheel passes, so it must
  // follow them.
  ApplyTorqueAndSteer();
  if (status != VehicleStatus::EmptyOff)
    EngineSound(carSounds.IdleEngine.get(), motorRPM, accel, carSetting.idleRPM, carSetting.shiftUpRPM);
}

void PELMO_VehicleControl::ReadInput(VehicleStatus status) {
  const ConnectWheel& cw = carWheels.wheels;
  // Starting from the current values means that whatever ReadDriver leaves untouched carries over
  // from the previous step.
  DriverInput io{accel, steer, brake, shift};
  // A car with no driven axle does not take the player's controls.
  ReadDriver(*this, status, AIVScript.get(), cw.frontWheelDrive || cw.backWheelDrive, io);
  accel = io.accel;
  steer = io.steer;
  brake = io.brake;
  shift = io.shift;
}

// Slip, wantedRPM and w_rotate belong to the car, not the wheel, so all four passes of a step act
// on them in turn.
void PELMO_VehicleControl::WheelPass(WheelComponent& w, int index, double dt) {
  WheelCollider& c = *w.collider;
  const bool back = index >= 2;
  if (w.drive) {
    rpmSum_ += EngineSample(c, NeutralGear, brake, currentGear, accel, carSetting.idleRPM, carSetting.idleRPM);
    ++rpmCount_;
  }

  // Slip settles ten times more slowly on a moving car than on one that has almost stopped.
  const double settle = speed > 1 ? 0.002 : 0.02;
  // With the throttle at zero or forward, the hand brake grips the back wheels only; front wheels
  // then enter none of the three branches. Brake and throttle together pull slip towards 5, which
  // lets the tail slide: at full throttle each braked wheel closes 1% of the gap.
  if (brake && (accel < 0 || back)) {
    if (accel > 0) {
      slip += (5 - slip) * math::Clamp(accel * 0.01, 0, 1);
    } else {
      slip += (1 - slip) * settle;
    }
    wantedRPM = 0;
    c.brakeTorque = carSetting.brakePower;
    // Going back to the last angle stored by an unbraked wheel makes the visual look locked, as
    // just one step of roll is added to it below.
    w.rotation = w_rotate;
  } else if (!brake && accel < 0) {
    slip += (1 - slip) * settle;
    wantedRPM = 0;
    c.brakeTorque = carSetting.brakePower;
    w.rotation = w_rotate;
  } else if (!brake) {
    // Without throttle or in neutral, a light brake torque lets the car roll to a stop.
    c.brakeTorque = (accel == 0 || NeutralGear) ? 1000 : 0;
    // The slip target is 0.01 at rest and 1.5 when moving. Above 100 it runs from 1 going straight
    // to 2 at full lock, so hard steering at speed costs grip.
    const double target = speed > 0 ? (speed > 100 ? std::abs(steer) + 1 : 1.5) : 0.01;
    slip += (target - slip) * 0.02;
    w_rotate = w.rotation;
  }

  const double grip = carSetting.stiffness / GripDivisor();
  c.forwardFriction.asymptoteValue = 5000;
  c.forwardFriction.extremumSlip = 2;
  c.forwardFriction.asymptoteSlip = 20;
  c.forwardFriction.stiffness = grip;
  c.sidewaysFriction.stiffness = grip;
  c.sidewaysFriction.extremumSlip = std::abs(steer) + 0.3;
  // The value is multiplied onto itself every step, so it climbs to 3 above speed 50 and sinks to
  // 1 below it. At 60 it goes 1, 1.2, 1.44 and so on. Without the lower limit a standing car would
  // bring it to 0, from which no product recovers.
  c.sidewaysFriction.extremumValue = math::Clamp(c.sidewaysFriction.extremumValue * speed / 50, 1, 3);

  // Called for each wheel, so four times a step, and the rates inside Boost add up accordingly: a
  // recharge of 5 * dt per call makes 20 per second. Moving the call out of the wheel pass would
  // change the boost timing.
  Boost(dt);

  // One revolution per minute is 6 degrees per second, so 60 rpm turns the wheel 360 degrees in a
  // second.
  w.rotation = math::WrapAngle360(w.rotation + dt * c.rpm() * 6);
  w.rotation2 += (c.steerAngle - w.rotation2) * 0.1;
  Transform* visual = w.wheel.get();
  if (visual) visual->SetLocalRotation(math::Euler(w.rotation, w.rotation2, 0));

  WheelHit hit;
  if (c.GetGroundHit(hit)) {
    if (carParticles.brakeParticles) SurfaceEffects(index, hit);
    if (visual) {
      const double scaleX = transform().lossyScale().x;
      // Dividing by the scale turns the world distance into the car's local units; a zero scale
      // counts as 1 to avoid dividing by zero.
      const Vec3 up = transform().up() / (scaleX != 0 ? scaleX : 1.0);
      // Lowers the visual by its gap to the ground. At scale 1, a centre at local height 0.5 that
      // is 0.45 above the contact with radius 0.4 is 0.05 too high, so it moves to 0.45.
      const double h =
          visual->localPosition().y - (math::Dot(visual->position() - hit.point, up) - c.radius);
      Vec3 p = visual->localPosition();
      p.y = math::Clamp(h, -10, w.pos_y);
      visual->SetLocalPosition(p);
    }
  } else {
    // Each wheel off the ground adds its own downward force, so a fully airborne car gets 20000
    // per step.
    body_->AddForce({0, -5000, 0});
    if (visual) {
      Vec3 p = visual->localPosition();
      p.y = w.startPos.y - carWheels.setting.Distance;
      visual->SetLocalPosition(p);
    }
  }
}

void PELMO_VehicleControl::Boost(double dt) {
  const double fade = math::Clamp(10 * dt, 0, 1);
  AudioSource* nitro = carSounds.nitro.get();
  ParticleSystem* flames[2] = {carParticles.shiftParticle1.get(), carParticles.shiftParticle2.get()};
  // shifmotor acts as a latch. Once the charge reaches 0 it drops, and the recharge branch lifts
  // it again only above 20, so holding the button on an empty charge does not flicker between
  // boost and normal power.
  if (shift && currentGear >= 2 && speed > 50 && shifmotor && std::abs(steer) < 0.2) {
    if (powerShift == 0) shifmotor = false;
    powerShift = math::MoveTowards(powerShift, 0, 10 * dt);
    if (nitro) {
      nitro->volume = math::Lerp(nitro->volume, 1, fade);
      if (!nitro->isPlaying()) nitro->Play();
    }
    curTorque = powerShift > 0 ? carSetting.shiftPower : carSetting.carPower;
    for (ParticleSystem* f : flames)
      if (f) f->emissionRate = math::Lerp(f->emissionRate, powerShift > 0 ? 50 : 0, fade);
  } else {
    if (powerShift > 20) shifmotor = true;
    if (nitro) {
      // The volume is faded to 0 before stopping, so the sound is not cut off.
      nitro->volume = math::MoveTowards(nitro->volume, 0, 2 * dt);
      if (nitro->volume == 0 && nitro->isPlaying()) nitro->Stop();
    }
    powerShift = math::MoveTowards(powerShift, 100, 5 * dt);
    curTorque = carSetting.carPower;
    for (ParticleSystem* f : flames)
      if (f) f->emissionRate = math::Lerp(f->emissionRate, 0, fade);
  }
}

void PELMO_VehicleControl::SurfaceEffects(int index, const WheelHit& hit) {
  SurfaceEffect(carSetting.hitGround, effects_[index], hit, speed, brake);
}

void PELMO_VehicleControl::ApplyTorqueAndSteer() {
  const double e = efficiencyTable[EfficiencyIndex(motorRPM, efficiencyTableStep)];
  const double ratio = carSetting.gears[currentGear];
  // Narrows the steering with speed: with a 25 degree limit, speed 100 gives 25 / 4 = 6.25 degrees
  // at full lock, and up to speed 25 the whole angle is available. The divisor stays between 1 and
  // the limit itself, and a limit of 0 or less is never divided by.
  const double lockDivisor =
      math::Clamp(carSetting.maxSteerAngle > 0 ? speed / carSetting.maxSteerAngle : 1, 1,
                  std::max(carSetting.maxSteerAngle, 1.0));
  for (WheelComponent& w : wheels) {
    WheelCollider& c = *w.collider;
    if (w.drive) {
      // Throttle strength acts here, through wantedRPM, and not in the torque formula: a wheel
      // already turning faster than wanted gets no torque.
      if (std::abs(c.rpm()) > std::abs(wantedRPM)) {
        c.motorTorque = 0;
      } else if (brake || accel == 0 || NeutralGear) {
        c.motorTorque = 0;
      } else if ((speed < carSetting.LimitForwardSpeed && currentGear > 0) ||
                 (speed < carSetting.LimitBackwardSpeed && currentGear == 0)) {
        // Nine tenths of the old torque are carried over, so a constant input builds up to ten
        // times the single-step term. A negative ratio drives backwards.
        c.motorTorque = ratio * curTorque * e + c.motorTorque * 0.9;
      } else {
        c.motorTorque = 0;
        // Replaces the brake torque WheelPass set earlier in the step, which holds the car at its
        // speed limit.
        c.brakeTorque = kLimitBrakeTorque;
      }
    }
    // While braking or after a hard hit the wheels turn only 2% of the way per step, towards the
    // full angle without the speed divisor.
    if (brake || slip2 > 2) {
      c.steerAngle += (steer * w.maxSteer - c.steerAngle) * 0.02;
    } else {
      c.steerAngle = steer * w.maxSteer / lockDivisor;
    }
  }
}

void PELMO_VehicleControl::OnFrame() {
  if (!setUp_ || !AIVScript) return;
  PELMO_AIVehicle& ai = *AIVScript;
  AudioSource* idle = carSounds.IdleEngine.get();
  AudioSource* nitro = carSounds.nitro.get();
  if (ai.vehicleStatus == VehicleStatus::EmptyOff) {
    if (idle) idle->mute = true;
    if (nitro) nitro->mute = true;
  } else if (carOff) {
    if (idle) idle->mute = false;
    if (nitro) nitro->mute = false;
    carOff = false;
  }
  if (ai.vehicleStatus == VehicleStatus::AI) {
    ai.AIActive = true;
    return;
  }
  ai.AIActive = false;
  if (ai.vehicleStatus != VehicleStatus::Player) return;
  // The mirrored values are refreshed only for the player's car; AI and parked cars have returned
  // by now.
  ai.automaticGear = carSetting.automaticGear;
  ai.neutralGear = NeutralGear;
  ai.currentGear = currentGear;
  ai.motorRPM = motorRPM;
  ai.powerShift = powerShift;
  if (!carSetting.automaticGear) {
    if (const Input* in = InputOf(engine())) {
      if (in->GetKeyDown("page up")) ShiftUp();
      if (in->GetKeyDown("page down")) ShiftDown();
    }
  }
}

// Shared by the automatic box, the page up key and the registered operation, so all of them go
// through the same GearUp call and shiftDelay.
void PELMO_VehicleControl::ShiftUp() {
  GearUp(time().timeSinceLoad(), carSetting.automaticGear, static_cast<int>(carSetting.gears.size()), currentGear,
         NeutralGear, shiftDelay);
}

void PELMO_VehicleControl::ShiftDown() {
  GearDown(time().timeSinceLoad(), carSetting.automaticGear, currentGear, NeutralGear, shiftDelay);
}

void PELMO_VehicleControl::OnCollisionEnter(const Collision& c) {
  if (!setUp_ || !body_) return;
  Rigidbody& rb = *body_;
  PlayCrash(carSounds.crash.get(), rb);
  // Only the player's car reloads the scene on touching water; AI cars just play the crash sound.
  if (c.colliderObject && c.colliderObject->CompareTag("Water") && AIVScript &&
      AIVScript->vehicleStatus == VehicleStatus::Player) {
    ReloadCurrentScene(engine());
  }
  if (PELMO_VehicleControl* other = OtherCar(c)) {
    // The slip goes to the other car, while this car damps its own body. The cap of 10 bounds how
    // long the loss of grip lasts.
    other->slip2 = std::min(math::Magnitude(c.relativeVelocity), 10.0);
    const Vec3 w = rb.angularVelocity();
    // Reversing half of the pitch and roll spin and halving the vertical speed works against the
    // car tumbling or being thrown up.
    rb.SetAngularVelocity({-0.5 * w.x, 0.5 * w.y, -0.5 * w.z});
    Vec3 v = rb.velocity();
    v.y *= 0.5;
    rb.SetVelocity(v);
  }
}

void PELMO_VehicleControl::OnCollisionStay(const Collision& c) {
  // Contact holds the other car at exactly 2, replacing a larger impact value. That still lowers
  // its grip but does not exceed the threshold for slow steering, and it fades within 20 steps of
  // parting.
  if (PELMO_VehicleControl* other = OtherCar(c)) other->slip2 = 2;
}

// Registers the live driving state and the two shifts; the settings, wheels and sounds are not
// among them.
void PELMO_VehicleControl::Describe(ClassBuilder<PELMO_VehicleControl>& c) {
  c.Field("steer", &PELMO_VehicleControl::steer)
      .Field("accel", &PELMO_VehicleControl::accel)
      .Field("brake", &PELMO_VehicleControl::brake)
      .Field("shift", &PELMO_VehicleControl::shift)
      .Field("shifmotor", &PELMO_VehicleControl::shifmotor)
      .Field("powerShift", &PELMO_VehicleControl::powerShift)
      .Field("speed", &PELMO_VehicleControl::speed)
      .Field("currentGear", &PELMO_VehicleControl::currentGear)
      .Field("NeutralGear", &PELMO_VehicleControl::NeutralGear)
      .Field("motorRPM", &PELMO_VehicleControl::motorRPM)
      .Field("slip", &PELMO_VehicleControl::slip)
      .Field("slip2", &PELMO_VehicleControl::slip2);
  c.Op("ShiftUp", &PELMO_VehicleControl::ShiftUp).Op("ShiftDown", &PELMO_VehicleControl::ShiftDown);
}

}  // namespace lw::game_b
