/*
 * Gives a scene a navigation mesh and walks agents over it with Detour's crowd. SceneBuilt
 * acquires the mesh for a scene that asked through RequestMesh and then sets up the crowd; a
 * component that registers while there is no crowd gets no slot. Agents and obstacles join in
 * OnEnable and keep a slot, the index of the AgentRow that ties the component to Detour's agent
 * index. Animate hands changed fields and outside moves to the crowd, updates it and writes the
 * results to the transforms. SetDestination, Warp and the getters work on the same rows through
 * AgentAccess.
 */
#include "platform/navigation/navigation.h"

#include "platform/core/file_system.h"
#include "platform/navigation/navigation_internal.h"
#include "platform/render/debug_draw.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "platform/scene/transform.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace lw {

namespace nav_detail {

// dtAllocCrowd's memory has to go back through dtFreeCrowd, so the default delete would be wrong
// here.
struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

// One agent or obstacle of the crowd. Rows are reused; `crowd` is Detour's agent index.
struct AgentRow {
  NavMeshAgent* agent = nullptr;
  NavMeshObstacle* obstacle = nullptr;
  // Stays -1 while the row is free; the loops over the rows skip it by that.
  int crowd = -1;
  int filter = 0;
  // What the crowd was last given, to hand it changes only.
  float maxSpeed = -1, maxAcceleration = -1, radius = -1, height = -1;
  Vec3 written{0, 0, 0};  // where this row last put its transform (or read it, for obstacles)
  Vec3 destination{0, 0, 0};
  bool hasDestination = false;
  bool arrived = false;
  // Distance left along the path, measured after a crowd update and used by the next Animate to
  // brake. Infinite between SetDestination and the next measurement.
  double remaining = 0;
  Vec3 obstacleVelocity{0, 0, 0};
};

// Rows are never erased, only reset and listed in freeRows, because a component's slot is an index
// into them and must keep its meaning while others come and go.
struct CrowdState {
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
  std::vector<AgentRow> rows;
  std::vector<int> freeRows;
  int filterMasks[DT_CROWD_MAX_QUERY_FILTER_TYPE] = {};
  int filterCount = 0;
  int agents = 0, obstacles = 0;

  // Null only for a slot out of range. A free or reused row is still returned, so callers compare
  // its agent or obstacle with themselves before using it.
  AgentRow* Row(int slot) {
    return slot >= 0 && slot < static_cast<int>(rows.size()) ? &rows[static_cast<size_t>(slot)] : nullptr;
  }
  const dtCrowdAgent* Crowd(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(rows.size())) return nullptr;
    const int idx = rows[static_cast<size_t>(slot)].crowd;
    return idx >= 0 ? crowd->getAgent(idx) : nullptr;
  }
  // Takes the row freed last, reset to defaults so that nothing of its former owner remains, and
  // grows the vector only when none is free.
  int NewRow() {
    if (!freeRows.empty()) {
      const int r = freeRows.back();
      freeRows.pop_back();
      rows[static_cast<size_t>(r)] = AgentRow{};
      return r;
    }
    rows.emplace_back();
    return static_cast<int>(rows.size()) - 1;
  }
  // A query filter slot for an area mask; slot 0 (every area) when the slots are used up.
  int FilterFor(int mask) {
    for (int i = 0; i < filterCount; ++i)
      if (filterMasks[i] == mask) return i;
    if (filterCount >= DT_CROWD_MAX_QUERY_FILTER_TYPE) return 0;
    filterMasks[filterCount] = mask;
    // Detour's include flags hold 16 bits, so only the low half of the mask counts, while the
    // lookup above compares the whole mask. Masks 0x10001 and 0x1 therefore take two slots with
    // the same flags.
    crowd->getEditableFilter(filterCount)->setIncludeFlags(static_cast<unsigned short>(mask & 0xFFFF));
    return filterCount++;
  }
};

}  // namespace nav_detail

using nav_detail::AgentRow;
using nav_detail::CrowdState;
using nav_detail::FromDt;
using nav_detail::ToDt;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// A transform moved by someone else further than this is a teleport, not a step along the mesh.
constexpr double kTeleportDistance = 2.0;
// An agent this close to its stopping point counts as arrived. The braking speed shrinks towards
// zero there, so waiting for exactly zero could take very long.
constexpr double kArriveEpsilon = 0.05;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Zero passes; a negative, infinite or NaN value becomes the fallback.
float NonNegative(double v, double fallback) { return static_cast<float>(std::isfinite(v) && v >= 0 ? v : fallback); }

// Adds up the way through the corners Detour has worked out. With corners 3 and then 4 units on,
// and the target 5 beyond a last corner that is not the path's end, the result is 3 + 4 + 5 = 12.
double RemainingOf(const dtCrowdAgent& ag) {
  // Without corners there is nothing to add up, and reading cornerVerts would give stale points.
  if (ag.ncorners == 0) return dtVdist(ag.npos, ag.targetPos);
  double d = dtVdist(ag.npos, ag.cornerVerts);
  for (int i = 1; i < ag.ncorners; ++i) d += dtVdist(&ag.cornerVerts[(i - 1) * 3], &ag.cornerVerts[i * 3]);
  // Beyond the corners the crowd looks ahead to, the straight line is the best guess.
  if (!(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
    d += dtVdist(&ag.cornerVerts[(ag.ncorners - 1) * 3], ag.targetPos);
  return d;
}

// True while Detour has accepted a target but has not finished its path.
bool Pending(const dtCrowdAgent& ag) {
  return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

// ---------------------------------------------------------------- cache

std::shared_ptr<NavMeshCache> NavMeshCache::Shared() {
  static std::shared_ptr<NavMeshCache> cache = std::make_shared<NavMeshCache>();
  return cache;
}

// The returned pointer shares ownership, so a mesh in use survives being evicted or cleared from
// the cache.
std::shared_ptr<const nav_detail::BuiltMesh> NavMeshCache::Find(uint64_t key) {
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_)
    if (e->key == key) return e;
  return nullptr;
}

void NavMeshCache::Put(std::shared_ptr<const nav_detail::BuiltMesh> mesh) {
  // Has to come before the loop, which reads the mesh's key.
  if (!mesh) return;
  std::lock_guard lock(mutex_);
  for (auto& e : entries_)
    if (e->key == mesh->key) {
      // The same key replaces the entry in place, so it neither grows the list nor evicts another
      // mesh.
      e = std::move(mesh);
      return;
    }
  // New meshes go to the back, so the front is the one inserted first. Find does not reorder the
  // entries, so a recent use does not protect one.
  if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
  entries_.push_back(std::move(mesh));
}

void NavMeshCache::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

size_t NavMeshCache::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// ---------------------------------------------------------------- the subsystem

namespace {
// Kept among the scene's own values. `wanted` tells a real request from the default value that
// SceneBuilt reads for a scene that never asked.
struct MeshRequest {
  bool wanted = false;
  NavMeshBuildSettings settings;
};
}  // namespace

// Without a cache given, the subsystem gets one of its own. The initializer of fs_ reads ownFs_,
// so ownFs_ has to be declared before it in the class.
Navigation::Navigation(Engine& engine, std::shared_ptr<NavMeshCache> cache)
    : engine_(engine),
      cache_(cache ? std::move(cache) : std::make_shared<NavMeshCache>()),
      ownFs_(std::make_unique<PosixFileSystem>()),
      fs_(ownFs_.get()) {}

Navigation::~Navigation() {
  // Agents that outlive the subsystem (engine teardown order) must not call back into it.
  if (crowd_)
    for (AgentRow& r : crowd_->rows) {
      if (r.agent) {
        r.agent->slot_ = -1;
        r.agent->nav_ = nullptr;
      }
      if (r.obstacle) {
        r.obstacle->slot_ = -1;
        r.obstacle->nav_ = nullptr;
      }
    }
}

// Only records the wish; the mesh is made in SceneBuilt, so the request has to come before that. A
// second request replaces the settings of the first.
void Navigation::RequestMesh(Scene& scene, const NavMeshBuildSettings& settings) {
  auto& r = scene.Values<MeshRequest>();
  r.wanted = true;
  r.settings = settings;
}

// An empty folder turns the disk cache off, for reading and writing alike.
void Navigation::SetCacheFolder(std::string folder) { cacheFolder_ = std::move(folder); }
// The file system passed in is not owned and must outlive its use here; null goes back to the
// built-in one.
void Navigation::SetFileSystem(FileSystem* fs) { fs_ = fs ? fs : ownFs_.get(); }

NavigationStats Navigation::stats() const {
  NavigationStats s = stats_;
  s.agents = crowd_ ? crowd_->agents : 0;
  s.obstacles = crowd_ ? crowd_->obstacles : 0;
  s.polygons = mesh_ ? mesh_->polygonCount() : 0;
  return s;
}

// Tries memory, then disk, then a full build, and puts what it finds on disk or builds into the
// memory cache. The key is computed from the collected geometry and the settings, so the geometry
// is gathered even when the mesh is already cached. Null means the build itself failed.
std::shared_ptr<const nav_detail::BuiltMesh> Navigation::Acquire(Scene& scene, const NavMeshBuildSettings& s) {
  Log& log = engine_.log();
  const NavMeshInput input = nav_detail::CollectStaticGeometry(scene, s);
  const uint64_t key = nav_detail::NavMeshKey(input, s);
  if (auto found = cache_->Find(key)) {
    stats_.meshSource = "memory";
    return found;
  }
  // The key is padded to 16 hex digits: 0x1a gives navmesh-000000000000001a.bin.
  const std::string name = fmt::format("navmesh-{:016x}.bin", key);
  const std::string path = cacheFolder_.empty() ? std::string() : JoinPath(cacheFolder_, name);
  if (!path.empty()) {
    // Reads at most 256 MiB (256 * 2^20 bytes).
    ReadResult read = fs_->ReadFile(path, 256u << 20);
    if (read.status == ReadStatus::Ok) {
      std::string_view tile;
      std::string why;
      if (nav_detail::DecodeCacheFile(read.bytes, key, tile, why)) {
        if (auto mesh = nav_detail::MeshFromTileData(tile, s, key)) {
          stats_.meshSource = "disk";
          cache_->Put(mesh);
          return mesh;
        }
        why = "Detour refused its tile";
      }
      // A cache file that cannot be used is not fatal: control falls through to the build, which
      // then writes a new file over it.
      log.Warn("navigation mesh: the cache file {} is rebuilt: {}", name, why);
    } else if (read.status != ReadStatus::Missing) {
      // A missing file is the normal first run and stays silent; other read failures are reported.
      log.Warn("navigation mesh: the cache file {} cannot be read ({}); it is rebuilt", name, read.error);
    }
  }
  auto mesh = nav_detail::BuildMesh(input, s, key, log);
  if (!mesh) return nullptr;
  stats_.meshSource = "built";
  cache_->Put(mesh);
  // The bytes go to a temporary name and are renamed only after a complete write and close, so a
  // write cut short does not leave half a file under the final name.
  if (!path.empty()) {
    const std::string bytes = nav_detail::EncodeCacheFile(*mesh);
    const std::string tmp = path + ".tmp";
    FileSystem::Handle h = -1;
    FsStatus st = fs_->CreateDirectories(cacheFolder_);
    if (st) st = fs_->Remove(tmp);
    if (st) st = fs_->CreateNew(tmp, &h);
    if (st) {
      st = fs_->Write(h, bytes);
      // Closes the handle even after a failed write, and keeps the write's error rather than the
      // one from closing.
      const FsStatus closed = fs_->Close(h);
      if (st) st = closed;
    }
    if (st) st = fs_->Rename(tmp, path);
    // A failed write only costs a rebuild next time; the mesh is still returned.
    if (!st) warned_.Warn(log, "cache write", "navigation mesh: the cache file {} could not be written: {}", name, st.error);
  }
  return mesh;
}

void Navigation::SceneBuilt(Scene& scene) {
  auto& request = scene.Values<MeshRequest>();
  if (!request.wanted) return;
  // The crowd goes before the mesh because it was initialised with the mesh's Detour data and
  // points into it.
  crowd_.reset();
  mesh_.reset();
  meshScene_ = nullptr;
  const auto start = std::chrono::steady_clock::now();
  const NavMeshBuildSettings s = nav_detail::Resolved(request.settings, engine_.log());
  auto built = Acquire(scene, s);
  // Covers a cache hit as well as a build, and is set even when no mesh results.
  stats_.buildMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!built) return;
  mesh_ = std::make_unique<NavMesh>(built, engine_.log());
  meshScene_ = &scene;
  auto state = std::make_unique<CrowdState>();
  state->crowd.reset(dtAllocCrowd());
  // The largest agent radius the crowd is laid out for: four times the mesh's agent radius but at
  // least 2. A radius of 0.4 gives 2, one of 0.8 gives 3.2.
  const float maxRadius = static_cast<float>(std::max(2.0, s.agentRadius * 4));
  // On failure mesh_ stays set while crowd_ stays null: the mesh can still be drawn, but nothing
  // can register.
  if (!state->crowd || !state->crowd->init(s.maxAgents, maxRadius, built->detour())) {
    engine_.log().Error("navigation: Detour's crowd could not be set up; agents stay put");
    return;
  }
  // A row is made only after addAgent succeeds and freed with its agent, so there are never more
  // than maxAgents rows. With this reserve the vector does not reallocate and pointers to rows
  // stay valid.
  state->rows.reserve(static_cast<size_t>(s.maxAgents));
  state->freeRows.reserve(static_cast<size_t>(s.maxAgents));
  // Must be the first filter asked for: it takes slot 0, which FilterFor hands out when the slots
  // are used up.
  state->FilterFor(kNavAllAreas);
  crowd_ = std::move(state);
  engine_.log().Info("navigation mesh for '{}': {} polygons", scene.name(), built->polygons);
}

// Only the scene that owns the mesh matters here. The components keep nav_, so a later OnDisable
// still reaches Unregister, which copes with the missing crowd.
void Navigation::SceneUnloading(Scene& scene) {
  if (&scene != meshScene_) return;
  if (crowd_)
    for (AgentRow& r : crowd_->rows) {
      if (r.agent) r.agent->slot_ = -1;
      if (r.obstacle) r.obstacle->slot_ = -1;
    }
  crowd_.reset();
  mesh_.reset();
  meshScene_ = nullptr;
  stats_.meshSource = "";
}

void Navigation::Register(NavMeshAgent& a) {
  // Set before the early returns, so that OnDisable finds the subsystem even if the agent got no
  // slot.
  a.nav_ = this;
  if (a.slot_ >= 0) return;
  if (!crowd_ || &a.gameObject().scene() != meshScene_) {
    a.warned_.Warn(engine_.log(), "no mesh", "NavMeshAgent on '{}': the scene has no navigation mesh",
                   a.gameObject().Path());
    return;
  }
  CrowdState& c = *crowd_;
  dtCrowdAgentParams p{};
  p.radius = NonNegative(a.radius, 0.5);
  p.height = NonNegative(a.height, 2);
  p.maxAcceleration = NonNegative(a.acceleration, 8);
  p.maxSpeed = NonNegative(a.speed, 3.5);
  // Both ranges grow with the radius: 0.5 gives 6 and 15. Animate uses the same factors when the
  // radius changes, so the two places must agree.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
                  DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  p.obstacleAvoidanceType = 3;
  // Animate does not read areaMask again, so a changed mask takes effect only when the agent
  // leaves the crowd and registers anew.
  p.queryFilterType = static_cast<unsigned char>(c.FilterFor(a.areaMask));
  float pos[3];
  const Vec3 at = a.transform().position();
  ToDt(Finite(at) ? at : Vec3(0, 0, 0), pos);
  const int idx = c.crowd->addAgent(pos, &p);
  // Detour returns -1 when its agent slots are used up; obstacles take slots from the same pool as
  // agents.
  if (idx < 0) {
    a.warned_.Warn(engine_.log(), "full", "NavMeshAgent on '{}': the crowd is full ({} agents and obstacles)",
                   a.gameObject().Path(), c.crowd->getAgentCount());
    return;
  }
  const int slot = c.NewRow();
  AgentRow& r = c.rows[static_cast<size_t>(slot)];
  r.agent = &a;
  r.crowd = idx;
  r.filter = p.queryFilterType;
  r.maxSpeed = p.maxSpeed;
  r.maxAcceleration = p.maxAcceleration;
  r.radius = p.radius;
  r.height = p.height;
  r.written = FromDt(c.crowd->getAgent(idx)->npos);
  // Detour places the agent on the nearest polygon, and the transform follows it there. An agent
  // off the mesh keeps its transform, and `written` takes that position so the next Animate does
  // not mistake the difference for a move.
  if (a.updatePosition && c.crowd->getAgent(idx)->state == DT_CROWDAGENT_STATE_WALKING) {
    a.transform().SetPosition(r.written);
  } else {
    r.written = at;
  }
  a.slot_ = slot;
  ++c.agents;
}

void Navigation::Unregister(NavMeshAgent& a) {
  if (!crowd_ || a.slot_ < 0) {
    a.slot_ = -1;
    return;
  }
  CrowdState& c = *crowd_;
  // The owner check keeps a stale slot from removing another component that has since been given
  // the row.
  if (AgentRow* r = c.Row(a.slot_); r && r->agent == &a) {
    c.crowd->removeAgent(r->crowd);
    *r = AgentRow{};
    c.freeRows.push_back(a.slot_);
    --c.agents;
  }
  a.slot_ = -1;
}

// An obstacle joins the crowd as an agent without a target, so the avoidance of the real agents
// sees it. Unlike an agent, it stays silent when the scene has no mesh.
void Navigation::Register(NavMeshObstacle& o) {
  o.nav_ = this;
  if (o.slot_ >= 0 || !crowd_ || &o.gameObject().scene() != meshScene_) return;
  CrowdState& c = *crowd_;
  dtCrowdAgentParams p{};
  p.radius = NonNegative(o.radius, 0.5);
  p.height = NonNegative(o.height, 2);
  p.collisionQueryRange = p.radius * 4;
  p.pathOptimizationRange = 0;
  p.updateFlags = 0;  // it neither plans nor steers: others avoid it
  float pos[3];
  const Vec3 at = o.transform().TransformPoint(o.center);
  ToDt(Finite(at) ? at : Vec3(0, 0, 0), pos);
  const int idx = c.crowd->addAgent(pos, &p);
  if (idx < 0) {
    warned_.Warn(engine_.log(), "obstacles full", "NavMeshObstacle on '{}': the crowd is full",
                 o.gameObject().Path());
    return;
  }
  const int slot = c.NewRow();
  AgentRow& r = c.rows[static_cast<size_t>(slot)];
  r.obstacle = &o;
  r.crowd = idx;
  r.radius = p.radius;
  // Starting point for the velocity: the first Animate divides the move since this position by its
  // dt.
  r.written = at;
  o.slot_ = slot;
  ++c.obstacles;
}

void Navigation::Unregister(NavMeshObstacle& o) {
  if (!crowd_ || o.slot_ < 0) {
    o.slot_ = -1;
    return;
  }
  CrowdState& c = *crowd_;
  if (AgentRow* r = c.Row(o.slot_); r && r->obstacle == &o) {
    c.crowd->removeAgent(r->crowd);
    *r = AgentRow{};
    c.freeRows.push_back(o.slot_);
    --c.obstacles;
  }
  o.slot_ = -1;
}

void Navigation::Animate(double dt) {
  // Written as !(dt > 0) so that NaN is refused too; dt is a divisor below.
  if (!crowd_ || !(dt > 0) || !mesh_) return;
  CrowdState& c = *crowd_;
  dtCrowd& crowd = *c.crowd;
  // The crowd exposes its query as const only, but moving a corridor needs a mutable one.
  dtNavMeshQuery* query = const_cast<dtNavMeshQuery*>(crowd.getNavMeshQuery());
  const float fdt = static_cast<float>(dt);
  const auto stepStart = std::chrono::steady_clock::now();

  // 1. fields, moves by others, obstacles
  for (AgentRow& r : c.rows) {
    if (r.crowd < 0) continue;
    dtCrowdAgent* ag = crowd.getEditableAgent(r.crowd);
    if (r.obstacle) {
      const Vec3 at = r.obstacle->transform().TransformPoint(r.obstacle->center);
      // Skips the frame with position and velocity as they were, rather than feeding NaN to the
      // crowd and its neighbours.
      if (!Finite(at)) continue;
      // Derived from the move since the last step: 0.1 units in 0.02 seconds is a speed of 5.
      r.obstacleVelocity = (at - r.written) / dt;
      r.written = at;
      ToDt(at, ag->npos);
      // The three velocities are set alike: neighbours judge a collision by them, and the update
      // then has no difference to steer the obstacle by.
      ToDt(r.obstacleVelocity, ag->vel);
      dtVcopy(ag->dvel, ag->vel);
      dtVcopy(ag->nvel, ag->vel);
      const float radius = NonNegative(r.obstacle->radius, 0.5);
      if (!std::isfinite(r.obstacle->radius) || r.obstacle->radius < 0)
        warned_.Warn(engine_.log(), "obstacle radius", "NavMeshObstacle on '{}': its radius {} is not usable; 0.5 is used",
                     r.obstacle->gameObject().Path(), r.obstacle->radius);
      if (radius != r.radius) {
        dtCrowdAgentParams p = ag->params;
        p.radius = r.radius = radius;
        crowd.updateAgentParameters(r.crowd, &p);
      }
      continue;
    }
    NavMeshAgent& a = *r.agent;
    for (double v : {a.speed, a.acceleration, a.angularSpeed, a.stoppingDistance, a.radius, a.height})
      if (!std::isfinite(v) || v < 0) {
        a.warned_.Warn(engine_.log(), "field",
                       "NavMeshAgent on '{}': a speed, acceleration, distance or size is negative or not a number; "
                       "its default is used",
                       a.gameObject().Path());
        break;
      }
    if (a.updatePosition) {
      const Transform& t = a.transform();
      // A root's world position is its local one, with no matrix to rebuild after last frame's write.
      const Vec3 at = t.parent() ? t.position() : t.localPosition();
      // Compares with what this code last wrote, so only a move by someone else counts. The limit
      // is squared, about 0.0001 units, and absorbs rounding from a parent's matrix.
      if (Finite(at) && math::SqrMagnitude(at - r.written) > 1e-8) {
        float p[3];
        ToDt(at, p);
        // A short move slides along the mesh surface and keeps the path; a long one, or one by an
        // agent off the mesh, goes through Warp, which drops the destination. A push of 1.5 units
        // keeps walking to the goal, one of 3 does not.
        if (math::Distance(at, r.written) < kTeleportDistance && ag->state == DT_CROWDAGENT_STATE_WALKING) {
          ag->corridor.movePosition(p, query, crowd.getFilter(r.filter));
          dtVcopy(ag->npos, ag->corridor.getPos());
        } else {
          a.Warp(at);
        }
        // Remembers the position seen even if Warp found no mesh there, so the search is not
        // repeated each step until the transform moves again.
        r.written = at;
      }
    }
    // Brakes while stopped, and on the last stretch of a path so as to come to rest at the
    // stopping distance: no faster than the speed it can still shed at its acceleration,
    // sqrt(2 a d) with d what is left to the stopping point.
    const float accel = NonNegative(a.acceleration, 8), radius = NonNegative(a.radius, 0.5), height = NonNegative(a.height, 2);
    double cap = NonNegative(a.speed, 3.5);
    r.arrived = false;
    if (r.hasDestination && ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners > 0 &&
        (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) {
      // The corners have not changed since the last step measured what is left along them.
      const double left = r.remaining - std::max(a.stoppingDistance, 0.0);
      r.arrived = left <= kArriveEpsilon;
      // With acceleration 8 and 0.25 left the cap is sqrt(2 * 8 * 0.25) = 2. With 1 left it would
      // be 4, so a speed of 3.5 is not yet reduced.
      cap = std::min(cap, std::sqrt(2 * accel * std::max(left, 0.0)));
    }
    // Stopping works by a maximum speed of zero, so the path and destination survive and clearing
    // isStopped resumes the walk.
    const float maxSpeed = (a.isStopped || r.arrived) ? 0.0f : static_cast<float>(cap);
    if (maxSpeed != r.maxSpeed || accel != r.maxAcceleration || radius != r.radius || height != r.height) {
      dtCrowdAgentParams p = ag->params;
      p.maxSpeed = r.maxSpeed = maxSpeed;
      p.maxAcceleration = r.maxAcceleration = accel;
      p.radius = r.radius = radius;
      p.height = r.height = height;
      p.collisionQueryRange = radius * 12;
      p.pathOptimizationRange = radius * 30;
      crowd.updateAgentParameters(r.crowd, &p);
    }
  }

  // 2. the crowd
  const auto crowdStart = std::chrono::steady_clock::now();
  crowd.update(fdt, nullptr);
  stats_.crowdUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - crowdStart).count();

  // 3. results
  for (AgentRow& r : c.rows) {
    if (r.crowd < 0) continue;
    dtCrowdAgent* ag = crowd.getEditableAgent(r.crowd);
    if (r.obstacle) {
      // The update moves the obstacle by its velocity like any agent; this puts it back where its
      // transform is.
      ToDt(r.written, ag->npos);
      continue;
    }
    NavMeshAgent& a = *r.agent;
    // Measured after the update, so the next step's braking works from the corners this update
    // left.
    r.remaining = r.hasDestination ? RemainingOf(*ag) : 0;
    // An agent off the mesh has no valid result, so its transform is left alone.
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) continue;
    const Vec3 pos = FromDt(ag->npos);
    Transform& t = a.transform();
    // One write of the pose: every write tells the transform's watchers (the physics) again.
    bool turn = false;
    Quat rotation;
    if (a.updateRotation) {
      // The height is dropped, so a slope does not tilt the agent.
      const Vec3 v(ag->vel[0], 0, ag->vel[2]);
      // Below a speed of 0.001 the direction means nothing, and a standing agent keeps its
      // heading.
      if (math::SqrMagnitude(v) > 1e-6) {
        rotation = t.rotation();
        const Vec3 facing = math::Rotate(rotation, kVecForward);
        // Already facing its way (within about 0.1 degrees): nothing to turn.
        if (math::Dot(math::Normalized(Vec3(facing.x, 0, facing.z)), math::Normalized(v)) < 0.9999985) {
          rotation = math::RotateTowards(rotation, math::LookRotation(v, kVecUp, rotation),
                                         NonNegative(a.angularSpeed, 120) * dt);
          turn = true;
        }
      }
    }
    if (a.updatePosition && turn) {
      t.SetPositionAndRotation(pos, rotation);
    } else if (a.updatePosition) {
      t.SetPosition(pos);
    } else if (turn) {
      t.SetRotation(rotation);
    }
    // Marks this position as our own, so the next step does not take it for an outside move.
    if (a.updatePosition) r.written = pos;
  }
  stats_.stepUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - stepStart).count();
}

// ---------------------------------------------------------------- debug drawing

void Navigation::DrawDebug(DebugDraw& draw, bool meshView, bool paths) const {
  if (meshView && mesh_) {
    const Color fill{0.1f, 0.6f, 0.9f, 0.35f}, edge{0.05f, 0.3f, 0.6f, 1.0f};
    const dtNavMesh& m = *mesh_->built().detour();
    // getMaxTiles counts tile slots, not loaded tiles; an empty slot has no header.
    for (int ti = 0; ti < m.getMaxTiles(); ++ti) {
      const dtMeshTile* tile = m.getTile(ti);
      if (!tile || !tile->header) continue;
      for (int i = 0; i < tile->header->polyCount; ++i) {
        const dtPoly& p = tile->polys[i];
        const dtPolyDetail& d = tile->detailMeshes[i];
        // A triangle's index counts the polygon's own corners first and its extra detail vertices
        // after them. In a polygon of 4 corners, index 5 is detail vertex vertBase + 1.
        auto vert = [&](int local) {
          const float* v = local < p.vertCount ? &tile->verts[p.verts[local] * 3]
                                               : &tile->detailVerts[(d.vertBase + static_cast<unsigned>(local - p.vertCount)) * 3];
          return Vec3(v[0], v[1] + 0.04, v[2]);
        };
        for (int t = 0; t < d.triCount; ++t) {
          // Detour stores four bytes per detail triangle: three vertex indices and a byte of edge
          // flags, hence the step of 4.
          const unsigned char* tri = &tile->detailTris[(d.triBase + static_cast<unsigned>(t)) * 4];
          draw.Triangle(vert(tri[0]), vert(tri[1]), vert(tri[2]), fill, DebugDraw::kNavMesh);
        }
        for (int j = 0; j < p.vertCount; ++j) draw.Line(vert(j), vert((j + 1) % p.vertCount), edge, DebugDraw::kNavMesh);
      }
    }
  }
  if (paths && crowd_) {
    for (const AgentRow& r : crowd_->rows) {
      if (r.crowd < 0) continue;
      const dtCrowdAgent* ag = crowd_->crowd->getAgent(r.crowd);
      const Vec3 at = FromDt(ag->npos);
      if (r.obstacle) {
        draw.Sphere(at + Vec3(0, 0.1, 0), r.radius, Color{1, 0.5f, 0, 1}, DebugDraw::kNavPaths);
        continue;
      }
      draw.Sphere(at + Vec3(0, 0.1, 0), ag->params.radius, Color{0.2f, 1, 0.2f, 1}, DebugDraw::kNavPaths);
      Vec3 prev = at;
      // Detour keeps only the next few corners, so the line can end well before the goal.
      for (int i = 0; i < ag->ncorners; ++i) {
        const Vec3 c = FromDt(&ag->cornerVerts[i * 3]);
        draw.Line(prev + Vec3(0, 0.15, 0), c + Vec3(0, 0.15, 0), Color{1, 1, 0.2f, 1}, DebugDraw::kNavPaths);
        prev = c;
      }
      if (r.hasDestination) draw.Text(FromDt(ag->targetPos) + Vec3(0, 0.5, 0), "goal", Color{1, 1, 0.2f, 1}, DebugDraw::kNavPaths);
    }
  }
}

// ---------------------------------------------------------------- the agent

void NavMeshAgent::Describe(ClassBuilder<NavMeshAgent>& c) {
  c.Field("speed", &NavMeshAgent::speed)
      .Field("angularSpeed", &NavMeshAgent::angularSpeed)
      .Field("acceleration", &NavMeshAgent::acceleration)
      .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
      .Field("radius", &NavMeshAgent::radius)
      .Field("height", &NavMeshAgent::height)
      .Field("isStopped", &NavMeshAgent::isStopped)
      .Field("updatePosition", &NavMeshAgent::updatePosition)
      .Field("updateRotation", &NavMeshAgent::updateRotation)
      .Field("areaMask", &NavMeshAgent::areaMask);
}

void NavMeshAgent::OnEnable() {
  if (Navigation* n = Navigation::Of(engine()))
    n->Register(*this);
  else
    warned_.Warn(log(), "no subsystem", "NavMeshAgent on '{}': the engine has no navigation", gameObject().Path());
}

void NavMeshAgent::OnDisable() {
  // nav_ is null if the agent never registered or if the subsystem was destroyed first.
  if (nav_) nav_->Unregister(*this);
}

// An agent's row and Detour's record of it, when it is in the crowd.
struct nav_detail::AgentAccess {
  CrowdState* c = nullptr;
  AgentRow* row = nullptr;
  const dtCrowdAgent* ag = nullptr;
  // Either all three pointers are usable or `ag` and `row` are both null, so callers need to test
  // just one of those two. The owner check rejects a row that now belongs to another component.
  explicit AgentAccess(const NavMeshAgent& a) {
    if (!a.nav_ || !a.nav_->crowd_ || a.slot_ < 0) return;
    c = a.nav_->crowd_.get();
    row = c->Row(a.slot_);
    ag = row && row->agent == &a ? c->crowd->getAgent(row->crowd) : nullptr;
    if (!ag) row = nullptr;
  }
};
using nav_detail::AgentAccess;

// True means the request was taken, not that the target can be reached: the path is worked out by
// later crowd updates, and pathStatus tells how it ended.
bool NavMeshAgent::SetDestination(const Vec3& target) {
  const AgentAccess v(*this);
  if (!v.ag || !isActiveAndEnabled()) {
    warned_.Warn(log(), "inactive", "NavMeshAgent on '{}': SetDestination on an agent that is not active",
                 gameObject().Path());
    return false;
  }
  if (v.ag->state != DT_CROWDAGENT_STATE_WALKING) {
    warned_.Warn(log(), "off mesh", "NavMeshAgent on '{}' is not on the navigation mesh; the destination is refused",
                 gameObject().Path());
    return false;
  }
  warned_.Reset("off mesh");
  if (!Finite(target)) {
    warned_.Warn(log(), "target", "NavMeshAgent on '{}': the destination is not finite; it is refused",
                 gameObject().Path());
    return false;
  }
  dtCrowd& crowd = *v.c->crowd;
  // The same target again keeps the path being followed (or computed).
  if (v.row->hasDestination && math::SqrMagnitude(v.row->destination - target) < 1e-6 &&
      v.ag->targetState != DT_CROWDAGENT_TARGET_FAILED && v.ag->targetState != DT_CROWDAGENT_TARGET_NONE)
    return true;
  float p[3], ext[3], nearest[3];
  ToDt(target, p);
  const float* crowdExt = crowd.getQueryHalfExtents();
  dtVcopy(ext, crowdExt);
  dtPolyRef ref = 0;
  const dtNavMeshQuery* q = crowd.getNavMeshQuery();
  // Snaps the target to the nearest polygon the agent's filter allows within the crowd's search
  // box. If there is none, the old destination is dropped too, so the agent does not walk on to a
  // goal it was told to leave.
  if (dtStatusFailed(q->findNearestPoly(p, ext, crowd.getFilter(v.row->filter), &ref, nearest)) || !ref) {
    crowd.resetMoveTarget(v.row->crowd);
    v.row->hasDestination = false;
    return false;
  }
  if (!crowd.requestMoveTarget(v.row->crowd, ref, nearest)) return false;
  // Keeps the point asked for, not the snapped one, because the check for a repeated target above
  // compares with what the caller passes.
  v.row->destination = target;
  v.row->hasDestination = true;
  v.row->arrived = false;
  // Keeps a caller polling remainingDistance from reading the leftover value of the last path as
  // an arrival.
  v.row->remaining = kInf;
  return true;
}

// Gives the target as snapped to the mesh, which can differ from the point passed to
// SetDestination. Without a destination it is the agent's own position.
Vec3 NavMeshAgent::destination() const {
  const AgentAccess v(*this);
  if (!v.row || !v.row->hasDestination) return transform().position();
  return FromDt(v.ag->targetPos);
}

bool NavMeshAgent::Warp(const Vec3& position) {
  const AgentAccess v(*this);
  if (!v.ag || !Finite(position)) {
    warned_.Warn(log(), "warp", "NavMeshAgent on '{}': Warp on an agent that is not active, or to a point that is not finite",
                 gameObject().Path());
    return false;
  }
  dtCrowd& crowd = *v.c->crowd;
  dtCrowdAgent* ag = crowd.getEditableAgent(v.row->crowd);
  float p[3], nearest[3];
  ToDt(position, p);
  dtPolyRef ref = 0;
  crowd.getNavMeshQuery()->findNearestPoly(p, crowd.getQueryHalfExtents(), crowd.getFilter(v.row->filter), &ref, nearest);
  // The destination goes before the result is known, so even a warp that fails leaves the agent
  // without a path.
  crowd.resetMoveTarget(v.row->crowd);
  v.row->hasDestination = false;
  v.row->remaining = 0;
  if (!ref) {
    // The agent stays in the crowd but off the mesh: SetDestination refuses it and Animate stops
    // writing its transform, until a move or another Warp lands on a polygon.
    ag->state = DT_CROWDAGENT_STATE_INVALID;
    dtVcopy(ag->npos, p);
    return false;
  }
  // Corridor, boundary, velocities and corners all describe the old place; any of them left over
  // would steer the agent from there.
  ag->corridor.reset(ref, nearest);
  ag->boundary.reset();
  dtVcopy(ag->npos, nearest);
  dtVset(ag->vel, 0, 0, 0);
  dtVset(ag->dvel, 0, 0, 0);
  dtVset(ag->nvel, 0, 0, 0);
  ag->ncorners = 0;
  ag->state = DT_CROWDAGENT_STATE_WALKING;
  // Recorded before the transform is written, so Animate does not see the warp as an outside move.
  v.row->written = FromDt(nearest);
  if (updatePosition) transform().SetPosition(v.row->written);
  return true;
}

void NavMeshAgent::ResetPath() {
  const AgentAccess v(*this);
  if (!v.ag) return;
  v.c->crowd->resetMoveTarget(v.row->crowd);
  v.row->hasDestination = false;
  v.row->remaining = 0;
}

bool NavMeshAgent::pathPending() const {
  const AgentAccess v(*this);
  return v.ag && v.row->hasDestination && Pending(*v.ag);
}

bool NavMeshAgent::hasPath() const {
  const AgentAccess v(*this);
  return v.ag && v.row->hasDestination && v.ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

NavMeshPathStatus NavMeshAgent::pathStatus() const {
  const AgentAccess v(*this);
  if (!v.ag || !v.row->hasDestination || v.ag->targetState == DT_CROWDAGENT_TARGET_FAILED)
    return NavMeshPathStatus::PathInvalid;
  // A path still being computed is not singled out here; pathPending tells that case apart.
  return v.ag->partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
}

double NavMeshAgent::remainingDistance() const {
  const AgentAccess v(*this);
  // Zero also stands for having no destination, so it does not by itself prove an arrival;
  // otherwise the value is the one measured in the last Animate.
  if (!v.ag || !v.row->hasDestination) return 0;
  if (Pending(*v.ag)) return kInf;
  return v.row->remaining;
}

Vec3 NavMeshAgent::desiredVelocity() const {
  const AgentAccess v(*this);
  // The velocity the crowd wants after avoidance; velocity() gives the one reached within the
  // acceleration limit.
  return v.ag ? FromDt(v.ag->nvel) : Vec3(0, 0, 0);
}

Vec3 NavMeshAgent::velocity() const {
  const AgentAccess v(*this);
  return v.ag ? FromDt(v.ag->vel) : Vec3(0, 0, 0);
}

// With updatePosition off, the transform does not follow the crowd, and this is how a caller
// learns where the agent should be.
Vec3 NavMeshAgent::nextPosition() const {
  const AgentAccess v(*this);
  return v.ag ? FromDt(v.ag->npos) : transform().position();
}

bool NavMeshAgent::isOnNavMesh() const {
  const AgentAccess v(*this);
  return v.ag && v.ag->state == DT_CROWDAGENT_STATE_WALKING;
}

// ---------------------------------------------------------------- the obstacle

void NavMeshObstacle::Describe(ClassBuilder<NavMeshObstacle>& c) {
  c.Field("center", &NavMeshObstacle::center).Field("radius", &NavMeshObstacle::radius).Field("height", &NavMeshObstacle::height);
}

void NavMeshObstacle::OnEnable() {
  if (Navigation* n = Navigation::Of(engine())) n->Register(*this);
}

void NavMeshObstacle::OnDisable() {
  if (nav_) nav_->Unregister(*this);
}

Vec3 NavMeshObstacle::velocity() const {
  if (!nav_ || !nav_->crowd_) return Vec3(0, 0, 0);
  const AgentRow* r = nav_->crowd_->Row(slot_);
  // The velocity is the one from the last Animate. Without a slot, Row gives null and the result
  // is zero.
  return r && r->obstacle == this ? r->obstacleVelocity : Vec3(0, 0, 0);
}

}  // namespace lw
