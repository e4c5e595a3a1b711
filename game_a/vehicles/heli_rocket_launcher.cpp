/*
 * Turns a "HeliFire" press into a single missile. OnCreate registers the button, OnFrame polls it,
 * and FireRocket runs the shot through its checks, so a direct call obeys the same limits as a
 * press. The wait starts only after the copy is requested: a shot refused for lack of a spawn
 * point or template costs no cooldown.
 */
#include "game_a/vehicles/heli_rocket_launcher.h"

#include "game_a/flow/game_manager.h"
#include "platform/packages/virtual_buttons.h"

#include <cmath>

namespace lw::game_a {

void HeliRocketLauncher::OnCreate() {
  if (VirtualButtons* vb = VirtualButtonsOf(engine())) vb->Register(kFireButton);
}

void HeliRocketLauncher::OnFrame() {
  VirtualButtons* vb = VirtualButtonsOf(engine());
  if (vb && vb->GetButtonDown(kFireButton)) FireRocket();
}

bool HeliRocketLauncher::FireRocket() {
  const KAVO_GameManager1* m = KAVO_GameManager1::instance.get();
  if (!m || m->activePlayer.get() != &gameObject()) return false;  // parked, or flown by no one
  const double now = time().gameTime();
  // A shot at 10 s with cooldown 4 sets nextFireTime to 14: a press at 13.9 is dropped, one at
  // exactly 14 fires.
  if (now < nextFireTime) return false;
  Transform* at = spawnPoint.get();
  if (!at) {
    warnings_.Warn(log(), "no-spawn", "HeliRocketLauncher '{}': no spawn point; nothing is fired", gameObject().Path());
    return false;
  }
  if (!missile) {
    warnings_.Warn(log(), "no-missile", "HeliRocketLauncher '{}': no missile template; nothing is fired",
                   gameObject().Path());
    return false;
  }
  // The negated test also catches NaN, which fails every comparison. Left in, NaN would reach
  // nextFireTime and make `now < nextFireTime` false from then on, ending the cooldown.
  if (!(cooldown >= 0) || !std::isfinite(cooldown)) {
    warnings_.Warn(log(), "bad-cooldown", "HeliRocketLauncher '{}': cooldown {} is no time; 4 s is used",
                   gameObject().Path(), cooldown);
    cooldown = 4;
  }
  GameObject* rocket = engine().Instantiate(missile, at->position(), at->rotation());
  spawnedMissile = rocket;
  const Rigidbody* own = GetComponent<Rigidbody>();
  Rigidbody* body = rocket ? rocket->GetComponent<Rigidbody>() : nullptr;
  if (own && body) body->SetVelocity(own->velocity());
  if (AudioSource* audio = GetComponent<AudioSource>(); audio && launchSound) audio->PlayOneShot(launchSound);
  nextFireTime = now + cooldown;
  log().Info("HeliRocketLauncher: rocket fired at {:.2f} s", now);
  return true;
}

void HeliRocketLauncher::Describe(ClassBuilder<HeliRocketLauncher>& c) {
  c.Field("cooldown", &HeliRocketLauncher::cooldown).Field("nextFireTime", &HeliRocketLauncher::nextFireTime);
  c.Field("spawnedMissile", &HeliRocketLauncher::spawnedMissile);
  c.Op("FireRocket", &HeliRocketLauncher::FireRocket);
}

}  // namespace lw::game_a
