#pragma once
// Three small behaviours for game B's heavy vehicles and its level designers.
//
// PELMO_CraneChainMovement scrolls the texture of a chain or track belt while its vehicle
// moves, in the direction the driver last chose (AccelatorUp forward, AccelatorDown back; the
// scene binds them to the vehicle's forward and back controls). The belt's object is a child
// of the vehicle; the vehicle's rigid body gives the speed. Every frame, with v^2 the body's
// squared speed: above 0.5 the texture's x offset moves by textureChangeSpeed x v^2 (minus
// forward, plus backward). The step is per frame, not per second. A belt whose parent has no
// rigid body never scrolls (warned once).
//
// PELMO_TankFireController fires the tank's cannon on a press of the virtual button
// "FireMissile" (the on-screen FIRE, or the key the scene maps to it), one shot per press, when
// the game time is past nextFireTime + fireRate: a copy of `weaponAmmo` at the muzzle
// (`bulletSpawnPoint`) and the sound source of its own object. The copy flies by its own
// behaviour. Shots are at least 2 x fireRate apart. The scene switches it on only while the
// player sits in the tank, so the fight's LAUNCH button (the same virtual button) fires no
// parked tank.
//
// PELMO_GizmoObject marks an object in a scene editor (a cube or a sphere, optionally a ray);
// it does nothing while the game runs, and its fields show in the inspector and the dump.

#include "platform/core/color.h"
#include "platform/render/camera.h"
#include "platform/scene/engine.h"

namespace lw::game_b {

class PELMO_CraneChainMovement final : public Behaviour {
  LW_BEHAVIOUR(PELMO_CraneChainMovement)
 public:
  static constexpr double kMinSqrSpeed = 0.5;

  Ref<MeshRenderer> beltMesh;
  double textureChangeSpeed = 0;
  int accelaration = 0;  // 1 forward, -1 backward, anything else: no scrolling

  void AccelatorUp() { accelaration = 1; }
  void AccelatorDown() { accelaration = -1; }

  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_CraneChainMovement>& c);

 private:
  WarnOnce warnings_;  // "no-body", "no-mesh"
};

class PELMO_TankFireController final : public Behaviour {
  LW_BEHAVIOUR(PELMO_TankFireController)
 public:
  static constexpr const char* kFireButton = "FireMissile";

  double fireRate = 0.2;
  double nextFireTime = 0;
  Ref<Transform> bulletSpawnPoint;
  Prefab weaponAmmo;

  void PlayBulletAudio();

  void OnCreate() override;
  void OnFrame() override;

  static void Describe(ClassBuilder<PELMO_TankFireController>& c);

 private:
  WarnOnce warnings_;  // "no-spawn", "no-ammo", "no-sound"
};

enum class GizmoShape : int { Cube = 0, Sphere = 1 };

class PELMO_GizmoObject final : public Behaviour {
  LW_BEHAVIOUR(PELMO_GizmoObject)
 public:
  GizmoShape gizmoShape = GizmoShape::Cube;
  Color gizmoColor = kWhite;
  double gizmoSize = 1;
  bool wireMode = false;
  bool drawRay = false;
  double rayLength = 2;

  static void Describe(ClassBuilder<PELMO_GizmoObject>& c);
};

}  // namespace lw::game_b
