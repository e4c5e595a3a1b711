// The player's settings: stored under their own keys, damaged values read as defaults, applied
// to the platform at start with the command line winning, and the settings screen that edits,
// applies and stores them (gains, inversion, UI scale, a remap with its conflict and reset).

#include "content/scene_list.h"
#include "platform/audio/audio.h"
#include "platform/services/display.h"
#include "shell/back_navigation.h"
#include "shell/loading_screen.h"
#include "shell/player_settings.h"
#include "shell/settings_screen.h"
#include "shell/stored_keys.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace lw::test {
namespace {

using shell::PlayerSettings;

// The app's services plus what the settings reach beyond them: the mixer and the display wishes.
struct Player : AppWorld {
  // Both pointers are borrowed; the engine owns the subsystems that the constructor adds.
  AudioMixer* mixer;
  DisplayOptions* display;
  // The scene list may stay empty: the tests of storing and applying need the services but no
  // scene.
  explicit Player(SceneList scenes = {}) : AppWorld(std::move(scenes)) {
    mixer = &engine().AddSubsystem(std::make_unique<AudioMixer>(engine()));
    display = &engine().AddSubsystem(std::make_unique<DisplayOptions>(engine()));
  }
  // The loading screen's Instance is static and outlives this app, so it is cleared here to keep
  // the next test from finding a pointer into a world that is gone.
  ~Player() { shell::LoadingScreenScript::Instance = nullptr; }
  // Counts the warnings since the world was made, so a test that expects none also covers its own
  // setup.
  size_t Warnings() const { return world.CountLogs(LogLevel::Warn); }
};

TEST(PlayerSettings, EachSettingIsStoredUnderItsKeyAndReadBack) {
  Player p;
  PlayerSettings s;
  // The fractions here are exact in binary (0.5, 0.25, 0.75, 1.5, 1.25), so they survive being
  // stored as floats and the whole struct can be compared for equality afterwards.
  s.masterGain = 0.5;
  s.musicGain = 0.25;
  s.effectsGain = 0.75;
  s.controlMode = "touch";
  s.mouse = {1.5, true};
  s.stick = {0.5, false};
  s.touch = {2, true};
  s.keyBindings = "Space=J|Joystick Button 0;";
  s.quality = "low";
  s.fullScreen = true;
  s.frameCap = 60;
  s.uiScale = 1.25;
  shell::StorePlayerSettings(s, *p.settings);
  EXPECT_EQ(p.settings->GetFloat(keys::kSettingsMasterGain), 0.5f);
  EXPECT_EQ(p.settings->GetInt(keys::kSettingsMouseInvertY), 1);
  EXPECT_EQ(p.settings->GetString(keys::kSettingsKeyBindings), "Space=J|Joystick Button 0;");
  EXPECT_EQ(p.settings->GetFloat(keys::kSettingsUiScale), 1.25f);
  // Comparing the whole struct also catches a field that is stored but not read back, or that is
  // read from another field's key.
  EXPECT_EQ(shell::LoadPlayerSettings(*p.settings, p.engine().log()), s);
  EXPECT_EQ(p.Warnings(), 0u);
  // Writing the same settings again writes nothing; defaults on a fresh store write nothing either.
  const size_t keysBefore = p.settings->values().size();
  shell::StorePlayerSettings(s, *p.settings);
  EXPECT_EQ(p.settings->values().size(), keysBefore);
  Player fresh;
  // Defaults are not written, so an absent key stands for the default, and loading must accept it
  // without a warning.
  shell::StorePlayerSettings(PlayerSettings{}, *fresh.settings);
  EXPECT_TRUE(fresh.settings->values().empty());
}

TEST(PlayerSettings, ADamagedStoredValueReadsAsItsDefaultWithAWarning) {
  struct Case {
    const char* name;
    // Writes straight into the store, past StorePlayerSettings, the way a damaged file would
    // present the value.
    std::function<void(Settings&)> damage;
    std::function<bool(const PlayerSettings&)> isDefault;
  };
  // The rows cover values out of range, values of the wrong type and text that names nothing
  // known. A value out of range is replaced by the default and not moved to the nearest limit: a
  // UI scale of 40 reads as 1.
  const Case cases[] = {
      {"gain above 1", [](Settings& s) { s.SetFloat(keys::kSettingsMasterGain, 7); },
       [](const PlayerSettings& p) { return p.masterGain == 1; }},
      {"gain stored as text", [](Settings& s) { s.SetString(keys::kSettingsMusicGain, "loud"); },
       [](const PlayerSettings& p) { return p.musicGain == 1; }},
      {"sensitivity 0", [](Settings& s) { s.SetFloat(keys::kSettingsMouseSensitivity, 0); },
       [](const PlayerSettings& p) { return p.mouse.sensitivity == 1; }},
      {"inversion 2", [](Settings& s) { s.SetInt(keys::kSettingsStickInvertY, 2); },
       [](const PlayerSettings& p) { return !p.stick.invertY; }},
      {"unknown control mode", [](Settings& s) { s.SetString(keys::kSettingsControlMode, "joystick"); },
       [](const PlayerSettings& p) { return p.controlMode == "simple"; }},
      {"unknown quality", [](Settings& s) { s.SetString(keys::kSettingsQuality, "ultra"); },
       [](const PlayerSettings& p) { return p.quality == "auto"; }},
      {"frame cap 7", [](Settings& s) { s.SetInt(keys::kSettingsFrameCap, 7); },
       [](const PlayerSettings& p) { return p.frameCap == 0; }},
      {"UI scale 40", [](Settings& s) { s.SetFloat(keys::kSettingsUiScale, 40); },
       [](const PlayerSettings& p) { return p.uiScale == 1; }},
      {"bindings as a number", [](Settings& s) { s.SetInt(keys::kSettingsKeyBindings, 3); },
       [](const PlayerSettings& p) { return p.keyBindings.empty(); }},
      {"a binding to no key", [](Settings& s) { s.SetString(keys::kSettingsKeyBindings, "Space=Blorp|;"); },
       [](const PlayerSettings& p) { return p.keyBindings.empty(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    c.damage(*p.settings);
    const PlayerSettings s = shell::LoadPlayerSettings(*p.settings, p.engine().log());
    EXPECT_TRUE(c.isDefault(s));
    EXPECT_EQ(s, PlayerSettings{}) << "nothing else changes";
    // Exactly one warning: the damaged key is reported, while the other settings, absent from this
    // store, are silent.
    EXPECT_EQ(p.Warnings(), 1u);
  }
}

TEST(PlayerSettings, StoredSettingsApplyAtStartAndTheCommandLineWinsForTheRun) {
  Player p;
  PlayerSettings stored;
  // 0.4 has no exact float, so the mixer is later compared with 0.4f widened to double, the value
  // that comes back from the store.
  stored.masterGain = 0.4;
  stored.mouse = {1, true};
  stored.uiScale = 1.5;
  stored.controlMode = "touch";
  stored.quality = "low";
  stored.keyBindings = "Space=J|Joystick Button 0;";
  shell::StorePlayerSettings(stored, *p.settings);

  // Only the two fields set here override the stored ones; the others must come through from the
  // store.
  shell::CommandLineSettings commandLine;
  commandLine.controlMode = "simple";
  commandLine.quality = "high";
  // The result is the merged view for this run. The overrides reach the platform and this struct
  // but are not written back, so a later start without them finds the player's own choices.
  const PlayerSettings run = shell::ApplyStartSettings(p.engine(), commandLine);
  EXPECT_EQ(run.controlMode, "simple");
  EXPECT_EQ(p.services.buttons->scheme(), ControlScheme::Simple);
  EXPECT_EQ(p.display->wishes().quality, "high");
  // The store keeps the player's own values.
  EXPECT_EQ(p.settings->GetString(keys::kSettingsControlMode), "touch");
  EXPECT_EQ(p.settings->GetString(keys::kSettingsQuality), "low");
  // The rest is the stored settings, applied.
  EXPECT_DOUBLE_EQ(p.mixer->playerGains().master, static_cast<double>(0.4f));
  EXPECT_TRUE(p.services.input->lookSettings(LookDevice::Mouse).invertY);
  EXPECT_EQ(p.services.ui->userScale(), 1.5);
  // The default bindings are loaded after the settings were applied, and J must still jump, so
  // loading the defaults may not wipe out the stored remap.
  p.services.input->LoadDefaultBindings();
  p.services.input->FeedKey("J", true);
  // The fed key is read after a step, while J is still held down.
  p.world.step();
  EXPECT_TRUE(p.services.input->GetButton("Jump"));

  // Without a command line the stored control mode and quality apply.
  Player q;
  // A second app with its own store gets the same settings, so nothing that the first run applied
  // can leak into this half.
  shell::StorePlayerSettings(stored, *q.settings);
  shell::ApplyStartSettings(q.engine(), {});
  EXPECT_EQ(q.services.buttons->scheme(), ControlScheme::Touch);
  EXPECT_EQ(q.display->wishes().quality, "low");
}

// The container menu with its settings screen and quit question.
SceneList Menu() {
  // Only these two scenes are needed, which keeps the menu tests apart from the games' content.
  SceneList list;
  list.Add(content::kConsentGateScene, content::BuildConsentGate);
  list.Add(content::kContainerScene, content::BuildContainerMenu);
  return list;
}

// An app started directly in the container menu and stepped once, so a test can begin clicking
// right away.
struct MenuPlayer : Player {
  MenuPlayer() : Player(Menu()) {
    loader->StartWith(content::kContainerScene);
    world.step(1);
  }
  // Looked up anew on each call, so no pointer is kept across steps. The scene must contain
  // SettingsCanvas, as the result is dereferenced unchecked.
  shell::SettingsScreen& screen() {
    return *Find("SettingsCanvas")->GetComponent<shell::SettingsScreen>();
  }
  // Inside this struct the plain name Text means this method, so the component type has to be
  // written as lw::Text.
  std::string Text(const char* path) { return Find(path)->GetComponent<lw::Text>()->text; }
  // Press and release each get their own step, so the app sees the key go down and come up again,
  // and two taps in a row count as two presses.
  void Tap(const char* key) {
    services.input->FeedKey(key, true);
    world.step(1);
    services.input->FeedKey(key, false);
    world.step(1);
  }
};

TEST(SettingsScreen, AChangeIsAppliedAtOnceStoredAndShown) {
  struct Case {
    const char* name;
    // Button names in the order they are clicked. The first one opens the page that holds the
    // others.
    std::vector<const char*> clicks;
    // Looks at what each change must reach: the live service, the store and, for the master gain,
    // the caption on the screen.
    std::function<void(MenuPlayer&)> check;
  };
  const Case cases[] = {
      {"master gain down twice",
       {"PageSound", "MasterGainDown", "MasterGainDown"},
       [](MenuPlayer& p) {
         // One click moves a gain by 0.1, so two clicks go from 1 to 0.8. The tolerance allows for
         // 0.1 not being exact in binary.
         EXPECT_NEAR(p.mixer->playerGains().master, 0.8, 1e-9);
         EXPECT_FLOAT_EQ(p.settings->GetFloat(keys::kSettingsMasterGain), 0.8f);
         EXPECT_EQ(p.Text("SettingsCanvas/Settings/SoundPage/MasterGainValue"), "80 %");
       }},
      {"mouse inverted",
       {"PageControls", "MouseInvertY"},
       [](MenuPlayer& p) {
         EXPECT_TRUE(p.services.input->lookSettings(LookDevice::Mouse).invertY);
         // Inversion is kept per device; changing the mouse must leave the stick alone.
         EXPECT_FALSE(p.services.input->lookSettings(LookDevice::Stick).invertY);
         EXPECT_EQ(p.settings->GetInt(keys::kSettingsMouseInvertY), 1);
       }},
      {"touch look slower and inverted",
       {"PageControls", "TouchSensitivityDown", "TouchInvertY"},
       [](MenuPlayer& p) {
         EXPECT_NEAR(p.services.touch->lookSettings().sensitivity, 0.9, 1e-9);
         EXPECT_TRUE(p.services.touch->lookSettings().invertY);
       }},
      {"UI scale up",
       {"PageDisplay", "UiScaleUp"},
       [](MenuPlayer& p) {
         // The UI scale moves in steps of 0.05, finer than the gains and the touch sensitivity.
         EXPECT_NEAR(p.services.ui->userScale(), 1.05, 1e-9);
         EXPECT_FLOAT_EQ(p.settings->GetFloat(keys::kSettingsUiScale), 1.05f);
       }},
      {"full screen, a frame cap and the low tier",
       {"PageDisplay", "FullScreen", "FrameCapUp", "QualityUp"},
       [](MenuPlayer& p) {
         EXPECT_EQ(p.display->wishes().fullScreen, true);
         // One click up from the default 0 lands on 30, just as one click takes the quality from
         // auto to low.
         EXPECT_EQ(p.display->wishes().frameCap, 30);
         EXPECT_EQ(p.display->wishes().quality, "low");
       }},
      {"touch control mode",
       {"PageControls", "ControlMode"},
       [](MenuPlayer& p) {
         EXPECT_EQ(p.services.buttons->scheme(), ControlScheme::Touch);
         EXPECT_EQ(p.settings->GetString(keys::kSettingsControlMode), "touch");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with a fresh app and store, so the expected numbers count from the defaults
    // and not from the row before.
    MenuPlayer p;
    ASSERT_TRUE(p.Click("OpenSettings"));
    for (const char* click : c.clicks) {
      ASSERT_TRUE(p.Click(click)) << click;
      // The step lets the screen react before the next click, which may need a button on the page
      // just opened.
      p.world.step(1);
    }
    c.check(p);
    EXPECT_EQ(p.Warnings(), 0u);
  }
}

TEST(SettingsScreen, ARemapTakesTheNextKeyShowsAConflictAndResetBringsTheDefaultsBack) {
  MenuPlayer p;
  Input& in = *p.services.input;
  in.LoadDefaultBindings();
  ASSERT_TRUE(p.Click("OpenSettings"));
  ASSERT_TRUE(p.Click("PageKeys"));
  p.world.step(1);
  // The rows are named after their index in the bindings table, so the index is looked up by its
  // label. The test then keeps working when entries are added or moved.
  const int jump = shell::GameBindings("", p.engine().log()).Find("Jump, hand brake, climb, tank fire");
  ASSERT_GE(jump, 0);
  const std::string key = "Key" + std::to_string(jump);
  const std::string caption = "SettingsCanvas/Settings/KeysPage/" + key + "/Caption";

  // Escape does not bind: it ends the capture, and a second Escape closes the screen.
  ASSERT_TRUE(p.Click(key));
  p.world.step(1);
  EXPECT_EQ(p.Text(caption.c_str()), "press...");
  // While a key is being captured, Escape goes to the capture and not to the screen, so the screen
  // stays open and the caption returns to the old key.
  p.Tap("Escape");
  EXPECT_FALSE(p.screen().capturing());
  EXPECT_TRUE(p.screen().isOpen());
  EXPECT_EQ(p.Text(caption.c_str()), "Space");

  // J: stored, applied, shown.
  ASSERT_TRUE(p.Click(key));
  p.world.step(1);
  p.Tap("J");
  EXPECT_EQ(p.Text(caption.c_str()), "J");
  // The entry is listed under the default key, Space, and holds what now replaces it. Only the
  // keyboard key changed, so the pad's button is carried along.
  EXPECT_EQ(p.settings->GetString(keys::kSettingsKeyBindings), "Space=J|Joystick Button 0;");
  // Tap would have released the key again before the check; Jump has to be read while J is down.
  in.FeedKey("J", true);
  p.world.step(1);
  EXPECT_TRUE(in.GetButton("Jump"));
  // J is let go before the next capture begins, so a key still held cannot interfere with it.
  in.FeedKey("J", false);
  p.world.step(1);

  // W serves walking forward in the same contexts: a conflict, shown on the row and the status line.
  ASSERT_TRUE(p.Click(key));
  p.world.step(1);
  p.Tap("W");
  // A conflicting key is accepted and marked, not refused; the player can leave it, change it or
  // reset.
  EXPECT_TRUE(p.screen().bindings().HasConflicts());
  EXPECT_THAT(p.Text("SettingsCanvas/Settings/Status"), ::testing::HasSubstr("Conflict"));
  const std::string row = "SettingsCanvas/Settings/KeysPage/Row" + std::to_string(jump);
  // The row's background shows the conflict through its opacity, which returns to exactly 0 after
  // the reset.
  EXPECT_GT(p.Find(row)->GetComponent<Image>()->color.a, 0.5);

  ASSERT_TRUE(p.Click("ResetBindings"));
  p.world.step(1);
  EXPECT_FALSE(p.screen().bindings().HasConflicts());
  EXPECT_EQ(p.Text(caption.c_str()), "Space");
  // Going back to the defaults stores an empty string, the same text that PlayerSettings holds by
  // default.
  EXPECT_EQ(p.settings->GetString(keys::kSettingsKeyBindings), "");
  EXPECT_EQ(p.Find(row)->GetComponent<Image>()->color.a, 0);
  // No capture is running now, so a single Escape closes the screen.
  p.Tap("Escape");
  EXPECT_FALSE(p.screen().isOpen());
}

TEST(QuitButton, AsksFirstThenFlushesTheStoreAndEndsTheApp) {
  MenuPlayer p;
  p.services.input->LoadDefaultBindings();
  p.settings->SetInt(keys::kCash, 77);  // written, not flushed yet
  // Escape in the container menu asks too; Escape again (or STAY) closes the question.
  p.Tap("Escape");
  EXPECT_TRUE(p.Find("QuitCanvas/QuitDialog")->activeInHierarchy());
  p.Tap("Escape");
  EXPECT_FALSE(p.Find("QuitCanvas/QuitDialog")->activeInHierarchy());
  // Opening and closing the question must not by itself request the quit.
  EXPECT_FALSE(p.engine().quitRequested());
  ASSERT_TRUE(p.Click("Quit"));
  p.world.step(1);
  // Quit only opens the question; this second button is the one that ends the app, after the step
  // that lets the dialog appear.
  ASSERT_TRUE(p.Click("QuitYes"));
  EXPECT_TRUE(p.engine().quitRequested());
  // The file on disk has the write.
  PosixFileSystem fs;
  // A second store on the same folder reads what is on disk, not p's values in memory, so the 77
  // is found only if confirming the quit wrote it out.
  Settings again(fs, p.engine().log(), p.dir);
  again.Load();
  EXPECT_EQ(again.GetInt(keys::kCash), 77);
}

}  // namespace
}  // namespace lw::test
