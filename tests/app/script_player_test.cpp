// Script actions applied to the services, where the name alone does not say what they reach.

#include "app/script_player.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace lw::app {
namespace {

// "Jump" is the engine's input button (Space: the walk's jump in the simple mode) and, in a fight,
// a virtual button too (the fight's on-screen jump in the touch mode). A press goes where a
// player's would: to the key's button in the simple mode, to the on-screen one in the touch mode;
// a release lets go of both, even when the mode changed in between.
TEST(ScriptPlayerTest, ANameThatIsBothAVirtualAndAnInputButtonIsPressedWhereThePlayersControlIs) {
  struct Case {
    ControlScheme scheme;
    const char* action;
    bool input, onScreen;  // held in the frame after the action
  };
  const Case cases[] = {
      {ControlScheme::Simple, "press Jump", true, false},
      {ControlScheme::Touch, "press Jump", false, true},
      {ControlScheme::Simple, "tap Jump", true, false},
      {ControlScheme::Touch, "tap Jump", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + (c.scheme == ControlScheme::Touch ? " (touch)" : " (simple)"));
    test::TestWorld w;
    const Services s = InstallInputAndUi(w.engine(), c.scheme);
    w.Build([](Scene&) {});
    s.buttons->Register("Jump");
    WallClock& clock =
        w.engine().AddSubsystem(WallClock::Virtual(w.engine(), *ParseIso("2026-01-01T10:00:00+00:00", 0)));
    ScriptPlayer player(w.engine(), s, clock);
    const ParseResult script = ParseInputScript(std::string("at 0 ") + c.action + "\nat 0 release Jump\n");
    ASSERT_TRUE(script.ok()) << script.error;
    ASSERT_TRUE(player.Apply(script.actions[0], [] {}));
    w.step(1);
    EXPECT_EQ(s.input->GetButton("Jump"), c.input);
    EXPECT_EQ(s.buttons->GetButton("Jump"), c.onScreen);

    s.buttons->SetScheme(c.scheme == ControlScheme::Touch ? ControlScheme::Simple : ControlScheme::Touch);
    if (script.actions[0].kind == ActionKind::Press)
      ASSERT_TRUE(player.Apply(script.actions[1], [] {}));
    else
      player.BeginFrame();  // a tap lets go in the next frame
    w.step(1);
    EXPECT_FALSE(s.input->GetButton("Jump"));
    EXPECT_FALSE(s.buttons->GetButton("Jump"));
  }
}

}  // namespace
}  // namespace lw::app
