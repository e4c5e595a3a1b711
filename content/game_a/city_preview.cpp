// "KAVO_CityPreview": game A's harbour district on its own, under an afternoon sun, seen from a
// few fixed viewpoints in turn (five seconds each), for looking at the city without a game on
// it. A screenshot run at 2, 7, 12 and 17 seconds shows each viewpoint once:
//   lawless --scene KAVO_CityPreview --seconds 7 --screenshot quay.png

#include "content/common/ui_kit.h"
#include "content/game_a/city.h"
#include "content/scene_list.h"
#include "platform/render/camera.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

namespace lw::content {

namespace {

struct Viewpoint {
  const char* name;
  Vec3 eye, target;
};

// World places in the district's plan (see city.cpp): the crossroads near the origin, the quay
// to the east, the lighthouse at the north pier's end.
constexpr Viewpoint kViews[] = {
    {"Over the district from the south-west", {-140, 80, -120}, {0, 0, 10}},
    {"The quay from the water", {245, 34, -105}, {118, 14, 8}},
    {"At the crossroads", {-24, 4.2, -16}, {30, 7, 36}},
    {"The ring road's north-west corner", {-120, 3.2, 18}, {-100, 2.0, 96}},
};

// Puts the camera on the viewpoint of the moment and names it.
class HarbourPreviewDirector : public Behaviour {
  LW_BEHAVIOUR(HarbourPreviewDirector)
 public:
  Ref<Transform> camera;
  Ref<Text> caption;
  double secondsEach = 5;
  int view = -1;

  void OnFrame() override {
    const int n = static_cast<int>(std::size(kViews));
    const int next = static_cast<int>(std::floor(time().gameTime() / std::max(secondsEach, 0.1))) % n;
    if (next == view) return;
    view = next;
    const Viewpoint& v = kViews[view];
    if (camera) {
      camera->SetPosition(v.eye);
      camera->SetRotation(math::LookRotation(v.target - v.eye));
    }
    if (caption) caption->text = fmt::format("{}  ({}/{})", v.name, view + 1, n);
  }
  static void Describe(ClassBuilder<HarbourPreviewDirector>& c) {
    c.Field("secondsEach", &HarbourPreviewDirector::secondsEach).Field("view", &HarbourPreviewDirector::view);
  }
};

}  // namespace

void BuildGameACityPreview(Scene& s) {
  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({36, 58, 0});  // low from the south-west, the shadows long
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;
  light.intensity = 1.15;
  light.color = Color::Rgb(255, 230, 196);

  GameObject& camObj = s.CreateObject("Main Camera");
  camObj.SetTag("MainCamera");
  Camera& cam = camObj.AddComponent<Camera>();
  cam.backgroundColor = Color::Rgb(182, 188, 190);  // a hazy sea sky
  cam.farClipPlane = 1600;                          // the ground runs on to the horizon

  const game_a::HarbourLayout city = game_a::BuildHarbourCity(s);

  GameObject& canvas = MakeCanvas(s, "Canvas");
  Text& caption = MakeLabel(s, canvas, "Viewpoint", "", {0, 1}, {24, -20}, {900, 40}, 26, palette::kText,
                            TextAnchor::UpperLeft);
  MakeLabel(
      s, canvas, "Counts",
      fmt::format("{} renderers, {} triangles, {} colliders", city.renderers, city.triangles, city.colliders),
      {0, 1}, {24, -60}, {900, 30}, 18, palette::kTextDim, TextAnchor::UpperLeft);

  GameObject& logic = s.CreateObject("Director");
  auto& director = logic.AddComponent<HarbourPreviewDirector>();
  director.camera = &camObj.transform();
  director.caption = &caption;
}

}  // namespace lw::content
