// "PELMO_CarPreview" loads from the app's scene list, keeps its four vehicles parked, and shows each
// in turn from behind (the follow camera) and then from its right side.

#include "content/scene_list.h"
#include "game_b/world/ai_vehicle.h"
#include "platform/audio/audio.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lw::test {
namespace {

TEST(CarPreview, ShowsEachParkedVehicleFromBehindThenFromItsRight) {
  AppWorld app(content::MakeSceneList());
  app.engine().AddSubsystem(std::make_unique<AudioMixer>(app.engine()));  // the engines' sounds
  app.loader->StartWith(content::kGameBCarPreviewScene);
  app.world.step(1);
  GameObject* cam = app.Find("Main Camera");
  ASSERT_NE(cam, nullptr);
  const char* names[] = {"Hatchback", "Saloon", "Pickup", "Motorbike"};
  app.world.run(1.5);  // halfway into the first view; each step below lands mid-way too
  for (const char* name : names) {
    GameObject* v = app.Find(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_EQ(v->GetComponent<game_b::PELMO_AIVehicle>()->vehicleStatus, game_b::VehicleStatus::EmptyOff);
    for (const char* side : {"behind", "right"}) {
      SCOPED_TRACE(testing::Message() << name << " from " << side);
      const Transform& t = v->transform();
      const Vec3 offset = cam->transform().position() - t.position();
      const Vec3 look = cam->transform().forward();
      if (std::string(side) == "behind") {
        EXPECT_LT(math::Dot(offset, t.forward()), -4);  // the follow camera's distance back
        EXPECT_GT(offset.y, 1.5);                      // and above
        EXPECT_GT(math::Dot(look, t.forward()), 0.8);  // looking the way the vehicle faces
      } else {
        EXPECT_GT(math::Dot(offset, t.right()), 3);
        EXPECT_LT(offset.y, 1);                         // at wheel height
        EXPECT_LT(math::Dot(look, t.right()), -0.8);    // looking at its side
      }
      app.world.run(3);
    }
  }
  EXPECT_FALSE(app.world.HasLog("", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
