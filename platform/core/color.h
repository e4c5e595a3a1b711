/*
 * A small float colour value with exact comparison and a few constants.
 */
#pragma once
// Colours: linear RGBA in [0, 1].

namespace lw {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
  // Only divides, without clamping: 51 becomes 0.2, 255 becomes 1.
  static constexpr Color Rgb(int r, int g, int b, int a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
  }
};

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kClear{0, 0, 0, 0};

}  // namespace lw
