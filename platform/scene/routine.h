#pragma once
// Resumable routines: C++20 coroutines that wait for frames, game or real seconds, a
// physics step, a condition, or another routine. A routine is started by a behaviour
// (Behaviour::StartRoutine) and belongs to it: it stops when the behaviour's object is
// deactivated or destroyed, and with its scene.
//
//   lw::Routine Fade() {
//     co_await lw::WaitSeconds{1.0};          // game time: stands still at time scale 0
//     co_await lw::WaitRealSeconds{0.5};      // real time: goes on at time scale 0
//     co_await lw::WaitFrame{};
//     co_await lw::WaitUntil{[this] { return done; }};
//     co_await Other();                       // runs Other as its own routine and waits for it
//   }
//
// A routine that is a member function captures `this`; it is safe because the routine
// never outlives its behaviour.

#include "platform/core/ref.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace lw {

class Behaviour;
class Scheduler;
struct RoutineState;

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct ChildAwaiter;

  struct promise_type {
    RoutineState* state = nullptr;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    ChildAwaiter await_transform(Routine&& child);
    template <class A>
    A&& await_transform(A&& a) {
      return static_cast<A&&>(a);
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  explicit operator bool() const { return static_cast<bool>(h_); }
  Handle release() {
    Handle h = h_;
    h_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

// A handle to a started routine. Awaiting it waits until the routine is done (finished or
// stopped); a null or finished handle does not wait.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> s) : s_(std::move(s)) {}
  bool isDone() const;
  explicit operator bool() const { return !s_.expired(); }
  const std::weak_ptr<RoutineState>& state() const { return s_; }

  bool await_ready() const { return isDone(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}

 private:
  std::weak_ptr<RoutineState> s_;
};

enum class WaitKind { None, Frame, GameSeconds, RealSeconds, PhysicsStep, Until, Routine };

struct RoutineState {
  Routine::Handle handle;
  Scheduler* scheduler = nullptr;
  Ref<Behaviour> owner;
  const Behaviour* ownerRaw = nullptr;  // for matching only; `owner` says whether it lives
  std::weak_ptr<RoutineState> self;
  uint64_t seq = 0;

  WaitKind wait = WaitKind::None;
  double due = 0;                   // game or real seconds
  uint64_t suspendFrame = 0;        // frame in which it suspended
  uint64_t suspendStep = 0;         // physics step count at suspension
  std::function<bool()> until;
  std::weak_ptr<RoutineState> child;

  std::vector<std::weak_ptr<RoutineState>> waiters;  // routines awaiting this one
  bool running = false;
  bool stopRequested = false;
  bool done = false;
};

struct WaitFrame {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct WaitSeconds {
  double seconds = 0;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct WaitRealSeconds {
  double seconds = 0;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct WaitPhysicsStep {
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

// Checked once a frame from the next frame on, after the per-frame calls.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const {}
};

struct Routine::ChildAwaiter {
  promise_type* parent;
  Routine child;
  RoutineHandle started;
  bool await_ready() const { return false; }
  bool await_suspend(Routine::Handle h);
  void await_resume() const {}
};

inline Routine::ChildAwaiter Routine::promise_type::await_transform(Routine&& child) {
  return ChildAwaiter{this, std::move(child), {}};
}

}  // namespace lw
