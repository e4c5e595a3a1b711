/*
 * Walks object trees recursively and turns them into ordered JSON, so keys appear in the order
 * they are assigned. Each behaviour's class info supplies its fields, and each field writes itself
 * through a writer that collects one JSON value, nested lists included. Poses are rounded on the
 * way out, while plain number fields keep full precision.
 */
#include "platform/scene/inspect.h"

#include <cmath>
#include <vector>

namespace lw {

namespace {

using Json = nlohmann::ordered_json;

// Keeps dumps readable and stable: 1e-9 noise from world/local round trips is not news.
double Tidy(double v) {
  if (!std::isfinite(v)) return 0;
  // Rounds to six decimals: 1.23456789 becomes 1.234568.
  double r = std::round(v * 1e6) / 1e6;
  // A small negative such as -1e-9 rounds to -0.0, which equals 0; returning a plain 0 keeps
  // "-0.0" out of the dump.
  return r == 0 ? 0 : r;
}

Json VecJson(const Vec3& v) { return Json::array({Tidy(v.x), Tidy(v.y), Tidy(v.z)}); }

class JsonFieldWriter final : public FieldWriter {
 public:
  Json result;
  void Null() override { Put(nullptr); }
  void Bool(bool v) override { Put(v); }
  void Int(int64_t v) override { Put(v); }
  // JSON has no NaN or infinity, so these become null here, whereas vector parts become 0 through
  // Tidy.
  void Number(double v) override { Put(std::isfinite(v) ? Json(v) : Json(nullptr)); }
  void String(std::string_view v) override { Put(std::string(v)); }
  void Vector(const Vec3& v) override { Put(VecJson(v)); }
  void Rotation(const Quat& q) override { Put(VecJson(math::EulerAngles(q))); }
  void ObjectPath(const GameObject* o) override { Put(o ? Json(o->Path()) : Json(nullptr)); }
  void BeginList() override { stack_.push_back(Json::array()); }
  void EndList() override {
    if (stack_.empty()) return;
    Json list = std::move(stack_.back());
    // The finished list leaves the stack before Put, so it lands in the enclosing list, or in the
    // result if it was outermost. Begin, 1, Begin, 2, End, End gives [1,[2]].
    stack_.pop_back();
    Put(std::move(list));
  }

 private:
  void Put(Json v) {
    if (stack_.empty())
      result = std::move(v);
    else
      stack_.back().push_back(std::move(v));
  }
  std::vector<Json> stack_;
};

}  // namespace

Json InspectObject(const GameObject& o) {
  Json j;
  j["name"] = o.name();
  if (o.tag() != "Untagged") j["tag"] = o.tag();
  if (o.layer() != 0) j["layer"] = o.layer();
  j["active"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  j["position"] = VecJson(o.transform().position());
  j["rotation"] = VecJson(o.transform().eulerAngles());
  Json comps = Json::array();
  for (const auto& c : o.components()) {
    auto* b = dynamic_cast<const Behaviour*>(c.get());
    // Components that are not behaviours, the transform among them, have no class info to list.
    if (!b) continue;
    Json cj;
    const ClassInfo& info = b->classInfo();
    cj["class"] = info.name;
    cj["enabled"] = b->enabled();
    if (!info.fields.empty()) {
      Json fields;
      for (const auto& f : info.fields) {
        // A fresh writer per field; one that writes nothing leaves null.
        JsonFieldWriter w;
        f.write(*b, w);
        fields[f.name] = std::move(w.result);
      }
      cj["fields"] = std::move(fields);
    }
    comps.push_back(std::move(cj));
  }
  if (!comps.empty()) j["behaviours"] = std::move(comps);
  if (o.childCount() > 0) {
    Json children = Json::array();
    for (const auto& ch : o.children()) children.push_back(InspectObject(*ch));
    j["children"] = std::move(children);
  }
  return j;
}

Json InspectEngine(Engine& engine) {
  Json j;
  Scene& s = engine.activeScene();
  Json scene;
  scene["name"] = s.name();
  scene["index"] = s.index();
  Json objects = Json::array();
  for (const auto& r : s.roots()) objects.push_back(InspectObject(*r));
  scene["objects"] = std::move(objects);
  j["scene"] = std::move(scene);
  Json persistent = Json::array();
  for (const auto& r : engine.appScene().roots()) persistent.push_back(InspectObject(*r));
  j["persistent"] = std::move(persistent);
  return j;
}

}  // namespace lw
