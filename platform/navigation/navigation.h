#pragma once
// Navigation: the scene's navigation mesh (nav_mesh.h), the agents that walk it and the obstacles
// they steer round, on Detour's crowd. Detour's types stay out of this header.
//
// Add the subsystem once per engine, before the animation system (agents move before poses are
// made):
//   engine.AddSubsystem(std::make_unique<lw::Navigation>(engine));
//
// Only scenes that ask for a mesh get one: a builder calls Navigation::RequestMesh(scene,
// settings). When the scene has finished building (before any creation call), the mesh is taken
// from the cache or built from the scene's static colliders; it never changes while the scene
// lives and is dropped with it. See docs/navigation.md for the longer notes.
//
// Each frame, in the Animate hook (after per-frame calls, scheduled calls and routines, so a
// destination set anywhere in the frame is taken in the same frame; before the animation system):
//   1. agents pick up their fields (speed, acceleration, isStopped, stopping distance) and moves
//      of their transforms made by others; obstacles report where they are and how fast they move
//   2. Detour's crowd steps once by the scaled frame time (paths, steering, avoidance, moves)
//   3. agents with updatePosition write their position to their transforms, with updateRotation
//      turn towards their velocity at angularSpeed
// At time scale 0 nothing moves. No allocation once the agents are in (the crowd's pools are made
// with the scene's mesh, sized by NavMeshBuildSettings::maxAgents).
//
// Obstacles do not carve the mesh: each is a still or moving disc that the agents' avoidance
// steers round (a moving one with its velocity), so the mesh stays immutable and shareable.

#include "platform/core/log.h"
#include "platform/core/math.h"
#include "platform/navigation/nav_mesh.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lw {

class DebugDraw;
class FileSystem;
class Navigation;

namespace nav_detail {
struct CrowdState;
struct AgentAccess;
}

// A path-following agent on the scene's mesh. Its fields are picked up at every step.
class NavMeshAgent final : public Behaviour {
  LW_BEHAVIOUR(NavMeshAgent)
 public:
  double speed = 3.5;          // units per second at most
  double angularSpeed = 120;   // degrees per second, turning towards its velocity
  double acceleration = 8;     // units per second squared, speeding up and braking
  double stoppingDistance = 0; // brakes to a stop this far from its destination
  double radius = 0.5;         // for avoidance (the mesh was eroded by the scene's agent radius)
  double height = 2;
  bool isStopped = false;      // brakes to a stop; the path is kept
  bool updatePosition = true;  // the transform follows the agent
  bool updateRotation = true;  // the transform turns towards the agent's velocity
  int areaMask = kNavAllAreas;

  // Asks for a path to the mesh point nearest `target`. False, with a warning, when the agent is
  // not enabled, not on the mesh, or the target is not finite; false when no mesh point is near
  // the target. The same target again keeps the path being followed.
  bool SetDestination(const Vec3& target);
  Vec3 destination() const;
  // Teleports the agent to the mesh point nearest `position` and drops its path.
  bool Warp(const Vec3& position);
  void ResetPath();
  void Stop() { isStopped = true; }
  void Resume() { isStopped = false; }

  // True from SetDestination until the crowd has a path for it (at least one step).
  bool pathPending() const;
  bool hasPath() const;
  NavMeshPathStatus pathStatus() const;
  // Along the path to the destination; 0 without a destination, infinite while pending.
  double remainingDistance() const;
  // The velocity the agent wants (after avoidance), and the one it moves with.
  Vec3 desiredVelocity() const;
  Vec3 velocity() const;
  // The agent's own position on the mesh (where the transform goes with updatePosition).
  Vec3 nextPosition() const;
  bool isOnNavMesh() const;

  static void Describe(ClassBuilder<NavMeshAgent>& c);
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Navigation;
  friend struct nav_detail::AgentAccess;
  Navigation* nav_ = nullptr;
  int slot_ = -1;
  WarnOnce warned_;
};

// A disc that agents steer round (see the header comment: no carving). Follows its transform.
class NavMeshObstacle final : public Behaviour {
  LW_BEHAVIOUR(NavMeshObstacle)
 public:
  Vec3 center{0, 0, 0};  // in the object's local frame
  double radius = 0.5;
  double height = 2;

  Vec3 velocity() const;  // as measured from its moves over the last step

  static void Describe(ClassBuilder<NavMeshObstacle>& c);
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Navigation;
  Navigation* nav_ = nullptr;
  int slot_ = -1;
};

// Built meshes by key (a hash of the input triangles and the settings), in memory for the
// process and, given a folder, on disk. One is shared by every engine of the process (built
// meshes are immutable and a pure function of their key, like the synthesised sounds); tests
// may give an engine its own.
class NavMeshCache {
 public:
  static std::shared_ptr<NavMeshCache> Shared();
  std::shared_ptr<const nav_detail::BuiltMesh> Find(uint64_t key);
  void Put(std::shared_ptr<const nav_detail::BuiltMesh> mesh);
  void Clear();
  size_t size();
  static constexpr size_t kMaxEntries = 8;  // the oldest goes first beyond this

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const nav_detail::BuiltMesh>> entries_;
};

struct NavigationStats {
  int agents = 0;
  int obstacles = 0;
  int polygons = 0;
  // Where the scene's mesh came from: "", "built", "memory", "disk".
  const char* meshSource = "";
  double buildMs = 0;  // the last mesh's acquisition time (build or load)
  double crowdUs = 0;  // the last step: Detour's crowd update alone
  double stepUs = 0;   // the last step: everything, our fields and write-back included
};

class Navigation final : public Subsystem {
 public:
  explicit Navigation(Engine& engine, std::shared_ptr<NavMeshCache> cache = NavMeshCache::Shared());
  ~Navigation() override;
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

  static Navigation* Of(Engine& engine) { return engine.GetSubsystem<Navigation>(); }
  // The scene setting: this scene gets a mesh built with these settings.
  static void RequestMesh(Scene& scene, const NavMeshBuildSettings& settings);

  // The active scene's mesh, or null.
  NavMesh* mesh() { return mesh_.get(); }
  // Where built meshes are kept on disk ("" keeps them in memory only).
  void SetCacheFolder(std::string folder);
  const std::string& cacheFolder() const { return cacheFolder_; }
  // File calls go through this (tests swap it); the subsystem's own POSIX one by default.
  void SetFileSystem(FileSystem* fs);
  NavigationStats stats() const;

  // Feeds the mesh, the agents' paths and the obstacles to a debug-draw sink.
  void DrawDebug(DebugDraw& draw, bool mesh, bool paths) const;

  // ---- Subsystem ----
  void SceneBuilt(Scene& scene) override;
  void SceneUnloading(Scene& scene) override;
  void Animate(double dt) override;

 private:
  friend class NavMeshAgent;
  friend class NavMeshObstacle;
  friend struct nav_detail::AgentAccess;
  void Register(NavMeshAgent& a);
  void Unregister(NavMeshAgent& a);
  void Register(NavMeshObstacle& o);
  void Unregister(NavMeshObstacle& o);
  std::shared_ptr<const nav_detail::BuiltMesh> Acquire(Scene& scene, const NavMeshBuildSettings& s);

  Engine& engine_;
  std::shared_ptr<NavMeshCache> cache_;
  std::string cacheFolder_;
  std::unique_ptr<FileSystem> ownFs_;
  FileSystem* fs_ = nullptr;
  const Scene* meshScene_ = nullptr;
  std::unique_ptr<NavMesh> mesh_;
  std::unique_ptr<nav_detail::CrowdState> crowd_;
  NavigationStats stats_;
  WarnOnce warned_;
};

inline NavMesh* NavMeshOf(Engine& engine) {
  Navigation* n = Navigation::Of(engine);
  return n ? n->mesh() : nullptr;
}

}  // namespace lw
