// Remappable bindings: setting and refusing keys, conflicts within a context, the stored text
// and its damage, and the routes they give Input.

#include "platform/input/bindings.h"

#include "support/test_world.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace lw::test {
namespace {

// Each entry holds a name, the contexts it is active in, its default key and its default pad
// button, where an empty string means none. The tests address actions by position, 0 for Jump to 3
// for Forward, so the order matters. Forward belongs to both contexts.
std::vector<BindingAction> Actions() {
  return {
      {"Jump", {"foot"}, "Space", "Joystick Button 0"},
      {"Crouch", {"foot"}, "C", ""},
      {"Shift up", {"car"}, "Page Up", ""},
      {"Forward", {"foot", "car"}, "W", ""},
  };
}

TEST(InputBindings, DefaultsAreTheGamesKeysAndASetBindingIsShownAsAPlayerReadsIt) {
  InputBindings b(Actions());
  EXPECT_EQ(b.binding(0), (Binding{"Space", "Joystick Button 0"}));
  EXPECT_EQ(b.binding(2), (Binding{"Page Up", ""}));
  // The second argument picks the slot: false for the key, true for the pad button. The name is
  // stored in its canonical spelling, so "j" reads back as "J".
  EXPECT_TRUE(b.Set(0, false, "j"));
  EXPECT_EQ(b.binding(0).key, "J");
  struct Refused {
    const char* name;
    bool pad;
    const char* key;
  };
  const Refused refused[] = {
      {"not a key", false, "Blorp"}, {"a pad button in the key slot", false, "Joystick Button 3"},
      {"a key in the pad slot", true, "K"}};
  for (const auto& r : refused) {
    std::string why;
    // A refusal explains itself through the last argument and, as checked after the loop, leaves
    // the old binding in place.
    EXPECT_FALSE(b.Set(1, r.pad, r.key, &why)) << r.name;
    EXPECT_FALSE(why.empty()) << r.name;
  }
  EXPECT_EQ(b.binding(1).key, "C");
  EXPECT_FALSE(b.Set(99, false, "K"));  // no such action
  // An index past the end reads as an empty binding.
  EXPECT_EQ(b.binding(99), Binding{});
  b.Reset();
  EXPECT_EQ(b.binding(0).key, "Space");
}

TEST(InputBindings, OneKeyOnTwoActionsOfOneContextConflictsAndAcrossContextsDoesNot) {
  struct Case {
    const char* name;
    size_t action;
    bool pad;
    const char* key;
    // Positions in Actions() of the other actions that clash with Jump.
    std::vector<size_t> conflictsOfJump;
  };
  const Case cases[] = {
      {"jump on the crouch key", 0, false, "C", {1}},
      {"jump on the forward key (both on foot)", 0, false, "W", {3}},
      {"jump on shift up (another context)", 0, false, "Page Up", {}},
      {"crouch on the jump pad button", 1, true, "Joystick Button 0", {1}},
      {"nothing changed", 0, false, "Space", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputBindings b(Actions());
    // A clash does not make Set fail; it is accepted and then reported by ConflictsOf and
    // HasConflicts.
    ASSERT_TRUE(b.Set(c.action, c.pad, c.key));
    EXPECT_EQ(b.ConflictsOf(0), c.conflictsOfJump);
    // Each case starts from a fresh table and changes one binding, so the only clashes possible
    // here involve Jump.
    EXPECT_EQ(b.HasConflicts(), !c.conflictsOfJump.empty());
  }
}

TEST(InputBindings, TheStoredTextKeepsOnlyChangesAndDamagedEntriesKeepTheirDefaults) {
  TestWorld w;
  InputBindings b(Actions());
  EXPECT_EQ(b.Save(), "");
  b.Set(0, false, "J");
  b.Set(2, true, "Joystick Button 5");
  const std::string text = b.Save();
  // An entry is named by the action's default key, not by its name, and holds both slots, changed
  // or not. Crouch and Forward keep their defaults and are left out.
  EXPECT_EQ(text, "Space=J|Joystick Button 0;Page Up=Page Up|Joystick Button 5;");
  InputBindings back(Actions());
  // Load returns the number of entries it applied.
  EXPECT_EQ(back.Load(text, w.engine().log()), 2);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back.binding(i), b.binding(i)) << i;
  EXPECT_EQ(w.CountLogs(LogLevel::Warn), 0u);

  struct Damaged {
    const char* name;
    std::string text;
  };
  const Damaged damaged[] = {
      {"no separators", "Space J"},
      {"an unknown action", "Tilde=J|;"},
      {"not a key", "Space=Blorp|;"},
      {"a key in the pad slot", "Space=J|K;"},
      {"far too long", std::string(10000, 'x')},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    TestWorld dw;
    InputBindings t(Actions());
    // An entry is taken whole or not at all: in "Space=J|K;" the J is valid, but the bad pad slot
    // discards it too.
    EXPECT_EQ(t.Load(d.text, dw.engine().log()), 0);
    EXPECT_EQ(t.binding(0), (Binding{"Space", "Joystick Button 0"}));
    // One warning for each damaged text, however long it is. The new world for each case makes the
    // count start at zero.
    EXPECT_EQ(dw.CountLogs(LogLevel::Warn), 1u);
  }
  // One bad entry does not spoil the good one after it.
  TestWorld mw;
  InputBindings mixed(Actions());
  EXPECT_EQ(mixed.Load("Space=Blorp|;C=X|;", mw.engine().log()), 1);
  EXPECT_EQ(mixed.binding(1).key, "X");
}

TEST(InputBindings, AppliedTheGamesReadTheirKeysThroughThePlayersChoice) {
  TestWorld w;
  Input& in = w.engine().AddSubsystem(std::make_unique<Input>(w.engine()));
  in.LoadDefaultBindings();
  InputBindings b(Actions());
  b.Set(0, false, "J");
  b.Set(0, true, "Joystick Button 2");
  // Input must already have its default bindings, because the table only redirects the keys behind
  // them.
  b.ApplyTo(in);
  struct Case {
    const char* key;
    bool jump;
  };
  // The game's own pad button is folded into the key's route: it no longer jumps either.
  const Case cases[] = {{"J", true}, {"Joystick Button 2", true}, {"Space", false}, {"Joystick Button 0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    in.FeedKey(c.key, true);
    // A fed key is read after a step. The release and second step below keep it from still being
    // held in the next case.
    w.step();
    EXPECT_EQ(in.GetButton("Jump"), c.jump);
    in.FeedKey(c.key, false);
    w.step();
  }
  // An untouched table routes nothing: back to the defaults.
  InputBindings(Actions()).ApplyTo(in);
  // Space was redirected by the earlier table, so this works only if applying an untouched one
  // clears the old routes.
  in.FeedKey("Space", true);
  w.step();
  EXPECT_TRUE(in.GetButton("Jump"));
}

}  // namespace
}  // namespace lw::test
