/*
 * Backs the field-writing templates and argument reporting with code that needs complete types, so
 * the header can leave GameObject and Prefab merely declared.
 */
#include "platform/scene/class_info.h"

#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"

#include <fmt/format.h>

namespace lw {

// The type suffix separates look-alikes: int 1 gives 1 (int), the string gives "1" (string).
std::string MsgArgText(const MsgArg& arg) {
  struct V {
    std::string operator()(std::monostate) const { return "(none)"; }
    std::string operator()(int v) const { return fmt::format("{} (int)", v); }
    std::string operator()(float v) const { return fmt::format("{} (float)", v); }
    std::string operator()(bool v) const { return v ? "true (bool)" : "false (bool)"; }
    std::string operator()(const std::string& v) const { return fmt::format("\"{}\" (string)", v); }
  };
  return std::visit(V{}, arg);
}

namespace detail {
const GameObject* ObjectOf(const Object* o) {
  if (!o) return nullptr;
  if (auto* g = dynamic_cast<const GameObject*>(o)) return g;
  // gameObject() dereferences the owner pointer, so the component must already be attached.
  if (auto* c = dynamic_cast<const Component*>(o)) return &c->gameObject();
  return nullptr;
}
std::string PrefabName(const Prefab& p) { return p.name; }
}  // namespace detail

}  // namespace lw
