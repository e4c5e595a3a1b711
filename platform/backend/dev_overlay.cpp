/*
 * Keeps a short history of frame times and shows it in two ImGui windows, one of figures and one
 * of the live object tree. Record puts each frame's times into a ring buffer and running averages,
 * and Draw reads both back. Object and body counts are gathered afresh by recursive walks whenever
 * Draw shows the first window's contents. The tree prints a behaviour's fields by handing a
 * TextFieldWriter to its class's field entries, which gives one line of text per field.
 */
#include "platform/backend/dev_overlay.h"

#include "platform/navigation/navigation.h"
#include "platform/render/debug_draw.h"
#include "platform/scene/class_info.h"

#include <imgui.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace lw::backend {

namespace {

// A field's value as one line of text.
class TextFieldWriter final : public FieldWriter {
 public:
  std::string out;
  void Null() override { Put("null"); }
  void Bool(bool v) override { Put(v ? "true" : "false"); }
  void Int(int64_t v) override { Put(std::to_string(v)); }
  void Number(double v) override { Put(fmt::format("{:.4g}", v)); }
  void String(std::string_view v) override {
    // Long values (recorded frames, ...) are cut so a row stays a row.
    std::string s(v.substr(0, 80));
    if (v.size() > 80) s += "...";
    Put("\"" + s + "\"");
  }
  void Vector(const Vec3& v) override { Put(fmt::format("({:.3g}, {:.3g}, {:.3g})", v.x, v.y, v.z)); }
  void Rotation(const Quat& q) override {
    const Vec3 e = math::EulerAngles(q);
    Put(fmt::format("({:.3g}, {:.3g}, {:.3g})", e.x, e.y, e.z));
  }
  void ObjectPath(const GameObject* o) override { Put(o ? o->Path() : std::string("null")); }
  // Put clears first_, so the flag is raised again after the bracket is written; otherwise the
  // first element would get a comma before it.
  void BeginList() override {
    Put("[");
    depth_++;
    first_ = true;
  }
  // The bracket goes straight into out, because Put would set a comma before it and would drop it
  // once the text is past 200 characters. Clearing first_ gives a value after a nested list its
  // comma.
  void EndList() override {
    if (depth_ > 0) depth_--;
    out += "]";
    first_ = false;
  }

 private:
  // Adds one piece, with a comma when it follows another element: 1 and 2 in a list come out as
  // [1, 2]. The length is tested before adding, so the piece that crosses 200 characters stays
  // whole and later ones are dropped.
  void Put(const std::string& s) {
    if (out.size() > 200) return;
    if (depth_ > 0 && !first_ && s != "[") out += ", ";
    out += s;
    first_ = false;
  }
  int depth_ = 0;
  bool first_ = true;
};

int CountObjects(const GameObject& o) {
  int n = 1;
  for (const auto& c : o.children()) n += CountObjects(*c);
  return n;
}

// Components by class name, so the overlay needs no physics header.
int CountClass(const GameObject& o, std::string_view cls) {
  int n = 0;
  for (const auto& c : o.components())
    if (auto* b = dynamic_cast<const Behaviour*>(c.get()); b && b->classInfo().name == cls) ++n;
  for (const auto& ch : o.children()) n += CountClass(*ch, cls);
  return n;
}

// Draws one object and, when its node is open, its children by recursion, so closed branches are
// not walked. Each pushed ID or colour needs its pop on both paths, while TreePop belongs only to
// a node that reported open.
void ObjectNode(GameObject& o) {
  ImGui::PushID(&o);
  const bool leaf = o.childCount() == 0 && o.components().size() <= 1;
  ImGuiTreeNodeFlags flags = leaf ? ImGuiTreeNodeFlags_Leaf : 0;
  // Grey follows the whole chain of parents while the box shows the object's own flag, so a grey
  // [x] is an object switched off from above.
  if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.6f, 1));
  const bool open =
      ImGui::TreeNodeEx("##node", flags, "%s %s", o.activeSelf() ? "[x]" : "[ ]", o.name().c_str());
  if (!o.activeInHierarchy()) ImGui::PopStyleColor();
  if (open) {
    const Vec3 p = o.transform().position();
    ImGui::TextDisabled("position (%.2f, %.2f, %.2f)  layer %d  tag %s", p.x, p.y, p.z, o.layer(),
                        o.tag().c_str());
    for (const auto& c : o.components()) {
      auto* b = dynamic_cast<Behaviour*>(c.get());
      if (!b) continue;
      const ClassInfo& info = b->classInfo();
      ImGui::PushID(b);
      if (ImGui::TreeNodeEx("##behaviour", info.fields.empty() ? ImGuiTreeNodeFlags_Leaf : 0, "%s%s",
                            info.name.c_str(), b->enabled() ? "" : " (disabled)")) {
        for (const FieldEntry& f : info.fields) {
          TextFieldWriter w;
          f.write(*b, w);
          ImGui::BulletText("%s = %s", f.name.c_str(), w.out.c_str());
        }
        ImGui::TreePop();
      }
      ImGui::PopID();
    }
    for (const auto& ch : o.children()) ObjectNode(*ch);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

}  // namespace

void DevOverlay::Record(const FrameTimes& t) {
  // head_ is the slot to write next and, once stepped on, the oldest sample. The graph holds
  // milliseconds; smooth_ stays in seconds.
  frameMs_[static_cast<size_t>(head_)] = static_cast<float>(t.frame * 1000);
  head_ = (head_ + 1) % kHistory;
  // A short running average keeps the numbers readable.
  const double k = primed_ ? 0.1 : 1.0;
  // Set only after k is chosen: the first sample is taken whole with k = 1, and later ones move
  // the average a tenth of the way, so 16 ms followed by a 26 ms frame gives 17 ms.
  primed_ = true;
  smooth_.frame += (t.frame - smooth_.frame) * k;
  smooth_.logic += (t.logic - smooth_.logic) * k;
  smooth_.physics += (t.physics - smooth_.physics) * k;
  smooth_.animation += (t.animation - smooth_.animation) * k;
  smooth_.drawing += (t.drawing - smooth_.drawing) * k;
}

void DevOverlay::Draw(Engine& engine, const RenderStats& render) {
  if (!visible_) return;
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(360, 400), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.85f);
  // Begin returns false for a collapsed window, but End is due either way, which is why it stands
  // outside the block.
  if (ImGui::Begin("Frame")) {
    const double fps = smooth_.frame > 0 ? 1.0 / engine.time().smoothFrameTime() : 0;
    ImGui::Text("%.1f fps (smoothed frame time %.2f ms)", std::isfinite(fps) ? fps : 0.0,
                engine.time().smoothFrameTime() * 1000);
    float ordered[kHistory];
    // Unrolls the ring from oldest to newest: with head_ at 5 it copies slots 5 to 119, then 0 to
    // 4. Slots not yet written plot as zero.
    for (int i = 0; i < kHistory; ++i) ordered[i] = frameMs_[static_cast<size_t>((head_ + i) % kHistory)];
    // An explicit width: this ImGui's "fill the row" (-1) gave the graph no width here.
    const float graphWidth = std::max(40.f, ImGui::GetContentRegionAvail().x);
    ImGui::PlotLines("##frames", ordered, kHistory, 0, "frame ms", 0, 50, ImVec2(graphWidth, 50));
    ImGui::Text("frame      %6.2f ms", smooth_.frame * 1000);
    ImGui::Text("  logic    %6.2f ms", smooth_.logic * 1000);
    ImGui::Text("  physics  %6.2f ms", smooth_.physics * 1000);
    ImGui::Text("  animation%6.2f ms", smooth_.animation * 1000);
    ImGui::Text("  drawing  %6.2f ms", smooth_.drawing * 1000);
    ImGui::Separator();
    int objects = 0, bodies = 0;
    for (Scene* s : {&engine.activeScene(), &engine.appScene()})
      for (const auto& r : s->roots()) {
        objects += CountObjects(*r);
        bodies += CountClass(*r, "Rigidbody");
      }
    ImGui::Text("scene %s: %d objects, %d bodies", engine.activeScene().name().c_str(), objects, bodies);
    ImGui::Text("cameras %d, draw calls %d, instances %d", render.cameras, render.drawCalls,
                render.instances);
    ImGui::Text("shadow casters %d, lights %d, particles %d", render.shadowCasters, render.pointLights,
                render.particles);
    ImGui::Text("3D picture %d x %d", render.sceneWidth, render.sceneHeight);
    ImGui::Text("time scale %.2f, game time %.1f s", engine.time().timeScale(), engine.time().gameTime());
    if (Navigation* nav = Navigation::Of(engine)) {
      const NavigationStats n = nav->stats();
      ImGui::Text("navigation: %d polygons (%s, %.1f ms), %d agents, %d obstacles", n.polygons,
                  *n.meshSource ? n.meshSource : "none", n.buildMs, n.agents, n.obstacles);
    }
    // What the debug-draw sink shows (F2 toggles the navigation mesh without the overlay).
    if (DebugDraw* debug = DebugDraw::Of(engine)) {
      ImGui::Separator();
      ImGui::TextUnformatted("debug drawing");
      for (int k = 0; k + 1 < DebugDraw::kKindCount; ++k) {
        const uint32_t bit = 1u << k;
        // Checkbox flips this local copy and returns true only when clicked, so the sink is
        // written only on a change.
        bool on = debug->IsOn(bit);
        if (k % 3 != 0) ImGui::SameLine();
        if (ImGui::Checkbox(DebugDraw::KindName(k), &on)) debug->SetOn(bit, on);
      }
    }
  }
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(10, 420), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(420, 380), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.85f);
  if (ImGui::Begin("Scene")) {
    for (Scene* s : {&engine.activeScene(), &engine.appScene()}) {
      const bool app = s == &engine.appScene();
      if (ImGui::CollapsingHeader(app ? "persistent" : s->name().c_str(),
                                  app ? 0 : ImGuiTreeNodeFlags_DefaultOpen))
        for (const auto& r : s->roots()) ObjectNode(*r);
    }
  }
  ImGui::End();
}

}  // namespace lw::backend
