#pragma once
// One seeded random source. The generator and every range below are integer arithmetic
// underneath, so a seed gives the same sequence on every machine and compiler.

#include "platform/core/math.h"

#include <cstdint>

namespace lw {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }

  void Seed(uint64_t seed);
  uint64_t seed() const { return seed_; }

  uint64_t NextU64();
  // Integers in [min, max); returns min when max <= min (callers guard empty lists).
  int Range(int min, int max);
  // Floats in [min, max], both ends included; min > max is allowed and gives [max, min].
  double Range(double min, double max);
  float Range(float min, float max) { return static_cast<float>(Range(double(min), double(max))); }
  double Value();                // [0, 1] inclusive
  Vec3 InsideUnitSphere();       // uniform in the ball of radius 1
  Vec2 InsideUnitCircle();       // uniform in the disc of radius 1
  Vec3 OnUnitSphere();           // uniform on the sphere
  Quat RotationUniform();        // uniform random rotation

 private:
  uint64_t seed_ = 1;
  uint64_t s_[4] = {};
};

}  // namespace lw
