// Input: per-frame edges, key axes on real time, game-pad dead zones, combining definitions,
// held axes and buttons, key names, reading and holding by name without allocating, focus loss,
// touches, mouse delta and wheel.

#include "platform/input/input.h"

#include "support/allocation_count.h"
#include "support/test_world.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace lw::test {
namespace {

// Drives an Input subsystem through a test world whose frames last 0.1 s and checks what game code
// would read from it. The tests feed raw device events between frames, step the world so that the
// frame takes them in, and then read keys, buttons, axes, touches or the mouse. The order matters:
// a fed value is not readable until a step, while a script's hold on an axis works at once. Many
// tests are tables of cases that build a fresh fixture per row, so nothing held or logged carries
// over. Warnings are counted to show which input is refused or reported.
struct Fixture {
  TestWorld w{1, 0.1};
  Input& in;
  // The world must be declared before the reference, because members are built in declaration
  // order and this constructor registers Input on the world's engine. The engine takes over the
  // unique_ptr, so the reference is borrowed and must not outlive the world.
  Fixture() : in(w.engine().AddSubsystem(std::make_unique<Input>(w.engine()))) {}
  // A running total since the fixture was built; tests that have already caused warnings take a
  // copy and compare the difference.
  size_t Warnings() const { return w.CountLogs(LogLevel::Warn); }
};

// D pushes up and A pushes down. With the default rates of 3 and frames of 0.1 s the value moves
// by 0.3 a frame, which is where the 0.3 and 0.6 in later tests come from.
AxisDefinition KeyAxis(std::string name, double sensitivity = 3, double gravity = 3, bool snap = false,
                       bool invert = false) {
  AxisDefinition d;
  d.name = std::move(name);
  d.positive = "D";
  d.negative = "A";
  d.sensitivity = sensitivity;
  d.gravity = gravity;
  d.snap = snap;
  d.invert = invert;
  return d;
}

// The default dead zone is tiny, so the values other tests feed come through unchanged and only
// the dead-zone test needs to pass its own.
AxisDefinition PadAxis(std::string name, int axis, double dead = 0.001) {
  AxisDefinition d;
  d.name = std::move(name);
  d.source = AxisSource::GamepadAxis;
  d.gamepadAxis = axis;
  d.dead = dead;
  return d;
}

// ---- key axes ----

struct AxisFrame {
  const char* held;  // "+" positive, "-" negative, "+-" both, "" neither
  double value;      // after the frame
  // The direction of the held keys without any ramp: -1, 0 or 1, after inversion.
  double raw;
};

// The frames of a case run in order on one Input, so an expected value builds on the one before
// it.
struct KeyAxisCase {
  const char* what;
  double sensitivity, gravity;
  bool snap, invert;
  std::vector<AxisFrame> frames;
};

TEST(InputKeyAxis, MovesBySensitivityTowardsTheKeysAndByGravityBackToZero) {
  // The change per frame is the rate times 0.1 s. In the first case 0.9 + 0.3 is clamped to 1, and
  // on the way back 0.1 - 0.3 stops at 0 instead of overshooting. With sensitivity 2 and gravity
  // 5, reversing from 0.4 gives 0.2, so the sensitivity applies; gravity would have taken it
  // straight to 0. With snap, 0.6 drops to 0 and moves on to -0.3 within the same frame. Both keys
  // together give a raw 0, so gravity applies and snap does not.
  const KeyAxisCase cases[] = {
      {"rise, clamp at 1, fall back",
       3,
       3,
       false,
       false,
       {{"+", 0.3, 1},
        {"+", 0.6, 1},
        {"+", 0.9, 1},
        {"+", 1.0, 1},
        {"", 0.7, 0},
        {"", 0.4, 0},
        {"", 0.1, 0},
        {"", 0.0, 0}}},
      {"sensitivity up, gravity down",
       2,
       5,
       false,
       false,
       {{"+", 0.2, 1}, {"+", 0.4, 1}, {"", 0.0, 0}, {"-", -0.2, -1}}},
      {"reversing without snap crosses zero at the sensitivity",
       2,
       5,
       false,
       false,
       {{"+", 0.2, 1}, {"+", 0.4, 1}, {"-", 0.2, -1}, {"-", 0.0, -1}, {"-", -0.2, -1}}},
      {"reversing with snap jumps to zero first",
       3,
       3,
       true,
       false,
       {{"+", 0.3, 1}, {"+", 0.6, 1}, {"-", -0.3, -1}, {"-", -0.6, -1}, {"+", 0.3, 1}}},
      {"both keys held pull back to zero",
       3,
       3,
       true,
       false,
       {{"+", 0.3, 1}, {"+", 0.6, 1}, {"+-", 0.3, 0}, {"+-", 0.0, 0}}},
      {"invert flips value and raw", 3, 3, false, true, {{"+", -0.3, -1}, {"-", 0.0, 1}, {"-", 0.3, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.in.DefineAxis(KeyAxis("Steer", c.sensitivity, c.gravity, c.snap, c.invert));
    f.w.step();  // the first frame has a frame time of 0
    ASSERT_EQ(f.in.GetAxis("Steer"), 0);
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const std::string held = c.frames[i].held;
      // Both keys are fed before each step, so a sign missing from the string releases its key and
      // "+-" holds the two together.
      f.in.FeedKey("D", held.find('+') != std::string::npos);
      f.in.FeedKey("A", held.find('-') != std::string::npos);
      f.w.step();
      // The value is a sum of 0.1 s steps, which binary floating point does not hit exactly, so it
      // needs a tolerance; raw is a whole number and is compared exactly.
      EXPECT_NEAR(f.in.GetAxis("Steer"), c.frames[i].value, 1e-9) << "frame " << i;
      EXPECT_EQ(f.in.GetAxisRaw("Steer"), c.frames[i].raw) << "frame " << i;
    }
  }
}

TEST(InputKeyAxis, RunsOnRealTimeWhenTheGameIsPaused) {
  Fixture f;
  f.in.DefineAxis(KeyAxis("Steer"));
  // A time scale of 0 stops game time, so an axis that ramped on scaled time would stay at 0 here.
  f.w.engine().time().SetTimeScale(0);
  // Uses up the first frame, whose frame time is 0, so that the two frames after the key press
  // both count.
  f.w.step();
  f.in.FeedKey("D", true);
  f.w.step(2);
  // Two frames of 0.1 s at sensitivity 3 give 0.6.
  EXPECT_NEAR(f.in.GetAxis("Steer"), 0.6, 1e-9);
}

// ---- edges ----

// Reads one key and one button in its frame call and records what it saw.
class EdgeReader : public Behaviour {
  LW_BEHAVIOUR(EdgeReader)
 public:
  // One five-character string per frame, which lets the test compare a whole run with a single
  // list.
  std::vector<std::string> seen;
  void OnFrame() override {
    // The pointer is used unchecked, so this behaviour needs a world in which Input has already
    // been registered, as the fixture does.
    Input* in = InputOf(engine());
    std::string s;
    // Capitals stand for the key and small letters for the button; a dash means the query was
    // false. A frame in which the press arrives therefore reads "DH-d-".
    s += in->GetKeyDown("Space") ? "D" : "-";
    s += in->GetKey("Space") ? "H" : "-";
    s += in->GetKeyUp("Space") ? "U" : "-";
    s += in->GetButtonDown("Jump") ? "d" : "-";
    s += in->GetButtonUp("Jump") ? "u" : "-";
    seen.push_back(s);
  }
};

TEST(InputEdges, EveryReaderSeesAnEdgeInExactlyOneFrame) {
  Fixture f;
  // The button is bound to the same key that the readers poll, so key and button edges must fall
  // in the same frame.
  f.in.DefineButton({"Jump", {"Space"}});
  // The scene owns the two components; these pointers are filled while it is built and stay usable
  // as long as that scene is loaded.
  EdgeReader* readers[2] = {};
  f.w.Build([&](Scene& s) {
    // Two readers are needed to show that a query does not use up the edge: if the first read
    // cleared it, the second list would lack its D and U.
    readers[0] = &s.CreateObject("First").AddComponent<EdgeReader>();
    readers[1] = &s.CreateObject("Second").AddComponent<EdgeReader>();
  });
  f.w.step();
  f.in.FeedKey("Space", true);
  f.w.step(3);
  f.in.FeedKey("Space", false);
  f.w.step(2);
  // One entry per stepped frame: 1 before the press, 3 while held, 2 after the release. In the
  // release frame H is already off and U is on, so held and up do not overlap.
  const std::vector<std::string> expected = {"-----", "DH-d-", "-H---", "-H---", "--U-u", "-----"};
  for (EdgeReader* r : readers) EXPECT_EQ(r->seen, expected);
  // And a reader after the frame (a test, a script) still sees the frame's state.
  EXPECT_FALSE(f.in.GetKeyUp("Space"));
}

TEST(InputEdges, APressAndReleaseBetweenFramesIsOneFrameHeld) {
  // Wraps the feeding and the three queries of one kind of input in functions, so that a single
  // loop can put four different routes through the same sequence.
  struct Device {
    const char* what;
    std::function<void(Input&, bool)> feed;
    std::function<bool(const Input&)> held, down, up;
  };
  const Device devices[] = {
      {"key", [](Input& in, bool d) { in.FeedKey("F", d); }, [](const Input& in) { return in.GetKey("F"); },
       [](const Input& in) { return in.GetKeyDown("f"); }, [](const Input& in) { return in.GetKeyUp("F"); }},
      {"mouse button", [](Input& in, bool d) { in.FeedMouseButton(1, d); },
       [](const Input& in) { return in.GetMouseButton(1); },
       [](const Input& in) { return in.GetMouseButtonDown(1); },
       [](const Input& in) { return in.GetMouseButtonUp(1); }},
      {"pad button through a named button", [](Input& in, bool d) { in.FeedKey("Joystick Button 0", d); },
       [](const Input& in) { return in.GetButton("Jump"); },
       [](const Input& in) { return in.GetButtonDown("Jump"); },
       [](const Input& in) { return in.GetButtonUp("Jump"); }},
      {"script-held button", [](Input& in, bool d) { in.HoldButton("Jump", d); },
       [](const Input& in) { return in.GetButton("Jump"); },
       [](const Input& in) { return in.GetButtonDown("Jump"); },
       [](const Input& in) { return in.GetButtonUp("Jump"); }},
  };
  for (const auto& d : devices) {
    SCOPED_TRACE(d.what);
    Fixture f;
    // Defined for all four cases, though the key and mouse cases do not use it. The script case
    // holds the same button without touching the pad button it is bound to.
    f.in.DefineButton({"Jump", {"Joystick Button 0"}});
    f.w.step();
    d.feed(f.in, true);
    // The release comes before any frame has seen the press. If the frame looked just at the
    // latest state, the tap would be lost, so the press has to be remembered and the release put
    // off by one frame.
    d.feed(f.in, false);
    f.w.step();
    EXPECT_TRUE(d.held(f.in));
    EXPECT_TRUE(d.down(f.in));
    EXPECT_FALSE(d.up(f.in));
    // Holds for the script-held button too, so a script's press counts as a key going down.
    EXPECT_TRUE(f.in.anyKeyDown());
    f.w.step();
    EXPECT_FALSE(d.held(f.in));
    EXPECT_FALSE(d.down(f.in));
    // The postponed release shows up here, one frame after the press, and the step after that
    // clears it.
    EXPECT_TRUE(d.up(f.in));
    f.w.step();
    EXPECT_FALSE(d.up(f.in));
    EXPECT_FALSE(f.in.anyKey());
    // The table reads "F" as a small "f" in one place, so this also shows that the other spelling
    // is recognised without complaint.
    EXPECT_EQ(f.Warnings(), 0u);
  }
}

TEST(InputEdges, AButtonStaysHeldWhileItsKeysChangeHands) {
  Fixture f;
  f.in.DefineButton({"Jump", {"Space", "Joystick Button 0"}});
  f.in.FeedKey("Space", true);
  f.w.step();
  f.in.FeedKey("Joystick Button 0", true);
  // Both changes reach the same frame: the pad button goes down and Space goes up. The button
  // compares whether one of its keys is held now with whether one was held before, so it has no
  // edge, although its two keys each have one.
  f.in.FeedKey("Space", false);
  f.w.step();
  EXPECT_TRUE(f.in.GetButton("Jump"));
  EXPECT_FALSE(f.in.GetButtonDown("Jump"));
  EXPECT_FALSE(f.in.GetButtonUp("Jump"));
}

// ---- game pad and combining ----

TEST(InputGamepad, ValuesInsideTheDeadZoneReadZero) {
  struct Case {
    double dead, fed, expected;
  };
  // The limit itself is let through: 0.001 with a dead zone of 0.001 reads 0.001. Values outside
  // the zone are not rescaled, so 0.3 with a zone of 0.25 stays 0.3. Feeds beyond the range are
  // clamped, 1.7 to 1 and -3 to -1.
  const Case cases[] = {{0.001, 0.0005, 0}, {0.001, 0.001, 0.001}, {0.001, -0.5, -0.5}, {0.25, 0.2, 0},
                        {0.25, -0.249, 0},  {0.25, 0.3, 0.3},      {0.25, 1.7, 1.0},    {0.25, -3, -1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dead " << c.dead << " fed " << c.fed);
    Fixture f;
    f.in.DefineAxis(PadAxis("Look", 2, c.dead));
    f.in.FeedGamepadAxis(2, c.fed);
    EXPECT_EQ(f.in.GetAxis("Look"), 0) << "read before the frame takes it";
    f.w.step();
    EXPECT_DOUBLE_EQ(f.in.GetAxis("Look"), c.expected);
    // For a pad axis raw is not the unfiltered feed: the dead zone and the clamp apply to it as
    // well.
    EXPECT_DOUBLE_EQ(f.in.GetAxisRaw("Look"), c.expected);
  }
}

TEST(InputAxes, TheDefinitionWithTheLargestMagnitudeWins) {
  Fixture f;
  // The order of these three definitions matters, because a tie in magnitude goes to the one
  // defined first.
  f.in.DefineAxis(KeyAxis("Move"));
  f.in.DefineAxis(PadAxis("Move", 0));
  f.in.DefineAxis(PadAxis("Move", 1));
  f.w.step();
  struct Step {
    bool key;
    double pad0, pad1, value, raw;
  };
  // Value and raw choose their winners separately. In the second step the key has ramped to just
  // 0.3, so the value is the pad's 0.5, while the key's raw 1 already beats the pad. In the last
  // step the key has fallen from 0.3 to 0, leaving 0.4 against -0.4.
  const Step steps[] = {
      {false, 0.5, 0.0, 0.5, 0.5},    {true, 0.5, 0.0, 0.5, 1.0},  // key 0.3 loses to the pad
      {true, 0.5, 0.0, 0.6, 1.0},                                  // key 0.6 wins
      {false, 0.0, -0.8, -0.8, -0.8},                              // key falls to 0.3; the pad's -0.8 wins
      {false, 0.4, -0.4, 0.4, 0.4},                                // a tie: the first defined
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    f.in.FeedKey("D", steps[i].key);
    f.in.FeedGamepadAxis(0, steps[i].pad0);
    f.in.FeedGamepadAxis(1, steps[i].pad1);
    f.w.step();
    EXPECT_NEAR(f.in.GetAxis("Move"), steps[i].value, 1e-9) << i;
    EXPECT_NEAR(f.in.GetAxisRaw("Move"), steps[i].raw, 1e-9) << i;
  }
}

// ---- held axes and unknown names ----

TEST(InputAxes, AHeldAxisOverridesUntilReleased) {
  Fixture f;
  f.in.DefineAxis(PadAxis("Vertical", 1));
  f.in.FeedGamepadAxis(1, 0.5);
  f.w.step();
  // There is no step before the reads below, because a hold replaces the axis at once instead of
  // waiting for the next frame.
  f.in.HoldAxis("Vertical", 2.5);  // kept as given, not clamped
  EXPECT_EQ(f.in.GetAxis("Vertical"), 2.5);
  EXPECT_EQ(f.in.GetAxisRaw("Vertical"), 2.5);
  // A value that is not finite is refused with a warning and the earlier hold stays, so a script's
  // bad arithmetic does not wipe out or poison the axis.
  f.in.HoldAxis("Vertical", std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(f.w.HasLog("not finite", LogLevel::Warn));
  EXPECT_EQ(f.in.GetAxis("Vertical"), 2.5);
  f.in.ReleaseAxis("Vertical");
  // The pad's 0.5 was kept underneath the hold, so it is back without a new feed or a step.
  EXPECT_EQ(f.in.GetAxis("Vertical"), 0.5);

  // Scripts may hold a name nothing defines yet.
  const size_t warnings = f.Warnings();
  // Holding creates a value but no definition, which is why HasAxis stays false and reading the
  // name does not warn.
  f.in.HoldAxis("Joystick Look X", -0.4);
  f.w.step();
  EXPECT_EQ(f.in.GetAxis("Joystick Look X"), -0.4);
  EXPECT_FALSE(f.in.HasAxis("Joystick Look X"));
  EXPECT_EQ(f.Warnings(), warnings);
  f.in.ReleaseAxis("Joystick Look X");
  EXPECT_EQ(f.in.GetAxis("Joystick Look X"), 0);
  // Without the hold the name is unknown again, so this read of 0 brings one new warning.
  EXPECT_EQ(f.Warnings(), warnings + 1);
}

TEST(InputNames, UnknownNamesReadNothingAndWarnOncePerRun) {
  Fixture f;
  // Six reads in three frames make 18, yet three warnings are expected: one per name, shared
  // between the value and raw reads and between the held and down reads.
  for (int frame = 0; frame < 3; ++frame) {
    f.w.step();
    EXPECT_EQ(f.in.GetAxis("Horizontl"), 0);
    EXPECT_EQ(f.in.GetAxisRaw("Horizontl"), 0);
    EXPECT_FALSE(f.in.GetButton("Jmp"));
    EXPECT_FALSE(f.in.GetButtonDown("Jmp"));
    EXPECT_FALSE(f.in.GetKey("Hyper"));
    EXPECT_FALSE(f.in.GetKeyDown("Hyper"));
  }
  EXPECT_EQ(f.Warnings(), 3u);
  EXPECT_TRUE(f.w.HasLog("\"Horizontl\"", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("\"Jmp\"", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("\"Hyper\"", LogLevel::Warn));
  // Scene loads do not bring the warnings back.
  f.w.Build([](Scene&) {}, "Other");
  f.w.step();
  // The record of names already reported belongs to the subsystem, not to the scene, so the count
  // stays at 3 after another scene has been built.
  f.in.GetAxis("Horizontl");
  EXPECT_EQ(f.Warnings(), 3u);
}

TEST(InputNames, KeyNamesIgnoreCaseSpacesUnderscoresAndDashes) {
  struct Case {
    const char* fed;
    const char* read;
    bool held;
  };
  // Three rules are mixed here: spelling is folded, some keys have several names, and the plain
  // modifier names cover both sides. "Right Shift" thus answers to "Shift" but not to "Left
  // Shift", and feeding plain "Shift" presses the left one.
  const Case cases[] = {
      {"PageUp", "page up", true},
      {"Page_Up", "PAGE-UP", true},
      {"page down", "PageDown", true},
      {"Return", "Enter", true},
      {"Esc", "Escape", true},
      {"Left Shift", "LeftShift", true},
      {"LeftShift", "Shift", true},
      {"Right Shift", "Shift", true},
      {"Right Shift", "Left Shift", false},
      {"Shift", "left shift", true},
      {"Left Ctrl", "Ctrl", true},
      {"RightAlt", "alt", true},
      {"Up Arrow", "Up", true},
      {"Space", "Spacebar", true},
      {"a", "A", true},
      {"Alpha1", "1", true},
      {"F12", "f 12", true},
      {"F1", "F2", false},
      {"Mouse 0", "mouse_0", true},
      {"Joystick Button 19", "joystickbutton19", true},
      {"W", "S", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fed << " -> " << c.read);
    Fixture f;
    f.in.FeedKey(c.fed, true);
    f.w.step();
    EXPECT_EQ(f.in.GetKey(c.read), c.held);
    EXPECT_EQ(f.in.GetKeyDown(c.read), c.held);
    // Aliases must resolve silently; a row that expects false still names two real keys, so it
    // does not warn either.
    EXPECT_EQ(f.Warnings(), 0u);
  }
  Fixture f;
  // Mouse buttons are part of the key table, so a button fed by name can be read through the mouse
  // call as well.
  f.in.FeedKey("Mouse 2", true);
  f.w.step();
  EXPECT_TRUE(f.in.GetMouseButton(2));
  // Several of these lie one past a limit: F12, pad button 19 and mouse button 2 are accepted
  // above.
  for (const char* unknown : {"F13", "Joystick Button 20", "Mouse 3", "", "Shiftt"}) {
    EXPECT_FALSE(f.in.IsKeyName(unknown)) << unknown;
    EXPECT_FALSE(f.in.GetKey(unknown)) << unknown;
  }
  EXPECT_TRUE(f.in.IsKeyName("Page Up"));
  // Five names go through two calls each and leave one warning per name.
  EXPECT_EQ(f.Warnings(), 5u);
}

TEST(InputNames, ReadingAndHoldingByNameAllocateNothingOnceWarm) {
  // Without the counting allocator the total would stay 0 whatever the code did, so the test must
  // fail here rather than pass for nothing.
  ASSERT_TRUE(AllocationCount::counting()) << "the counting allocator is not linked into this program";
  Fixture f;
  f.in.DefineButton({"Jump", {"Space", "Joystick Button 0"}});
  f.in.DefineAxis(KeyAxis("Steer"));
  // What a game and a script do every frame, with names longer than a short string holds, names
  // nothing defines, and holds let go and taken again.
  double sum = 0;
  // The remainders give the inputs different rhythms, so presses, holds and touches overlap in
  // changing combinations instead of repeating one frame. For i = 0 to 3 Right Shift goes down and
  // up, then pad button 19 does the same.
  auto frame = [&](int i) {
    f.in.FeedKey(i % 4 < 2 ? "Right Shift" : "Joystick Button 19", i % 2 == 0);
    f.in.HoldButton("Script Held Button Name", i % 6 < 3);
    f.in.HoldButton("Jump", i % 5 == 0);
    if (i % 4 == 0)
      f.in.ReleaseAxis("Scripted Look Axis Name");
    else
      f.in.HoldAxis("Scripted Look Axis Name", 0.25 * (i % 4));
    // The finger moves for seven frames and ends in the eighth. Later it is moved again without a
    // Began, and the exact list of logs below shows that this is not reported.
    f.in.FeedTouch(3, {10.0 + i, 20}, i % 8 == 7 ? TouchPhase::Ended : TouchPhase::Moved);
    f.w.step();
    // The results are added up so that the reads are used, and so that the final check can tell
    // they returned something.
    sum += f.in.GetAxis("Steer") + f.in.GetAxis("Scripted Look Axis Name") + f.in.GetAxis("An Axis Nobody Defined");
    sum += f.in.GetKey("Joystick Button 19") + f.in.GetKeyDown("right shift") + f.in.GetKeyUp("Left-Shift");
    sum += f.in.GetButton("Jump") + f.in.GetButtonDown("Script Held Button Name") + f.in.GetButtonUp("Jump");
    sum += f.in.GetButton("A Button Nobody Defined") + f.in.GetKey("A Key Nobody Knows");
    sum += f.in.touchCount();
  };
  // 24 is a multiple of 4, 6 and 8, so those rhythms run through completely while allocations are
  // still allowed; the one of 5 repeats more than four times.
  for (int i = 0; i < 24; ++i) frame(i);
  // Once each: the names nothing defines, and the script's holds while they are let go (they
  // were never defined, so let go they are unknown again).
  std::vector<std::string> warned;
  // Takes in logs of every level, so a stray message of another kind would fail the comparison
  // too.
  for (const auto& l : f.w.logs) warned.push_back(l.text);
  EXPECT_THAT(warned, testing::UnorderedElementsAre("input: unknown axis \"An Axis Nobody Defined\"; it reads 0",
                                                    "input: unknown button \"A Button Nobody Defined\"; it reads not held",
                                                    "input: unknown key \"A Key Nobody Knows\"; it reads not held",
                                                    "input: unknown axis \"Scripted Look Axis Name\"; it reads 0",
                                                    "input: unknown button \"Script Held Button Name\"; it reads not held"));
  const size_t warnings = f.Warnings();
  long allocations = 0;
  for (int i = 24; i < 96; ++i) {
    // A new counter per frame covers the feeds, the world's step and the reads together, so the
    // limit of zero applies to the whole frame.
    AllocationCount count;
    frame(i);
    allocations += count.count();
  }
  EXPECT_EQ(allocations, 0);
  // Guards against an empty success: reads that returned nothing would not allocate either.
  EXPECT_GT(sum, 0);
  EXPECT_EQ(f.Warnings(), warnings);
}

// ---- focus loss ----

TEST(InputPause, LosingFocusReleasesEverythingHeld) {
  Fixture f;
  f.in.DefineButton({"Jump", {"Space"}});
  f.in.DefineAxis(KeyAxis("Steer"));
  f.in.DefineAxis(PadAxis("Look", 2));
  // The first frame has a frame time of 0; taking it before the feeds lets both frames below count
  // towards the ramp.
  f.w.step();
  f.in.FeedKey("Space", true);
  f.in.FeedKey("D", true);
  f.in.FeedMouseButton(0, true);
  f.in.FeedGamepadAxis(2, 0.7);
  f.in.FeedTouch(4, {10, 10}, TouchPhase::Began);
  // Neither this button nor the held axis below it is defined, so letting go has to reach script
  // holds on unknown names too.
  f.in.HoldButton("Fire", true);
  f.in.HoldAxis("Throttle", 1);
  f.w.step(2);
  ASSERT_TRUE(f.in.GetButton("Jump"));
  ASSERT_NEAR(f.in.GetAxis("Steer"), 0.6, 1e-9);

  // Pausing the app is how focus loss reaches Input. Keys, buttons and touches are let go through
  // the next frame, so readers still get their up edges; without that, code waiting for a release
  // would miss it.
  f.w.engine().SetAppPaused(true);
  // This frame keeps what it saw; held axes let go at once.
  EXPECT_TRUE(f.in.GetKey("Space"));
  EXPECT_EQ(f.in.GetAxis("Throttle"), 0);
  f.w.step();
  EXPECT_TRUE(f.in.GetKeyUp("Space"));
  EXPECT_TRUE(f.in.GetButtonUp("Jump"));
  EXPECT_TRUE(f.in.GetMouseButtonUp(0));
  EXPECT_TRUE(f.in.GetButtonUp("Fire"));
  EXPECT_FALSE(f.in.anyKey());
  EXPECT_NEAR(f.in.GetAxis("Steer"), 0.3, 1e-9);  // falls back by gravity
  EXPECT_EQ(f.in.GetAxisRaw("Steer"), 0);
  EXPECT_EQ(f.in.GetAxis("Look"), 0);
  // The touch is kept for one more frame as Canceled instead of vanishing, so code following the
  // finger learns that it is over.
  ASSERT_EQ(f.in.touchCount(), 1);
  EXPECT_EQ(f.in.GetTouch(0)->phase, TouchPhase::Canceled);
  f.w.engine().SetAppPaused(false);
  f.w.step();
  EXPECT_EQ(f.in.touchCount(), 0);
  // Coming back does not press anything again, since the held state was dropped and not stored for
  // later.
  EXPECT_FALSE(f.in.anyKeyDown());
}

// ---- touches ----

TEST(InputTouch, PhasesFollowTheFrames) {
  Fixture f;
  // One step is the events between two frames and the exact list of touches the following frame
  // must show.
  struct Step {
    std::function<void(Input&)> feed;
    std::vector<std::tuple<int, TouchPhase, double, double>> expected;  // id, phase, delta x, delta y
  };
  // Deltas run from the previous frame's position: finger 1 goes from (10, 10) to (15, 12), which
  // is (5, 2). Finger 2 is cancelled at 290 after starting at 300, so the movement of the last
  // event still counts, as -10.
  const Step steps[] = {
      {[](Input& in) {
         in.FeedTouch(1, {10, 10}, TouchPhase::Began);
       },
       {{1, TouchPhase::Began, 0, 0}}},
      {[](Input&) {}, {{1, TouchPhase::Stationary, 0, 0}}},
      {[](Input& in) {
         in.FeedTouch(1, {12, 11}, TouchPhase::Moved);
         in.FeedTouch(1, {15, 12}, TouchPhase::Moved);  // moves add up within a frame
         in.FeedTouch(2, {300, 200}, TouchPhase::Began);
       },
       {{1, TouchPhase::Moved, 5, 2}, {2, TouchPhase::Began, 0, 0}}},
      {[](Input& in) {
         in.FeedTouch(1, {15, 12}, TouchPhase::Ended);
         in.FeedTouch(2, {290, 200}, TouchPhase::Canceled);
       },
       {{1, TouchPhase::Ended, 0, 0}, {2, TouchPhase::Canceled, -10, 0}}},
      {[](Input&) {}, {}},
      // A tap over before the next frame begins in one frame and ends in the next.
      {[](Input& in) {
         in.FeedTouch(7, {50, 60}, TouchPhase::Began);
         in.FeedTouch(7, {50, 60}, TouchPhase::Ended);
       },
       {{7, TouchPhase::Began, 0, 0}}},
      {[](Input&) {}, {{7, TouchPhase::Ended, 0, 0}}},
      {[](Input&) {}, {}},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    steps[i].feed(f.in);
    f.w.step();
    // Stops the test on a wrong count, because the loop below uses the expected list's size to
    // index the touches.
    ASSERT_EQ(f.in.touchCount(), static_cast<int>(steps[i].expected.size())) << "step " << i;
    for (size_t j = 0; j < steps[i].expected.size(); ++j) {
      const auto& [id, phase, dx, dy] = steps[i].expected[j];
      // The argument is a position in this frame's list, not a finger id; the id is checked
      // separately.
      const Touch* t = f.in.GetTouch(static_cast<int>(j));
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->id, id) << "step " << i;
      EXPECT_EQ(t->phase, phase) << "step " << i;
      EXPECT_EQ(t->delta, Vec2(dx, dy)) << "step " << i;
    }
  }
  // Positions outside the list give null, and the warning count below shows that asking is not
  // reported.
  EXPECT_EQ(f.in.GetTouch(-1), nullptr);
  EXPECT_EQ(f.in.GetTouch(0), nullptr);
  EXPECT_EQ(f.Warnings(), 0u);
}

// ---- mouse ----

TEST(InputMouse, DeltaAndWheelBelongToOneFrame) {
  Fixture f;
  AxisDefinition x;
  x.name = "Mouse X";
  x.source = AxisSource::MouseX;
  // For mouse sources this is a plain factor on the movement, with no ramp and no frame time.
  x.sensitivity = 0.5;
  // Copying takes over the sensitivity of 0.5 as well; the wheel further down is also a copy and
  // has to set its own factor.
  AxisDefinition y = x;
  y.name = "Mouse Y";
  y.source = AxisSource::MouseY;
  y.invert = true;
  AxisDefinition wheel = x;
  wheel.name = "Wheel";
  wheel.source = AxisSource::MouseWheel;
  wheel.sensitivity = 2;
  for (auto& d : {x, y, wheel}) f.in.DefineAxis(d);

  struct Step {
    // False means that the device sent nothing, which must read as no movement rather than repeat
    // the last delta.
    bool feedPosition;
    Vec2 position;
    double wheel;
    Vec2 delta;
    double wheelRead;
  };
  // From (100, 100) to (110, 95) the delta is (10, -5). Mouse X then reads 10 * 0.5 = 5, the
  // inverted Mouse Y reads 2.5, and the wheel's 1 reads as 2.
  const Step steps[] = {
      {true, {100, 100}, 0, {0, 0}, 0},  // the first position is no movement
      {true, {110, 95}, 1, {10, -5}, 1},
      {false, {}, 0, {0, 0}, 0},  // no movement, and the wheel is not repeated
      {true, {100, 95}, -0.5, {-10, 0}, -0.5},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].feedPosition) f.in.FeedMousePosition(steps[i].position);
    if (steps[i].wheel != 0) {
      // The amount is fed in two halves, so an implementation that kept just the last event would
      // show half of it.
      f.in.FeedMouseWheel(steps[i].wheel / 2);  // the wheel adds up between frames
      f.in.FeedMouseWheel(steps[i].wheel / 2);
    }
    if (i == 3) f.in.SetCursorLocked(true);  // a locked cursor still reports what the device moved
    f.w.step();
    EXPECT_EQ(f.in.mouseDelta(), steps[i].delta) << i;
    EXPECT_EQ(f.in.mouseWheel(), steps[i].wheelRead) << i;
    EXPECT_EQ(f.in.GetAxis("Mouse X"), steps[i].delta.x * 0.5) << i;
    // Raw leaves out the sensitivity and stays in the units the device reported.
    EXPECT_EQ(f.in.GetAxisRaw("Mouse X"), steps[i].delta.x) << i;
    EXPECT_EQ(f.in.GetAxis("Mouse Y"), -steps[i].delta.y * 0.5) << i;
    EXPECT_EQ(f.in.GetAxis("Wheel"), steps[i].wheelRead * 2) << i;
  }
  // The position followed the feed even in the last step, when the cursor was locked.
  EXPECT_EQ(f.in.mousePosition(), Vec2(100, 95));
  EXPECT_TRUE(f.in.cursorLocked());
}

// ---- defaults ----

TEST(InputDefaults, EveryNameTheGamesReadIsBoundToKeysMouseAndPad) {
  struct Case {
    const char* name;
    std::function<void(Input&)> feed;
    double expected;  // sign of the value after two frames
  };
  // Just the sign is compared, because keys ramp, the mouse is scaled and the pad passes its value
  // through, so the sizes differ by device.
  const Case axes[] = {
      {"Horizontal", [](Input& in) { in.FeedKey("D", true); }, 1},
      {"Horizontal", [](Input& in) { in.FeedKey("Left", true); }, -1},
      {"Horizontal", [](Input& in) { in.FeedGamepadAxis(0, -0.9); }, -1},
      {"Vertical", [](Input& in) { in.FeedKey("W", true); }, 1},
      {"Vertical", [](Input& in) { in.FeedKey("Down", true); }, -1},
      {"Vertical", [](Input& in) { in.FeedGamepadAxis(1, 0.9); }, 1},
      {"Vertical", [](Input& in) { in.FeedGamepadAxis(5, 1); }, 1},
      {"Vertical", [](Input& in) { in.FeedGamepadAxis(4, 1); }, -1},
      {"btn_Scissor", [](Input& in) { in.FeedKey("A", true); }, -1},
      {"btn_Scissor", [](Input& in) { in.FeedGamepadAxis(0, 0.9); }, 1},
      {"Mouse X",
       [](Input& in) {
         // The feed runs twice, so it adds 10 to the present position; a fixed position would give
         // no movement the second time.
         in.FeedMousePosition({10 + in.mousePosition().x, 0});
       },
       1},
      {"Mouse X", [](Input& in) { in.FeedGamepadAxis(2, -0.9); }, -1},
      {"Mouse Y",
       [](Input& in) {
         in.FeedMousePosition({0, in.mousePosition().y - 10});
       },
       -1},
      {"Mouse Y", [](Input& in) { in.FeedGamepadAxis(3, 0.9); }, 1},
      {"Vertical", [](Input& in) { in.FeedGamepadAxis(1, 0.1); }, 0},  // resting stick: dead zone
  };
  for (const auto& c : axes) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.in.LoadDefaultBindings();
    // The first position counts as no movement, so the mouse gets a starting point before the case
    // feeds it.
    f.in.FeedMousePosition({0, 0});
    f.w.step();
    c.feed(f.in);
    f.w.step();
    // Fed again because a mouse delta lasts for one frame; after a single feed the value read
    // below would be back at 0.
    c.feed(f.in);
    f.w.step();
    const double v = f.in.GetAxis(c.name);
    // Turns the value into -1, 0 or 1: each comparison counts as 0 or 1, and the difference is the
    // sign.
    EXPECT_EQ((v > 0) - (v < 0), c.expected) << v;
    EXPECT_EQ(f.Warnings(), 0u);
  }
  for (const char* key : {"Space", "Joystick Button 0"}) {
    // A fresh Input per key shows that each binding works alone and not because the previous key
    // is still down.
    Fixture f;
    f.in.LoadDefaultBindings();
    f.in.FeedKey(key, true);
    f.w.step();
    EXPECT_TRUE(f.in.GetButtonDown("Jump")) << key;
  }
  // Going back: Escape, the pad's Start and a phone's Back key.
  for (const char* key : {"Escape", "Joystick Button 7", "Back"}) {
    Fixture f;
    f.in.LoadDefaultBindings();
    f.in.FeedKey(key, true);
    f.w.step();
    EXPECT_TRUE(f.in.GetButtonDown("Cancel")) << key;
  }
}

TEST(InputLook, ThePlayersSensitivityAndInversionReachOnlyTheLookDefinitionsOfTheirDevice) {
  struct Case {
    const char* name;
    LookDevice device;
    LookSettings look;
    const char* axis;
    std::function<void(Input&)> feed;
    double expected;  // after the feed; the defaults give +10 px * 0.1 = 1 for the mouse, 0.5 for the stick
  };
  auto mouseUp = [](Input& in) { in.FeedMousePosition({0, 10}); };
  auto mouseRight = [](Input& in) { in.FeedMousePosition({10, 0}); };
  auto stickUp = [](Input& in) { in.FeedGamepadAxis(3, 0.5); };
  // The player's sensitivity multiplies the binding's own: the stick's 0.5 at a setting of 0.5,
  // inverted, gives -0.25. Inversion touches the vertical look alone, so Mouse X stays positive at
  // 2. A setting of 50 is cut to 10, which gives 10 * 1.
  const Case cases[] = {
      {"untouched mouse", LookDevice::Mouse, {1, false}, "Mouse Y", mouseUp, 1},
      {"mouse inverted", LookDevice::Mouse, {1, true}, "Mouse Y", mouseUp, -1},
      {"mouse twice as fast", LookDevice::Mouse, {2, false}, "Mouse Y", mouseUp, 2},
      {"inversion leaves the mouse's x", LookDevice::Mouse, {2, true}, "Mouse X", mouseRight, 2},
      {"the mouse's setting leaves the stick", LookDevice::Mouse, {3, true}, "Mouse Y", stickUp, 0.5},
      {"stick inverted and halved", LookDevice::Stick, {0.5, true}, "Mouse Y", stickUp, -0.25},
      {"the stick's setting leaves the walk", LookDevice::Stick, {3, true}, "Vertical",
       [](Input& in) { in.FeedGamepadAxis(1, 0.5); }, 0.5},
      {"sensitivity clamped to 10", LookDevice::Mouse, {50, false}, "Mouse Y", mouseUp, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.in.LoadDefaultBindings();
    f.in.SetLookSettings(c.device, c.look);
    // Starts the mouse at the origin, so the 10 pixels fed by the case count as movement.
    f.in.FeedMousePosition({0, 0});
    f.w.step();
    c.feed(f.in);
    f.w.step();
    EXPECT_NEAR(f.in.GetAxis(c.axis), c.expected, 1e-9);
  }
  Fixture f;
  // No bindings are loaded in this fixture, so the settings are stored apart from the definitions
  // they act on.
  f.in.SetLookSettings(LookDevice::Mouse, {2, true});
  f.in.SetLookSettings(LookDevice::Mouse, {std::numeric_limits<double>::quiet_NaN(), false});
  // A sensitivity that is not a number is refused with one warning, and the value set before it
  // remains.
  EXPECT_EQ(f.in.lookSettings(LookDevice::Mouse).sensitivity, 2);
  EXPECT_EQ(f.Warnings(), 1u);
}

TEST(InputRoutes, AGameKeyReadsTheKeyAndPadButtonItIsRoutedTo) {
  Fixture f;
  f.in.LoadDefaultBindings();
  // The first name is the key the game asks for; the other two are the physical key and pad button
  // that now stand in for it.
  ASSERT_TRUE(f.in.RouteKey("Space", "J", "Joystick Button 3"));
  struct Step {
    const char* feed;
    bool jump;   // the "Jump" button, bound to Space
    bool space;  // the key the games read by name
  };
  // The physical Space key no longer reaches the game's Space, while J and the pad button do. The
  // route sits below the button table, so Jump follows although its binding still names Space.
  const Step steps[] = {{"Space", false, false}, {"J", true, true}, {"Joystick Button 3", true, true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.feed);
    f.in.FeedKey(s.feed, true);
    f.w.step();
    EXPECT_EQ(f.in.GetButton("Jump"), s.jump);
    EXPECT_EQ(f.in.GetKey("Space"), s.space);
    EXPECT_EQ(f.in.GetKeyDown("Space"), s.space);
    // Released and stepped before the next row, since the rows share one Input and a key still
    // down would hide a route that does not work.
    f.in.FeedKey(s.feed, false);
    f.w.step();
  }
  // Keys routed away from an axis move it no more; the new key does.
  ASSERT_TRUE(f.in.RouteKey("W", "I", ""));
  f.in.FeedKey("W", true);
  f.w.step();
  // Raw is read because it reaches its full -1 or 1 in the first frame, where the ramped value
  // would depend on the frame time.
  EXPECT_EQ(f.in.GetAxisRaw("Vertical"), 0);
  f.in.FeedKey("W", false);
  f.in.FeedKey("I", true);
  f.w.step();
  EXPECT_EQ(f.in.GetAxisRaw("Vertical"), 1);
  EXPECT_EQ(f.Warnings(), 0u);
  // Not keys: refused with a warning, the route unchanged.
  EXPECT_FALSE(f.in.RouteKey("Space", "NoSuchKey", ""));
  // "Shift" can be read by name, but it stands for two keys, so it is not accepted as the key to
  // route.
  EXPECT_FALSE(f.in.RouteKey("Shift", "J", ""));
  EXPECT_EQ(f.Warnings(), 2u);
  f.in.ClearKeyRoutes();
  // Lets go of the key left down above, so that Space alone is behind the press checked after the
  // routes are cleared.
  f.in.FeedKey("I", false);
  f.in.FeedKey("Space", true);
  f.w.step();
  EXPECT_TRUE(f.in.GetButton("Jump"));
}

TEST(InputRoutes, TheFirstKeyDownOfAFrameIsNamedAsAPlayerReadsIt) {
  Fixture f;
  f.w.step();
  EXPECT_EQ(f.in.FirstKeyDown(false), "");
  f.in.FeedKey("page up", true);
  // A keyboard key and a pad button go down in the same frame, so the calls below must tell the
  // two groups apart: the argument false picks the keyboard's key and true the pad's button.
  f.in.FeedKey("Joystick Button 2", true);
  f.w.step();
  // The key was fed as "page up" but comes back in its display form, whatever spelling the device
  // layer used.
  EXPECT_EQ(f.in.FirstKeyDown(false), "Page Up");
  EXPECT_EQ(f.in.FirstKeyDown(true), "Joystick Button 2");
  f.w.step();  // held, not down
  EXPECT_EQ(f.in.FirstKeyDown(false), "");
  // Static, so a settings screen can turn a stored name into its display form without an Input at
  // hand.
  EXPECT_EQ(Input::KeyDisplayName("leftshift"), "Left Shift");
  EXPECT_EQ(Input::KeyDisplayName("mouse1"), "Mouse 1");
  EXPECT_EQ(Input::KeyDisplayName("nope"), "");
}

TEST(InputDefaults, ASceneBindingKeepsItsNameAndLoadingTwiceAddsNothing) {
  Fixture f;
  // Defined before the defaults are loaded, so the name is taken; the default binding must leave
  // it alone and not add Space to it.
  f.in.DefineButton({"Jump", {"J"}});
  f.in.LoadDefaultBindings();
  f.in.LoadDefaultBindings();
  f.in.FeedKey("Space", true);
  f.in.FeedGamepadAxis(0, 0.5);
  f.w.step();
  EXPECT_FALSE(f.in.GetButton("Jump"));
  EXPECT_EQ(f.in.GetAxis("Horizontal"), 0.5);  // one pad definition, not a doubled one
}

// ---- bad input ----

TEST(InputRobustness, BadInputIsLoggedAndIgnored) {
  Fixture f;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  f.in.DefineAxis(AxisDefinition{});  // no name
  // One definition with two faults: an unknown positive key and a sensitivity that is not a
  // number. The negative key A is good and must keep working.
  AxisDefinition bad = KeyAxis("Bad");
  bad.positive = "NotAKey";
  bad.sensitivity = nan;
  f.in.DefineAxis(bad);
  f.in.DefineAxis(PadAxis("Pad9", 9));
  f.in.DefineButton({"Jump", {"Space", "Nope"}});
  f.in.FeedKey("Nope", true);
  f.in.FeedMouseButton(3, true);
  f.in.FeedMouseButton(-1, true);
  f.in.FeedGamepadAxis(6, 1);
  f.in.FeedGamepadAxis(0, nan);
  f.in.FeedMousePosition({nan, 0});
  f.in.FeedMouseWheel(std::numeric_limits<double>::infinity());
  f.in.FeedTouch(1, {nan, 1}, TouchPhase::Began);
  f.in.FeedTouch(2, {1, 1}, TouchPhase::Ended);  // never down
  // Forty fingers are offered and 32 are kept, the limit checked below.
  for (int i = 0; i < 40; ++i) f.in.FeedTouch(100 + i, {1, 1}, TouchPhase::Began);
  f.in.SetScreenSize({0, 720});
  // A size with a zero or a value that is not a number is refused, so the screen stays at 1280 by
  // 720.
  f.in.SetScreenSize({nan, 1});
  f.in.FeedKey("A", true);
  // Of the three frames the first has a frame time of 0, so A pulls for 0.2 s: at a fallback rate
  // of 3 that gives the -0.6 checked below.
  f.w.step(3);

  EXPECT_EQ(f.in.screenSize(), Vec2(1280, 720));
  EXPECT_FALSE(f.in.GetMouseButton(3));
  EXPECT_FALSE(f.in.GetMouseButtonDown(-7));
  EXPECT_EQ(f.in.GetAxis("Pad9"), 0);
  EXPECT_NEAR(f.in.GetAxis("Bad"), -0.6, 1e-9);  // the fallback sensitivity, the good key still works
  EXPECT_EQ(f.in.mouseWheel(), 0);
  EXPECT_EQ(f.in.mousePosition(), Vec2(0, 0));
  EXPECT_EQ(f.in.touchCount(), 32);
  EXPECT_FALSE(f.in.HasAxis(""));
  EXPECT_TRUE(f.w.HasLog("\"NotAKey\"", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("game-pad axis 9", LogLevel::Warn));
  EXPECT_TRUE(f.w.HasLog("touch 2 ended", LogLevel::Warn));
  // Bad input is reported as a warning at most, so it does not show up as an engine error.
  EXPECT_EQ(f.w.CountLogs(LogLevel::Error), 0u);

  // A flood of junk names cannot grow the warning record without bound.
  const size_t before = f.Warnings();
  for (int i = 0; i < 2000; ++i) f.in.GetAxis("junk" + std::to_string(i));
  // 2000 different names leave fewer than 600 warnings: past a limit they are no longer reported
  // one by one, and a single closing message says so.
  EXPECT_LT(f.Warnings() - before, 600u);
  EXPECT_TRUE(f.w.HasLog("too many unknown names", LogLevel::Warn));
}

}  // namespace
}  // namespace lw::test
