#include "content/common/figures.h"
#include "content/game_a/vehicles.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace lw::content {

namespace {

// Shows the row from one viewpoint after another, four seconds each: the whole row, then each
// machine up close (a screenshot after 2, 6, 10, ... seconds catches each view).
class KavoPreviewCamera : public Behaviour {
  LW_BEHAVIOUR(KavoPreviewCamera)
 public:
  struct View {
    Vec3 eye, target;
  };
  static constexpr double kHold = 4;  // seconds a view
  static constexpr View kViews[] = {
      {{-4, 8, 21}, {-1, 1, 0}},         // the row
      {{-17, 3.2, 8}, {-11.5, 0.8, 0}},  // the sedans from the front left
      {{-1, 4.5, -8}, {-5.3, 0.8, 0}},   // the pickup's bed from behind
      {{-5, 4, 9}, {1.5, 1.3, 0}},       // the tank from the front left
      {{2, 4, -9}, {1.5, 1.3, 0}},       // the tank's rear and turret bustle
      {{4.5, 3, 5.5}, {11, 1.5, -1}},    // the helicopter from the front left
      {{19, 4.5, -10}, {11, 1.8, -2}},   // its tail and the tail rotor
  };
  int view = 0;

  void OnFrame() override {
    constexpr int count = static_cast<int>(sizeof(kViews) / sizeof(kViews[0]));
    view = static_cast<int>(time().gameTime() / kHold) % count;
    const View& v = kViews[view];
    transform().SetPositionAndRotation(v.eye, math::LookRotation(v.target - v.eye));
  }
  static void Describe(ClassBuilder<KavoPreviewCamera>& c) { c.Field("view", &KavoPreviewCamera::view); }
};

}  // namespace

// Game A's machines parked in a row on a harbour quay, seen from a little above the front left:
// two sedans and a pickup in the district's colours, the tank and the helicopter, with a figure
// for scale.
void BuildKavoVehiclePreview(Scene& s) {
  GameObject& quay =
      MakeShape(s, "Quay", PrimitiveMesh::Plane, {0, 0, 0}, {8, 1, 5}, Color::Rgb(150, 146, 140));
  quay.GetComponent<MeshRenderer>()->material.texture = "concrete";
  BoxCollider& floor = quay.AddComponent<BoxCollider>();
  floor.size = {10, 0.1, 10};  // the plane's 10 x 10, scaled
  floor.center = {0, -0.05, 0};
  GameObject& sea =
      MakeShape(s, "Sea", PrimitiveMesh::Plane, {0, -0.8, -45}, {20, 1, 4}, Color::Rgb(40, 86, 100));
  sea.GetComponent<MeshRenderer>()->material.texture = "water";
  MakeShape(s, "QuayEdge", PrimitiveMesh::Box, {0, -0.4, -25.2}, {80, 0.8, 0.5}, Color::Rgb(96, 92, 88));
  for (int i = 0; i < 6; ++i)
    MakeShape(s, "Bollard", PrimitiveMesh::Cylinder, {-25.0 + 10 * i, 0.35, -24.2}, {0.4, 0.35, 0.4},
              Color::Rgb(150, 58, 40));

  GameObject& red = BuildKavoCar(s, "SedanRust", {Color::Rgb(150, 52, 36), Color::Rgb(60, 60, 64)});
  red.transform().SetPosition({-13.5, 0, 0});
  GameObject& teal = BuildKavoCar(s, "SedanTeal", {Color::Rgb(28, 120, 124), Color::Rgb(200, 200, 196)});
  teal.transform().SetPosition({-9.5, 0, 0});
  GameObject& pickup =
      BuildKavoCar(s, "PickupOrange", {Color::Rgb(226, 130, 36), Color::Rgb(48, 48, 50)}, true);
  pickup.transform().SetPosition({-5.3, 0, 0});
  BuildKavoTank(s, {1.5, 0, 0}, 0);
  BuildKavoHelicopter(s, {11, 0, -1}, -20);
  MakeFigure(s, "Figure", FigureLook{Color::Rgb(28, 120, 124)}).transform().SetPosition({-2.5, 0, 2.5});

  GameObject& camObj = s.CreateObject("Main Camera");
  camObj.SetTag("MainCamera");
  const KavoPreviewCamera::View& first = KavoPreviewCamera::kViews[0];
  camObj.transform().SetPositionAndRotation(first.eye, math::LookRotation(first.target - first.eye));
  Camera& cam = camObj.AddComponent<Camera>();
  cam.backgroundColor = Color::Rgb(150, 176, 196);
  cam.fieldOfView = 55;
  cam.farClipPlane = 400;
  camObj.AddComponent<KavoPreviewCamera>();

  GameObject& sun = s.CreateObject("Sun");
  sun.transform().SetEulerAngles({50, 155, 0});  // from behind the camera: the fronts and left sides lit
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;
  light.color = Color::Rgb(255, 236, 210);
  light.intensity = 1.1;
}

}  // namespace lw::content
