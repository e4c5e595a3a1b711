// Fuzzes the stored key bindings: the input is the text of "SettingsKeyBindings", read into the
// games' own action table.
//
// Invariants:
// - Load takes at most one entry a ';'-separated piece, and never more than it was given.
// - Every binding after a load is a key the input knows by that very shown name, in its slot
//   (a keyboard key or mouse button in the key slot, a game-pad button in the pad slot), or empty.
// - What Save writes loads back, entry for entry, to the same table, and saves to the same text;
//   the settings' own reader (GameBindings) gives that same text.
// - Conflicts are symmetric, and HasConflicts says whether any action has one.
// - The table applies to an engine's input without a refused route.

#include "fuzz_check.h"

#include "platform/core/log.h"
#include "platform/input/bindings.h"
#include "platform/input/input.h"
#include "platform/scene/engine.h"
#include "shell/player_settings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lw::Binding;
using lw::InputBindings;
using lw::Input;

bool KnownInSlot(const std::string& name, bool pad) {
  if (name.empty()) return true;
  return Input::KeyDisplayName(name) == name && Input::IsPadButton(name) == pad;
}

void CheckTable(const InputBindings& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    const Binding& b = table.binding(i);
    LW_FUZZ_CHECK(KnownInSlot(b.key, false));
    LW_FUZZ_CHECK(KnownInSlot(b.pad, true));
  }
  std::vector<std::vector<size_t>> conflicts;
  bool any = false;
  for (size_t i = 0; i < table.size(); ++i) {
    conflicts.push_back(table.ConflictsOf(i));
    any = any || !conflicts.back().empty();
  }
  for (size_t i = 0; i < table.size(); ++i) {
    for (size_t j : conflicts[i]) {
      LW_FUZZ_CHECK(j < table.size() && j != i);
      LW_FUZZ_CHECK(std::find(conflicts[j].begin(), conflicts[j].end(), i) != conflicts[j].end());
    }
  }
  LW_FUZZ_CHECK(table.HasConflicts() == any);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static lw::Engine* engine = [] {
    lw::EngineConfig config;
    config.consoleLog = false;
    auto* e = new lw::Engine(config);
    e->AddSubsystem(std::make_unique<Input>(*e));
    return e;
  }();
  static const std::vector<lw::BindingAction> actions = lw::shell::GameActions();
  lw::Log log;
  log.SetConsoleEnabled(false);

  InputBindings table(actions);
  const int taken = table.Load(text, log);
  LW_FUZZ_CHECK(taken >= 0);
  LW_FUZZ_CHECK(static_cast<size_t>(taken) <= static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
  CheckTable(table);

  const std::string saved = table.Save();
  InputBindings again(actions);
  const int retaken = again.Load(saved, log);
  LW_FUZZ_CHECK(static_cast<size_t>(retaken) == static_cast<size_t>(std::count(saved.begin(), saved.end(), ';')));
  for (size_t i = 0; i < table.size(); ++i) LW_FUZZ_CHECK(again.binding(i) == table.binding(i));
  LW_FUZZ_CHECK(again.Save() == saved);
  LW_FUZZ_CHECK(lw::shell::GameBindings(text, log).Save() == saved);

  // Applying routes every changed action; a refused route logs a warning.
  int warnings = 0;
  const int listener = engine->log().AddListener([&warnings](lw::LogLevel level, const std::string&) {
    if (level != lw::LogLevel::Info) ++warnings;
  });
  table.ApplyTo(*lw::InputOf(*engine));
  engine->log().RemoveListener(listener);
  LW_FUZZ_CHECK(warnings == 0);
  return 0;
}
