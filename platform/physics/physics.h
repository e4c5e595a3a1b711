#pragma once
// Rigid-body physics: rigid bodies, colliders (box, sphere, capsule, static triangle mesh),
// trigger volumes, contact notices, the 32 x 32 layer collision matrix and the scene queries
// (ray, line and sphere casts, overlap spheres). Bullet does the simulation; its types stay
// out of this header. Positions and rotations are double precision here and floats in Bullet.
//
// Add the subsystem once, before building scenes:
//   engine.AddSubsystem(std::make_unique<lw::Physics>(engine));
//
// Bodies and colliders:
//   - A Rigidbody makes its object a simulated body; a Collider gives it a shape. Every collider
//     belongs to the nearest enabled Rigidbody at or above it in the hierarchy (a compound body);
//     child colliders keep their own object, tag and layer for queries, notices and the collision
//     matrix. A collider with no body above it is static; moving its transform moves it.
//   - A disabled Rigidbody counts as absent: its colliders join the next body above, or turn static.
//   - Public fields (mass, sizes, centre, trigger flag, ...) take effect at the next physics step
//     (force and velocity calls pick up body fields at once). Bad values (NaN, infinite) are
//     logged and the last good value is kept; negative sizes count as their magnitude; a mass
//     of zero or less is clamped to 1e-7 with a warning.
//   - Mesh colliders are static. Under a kinematic body they move with it (as a separate
//     object, pushed by its transform); under a dynamic body they collide as their bounding box
//     (with a warning), since Bullet has no moving concave shapes.
//
// Each physics step, in order:
//   1. colliders pick up field changes, moved transforms and re-parenting; static colliders that
//      moved wake the bodies they now touch
//   2. bodies pick up field changes; a kinematic body follows its transform (a teleport: no
//      velocity); a dynamic body whose transform was written since the last step is teleported
//      there (keeping its velocity); MovePosition / MoveRotation apply (kinematic: smoothly, as a
//      target reached by the end of the step; dynamic: a teleport); drag, constraints, the roll
//      lock and the angular speed limit apply
//   3. simulation hooks (wheel colliders), then one Bullet step of dt
//   4. dynamic bodies write their pose back to their transforms (Transform::hasChanged is cleared
//      after that write, so it does not count as a teleport)
// AfterPhysicsStep then delivers the contact notices.
//
// Contact notices (enter on the first step of touching, stay on every step while touching,
// exit on the first step apart) go to the active, enabled behaviours of the collider's object and,
// if different, of its rigid body's object; objects marked for destruction get none. They come
// per collider pair, in the order of the pairs' collider ids (a collider gets its id when it is
// first enabled and keeps it), each pair's notices to the lower id's side first. Solid pairs need
// a dynamic body on one side; trigger pairs need a rigid body on one side (kinematic counts); two
// triggers give no notice. Solids touch while their surfaces are within 0.01 of each other; a
// trigger overlaps while its volume and the other shape intersect (a mesh trigger sees shapes
// crossing its surface only). Disabling a collider or hiding its object ends its pairs at once
// with exit notices (to both sides' remaining behaviours); a scene being unloaded ends them
// silently.
//
// Queries see the state of the last step (and colliders enabled since). A collider that contains
// the start point is never reported (exact for boxes, spheres and capsules); meshes are hit on
// their front faces only, so a ray from inside a closed mesh finds none of it. A sphere cast
// ignores every collider the sphere already overlaps at its start. A maximum distance of 0 or less
// finds nothing; longer than kMaxQueryDistance (infinity included) is cut to it. Casts skip
// triggers unless asked, overlaps include them unless asked not to.
//
// Result pointers (colliders, objects, bodies) stay valid until the end of the frame at least:
// destruction is deferred to then. Keep a Ref to hold one longer.

#include "platform/core/bounds.h"
#include "platform/core/math.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace lw {

class GameObject;
class Rigidbody;
class Collider;
class Physics;

namespace physics_detail {
class World;
struct BodyRec;
struct ColliderRec;
}  // namespace physics_detail

namespace wheel_detail {
class WheelGroup;
// Frees a wheel group (defined with it, in wheel_collider.cpp), so Physics can own one.
struct WheelGroupDeleter {
  void operator()(WheelGroup* group) const;
};
}  // namespace wheel_detail

// ---- layers ----

using LayerMask = uint32_t;
constexpr int kLayerCount = 32;
constexpr int kIgnoreRaycastLayer = 2;
constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
// Every layer but 2 ("ignore ray casts"): big trigger volumes live there.
constexpr LayerMask kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
// The mask of one layer; 0 for a layer outside 0..31.
constexpr LayerMask LayerBit(int layer) {
  return layer >= 0 && layer < kLayerCount ? 1u << layer : 0u;
}

// "Unlimited" query distance: longer casts are cut to this.
constexpr double kMaxQueryDistance = 1e6;

// Whether a query sees trigger volumes. UseDefault: casts do not, overlaps do.
enum class TriggerQuery { UseDefault, Ignore, Collide };

// ---- rigid bodies ----

enum class ForceMode {
  Force,          // continuous, mass-dependent: integrated over the step
  Acceleration,   // continuous, mass-independent
  Impulse,        // instantaneous, mass-dependent: velocity += impulse / mass
  VelocityChange  // instantaneous, mass-independent
};

enum class CollisionDetection {
  Discrete,   // shapes are tested where they are at each step
  Continuous  // swept between steps: small fast bodies (bullets, missiles) do not pass thin walls
};

// Constraints are a bit set on world axes.
enum RigidbodyConstraints : uint32_t {
  kFreezeNone = 0,
  kFreezePositionX = 1u << 1,
  kFreezePositionY = 1u << 2,
  kFreezePositionZ = 1u << 3,
  kFreezeRotationX = 1u << 4,
  kFreezeRotationY = 1u << 5,
  kFreezeRotationZ = 1u << 6,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Rigidbody final : public Behaviour {
  LW_BEHAVIOUR(Rigidbody)
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  double mass = 1;
  double drag = 0;            // each step: velocity /= 1 + drag * dt
  double angularDrag = 0.05;  // each step: angular velocity /= 1 + angularDrag * dt
  bool useGravity = true;
  bool isKinematic = false;            // moved by its transform and MovePosition/MoveRotation only
  uint32_t constraints = kFreezeNone;  // RigidbodyConstraints bits, world axes
  // Keeps the body's right axis level: no roll about its own forward axis. The angular velocity
  // about that axis is removed and the roll angle snapped back every step, to 0 or to 180 when
  // the body is upside down, whichever is nearer (a motorbike's frame). Needs a forward axis
  // that is not vertical; while it is, yaw and roll are the same thing and nothing is done.
  bool lockLocalRoll = false;
  CollisionDetection collisionDetection = CollisionDetection::Discrete;
  double maxAngularVelocity = 7;  // radians per second

  // ---- state (the physics state; set while not simulated, it is kept for when it is) ----
  Vec3 velocity() const;
  void SetVelocity(const Vec3& v);
  Vec3 angularVelocity() const;  // radians per second, world axes
  void SetAngularVelocity(const Vec3& w);
  // The body's pose as the physics has it (its transform's world pose after each step).
  Vec3 position() const;
  Quat rotation() const;

  // Centre of mass in the object's local frame (its axes; the object's scale does not apply).
  // Automatic (the volume-weighted centre of its solid colliders) until set; applied at the next
  // step, keeping the body's world pose.
  Vec3 centerOfMass() const;
  void SetCenterOfMass(const Vec3& local);
  void ResetCenterOfMass();  // back to automatic
  Vec3 worldCenterOfMass() const;

  // ---- forces (ignored on kinematic and unsimulated bodies; they wake a sleeping body) ----
  void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
  // A push away from `centre`, applied at the point of the body's solid colliders nearest to the
  // centre (so an off-centre blast also spins it; a body without colliders is pushed at its centre
  // of mass). Strength: force * (1 - d / radius) with d the distance from the centre to that
  // point; nothing beyond the radius; a radius of 0 or less means no falloff. The direction runs
  // from the centre moved down by upwardsModifier to that point, so a positive modifier lifts;
  // a centre inside the body (d = 0) pushes straight up.
  void AddExplosionForce(double force, const Vec3& centre, double radius, double upwardsModifier = 0,
                         ForceMode mode = ForceMode::Force);

  // ---- moves, applied at the next step (the last one before a step wins; on a body that is not
  // simulated they set its transform at once) ----
  void MovePosition(const Vec3& worldPosition);
  void MoveRotation(const Quat& worldRotation);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // Velocity of the body at a world point (linear plus angular part).
  Vec3 GetPointVelocity(const Vec3& worldPoint) const;

  static void Describe(ClassBuilder<Rigidbody>& c);

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics;
  friend class physics_detail::World;
  Physics* physics_ = nullptr;
  physics_detail::BodyRec* rec_ = nullptr;
  // Kept while the body is not simulated.
  Vec3 velocity_{0, 0, 0};
  Vec3 angularVelocity_{0, 0, 0};
  bool comSet_ = false;
  Vec3 com_{0, 0, 0};
};

// ---- colliders ----

enum class ColliderKind { Box, Sphere, Capsule, Mesh };

// Friction and bounciness (0..1) of a collider's surface; a contact uses the average of both sides.
struct PhysicMaterial {
  double friction = 0.6;
  double bounciness = 0;
};

// A triangle mesh for MeshCollider: every three indices make a triangle. The front side of a
// triangle (a, b, c) is the side the normal cross(b - a, c - a) points to.
struct TriangleMesh {
  std::vector<Vec3> vertices;
  std::vector<int> indices;
};

class Collider : public Behaviour {
 public:
  ~Collider() override;

  bool isTrigger = false;
  PhysicMaterial material;
  Vec3 center{0, 0, 0};  // in the object's local frame (scaled with it)

  ColliderKind kind() const { return kind_; }
  // The rigid body it belongs to: the nearest enabled one at or above its object, or null.
  Rigidbody* attachedRigidbody() const;
  // World bounding box of the shape (as the physics has it once it is in the world).
  Bounds bounds() const;
  // The point of the shape nearest to a world point (the point itself when inside).
  Vec3 ClosestPoint(const Vec3& worldPoint) const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Collider(ColliderKind kind) : kind_(kind) {}

 private:
  friend class Physics;
  friend class physics_detail::World;
  ColliderKind kind_;
  Physics* physics_ = nullptr;
  physics_detail::ColliderRec* rec_ = nullptr;
  uint64_t physicsId_ = 0;  // handed out when first enabled; orders the contact notices
};

class BoxCollider final : public Collider {
  LW_BEHAVIOUR(BoxCollider)
 public:
  BoxCollider() : Collider(ColliderKind::Box) {}
  Vec3 size{1, 1, 1};
  static void Describe(ClassBuilder<BoxCollider>& c);
};

class SphereCollider final : public Collider {
  LW_BEHAVIOUR(SphereCollider)
 public:
  SphereCollider() : Collider(ColliderKind::Sphere) {}
  double radius = 0.5;
  static void Describe(ClassBuilder<SphereCollider>& c);
};

// A cylinder with half-sphere caps along one local axis (0 x, 1 y, 2 z). Height is the full
// length, caps included; below 2 * radius it is a sphere.
class CapsuleCollider final : public Collider {
  LW_BEHAVIOUR(CapsuleCollider)
 public:
  CapsuleCollider() : Collider(ColliderKind::Capsule) {}
  double radius = 0.5;
  double height = 2;
  int direction = 1;  // anything but 0, 1 or 2 is logged and taken as 1
  static void Describe(ClassBuilder<CapsuleCollider>& c);
};

// A static triangle mesh (see the header comment for meshes under rigid bodies). Triangles with
// an index out of range or a non-finite vertex are dropped with a warning.
class MeshCollider final : public Collider {
  LW_BEHAVIOUR(MeshCollider)
 public:
  MeshCollider() : Collider(ColliderKind::Mesh) {}
  std::shared_ptr<const TriangleMesh> mesh;
};

// ---- contacts ----

struct ContactPoint {
  Vec3 point{0, 0, 0};   // halfway between the two surfaces
  Vec3 normal{0, 1, 0};  // out of the other collider, towards this one
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
  double separation = 0;  // negative while the shapes overlap
};

// What a behaviour hears about a solid contact. Valid only during the notice.
struct Collision {
  Collider* collider = nullptr;          // the other collider
  GameObject* colliderObject = nullptr;  // the other collider's object
  Rigidbody* rigidbody = nullptr;        // the other collider's rigid body, or null
  // "The other object": the other rigid body's object if there is one, else the other
  // collider's object.
  GameObject* gameObject = nullptr;
  Collider* thisCollider = nullptr;  // the collider of the receiving side
  // Velocity of the other body relative to this one (centres of mass, before the contact was
  // resolved in that step); static colliders count as still.
  Vec3 relativeVelocity{0, 0, 0};
  std::span<const ContactPoint> contacts;  // empty in exit notices

  int contactCount() const { return static_cast<int>(contacts.size()); }
  // Null when index is out of range.
  const ContactPoint* GetContact(int index) const {
    return index >= 0 && index < contactCount() ? &contacts[static_cast<size_t>(index)] : nullptr;
  }
};

// ---- queries ----

struct RaycastHit {
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};  // of the surface hit, facing the query
  double distance = 0;   // along the ray (sphere casts: how far the sphere's centre travelled)
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the collider's object
  Rigidbody* rigidbody = nullptr;    // the collider's rigid body, or null
  // The object the hit reports as the thing hit: its rigid body's object, or the collider's own
  // object when it has no body.
  GameObject* bodyObject = nullptr;
  int triangleIndex = -1;  // mesh colliders: the triangle hit
};

struct PhysicsStats {
  int bodies = 0;
  int colliders = 0;
  int touchingPairs = 0;  // solid and trigger pairs after the last step
  int notices = 0;        // behaviour calls of the last AfterPhysicsStep
};

// ---- the subsystem ----

class Physics final : public Subsystem {
 public:
  explicit Physics(Engine& engine);
  ~Physics() override;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The engine's physics subsystem, or null when none was added.
  static Physics* Of(Engine& engine) { return engine.GetSubsystem<Physics>(); }

  Vec3 gravity() const;
  void SetGravity(const Vec3& g);  // non-finite values are logged and ignored

  // The collision matrix: which layers' colliders touch (physically and in notices). Symmetric;
  // every pair collides by default. Out-of-range layers are logged and ignored (Get: false).
  void IgnoreLayerCollision(int a, int b, bool ignore = true);
  bool GetIgnoreLayerCollision(int a, int b) const;

  // ---- queries (see the header comment for the rules) ----
  std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                    double maxDistance = kMaxQueryDistance,
                                    LayerMask mask = kDefaultRaycastLayers,
                                    TriggerQuery triggers = TriggerQuery::UseDefault);
  // Every collider the ray hits (one hit each), nearest first.
  std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                     double maxDistance = kMaxQueryDistance,
                                     LayerMask mask = kDefaultRaycastLayers,
                                     TriggerQuery triggers = TriggerQuery::UseDefault);
  // The same into a buffer the caller keeps (cleared first); returns the count.
  int RaycastAll(const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& out,
                 double maxDistance = kMaxQueryDistance, LayerMask mask = kDefaultRaycastLayers,
                 TriggerQuery triggers = TriggerQuery::UseDefault);
  // The nearest hit on the segment from start to end.
  std::optional<RaycastHit> Linecast(const Vec3& start, const Vec3& end,
                                     LayerMask mask = kDefaultRaycastLayers,
                                     TriggerQuery triggers = TriggerQuery::UseDefault);
  // A sphere swept from origin along direction; the nearest collider it meets. A radius of 0 or
  // less (or not finite) finds nothing.
  std::optional<RaycastHit> SphereCast(const Vec3& origin, double radius, const Vec3& direction,
                                       double maxDistance = kMaxQueryDistance,
                                       LayerMask mask = kDefaultRaycastLayers,
                                       TriggerQuery triggers = TriggerQuery::UseDefault);
  // Every collider touching or inside the sphere, in collider id order.
  std::vector<Collider*> OverlapSphere(const Vec3& centre, double radius, LayerMask mask = kAllLayers,
                                       TriggerQuery triggers = TriggerQuery::UseDefault);
  int OverlapSphere(const Vec3& centre, double radius, std::vector<Collider*>& out,
                    LayerMask mask = kAllLayers, TriggerQuery triggers = TriggerQuery::UseDefault);
  bool CheckSphere(const Vec3& centre, double radius, LayerMask mask = kAllLayers,
                   TriggerQuery triggers = TriggerQuery::UseDefault);

  // ---- simulation hooks: run every step after the bodies picked up their transforms and just
  // before the simulation (wheel colliders live here). Hooks run in the order they were added. ----
  int AddSimulationHook(std::function<void(double dt)> hook);
  void RemoveSimulationHook(int id);

  PhysicsStats stats() const;
  // The last step's contact points (halfway between the surfaces, with the normal out of the
  // second collider), valid until the next step: what the debug drawing shows.
  void ForEachContactPoint(const std::function<void(const Vec3& point, const Vec3& normal)>& fn) const;

  // ---- Subsystem ----
  void PhysicsStep(double dt) override;
  void AfterPhysicsStep() override;
  void EndFrame() override;
  void SceneUnloading(Scene& scene) override;

 private:
  friend class Rigidbody;
  friend class Collider;
  friend class WheelCollider;
  friend class wheel_detail::WheelGroup;

  // ---- for the wheel colliders' solver (a simulation hook) ----
  // RaycastAll without the colliders of `skip`'s own body, which are passed over before they are
  // tested: a wheel's ray never stands on its own car, and a car's box is the one candidate of
  // every wheel ray that is not the ground.
  int RaycastAllPast(const Rigidbody& skip, const Vec3& origin, const Vec3& direction, std::vector<RaycastHit>& out,
                     double maxDistance, LayerMask mask, TriggerQuery triggers);
  // Changes whenever a rigid body joins or leaves the simulation: "the body this object is under"
  // stays the same while this does and the hierarchy in between does.
  uint64_t bodySetVersion() const;
  // The change of the body's angular velocity an angular impulse of `probe` about each world axis
  // in turn would make, divided by probe: the columns of its world inverse inertia as the
  // simulation applies it (its precision, rotation constraints and centre of mass included). The
  // body ends as after three such AddTorque impulses and a SetAngularVelocity back to where it
  // was: same angular velocity (frozen axes zeroed), fields picked up, woken. Zero for a body
  // that is kinematic or not simulated here; a probe that is not finite is refused and logged,
  // as those impulses would be.
  glm::dmat3 MeasureInverseInertia(Rigidbody& rb, double probe);

  std::unique_ptr<physics_detail::World> world_;
  // The wheel colliders of this subsystem: made by the first one enabled, dropped with the last
  // one disabled. Freed before the world (it removes its simulation hook).
  std::unique_ptr<wheel_detail::WheelGroup, wheel_detail::WheelGroupDeleter> wheels_;
};

}  // namespace lw
