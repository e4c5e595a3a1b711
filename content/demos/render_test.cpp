/*
 * Builds a lit 3D city with an orbiting camera, a moving sun, a minimap and a small panel of
 * readouts. BuildRenderTest makes the cameras and the sun, has BuildCity fill in the still
 * scenery, then builds the UI and hands the director references to what it must drive. From then
 * on the director's OnFrame moves the camera and sun and refreshes the slider and frame-rate text,
 * while the orbit button reaches it through the op name "ToggleOrbit". The city comes from a fixed
 * seed, so its layout repeats from run to run.
 */
#include "content/demos/render_test.h"

#include "content/common/figures.h"
#include "content/common/ui_kit.h"
#include "platform/render/camera.h"
#include "platform/render/particles.h"
#include "platform/ui/ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace lw::content {

namespace {

using namespace palette;

constexpr int kColumns = 50, kRows = 40;  // 2 000 boxes
constexpr double kSpacing = 4.5;
// Integer division makes the road: column c stands in slot c + c / 5, so column 4 is in slot 4 and
// column 5 in slot 6, which leaves slot 5 empty.
constexpr int kBlock = 5;  // boxes a block along each axis; a road after every block

// Flies the camera round the city, sweeps the sun slowly and keeps the readouts current.
class RenderTestDirector : public Behaviour {
  LW_BEHAVIOUR(RenderTestDirector)
 public:
  Ref<Transform> camera;
  Ref<Transform> sun;
  Ref<Text> readout;
  Ref<Slider> sunHeight;
  Ref<Text> orbitCaption;
  double orbitSpeed = 6;  // degrees a second
  bool orbiting = true;
  double angle = 20;

  void OnFrame() override {
    const double dt = time().frameTime();
    // Wrapping keeps the angle below 360 however long the scene runs: 359.9 plus a step of 0.2
    // becomes 0.1.
    if (orbiting) angle = math::Repeat(angle + orbitSpeed * dt, 360);
    if (camera) {
      const double a = angle * kDeg2Rad;
      const Vec3 centre{0, 0, 0};
      // The camera stands 70 units behind its own heading, so using the same angle for the yaw
      // keeps the city's centre in the middle of the view. At angle 0 it is at (0, 32, -70)
      // looking along +z; at 90 it is at (-70, 32, 0) looking along +x. Pointing straight at the
      // centre would need a pitch of about 24.6 degrees, so 22 looks slightly above it.
      camera->SetPosition(centre + Vec3{std::sin(a) * -70, 32, std::cos(a) * -70});
      camera->SetEulerAngles({22, angle, 0});
    }
    // The sun rises and sinks between 25 and 55 degrees over two minutes.
    const double elevation = 40 + 15 * std::sin(time().gameTime() * 2 * kPi / 120);
    if (sun) sun->SetEulerAngles({elevation, -35, 0});
    // The slider works as a gauge here: it is written every frame from the sun's elevation and is
    // not read back.
    if (sunHeight) sunHeight->SetValue(elevation);
    if (readout) {
      const double ft = time().smoothFrameTime();
      // The test for zero avoids a division by zero before a frame time is known. A smoothed time
      // of 0.02 s reads as 50 fps and 20.0 ms.
      readout->text = ft > 0 ? fmt::format("{:.0f} fps\n{:.1f} ms a frame", 1.0 / ft, ft * 1000) : "-";
    }
  }
  void ToggleOrbit() {
    orbiting = !orbiting;
    // The caption names what the next press will do, not the present state.
    if (orbitCaption) orbitCaption->text = orbiting ? "Stop orbit" : "Orbit";
  }
  static void Describe(ClassBuilder<RenderTestDirector>& c) {
    c.Field("orbiting", &RenderTestDirector::orbiting).Field("angle", &RenderTestDirector::angle);
    c.Op("ToggleOrbit", &RenderTestDirector::ToggleOrbit);
  }
};

// A small repeatable sequence for the city's look (the engine's random source is for games).
struct Hash {
  uint32_t s;
  // One step of a linear congruential generator; unsigned arithmetic wraps at 2^32 by definition.
  // The low 8 bits are dropped because they repeat soonest in such a generator, and the 24 bits
  // left, divided by 2^24, give a value from 0 up to but not including 1.
  double Next() {
    s = s * 1664525u + 1013904223u;
    return (s >> 8) / double(1u << 24);
  }
};

void BuildCity(Scene& s) {
  GameObject& ground =
      MakeShape(s, "Ground", PrimitiveMesh::Plane, {0, 0, 0}, {40, 1, 40}, Color::Rgb(200, 200, 196));
  ground.GetComponent<MeshRenderer>()->material.texture = "asphalt";
  GameObject& city = s.CreateObject("City");
  const Color palette[] = {Color::Rgb(196, 188, 172), Color::Rgb(170, 180, 196), Color::Rgb(210, 200, 180),
                           Color::Rgb(150, 156, 168), Color::Rgb(224, 214, 196), Color::Rgb(186, 150, 130)};
  // Read with the same index as the colours above, so the two arrays must keep the same length,
  // and that length must match the 6 used to pick `look`.
  const char* textures[] = {"", "", "windows", "brick", "concrete", "windows"};
  Hash h{12345};
  std::vector<Vec3> roofs;  // the middle of each box's roof
  // Counts the road slots as well as the boxes: (50 + 10) * 4.5 = 270 units wide and (40 + 8) *
  // 4.5 = 216 deep.
  const double width = (kColumns + kColumns / kBlock) * kSpacing, depth = (kRows + kRows / kBlock) * kSpacing;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const double x = (c + c / kBlock) * kSpacing - width / 2;
      const double z = (r + r / kBlock) * kSpacing - depth / 2;
      // Taller towards the middle, low at the edges.
      const double dist = std::sqrt(x * x + z * z) / (width / 2);
      // `dist` is capped at 1 because the corners lie further out than half the width and would
      // otherwise turn the middle term negative. Heights therefore stay between 2 and 20 at the
      // centre and between 2 and 4 at the rim. Each box takes three draws, two here and one for
      // its look, so an extra draw changes every box after it.
      const double height = 2 + (1.0 - std::min(1.0, dist)) * 16 * h.Next() + 2 * h.Next();
      const int look = static_cast<int>(h.Next() * 6) % 6;
      // The box is centred on its position, so raising it by half its height stands it on the
      // ground and puts its roof at y = height, the value stored in `roofs`.
      GameObject& b = MakeShape(s, "Box", PrimitiveMesh::Box, {x, height / 2, z}, {3.4, height, 3.4},
                                palette[look], &city);
      b.GetComponent<MeshRenderer>()->material.texture = textures[look];
      roofs.push_back({x, height, z});
    }
  }
  // Lamp posts along the middle road, with warm lights.
  for (int i = 0; i < 6; ++i) {
    // The posts run from x = -22.5 to 22.5. The middle road is centred on z = -4.5, and the boxes
    // beside it reach to z = -1.7, so z = -2.2 keeps the posts just clear of their walls.
    const double x = -22.5 + i * 9;
    GameObject& post = MakeShape(s, "LampPost", PrimitiveMesh::Cylinder, {x, 2, -2.2}, {0.25, 2, 0.25},
                                 Color::Rgb(60, 62, 70));
    // As a child, the lamp takes on the post's uneven scale, and its own scale undoes that: 2.4 *
    // 0.25 and 0.3 * 2 both come to 0.6, a round ball. Changing the post's thickness or height
    // would squash it.
    GameObject& lamp = MakeShape(s, "Lamp", PrimitiveMesh::Sphere, {0, 1.05, 0}, {2.4, 0.3, 2.4},
                                 Color::Rgb(255, 214, 140), &post);
    lamp.GetComponent<MeshRenderer>()->material.emissive = true;
    lamp.GetComponent<MeshRenderer>()->castShadows = false;
    Light& l = lamp.AddComponent<Light>();
    l.type = LightType::Point;
    l.color = Color::Rgb(255, 190, 110);
    l.intensity = 1.6;
    l.range = 9;
  }
  // Smoke from chimneys on the three tallest roofs and sparks from a beacon on the fourth:
  // about 200 particles alive at any time (a steady rate times the lifetime).
  std::sort(roofs.begin(), roofs.end(), [](const Vec3& a, const Vec3& b) { return a.y > b.y; });
  // Sets up what smoke and sparks have in common; the caller fills in rate, lifetime, speed, size
  // and cap.
  const auto emitter = [&](const char* name, const Vec3& at) -> ParticleSystem& {
    GameObject& o = s.CreateObject(name);
    o.transform().SetPosition(at);
    o.transform().SetEulerAngles({-90, 0, 0});  // forward is up
    ParticleSystem& ps = o.AddComponent<ParticleSystem>();
    ps.shape = ParticleShape::Cone;
    ps.simulationSpace = ParticleSpace::World;
    return ps;
  };
  for (size_t i = 0; i < 4 && i < roofs.size(); ++i) {
    const Vec3 roof = roofs[i];
    if (i < 3) {
      MakeShape(s, "Chimney", PrimitiveMesh::Box, roof + Vec3{0.8, 1, 0.8}, {0.7, 2, 0.7},
                Color::Rgb(120, 70, 60));
      // The chimney is 2 units tall and stands on the roof, so 2.1 starts the smoke just above its
      // top.
      ParticleSystem& smoke = emitter("Smoke", roof + Vec3{0.8, 2.1, 0.8});
      // 12 a second for 4 s keeps about 48 particles alive on each chimney, under the cap of 60. A
      // higher rate or longer life needs a higher cap too.
      smoke.emissionRate = 12;
      smoke.startLifetime = {4, 4};
      smoke.startSpeed = {1.5, 2.5};
      smoke.startSize = {1.6, 2.8};
      smoke.startColor = Color::Rgb(96, 96, 102, 130);
      smoke.coneAngle = 16;
      smoke.shapeRadius = 0.3;
      smoke.maxParticles = 60;
    } else {
      MakeShape(s, "Beacon", PrimitiveMesh::Cylinder, roof + Vec3{0, 0.4, 0}, {1.2, 0.4, 1.2},
                Color::Rgb(60, 62, 70));
      ParticleSystem& sparks = emitter("Sparks", roof + Vec3{0, 0.9, 0});
      // 35 a second for 1.6 s is about 56 alive, under the cap of 80. With three chimneys at 48
      // that makes the 200 quoted on the panel.
      sparks.emissionRate = 35;
      sparks.startLifetime = {1.6, 1.6};
      sparks.startSpeed = {7, 9};
      sparks.startSize = {0.35, 0.55};
      sparks.startColor = Color::Rgb(255, 170, 50, 235);
      sparks.gravityModifier = 1;
      sparks.coneAngle = 20;
      sparks.shapeRadius = 0.2;
      sparks.maxParticles = 80;
    }
  }

  // A red marker to the east (+x) and a blue one to the west: left and right must read right.
  MakeShape(s, "EastMarker", PrimitiveMesh::Sphere, {width / 2 + 6, 4, 0}, {6, 6, 6},
            Color::Rgb(220, 50, 40));
  MakeShape(s, "WestMarker", PrimitiveMesh::Sphere, {-width / 2 - 6, 4, 0}, {6, 6, 6},
            Color::Rgb(40, 90, 220));
}

}  // namespace

void BuildRenderTest(Scene& s) {
  GameObject& camObj = s.CreateObject("Main Camera");
  camObj.SetTag("MainCamera");
  Camera& cam = camObj.AddComponent<Camera>();
  cam.backgroundColor = Color::Rgb(120, 165, 220);
  cam.farClipPlane = 500;

  GameObject& sun = s.CreateObject("Sun");
  Light& light = sun.AddComponent<Light>();
  light.type = LightType::Directional;
  light.shadows = true;
  light.color = Color::Rgb(255, 240, 220);
  light.intensity = 1.15;

  // The map: a camera straight down, drawing into a texture the UI shows.
  GameObject& mapCam = s.CreateObject("Map Camera");
  mapCam.transform().SetPosition({0, 150, 0});
  mapCam.transform().SetEulerAngles({90, 0, 0});
  Camera& map = mapCam.AddComponent<Camera>();
  map.orthographic = true;
  // Half the height of the view, so the square texture covers 120 by 120 units: the middle of the
  // city, not all of its 270 by 216.
  map.orthographicSize = 60;
  map.depth = -1;
  map.backgroundColor = Color::Rgb(60, 70, 80);
  // The UI finds this texture by name, so the name must match the sprite given to the "Map" box
  // below.
  map.targetTexture = std::make_shared<RenderTexture>(RenderTexture{"render_test_map", 256, 256});

  BuildCity(s);

  GameObject& logic = s.CreateObject("Director");
  auto& director = logic.AddComponent<RenderTestDirector>();
  director.camera = &camObj.transform();
  director.sun = &sun.transform();

  GameObject& canvas = MakeCanvas(s, "Canvas");
  GameObject& panel = MakeBox(s, canvas, "Panel", {0, 1}, {24, -24}, {420, 250}, Color::Rgb(20, 22, 30, 200));
  MakeLabel(s, panel, "Title", "Render test", {0, 1}, {20, -14}, {380, 44}, 32, kText, TextAnchor::UpperLeft)
      .bold = true;
  MakeLabel(s, panel, "Detail", "2 000 boxes, one sun with shadows,\nfog, six lamp lights, 200 particles", {0, 1}, {20, -62},
            {380, 60}, 20, kTextDim, TextAnchor::UpperLeft);
  MakeLabel(s, panel, "SunLabel", "Sun height", {0, 1}, {20, -132}, {160, 30}, 20, kText,
            TextAnchor::MiddleLeft);
  GameObject& sliderObj = s.CreateObject("SunHeight", &panel);
  sliderObj.AddComponent<UiRect>().Place({0, 1}, {170, -138}, {220, 20});
  Slider& slider = sliderObj.AddComponent<Slider>();
  // The range must hold the sun's whole swing of 25 to 55 degrees, or the gauge could not show its
  // ends.
  slider.minValue = 20;
  slider.maxValue = 60;
  slider.color = Color::Rgb(110, 120, 140);
  slider.fillColor = kGold;
  Button& orbit =
      MakeButton(s, panel, "Orbit", "Stop orbit", {0, 1}, {20, -180}, {180, 52}, director, "ToggleOrbit");
  Button& locked = MakeButton(s, panel, "Night", "Night", {0, 1}, {220, -180}, {180, 52}, director,
                              "ToggleOrbit", {}, kButtonSecondary);
  // Bound to a real op like its neighbour, but not interactable, so that the locked look can be
  // seen beside a working button.
  locked.interactable = false;
  Text& readout =
      MakeLabel(s, canvas, "Readout", "", {1, 1}, {-24, -300}, {256, 60}, 22, kText, TextAnchor::UpperRight);
  GameObject& mapFrame =
      MakeBox(s, canvas, "MapFrame", {1, 1}, {-20, -20}, {264, 264}, Color::Rgb(12, 12, 16, 230));
  MakeBox(s, mapFrame, "Map", {0.5, 0.5}, {0, 0}, {256, 256}, kWhite, "render_test_map");
  MakeLabel(s, canvas, "Hint", "F1: developer overlay    F11: full screen", {0.5, 0}, {0, 16}, {800, 30}, 18,
            kTextDim);

  director.readout = &readout;
  director.sunHeight = &slider;
  // MakeButton returns the button and not its caption, so the caption's Text is looked up among
  // the button's children.
  director.orbitCaption = orbit.gameObject().GetComponentInChildren<Text>();
}

}  // namespace lw::content
