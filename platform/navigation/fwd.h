#pragma once
// Forward declarations of the navigation kind, for headers that name its types without using
// them (a behaviour holding a Ref<NavMeshAgent>).

namespace lw {

class NavMesh;
class NavMeshAgent;
class NavMeshCache;
class NavMeshObstacle;
class Navigation;
struct NavMeshBuildSettings;
struct NavMeshHit;
struct NavMeshPath;
struct NavMeshTriangulation;

}  // namespace lw
