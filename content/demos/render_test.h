#pragma once
// A 3D scene for the window: a city block grid of 2 000 instanced boxes on a textured ground,
// a low sun with shadows, fog, lamp posts with point lights, a map camera drawing into a
// render texture, and a little UI (texts, a slider, a working and a locked button).

#include "platform/scene/scene.h"

namespace lw::content {

inline constexpr const char* kRenderTestScene = "RenderTest";
void BuildRenderTest(Scene& scene);

}  // namespace lw::content
