/*
 * Runs behaviours' delayed calls and their coroutine routines against the engine's clock. A call
 * sits in a fresh list during the frame that made it, then moves to a heap ordered by due time and
 * is popped and invoked once due. A routine runs its first segment at once, records at each wait
 * what it waits for, and is resumed by the frame pass, the physics pass or the end of the routine
 * it awaits. The passes check the owner before they go on with its work.
 */
#include "platform/scene/scheduler.h"

#include "platform/scene/engine.h"

#include <algorithm>

namespace lw {

namespace {
// Generous: a tiny repeat period after a long hitch must not freeze the frame.
constexpr int kMaxCallsPerFrame = 100000;
}

Scheduler::~Scheduler() {
  for (auto& s : routines_)
    if (s->handle) {
      s->handle.destroy();
      s->handle = nullptr;
    }
}

// ---------------------------------------------------------------- scheduled calls

void Scheduler::Schedule(Behaviour& owner, const OpEntry& op, double delay, double period, bool repeating) {
  // `op` is kept as a pointer, so the entry must outlive the call. A negative delay counts as
  // zero, and even zero waits for a later frame.
  auto c = std::make_shared<Call>();
  c->due = engine_.time().gameTime() + (delay > 0 ? delay : 0);
  c->seq = ++callSeq_;
  c->frame = engine_.time().frameCount();
  c->period = period;
  c->repeating = repeating;
  c->op = &op;
  c->ownerRaw = &owner;
  c->owner = &owner;
  fresh_.push_back(std::move(c));
}

// Heap entries are only marked, since taking one out of the middle would break the heap order;
// RunDueCalls drops them when they surface. Fresh entries are erased at once.
void Scheduler::Cancel(const Behaviour& owner, std::string_view op) {
  auto match = [&](const Call& c) { return c.ownerRaw == &owner && (op.empty() || c.op->name == op); };
  for (auto& c : heap_)
    if (!c->cancelled && match(*c)) {
      c->cancelled = true;
      ++cancelledInHeap_;
    }
  std::erase_if(fresh_, [&](const auto& c) { return match(*c); });
  // Needs over 64 cancelled entries that also make up over half the heap: 65 of 129 compacts, 65
  // of 130 does not.
  if (cancelledInHeap_ > 64 && cancelledInHeap_ * 2 > heap_.size()) Compact();
}

bool Scheduler::IsScheduled(const Behaviour& owner, std::string_view op) const {
  // The owner test rejects entries left by a freed behaviour whose address a new one may now have.
  auto match = [&](const Call& c) {
    return !c.cancelled && c.ownerRaw == &owner && c.owner && (op.empty() || c.op->name == op);
  };
  for (const auto& c : heap_)
    if (match(*c)) return true;
  for (const auto& c : fresh_)
    if (match(*c)) return true;
  return false;
}

size_t Scheduler::pendingCallCount() const {
  size_t n = fresh_.size();
  for (const auto& c : heap_) n += c->cancelled ? 0 : 1;
  return n;
}

void Scheduler::Compact() {
  std::erase_if(heap_, [](const auto& c) { return c->cancelled || !c->owner; });
  std::make_heap(heap_.begin(), heap_.end(), Later{});
  cancelledInHeap_ = 0;
}

void Scheduler::RunDueCalls() {
  const uint64_t frame = engine_.time().frameCount();
  // Calls scheduled in an earlier frame join the queue; this frame's wait for the next.
  for (auto it = fresh_.begin(); it != fresh_.end();) {
    if ((*it)->frame < frame) {
      heap_.push_back(std::move(*it));
      std::push_heap(heap_.begin(), heap_.end(), Later{});
      it = fresh_.erase(it);
    } else {
      ++it;
    }
  }
  const double now = engine_.time().gameTime();
  int calls = 0;
  // The tolerance absorbs rounding: ten frames of 0.1 add up to 0.9999999999999999, which must
  // still release a call due at 1.0.
  while (!heap_.empty() && heap_.front()->due <= now + 1e-9) {
    if (++calls > kMaxCallsPerFrame) {
      engine_.log().Warn("more than {} scheduled calls due in one frame; the rest wait", kMaxCallsPerFrame);
      break;
    }
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    std::shared_ptr<Call> c = std::move(heap_.back());
    heap_.pop_back();
    if (c->cancelled) {
      if (cancelledInHeap_ > 0) --cancelledInHeap_;
      continue;
    }
    Behaviour* b = c->owner.get();
    if (!b) continue;  // its object is gone: the call died with it
    if (c->repeating) {
      // Steps from the old due time, not from now, so a late frame catches up without drift: due
      // 2.0, period 0.5, now 3.2 runs three times, for 2.0, 2.5 and 3.0, then waits for 3.5.
      // Queueing comes before the op runs, so an op that cancels itself finds the entry.
      c->due += c->period;
      heap_.push_back(c);
      std::push_heap(heap_.begin(), heap_.end(), Later{});
    }
    // A dying object keeps its entry until it is freed but gets no more calls.
    if (b->isDying()) continue;
    const OpEntry* op = c->op;
    engine_.Guard(*b, op->name.c_str(), [&] { op->call(*b, MsgArg{}); });
  }
}

// ---------------------------------------------------------------- routines

RoutineHandle Scheduler::Start(Behaviour& owner, Routine routine) {
  // The coroutine runs to its first wait before this returns, so the handle may already be done.
  // The state is registered before that, so StopAllOf called from the first segment finds it.
  // Finish lowers the owner's count again.
  auto s = std::make_shared<RoutineState>();
  s->handle = routine.release();
  s->handle.promise().state = s.get();
  s->scheduler = this;
  s->owner = &owner;
  s->ownerRaw = &owner;
  s->self = s;
  s->seq = ++routineSeq_;
  ++owner.routineCount_;
  routines_.push_back(s);
  RoutineHandle h(s);
  Resume(s);
  return h;
}

void Scheduler::Suspend(RoutineState& s, WaitKind kind, double seconds) {
  const Time& t = engine_.time();
  s.wait = kind;
  s.suspendFrame = t.frameCount();
  s.suspendStep = t.physicsStepCount();
  if (kind == WaitKind::GameSeconds) s.due = t.gameTime() + seconds;
  if (kind == WaitKind::RealSeconds) s.due = t.realTime() + seconds;
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& keep) {
  RoutineState& s = *keep;
  if (s.done || !s.handle) return;
  s.wait = WaitKind::None;
  // While this is set, StopState only leaves a request, since destroying a coroutine that is not
  // suspended is undefined behaviour; the request is honoured once control returns here.
  s.running = true;
  s.handle.resume();
  s.running = false;
  auto& promise = s.handle.promise();
  // The promise lives in the coroutine frame, so the error must be taken out before Finish
  // destroys that frame.
  if (promise.error) {
    std::exception_ptr err = promise.error;
    promise.error = nullptr;
    std::string what = "unknown exception";
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Behaviour* b = s.owner.get();
    engine_.log().Error("routine of {} on '{}' failed: {}", b ? b->classInfo().name : std::string("?"),
                        b ? b->name() : std::string("?"), what);
    Finish(s);
    return;
  }
  if (s.handle.done() || s.stopRequested) Finish(s);
}

void Scheduler::Finish(RoutineState& s) {
  if (s.done) return;
  s.done = true;
  if (s.handle) {
    s.handle.destroy();
    s.handle = nullptr;
  }
  if (Behaviour* b = s.owner.get()) --b->routineCount_;
  // Routines waiting for this one go on now, in the order they began to wait.
  auto waiters = std::move(s.waiters);
  for (auto& w : waiters) {
    auto ws = w.lock();
    // Passes over waiters that ended, went on to another kind of wait, or are still inside their
    // own resume() call.
    if (!ws || ws->done || ws->wait != WaitKind::Routine || ws->running) continue;
    if (!ws->owner || ws->owner->isDying())
      StopState(*ws);
    else
      Resume(ws);
  }
}

void Scheduler::StopState(RoutineState& s) {
  if (s.done) return;
  if (s.running) {
    s.stopRequested = true;  // it ends at its next wait
    return;
  }
  Finish(s);
}

void Scheduler::Stop(const RoutineHandle& handle) {
  if (auto s = handle.state().lock()) StopState(*s);
}

void Scheduler::StopAllOf(const Behaviour& owner) {
  // Goes by index and copies the pointer, because stopping a routine resumes its waiters, and
  // those may start new routines and so reallocate the vector.
  for (size_t i = 0; i < routines_.size(); ++i) {
    auto s = routines_[i];
    if (s->ownerRaw == &owner) StopState(*s);
  }
}

void Scheduler::ResumeDueRoutines() {
  const Time& t = engine_.time();
  const uint64_t frame = t.frameCount();
  // Routines started while this pass runs wait for the next frame.
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<RoutineState> s = routines_[i];
    if (s->done || s->running) continue;
    if (!s->owner || s->owner->isDying()) {
      StopState(*s);
      continue;
    }
    // Holds each wait polled below until at least the next frame, even one of zero seconds.
    if (s->suspendFrame >= frame) continue;
    bool due = false;
    switch (s->wait) {
      case WaitKind::Frame: due = true; break;
      case WaitKind::GameSeconds: due = t.gameTime() >= s->due - 1e-9; break;
      case WaitKind::RealSeconds: due = t.realTime() >= s->due - 1e-9; break;
      case WaitKind::Until: {
        bool ok = true;
        // With no condition, or if Guard returns without an answer, `ok` is true and the wait
        // ends.
        engine_.Guard(*s->owner, "routine condition", [&] { ok = !s->until || s->until(); });
        due = ok;
        break;
      }
      case WaitKind::Routine: {
        // Finish resumes registered waiters directly; this poll covers a child that is gone or had
        // already ended.
        auto c = s->child.lock();
        due = !c || c->done;
        break;
      }
      case WaitKind::PhysicsStep:
      case WaitKind::None: break;
    }
    if (due) {
      s->until = nullptr;
      Resume(s);
    }
  }
  // Finished states are removed only here, after the loop, so indices stay valid while routines
  // end during a pass.
  std::erase_if(routines_, [](const auto& s) { return s->done; });
}

void Scheduler::ResumeAfterPhysicsStep() {
  const uint64_t step = engine_.time().physicsStepCount();
  const size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<RoutineState> s = routines_[i];
    if (s->done || s->running || s->wait != WaitKind::PhysicsStep) continue;
    if (!s->owner || s->owner->isDying()) {
      StopState(*s);
      continue;
    }
    // A routine that waits again during this pass sits out until the next step: suspended at 7,
    // resumed at 8.
    if (s->suspendStep < step) Resume(s);
  }
}

// ---------------------------------------------------------------- awaitables

bool RoutineHandle::isDone() const {
  auto s = s_.lock();
  return !s || s->done;
}

void RoutineHandle::await_suspend(Routine::Handle h) const {
  RoutineState& self = *h.promise().state;
  self.scheduler->Suspend(self, WaitKind::Routine, 0);
  self.child = s_;
  if (auto c = s_.lock()) c->waiters.push_back(self.self);
}

void WaitFrame::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.scheduler->Suspend(s, WaitKind::Frame, 0);
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.scheduler->Suspend(s, WaitKind::GameSeconds, seconds);
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.scheduler->Suspend(s, WaitKind::RealSeconds, seconds);
}

void WaitPhysicsStep::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.scheduler->Suspend(s, WaitKind::PhysicsStep, 0);
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  RoutineState& s = *h.promise().state;
  s.scheduler->Suspend(s, WaitKind::Until, 0);
  s.until = condition;
}

bool Routine::ChildAwaiter::await_suspend(Routine::Handle h) {
  RoutineState& self = *h.promise().state;
  Behaviour* owner = self.owner.get();
  // Returning false continues the awaiting coroutine without suspending it, so with its owner gone
  // it goes on and the child never starts.
  if (!owner) return false;
  started = self.scheduler->Start(*owner, std::move(child));
  if (started.isDone()) return false;  // finished inside its first segment: go straight on
  started.await_suspend(h);
  return true;
}

}  // namespace lw
