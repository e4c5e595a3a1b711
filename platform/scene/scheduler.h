#pragma once
// Scheduled calls of behaviours' own operations (game time) and the resumable routines.
// One scheduler per engine; the frame loop runs it after the per-frame calls.

#include "platform/core/ref.h"
#include "platform/scene/class_info.h"
#include "platform/scene/routine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class Engine;
class Behaviour;

class Scheduler {
 public:
  explicit Scheduler(Engine& engine) : engine_(engine) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // ---- scheduled calls ----
  void Schedule(Behaviour& owner, const OpEntry& op, double delay, double period, bool repeating);
  void Cancel(const Behaviour& owner, std::string_view op);  // empty op: all of the owner's
  bool IsScheduled(const Behaviour& owner, std::string_view op) const;  // empty op: any
  // Runs every call that is due, in due order (ties in scheduling order), skipping calls
  // scheduled during the current frame.
  void RunDueCalls();

  // ---- routines ----
  RoutineHandle Start(Behaviour& owner, Routine routine);
  void Stop(const RoutineHandle& handle);
  void StopAllOf(const Behaviour& owner);
  void ResumeDueRoutines();      // once a frame, after the scheduled calls
  void ResumeAfterPhysicsStep();  // after each physics step

  // Used by the awaitables.
  Engine& engine() const { return engine_; }
  void Suspend(RoutineState& s, WaitKind kind, double seconds);

  size_t pendingCallCount() const;
  size_t routineCount() const { return routines_.size(); }

 private:
  struct Call {
    double due = 0;
    uint64_t seq = 0;
    uint64_t frame = 0;  // frame in which it was scheduled
    double period = 0;
    bool repeating = false;
    bool cancelled = false;
    const OpEntry* op = nullptr;
    const Behaviour* ownerRaw = nullptr;  // for matching only; `owner` says whether it lives
    Ref<Behaviour> owner;
  };
  struct Later {
    bool operator()(const std::shared_ptr<Call>& a, const std::shared_ptr<Call>& b) const {
      return a->due != b->due ? a->due > b->due : a->seq > b->seq;
    }
  };

  void Resume(const std::shared_ptr<RoutineState>& s);
  void Finish(RoutineState& s);
  void StopState(RoutineState& s);
  void Compact();

  Engine& engine_;
  uint64_t callSeq_ = 0;
  uint64_t routineSeq_ = 0;
  std::vector<std::shared_ptr<Call>> heap_;   // due calls, a min-heap on (due, seq)
  std::vector<std::shared_ptr<Call>> fresh_;  // scheduled this frame
  size_t cancelledInHeap_ = 0;
  std::vector<std::shared_ptr<RoutineState>> routines_;  // in start order
};

}  // namespace lw
