// The map: markers listed in map pixels around the followed object, turning with it on
// request, the map camera kept above it, markers removed after a delay, and a map left
// without anything to follow.

#include "platform/packages/map.h"
#include "support/test_world.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <cmath>

namespace lw::test {
namespace {

constexpr double kDt = 1.0 / 60.0;

struct MapFixture {
  TestWorld w{1, kDt};
  MapCanvas* map = nullptr;
  GameObject* player = nullptr;
  GameObject* camera = nullptr;

  explicit MapFixture(bool follow = true) {
    w.Build([this, follow](Scene& s) {
      player = &s.CreateObject("Player");
      player->transform().SetPosition({10, 0, 20});
      player->AddComponent<MapMarker>().icon = "player";
      camera = &s.CreateObject("MapCamera");
      GameObject& m = s.CreateObject("MiniMap");
      map = &m.AddComponent<MapCanvas>();
      map->mapCamera = camera;
      map->height = 50;
      map->zoom = 2;
      if (follow) map->SetFollowed(player);
      Marker(s, "Shop", {14, 0, 20});  // 4 east
      Marker(s, "Gate", {10, 7, 12});  // 8 south, up a hill
      Marker(s, "Hidden", {0, 0, 0}).gameObject().SetActive(false);
      Marker(s, "Off", {0, 0, 0}).showOnMap = false;
      Marker(s, "Disabled", {0, 0, 0}).SetEnabled(false);
    });
    w.step(1);  // the first frame has no frame time: out of the way of the timed tests
  }
  static MapMarker& Marker(Scene& s, const char* name, const Vec3& at) {
    GameObject& o = s.CreateObject(name);
    o.transform().SetPosition(at);
    MapMarker& m = o.AddComponent<MapMarker>();
    m.icon = name;
    return m;
  }
  // The listed markers as "name x y".
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (const MapMarkerView& v : map->Markers()) {
      const double x = std::round(v.position.x * 1000) / 1000, y = std::round(v.position.y * 1000) / 1000;
      out.push_back(fmt::format("{} {} {}", v.marker->name(), x + 0.0, y + 0.0));
    }
    return out;
  }
};

void ExpectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
  EXPECT_NEAR(a.z, b.z, 1e-9);
}

TEST(Map, ListsTheShownMarkersInMapPixelsFromTheFollowedObject) {
  MapFixture f;
  EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", "Shop 2 0", "Gate 0 -4"));
  f.player->transform().SetPosition({14, 0, 16});  // the list follows the object at once
  EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", "Shop 0 2", "Gate -2 -2"));
  f.map->zoom = 0;  // unusable: counts as 1, with one warning
  EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", "Shop 0 4", "Gate -4 -4"));
  f.map->Markers();
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 1u);
  EXPECT_NE(f.player->GetComponent<MapMarker>(), nullptr);
  EXPECT_EQ(f.camera->GetComponent<MapMarker>(), nullptr);
}

TEST(Map, TurnsWithTheFollowedObjectOnlyWhenAsked) {
  struct Case {
    double yaw;
    bool rotate;
    const char* shop;  // 4 east of the player
    const char* gate;  // 8 south
  } cases[] = {
      {90, false, "Shop 2 0", "Gate 0 -4"},  {0, true, "Shop 2 0", "Gate 0 -4"},
      {90, true, "Shop 0 2", "Gate 4 0"},     // facing east: east is up, south to the right
      {180, true, "Shop -2 0", "Gate 0 4"},   // facing south: south is up, east to the left
      {-90, true, "Shop 0 -2", "Gate -4 0"},  // facing west: south to the left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << (c.rotate ? " rotating" : " fixed"));
    MapFixture f;
    f.map->rotateWithTarget = c.rotate;
    f.player->transform().SetEulerAngles({0, c.yaw, 0});
    EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", c.shop, c.gate));
    // A pitched or rolled object still turns the map by its heading alone.
    f.player->transform().SetEulerAngles({30, c.yaw, 20});
    EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", c.shop, c.gate));
  }
}

TEST(Map, KeepsItsCameraAboveTheFollowedObjectLookingDown) {
  struct Case {
    double yaw;
    bool rotate;
    Vec3 up;  // the top of the map picture, in the world
  } cases[] = {{0, false, {0, 0, 1}}, {90, false, {0, 0, 1}}, {90, true, {1, 0, 0}}, {180, true, {0, 0, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << (c.rotate ? " rotating" : " fixed"));
    MapFixture f;
    f.map->rotateWithTarget = c.rotate;
    f.player->transform().SetEulerAngles({0, c.yaw, 0});
    f.w.step(1);
    const Transform& cam = f.camera->transform();
    ExpectNear(cam.position(), {10, 50, 20});
    ExpectNear(cam.forward(), {0, -1, 0});
    ExpectNear(cam.up(), c.up);
    f.player->transform().SetPosition({-3, 2, 5});
    f.w.step(1);
    ExpectNear(cam.position(), {-3, 52, 5});
  }
}

TEST(Map, AMarkerRemovedWithADelayGoesAfterThatMuchGameTime) {
  for (double scale : {1.0, 0.5}) {
    SCOPED_TRACE(scale);
    MapFixture f;
    f.w.engine().time().SetTimeScale(scale);
    GameObject* shop = f.w.scene().Find("Shop");
    f.w.engine().Destroy(shop->GetComponent<MapMarker>(), 0.1);
    const int frames = static_cast<int>(std::lround(0.1 / (kDt * scale)));
    f.w.step(frames - 1);
    EXPECT_NE(shop->GetComponent<MapMarker>(), nullptr);
    EXPECT_EQ(f.map->Markers().size(), 3u);
    f.w.step(1);
    EXPECT_EQ(shop->GetComponent<MapMarker>(), nullptr);
    EXPECT_THAT(f.Listed(), testing::ElementsAre("Player 0 0", "Gate 0 -4"));
    EXPECT_TRUE(shop->activeInHierarchy());  // only the marker went
  }
}

TEST(Map, WithoutAFollowedObjectItStandsStillAndWarnsOnce) {
  MapFixture f(false);
  f.camera->transform().SetPosition({1, 2, 3});
  f.w.step(3);
  EXPECT_TRUE(f.map->Markers().empty());
  ExpectNear(f.camera->transform().position(), {1, 2, 3});
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 1u);

  f.map->SetFollowed(f.player);
  f.w.step(1);
  ExpectNear(f.camera->transform().position(), {10, 50, 20});
  EXPECT_EQ(f.map->Markers().size(), 3u);

  f.w.engine().Destroy(f.player);
  EXPECT_TRUE(f.map->Markers().empty());  // dying counts as gone
  f.w.step(3);
  EXPECT_EQ(f.map->followedObject(), nullptr);
  ExpectNear(f.camera->transform().position(), {10, 50, 20});
  EXPECT_EQ(f.w.CountLogs(LogLevel::Warn), 2u);  // once more for the object lost

  f.w.engine().Destroy(f.camera);
  f.map->SetFollowed(f.w.scene().Find("Shop"));
  f.w.step(2);  // no camera: markers only
  EXPECT_THAT(f.Listed(), testing::ElementsAre("Shop 0 0", "Gate -2 -4"));
  EXPECT_EQ(f.w.CountLogs(LogLevel::Error), 0u);
}

}  // namespace
}  // namespace lw::test
