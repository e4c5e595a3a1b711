#pragma once
// The window's drawing quality: a tier picked from the machine the process runs on, and what
// each tier asks of the renderer. No GL call here, so the choice can be tested anywhere.
//
// A software rasteriser (Mesa's llvmpipe under a virtual display, a machine without a GPU)
// shades every pixel on the CPU cores the process may use, so a small machine draws the same
// picture several times slower than a big one. There the tier gives up pixels of the 3D pass
// (the UI stays at full resolution) and shadow-map texels; with a real GPU the cores do not
// matter and the tier is high.

#include "platform/backend/renderer.h"

#include <optional>
#include <string_view>

namespace lw::backend {

enum class QualityTier { Low, Medium, High };

// What the command line asks for: a tier, or auto (pick one for this machine).
enum class QualityChoice { Auto, Low, Medium, High };

// "auto", "low", "medium", "high"; nothing for anything else.
std::optional<QualityChoice> ParseQualityChoice(std::string_view text);
const char* QualityName(QualityTier tier);

// The cores this process may run on (its affinity mask, which taskset and container limits
// narrow), not the machine's count; at least 1.
int UsableCores();

// Whether an OpenGL renderer string names a software rasteriser.
bool IsSoftwareRenderer(std::string_view glRenderer);

// The tier for a choice: an explicit tier is kept; auto is high on a GPU, and on a software
// rasteriser low up to 2 cores, medium up to 5, high from 6.
QualityTier ChooseQuality(QualityChoice choice, int usableCores, bool softwareRenderer);

// The renderer settings of a tier. An explicit shadow map size (--shadow-map) replaces the
// tier's; bad sizes are clamped to 0 .. 8192.
RenderSettings SettingsFor(QualityTier tier, std::optional<int> shadowMapSize = std::nullopt);

}  // namespace lw::backend
