#pragma once
// The headless trace: JSON lines of what happened, each with the real time `t`, the frame
// `f` and a `type`, in the order it happened.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>
#include <string>

namespace lw::app {

class Trace {
 public:
  explicit Trace(std::ostream* out) : out_(out) {}

  // The frame being run and its real start time; stamped on every line until the next call.
  void SetFrame(uint64_t frame, double realTime) {
    frame_ = frame;
    time_ = realTime;
  }
  // Writes {"t", "f", "type", ...fields}; fields must be an object (or null).
  void Write(const char* type, const nlohmann::ordered_json& fields = nullptr);
  bool enabled() const { return out_ != nullptr; }

 private:
  std::ostream* out_;
  uint64_t frame_ = 0;
  double time_ = 0;
};

}  // namespace lw::app
