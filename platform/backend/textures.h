#pragma once
// Procedural textures by id, made on the CPU once: greybox surfaces that read at a glance.
// Pure pixel work, no GL.

#include <cstdint>
#include <string_view>
#include <vector>

namespace lw::backend {

struct TextureImage {
  int size = 0;                // square, a power of two
  std::vector<uint32_t> rgba;  // size * size pixels, R in the low byte
  double worldSize = 1;        // world units one repeat covers
  bool wallsOnly = false;      // facades: faces looking up or down stay plain (roofs)
};

// The ids known: asphalt, road, brick, concrete, grass, sand, water, wood, metal, roof,
// stripes, checker, windows, tiles. Unknown ids give an empty image (drawn plain).
TextureImage MakeTexture(std::string_view id);
// Every known id, for the renderer to make them all up front.
const std::vector<std::string_view>& TextureIds();

}  // namespace lw::backend
