#pragma once
// Wall time of the timed parts of a benchmark run, for per-unit counters ("ns_per_call" and
// so on). The library's own time per iteration is not visible inside the run, and its
// inverted rate counters print with a seconds suffix whatever the scale.

#include <chrono>

namespace lw::bench {

class SpanTimer {
 public:
  void Start() { begin_ = Clock::now(); }
  void Stop() { total_ += Clock::now() - begin_; }
  // Time per unit in the given unit (1e-9 for nanoseconds).
  double Per(double units, double unitSeconds) const {
    return units > 0 ? std::chrono::duration<double>(total_).count() / unitSeconds / units : 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point begin_;
  Clock::duration total_{};
};

}  // namespace lw::bench
