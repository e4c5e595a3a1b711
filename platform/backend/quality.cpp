/*
 * Decides how costly the 3D drawing may be from three inputs: the player's choice, the cores open
 * to the process and the name of the GL renderer. The caller gathers these with the small query
 * functions, passes them to ChooseQuality for a tier and turns the tier into renderer settings
 * with SettingsFor. No state is kept between calls.
 */
#include "platform/backend/quality.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace lw::backend {

// The match is exact and case-sensitive.
std::optional<QualityChoice> ParseQualityChoice(std::string_view text) {
  if (text == "auto") return QualityChoice::Auto;
  if (text == "low") return QualityChoice::Low;
  if (text == "medium") return QualityChoice::Medium;
  if (text == "high") return QualityChoice::High;
  return std::nullopt;
}

const char* QualityName(QualityTier tier) {
  switch (tier) {
    case QualityTier::Low:
      return "low";
    case QualityTier::Medium:
      return "medium";
    case QualityTier::High:
      return "high";
  }
  // Reached only by a value outside the enum.
  return "high";
}

int UsableCores() {
#ifdef __linux__
  // The mask may name more CPUs than a cpu_set_t holds on very large machines; ask with a
  // bigger set until it fits.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const bool ok = sched_getaffinity(0, bytes, set) == 0;
    const int error = ok ? 0 : errno;
    const int n = ok ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    // An empty mask falls through to the count below, as a failed call does.
    if (ok && n > 0) return n;
    // EINVAL is what the kernel answers when the set is too small, so only that error is worth
    // another try: the sizes run 1024, 4096, 16384, 65536.
    if (error != EINVAL) break;  // not a question of the set's size
  }
#endif
  // hardware_concurrency returns 0 when it cannot tell, hence the floor of 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

bool IsSoftwareRenderer(std::string_view glRenderer) {
  // Lowered first because drivers differ in how they capitalise their names.
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

QualityTier ChooseQuality(QualityChoice choice, int usableCores, bool softwareRenderer) {
  switch (choice) {
    case QualityChoice::Low:
      return QualityTier::Low;
    case QualityChoice::Medium:
      return QualityTier::Medium;
    case QualityChoice::High:
      return QualityTier::High;
    case QualityChoice::Auto:
      break;
  }
  if (!softwareRenderer) return QualityTier::High;
  if (usableCores <= 2) return QualityTier::Low;
  if (usableCores <= 5) return QualityTier::Medium;
  return QualityTier::High;
}

RenderSettings SettingsFor(QualityTier tier, std::optional<int> shadowMapSize) {
  RenderSettings s;  // the defaults are the high tier
  switch (tier) {
    case QualityTier::Low:
      s.renderScale = 0.75;
      s.shadowMapSize = 1024;
      s.shadowDriftFrames = 4;
      s.textureCameraFrames = 4;
      break;
    case QualityTier::Medium:
      s.renderScale = 1;
      s.shadowMapSize = 1024;
      s.shadowDriftFrames = 3;
      s.textureCameraFrames = 3;
      break;
    case QualityTier::High:
      break;
  }
  // Applied after the tier so that an explicit size wins on every tier; 0 turns the sun's shadow
  // map off.
  if (shadowMapSize) s.shadowMapSize = std::clamp(*shadowMapSize, 0, 8192);
  return s;
}

}  // namespace lw::backend
