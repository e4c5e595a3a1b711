#pragma once
// The scene tree as JSON: objects, active flags, world poses, and each behaviour's
// inspectable fields. The headless runner's dump and the developer overlay read it.

#include "platform/scene/engine.h"

#include <nlohmann/json.hpp>

namespace lw {

nlohmann::ordered_json InspectObject(const GameObject& object);
// {"scene": {"name", "index", "objects": [...]}, "persistent": [...]}
nlohmann::ordered_json InspectEngine(Engine& engine);

}  // namespace lw
