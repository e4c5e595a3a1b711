/*
 * Paints square surface pictures from arithmetic alone. MakeTexture looks an id up in one table,
 * whose row gives the world size, the walls-only flag and a pixel function; Paint then calls that
 * function for each pixel and packs the colours. The pixel functions draw their variation from
 * Hash, directly or through Noise and Fbm, which depend on nothing but their arguments, so an id
 * gives the same picture on each call. Nothing is cached here: asking twice paints twice.
 */
#include "platform/backend/textures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace lw::backend {

namespace {

constexpr int kSize = 256;

struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(const Rgb& a, double s) {
  return {a.r * s, a.g * s, a.b * s};
}

uint32_t Pack(const Rgb& c) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | 0xFF000000u;
}

// A repeatable hash of integer lattice points (wraps at `period` so the texture tiles).
double Hash(int x, int y, int period) {
  // The second modulo brings negatives into range: -1 with period 8 becomes 7. The period must not
  // be zero.
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  // The mixing is done unsigned because overflow there wraps by definition, while signed overflow
  // would be undefined.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise at (u, v) in [0, 1), `cells` lattice cells across, tiling.
double Noise(double u, double v, int cells) {
  const double x = u * cells, y = v * cells;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  // The fade curve is flat at both ends, so neighbouring cells join without a visible crease. A
  // fraction of 0.25 fades to 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // Passing `cells` as the period makes the lattice point past the last cell the same as point 0,
  // which is what joins opposite edges.
  const double a = Hash(x0, y0, cells), b = Hash(x0 + 1, y0, cells);
  const double c = Hash(x0, y0 + 1, cells), d = Hash(x0 + 1, y0 + 1, cells);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// A few octaves, 0..1.
double Fbm(double u, double v, int cells, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave doubles the cells and halves the weight. Four octaves from 16 cells use 16, 32,
    // 64 and 128.
    sum += Noise(u, v, cells << i) * amp;
    norm += amp;
    amp *= 0.5;
  }
  // Dividing by the summed weights (0.9375 for four octaves) restores the 0..1 range; at least one
  // octave is needed, or this is 0 / 0.
  return sum / norm;
}

TextureImage Paint(double worldSize, bool wallsOnly, const std::function<Rgb(double u, double v)>& pixel) {
  TextureImage img;
  img.wallsOnly = wallsOnly;
  img.size = kSize;
  img.worldSize = worldSize;
  img.rgba.resize(static_cast<size_t>(kSize) * kSize);
  // Samples are taken at pixel centres, so u and v stay strictly between 0 and 1 and a cast such
  // as int(u * 4) cannot reach 4.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      img.rgba[static_cast<size_t>(y) * kSize + x] = Pack(pixel((x + 0.5) / kSize, (y + 0.5) / kSize));
  return img;
}

Rgb Asphalt(double u, double v) {
  const double n = Fbm(u, v, 16, 4);
  // u * kSize cast to int is the pixel's own column, so each pixel gets its own grain value.
  const double grain = Hash(static_cast<int>(u * kSize), static_cast<int>(v * kSize), kSize);
  return Scale({0.36, 0.37, 0.39}, 0.8 + 0.3 * n + 0.12 * (grain - 0.5));
}

// Bricks: `rows` courses a repeat, every other course shifted by half a brick.
Rgb Brick(double u, double v) {
  constexpr int rows = 8, cols = 4;
  const int row = static_cast<int>(v * rows);
  // For u = 0.30, v = 0.20 the row is 1, so bu is 1.2 + 0.5 = 1.7: column 1, 0.7 of the way across
  // the brick.
  double bu = u * cols + (row % 2 ? 0.5 : 0.0);
  const int col = static_cast<int>(std::floor(bu));
  const double fu = bu - col, fv = v * rows - row;
  const bool mortar = fu < 0.04 || fu > 0.96 || fv < 0.08 || fv > 0.92;
  if (mortar) return Scale({0.78, 0.76, 0.72}, 0.9 + 0.1 * Noise(u, v, 32));
  const double tone = 0.82 + 0.25 * Hash(col, row, 64) + 0.08 * Fbm(u, v, 32, 2);
  return Scale({0.66, 0.30, 0.22}, tone);
}

Rgb Concrete(double u, double v) {
  const double n = Fbm(u, v, 8, 5);
  // Joints fall at 0 and 0.5 of the repeat; with a repeat of 4 world units that makes slabs 2
  // units wide.
  const bool joint = std::fmod(u * 2, 1.0) < 0.012 || std::fmod(v * 2, 1.0) < 0.012;
  return Scale({0.70, 0.70, 0.68}, (joint ? 0.7 : 0.88) + 0.2 * n);
}

Rgb Grass(double u, double v) {
  const double n = Fbm(u, v, 8, 5);
  const double blade = Hash(static_cast<int>(u * kSize), static_cast<int>(v * kSize), kSize);
  // The two weights add up to 1, so the blend never leaves the range between the two greens.
  return Mix(Rgb{0.25, 0.48, 0.18}, Rgb{0.42, 0.62, 0.24}, n * 0.8 + blade * 0.2);
}

Rgb Sand(double u, double v) {
  const double n = Fbm(u, v, 8, 4),
               grain = Hash(static_cast<int>(u * kSize), static_cast<int>(v * kSize), kSize);
  return Scale({0.86, 0.78, 0.58}, 0.88 + 0.15 * n + 0.06 * (grain - 0.5));
}

Rgb Water(double u, double v) {
  const double n = Fbm(u, v, 4, 4);
  // Six whole waves fit in one repeat, so the sine meets itself at the top and bottom edges; the
  // noise bends the wave fronts.
  const double ripple = 0.5 + 0.5 * std::sin((v + 0.15 * n) * 2 * 3.14159265 * 6);
  return Mix(Rgb{0.10, 0.30, 0.48}, Rgb{0.20, 0.46, 0.62}, 0.6 * n + 0.25 * ripple);
}

Rgb Wood(double u, double v) {
  const double plank = std::floor(u * 4);
  const double n = Fbm(u * 0.25 + plank * 0.37, v, 8, 3);
  // The plank number shifts both the noise and the sine's phase, so the grain breaks at each gap
  // instead of running across.
  const double grain = 0.5 + 0.5 * std::sin((v * 24 + n * 6 + plank * 3) * 3.14159265);
  const bool gap = std::fmod(u * 4, 1.0) < 0.03;
  return gap ? Rgb{0.25, 0.16, 0.09}
             : Mix(Rgb{0.52, 0.34, 0.18}, Rgb{0.66, 0.46, 0.26}, grain * 0.7 + n * 0.3);
}

Rgb Metal(double u, double v) {
  // Squeezing u to a tenth stretches the noise along u, which gives long brushed streaks.
  const double brushed = Noise(u * 0.1, v, 64);
  const double plate = (std::fmod(u * 2, 1.0) < 0.01 || std::fmod(v * 2, 1.0) < 0.01) ? 0.75 : 1.0;
  return Scale({0.66, 0.68, 0.72}, plate * (0.85 + 0.2 * brushed));
}

Rgb Roof(double u, double v) {
  constexpr int rows = 8;
  const double fv = v * rows - std::floor(v * rows);
  const double shade = 0.75 + 0.25 * fv;  // each row of tiles darker at its lower edge
  const int row = static_cast<int>(v * rows);
  return Scale({0.55, 0.22, 0.16}, shade * (0.9 + 0.15 * Hash(static_cast<int>(u * 8), row, 8)));
}

Rgb Stripes(double u, double v) {
  (void)v;
  return std::fmod(u * 4, 1.0) < 0.5 ? Rgb{0.95, 0.80, 0.12} : Rgb{0.12, 0.12, 0.13};
}

Rgb Checker(double u, double v) {
  // Eight squares a side is an even count, so the alternation carries on across the repeat's edge.
  const bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) % 2;
  return odd ? Rgb{0.85, 0.85, 0.85} : Rgb{0.35, 0.35, 0.38};
}

// A facade: two floors of two windows a repeat.
Rgb Windows(double u, double v) {
  const double fu = std::fmod(u * 2, 1.0), fv = std::fmod(v * 2, 1.0);
  const bool glass = fu > 0.2 && fu < 0.8 && fv > 0.3 && fv < 0.85;
  if (!glass) return Scale({0.80, 0.77, 0.70}, 0.92 + 0.1 * Fbm(u, v, 16, 2));
  const bool lit = Hash(static_cast<int>(u * 2), static_cast<int>(v * 2), 2) > 0.6;
  const double sheen = 0.8 + 0.3 * (fv - 0.3);
  return lit ? Rgb{0.95, 0.85, 0.55} : Scale({0.28, 0.38, 0.50}, sheen);
}

Rgb Tiles(double u, double v) {
  const double fu = std::fmod(u * 4, 1.0), fv = std::fmod(v * 4, 1.0);
  // Grout is drawn on the low edges only; the next tile's low edge closes the other side.
  const bool grout = fu < 0.04 || fv < 0.04;
  return grout ? Rgb{0.55, 0.55, 0.55} : Scale({0.86, 0.87, 0.88}, 0.95 + 0.08 * Noise(u, v, 16));
}

// A road surface: asphalt with a dashed centre line (the texture's u runs across the road).
Rgb Road(double u, double v) {
  Rgb c = Asphalt(u, v);
  // With 8 world units a repeat, this gives dashes 2 units long with 2 unit gaps.
  const bool line = std::abs(u - 0.5) < 0.012 && std::fmod(v * 2, 1.0) < 0.5;
  return line ? Rgb{0.92, 0.92, 0.88} : c;
}

struct Entry {
  std::string_view id;
  double worldSize;
  bool wallsOnly;
  Rgb (*pixel)(double, double);
};

// Adding a texture takes a pixel function and a row here; MakeTexture and TextureIds both read
// this table. The ids view string literals, so they stay valid for the whole run.
const Entry kEntries[] = {
    {"asphalt", 4, false, Asphalt},   {"road", 8, false, Road},       {"brick", 2, true, Brick},
    {"concrete", 4, false, Concrete}, {"grass", 4, false, Grass},     {"sand", 4, false, Sand},
    {"water", 8, false, Water},       {"wood", 2, false, Wood},       {"metal", 2, false, Metal},
    {"roof", 2, false, Roof},         {"stripes", 2, false, Stripes}, {"checker", 2, false, Checker},
    {"windows", 6, true, Windows},    {"tiles", 2, false, Tiles},
};

}  // namespace

TextureImage MakeTexture(std::string_view id) {
  for (const Entry& e : kEntries)
    if (e.id == id) return Paint(e.worldSize, e.wallsOnly, e.pixel);
  return {};
}

const std::vector<std::string_view>& TextureIds() {
  // Built on the first call and kept, so the returned reference stays good for later callers.
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> v;
    for (const Entry& e : kEntries) v.push_back(e.id);
    return v;
  }();
  return ids;
}

}  // namespace lw::backend
