#pragma once
// Where a hit lands: the component that takes the damage of a hit on a collider is found on the
// collider's own object, then up its ancestors as far as the object that carries their rigid
// body. So one target can take ray hits on a child collider's layer and contact hits on its
// root's layer, and a hit never reaches past its own body to whatever it is parented to.

#include "platform/physics/physics.h"
#include "platform/scene/game_object.h"

namespace lw::game_b {

template <class T>
T* FindDamageTarget(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->parent()) {
    if (T* target = o->GetComponent<T>()) return target;
    if (o->GetComponent<Rigidbody>()) break;  // the body's object is the last one asked
  }
  return nullptr;
}

}  // namespace lw::game_b
