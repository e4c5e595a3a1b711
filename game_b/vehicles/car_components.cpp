/*
 * Keeps a vehicle's own driver model on its seat and throws it out once `driving` turns false.
 * Each frame either OnFrame pins the driver to the seat or hands it to ThrowOut, which turns it
 * into a ragdoll, plays its voice, schedules its removal and clears the reference. The cleared
 * reference ends the work for that vehicle. The car and the motorbike differ in where the driver
 * leaves from and how long it stays.
 */
#include "game_b/vehicles/car_components.h"

#include "platform/core/random.h"
#include "platform/physics/physics.h"

#include <algorithm>

namespace lw::game_b {

namespace boarding {

void MakeRagdoll(GameObject& root) {
  for (Rigidbody* body : root.GetComponentsInChildren<Rigidbody>(true)) body->isKinematic = false;
  for (Collider* collider : root.GetComponentsInChildren<Collider>(true)) collider->SetEnabled(true);
}

void PlayDetached(Engine& engine, const std::vector<AudioClipPtr>& clips, const Vec3& at) {
  if (clips.empty()) return;
  // The clamp keeps the index valid even if the pick equals the list size: with 3 clips, a 3
  // becomes 2.
  const int pick = engine.random().Range(0, static_cast<int>(clips.size()));
  const AudioClipPtr& clip = clips[static_cast<size_t>(std::clamp(pick, 0, static_cast<int>(clips.size()) - 1))];
  if (!clip) {
    engine.log().Warn("boarding: death voice {} is empty; the driver goes quietly", pick);
    return;
  }
  GameObject& voice = engine.activeScene().CreateObject("DriverVoice");
  voice.transform().SetPosition(at);
  AudioSource& source = voice.AddComponent<AudioSource>();
  source.playOnEnable = false;
  source.spatialBlend = 1;
  source.clip = clip;
  source.Play();
  // The extra 0.1 s lets the clip run out before its source is removed.
  engine.Destroy(&voice, clip->length() + 0.1);
}

}  // namespace boarding

namespace {

// The driver thrown out: ragdolled, its voice heard, detached from the vehicle and removed
// (`delay` seconds later).
void ThrowOut(Behaviour& owner, Ref<Transform>& driver, const std::vector<AudioClipPtr>& clips, double delay) {
  GameObject& d = driver->gameObject();
  boarding::MakeRagdoll(d);
  boarding::PlayDetached(owner.engine(), clips, driver->position());
  owner.engine().Destroy(&d, delay);
  // The object is still used after Destroy, even with a delay of 0, so this order relies on the
  // removal not happening inside that call.
  d.SetParent(static_cast<GameObject*>(nullptr));
  owner.log().Info("{}: the driver is thrown out", owner.gameObject().name());
  // driver refers to the caller's own member; clearing it makes both OnFrame methods return early
  // from now on, so the throw happens once.
  driver = nullptr;
}

void KeepOnSeat(Transform& driver, const Transform* seat) {
  if (seat) driver.SetPositionAndRotation(seat->position(), seat->rotation());
}

}  // namespace

void PELMO_CarComponents::OnFrame() {
  if (!driver) return;
  if (driving) {
    KeepOnSeat(*driver, sitPoint.get());
    return;
  }
  // The move has to come before ThrowOut, which takes the driver's position as the place of the
  // voice.
  if (Transform* anchor = handleTrigger.get()) driver->SetPositionAndRotation(anchor->position(), anchor->rotation());
  ThrowOut(*this, driver, deathSoundClips, 0);
}

void PELMO_BikeComponents::OnFrame() {
  if (!driver) return;
  if (driving) {
    KeepOnSeat(*driver, sitPoint.get());
    return;
  }
  // Unlike the car's driver, the rider is not moved to handleTrigger and falls from where the seat
  // last held it.
  ThrowOut(*this, driver, deathSoundClips, kDriverLinger);
}

void PELMO_CarComponents::Describe(ClassBuilder<PELMO_CarComponents>& c) {
  c.Field("handleTrigger", &PELMO_CarComponents::handleTrigger)
      .Field("door", &PELMO_CarComponents::door)
      .Field("passengerDoor", &PELMO_CarComponents::passengerDoor)
      .Field("sitPoint", &PELMO_CarComponents::sitPoint)
      .Field("driver", &PELMO_CarComponents::driver)
      .Field("driving", &PELMO_CarComponents::driving);
}

void PELMO_BikeComponents::Describe(ClassBuilder<PELMO_BikeComponents>& c) {
  c.Field("handleTrigger", &PELMO_BikeComponents::handleTrigger)
      .Field("sitPoint", &PELMO_BikeComponents::sitPoint)
      .Field("driver", &PELMO_BikeComponents::driver)
      .Field("driving", &PELMO_BikeComponents::driving);
}

}  // namespace lw::game_b
