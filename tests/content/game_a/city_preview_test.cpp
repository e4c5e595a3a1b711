// "KAVO_CityPreview" loads from the app's scene list and shows the district from each of its
// viewpoints in turn, naming each.

#include "content/scene_list.h"
#include "platform/render/camera.h"
#include "platform/ui/ui.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lw::test {
namespace {

TEST(HarbourCityPreview, LoadsAndVisitsEveryViewpointInTurn) {
  AppWorld app(content::MakeSceneList());
  app.loader->StartWith(content::kGameACityPreviewScene);
  app.world.step(1);
  ASSERT_NE(app.Find("Harbour"), nullptr);
  GameObject* cam = app.Find("Main Camera");
  ASSERT_NE(cam, nullptr);
  ASSERT_NE(Camera::Main(app.engine()), nullptr);
  app.world.run(2.5);  // halfway into the first viewpoint: the steps below land mid-way too
  std::set<std::string> captions;
  std::set<std::pair<double, double>> places;
  for (int view = 0; view < 5; ++view) {
    const Vec3 p = cam->transform().position();
    places.insert({p.x, p.z});
    captions.insert(app.Find("Canvas/Viewpoint")->GetComponent<Text>()->text);
    app.world.run(5);
  }
  EXPECT_EQ(places.size(), 4u);
  EXPECT_EQ(captions.size(), 4u);
  EXPECT_FALSE(app.world.HasLog("", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
