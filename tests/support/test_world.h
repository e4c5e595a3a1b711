#pragma once
// A headless engine for tests: a fixed frame time, a seed, a tiny scene builder, frame
// stepping, log capture and a recorder for asserting the order of calls.

#include "platform/scene/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lw::test {

struct LogLine {
  LogLevel level;
  std::string text;
};

// Collects named events in the order they happen.
class Recorder {
 public:
  void Add(std::string e) { events.push_back(std::move(e)); }
  void Clear() { events.clear(); }
  size_t Count(std::string_view e) const {
    size_t n = 0;
    for (const auto& x : events) n += (x == e);
    return n;
  }
  // Index of the first event equal to e, or -1.
  int IndexOf(std::string_view e) const {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == e) return static_cast<int>(i);
    return -1;
  }
  std::vector<std::string> events;
};

class TestWorld {
 public:
  explicit TestWorld(uint64_t seed = 1, double dt = 1.0 / 60.0) : engine_(EngineConfig{seed, false}), dt_(dt) {
    engine_.log().AddListener([this](LogLevel l, const std::string& t) { logs.push_back({l, t}); });
  }

  Engine& engine() { return engine_; }
  Scene& scene() { return engine_.activeScene(); }
  double dt() const { return dt_; }

  // Builds a scene (every object, then creation calls, then enable calls) and makes it active.
  Scene& Build(const std::function<void(Scene&)>& builder, std::string name = "Test", int index = 0) {
    return engine_.ReplaceActiveScene(std::move(name), index, builder);
  }

  // Runs frames; real time at the start of frame f is f * dt.
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      engine_.RunFrame(static_cast<double>(frame_) * dt_);
      ++frame_;
    }
  }
  void run(double seconds) { step(static_cast<int>(std::llround(seconds / dt_))); }
  uint64_t framesRun() const { return frame_; }

  bool HasLog(std::string_view part, LogLevel level) const {
    for (const auto& l : logs)
      if (l.level == level && l.text.find(part) != std::string::npos) return true;
    return false;
  }
  size_t CountLogs(LogLevel level) const {
    size_t n = 0;
    for (const auto& l : logs) n += (l.level == level);
    return n;
  }

  std::vector<LogLine> logs;

 private:
  Engine engine_;
  double dt_;
  uint64_t frame_ = 0;
};

// A behaviour that records every phase it gets as "<object>.<Phase>".
class Probe : public Behaviour {
  LW_BEHAVIOUR(Probe)
 public:
  Recorder* rec = nullptr;
  bool recordFrames = true;  // per-frame phases can be noisy

  void OnCreate() override { Add("OnCreate"); }
  void OnEnable() override { Add("OnEnable"); }
  void OnStart() override { Add("OnStart"); }
  void OnPhysicsStep() override {
    if (recordFrames) Add("OnPhysicsStep");
  }
  void OnFrame() override {
    if (recordFrames) Add("OnFrame");
  }
  void OnAfterFrame() override {
    if (recordFrames) Add("OnAfterFrame");
  }
  void OnLabels() override {
    if (recordFrames) Add("OnLabels");
  }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }
  void OnAppPause(bool paused) override { Add(paused ? "OnAppPause(true)" : "OnAppPause(false)"); }

  void Ping() { Add("Ping"); }
  void TakeInt(int v) { Add("TakeInt(" + std::to_string(v) + ")"); }
  void TakeFloat(float v) { Add("TakeFloat(" + std::to_string(static_cast<int>(v * 10)) + ")"); }
  void TakeString(const std::string& s) { Add("TakeString(" + s + ")"); }

  static void Describe(ClassBuilder<Probe>& c) {
    c.Field("recordFrames", &Probe::recordFrames);
    c.Op("Ping", &Probe::Ping).Op("TakeInt", &Probe::TakeInt).Op("TakeFloat", &Probe::TakeFloat);
    c.Op("TakeString", &Probe::TakeString);
  }

 private:
  void Add(const std::string& what) {
    if (rec) rec->Add(gameObject().name() + "." + what);
  }
};

}  // namespace lw::test
