#pragma once
// Remappable bindings as data. Each action is one key the games read by name (its default
// key) and optionally one game-pad button; the player's binding says which physical key and
// pad button stand for it. Actions carry the contexts they live in (on foot, driving, ...):
// two actions of one context on the same key or pad button conflict, and the settings show it.
//
// Applied to Input as key routes, so the games keep reading the names they always read. A
// binding equal to its default routes nothing, so an untouched table changes no reading.

#include "platform/core/log.h"
#include "platform/input/input.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

struct BindingAction {
  std::string name;                   // as shown
  std::vector<std::string> contexts;  // where it is live
  std::string gameKey;                // the key the games read for it; names its stored entry
  std::string gamePad;                // the pad button the games read for it, or empty
};

struct Binding {
  std::string key;  // a keyboard key or mouse button, or empty (unbound)
  std::string pad;  // a game-pad button, or empty
  bool operator==(const Binding&) const = default;
};

class InputBindings {
 public:
  InputBindings() = default;
  explicit InputBindings(std::vector<BindingAction> actions);

  const std::vector<BindingAction>& actions() const { return actions_; }
  size_t size() const { return actions_.size(); }
  // Index of an action by name, or -1.
  int Find(std::string_view name) const;
  // The action's binding; an out-of-range index reads an empty binding.
  const Binding& binding(size_t index) const;
  Binding defaultBinding(size_t index) const;

  // Binds a key (pad: a game-pad button) to an action. A key name that is not a key, a pad
  // button in the key slot or a key in the pad slot is refused (false, with the reason in `why`).
  bool Set(size_t index, bool pad, std::string_view key, std::string* why = nullptr);
  void Reset();

  // Other actions sharing a context and the key or pad button of action `index`.
  std::vector<size_t> ConflictsOf(size_t index) const;
  bool HasConflicts() const;

  // "gameKey=key|pad;" per action that differs from its default: short, named by what the games
  // read (so renaming an action keeps the player's choice), and a table that gains actions
  // keeps its new defaults.
  std::string Save() const;
  // Entries that name no action, or carry a key that is not one, keep the default with a warning.
  // Returns how many entries were taken.
  int Load(std::string_view text, Log& log);

  // Replaces every key route of `input` with this table's.
  void ApplyTo(Input& input) const;

 private:
  std::vector<BindingAction> actions_;
  std::vector<Binding> bindings_;
};

}  // namespace lw
