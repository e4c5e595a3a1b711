#include "platform/input/bindings.h"

#include <algorithm>

namespace lw {

namespace {

constexpr size_t kMaxSavedText = 8192;  // far above any table; a longer stored text is damaged

bool ShareContext(const BindingAction& a, const BindingAction& b) {
  for (const auto& c : a.contexts)
    if (std::find(b.contexts.begin(), b.contexts.end(), c) != b.contexts.end()) return true;
  return false;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

InputBindings::InputBindings(std::vector<BindingAction> actions) : actions_(std::move(actions)) {
  Reset();
}

int InputBindings::Find(std::string_view name) const {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].name == name) return static_cast<int>(i);
  return -1;
}

const Binding& InputBindings::binding(size_t index) const {
  static const Binding kNone{};
  return index < bindings_.size() ? bindings_[index] : kNone;
}

Binding InputBindings::defaultBinding(size_t index) const {
  if (index >= actions_.size()) return {};
  return {Input::KeyDisplayName(actions_[index].gameKey), Input::KeyDisplayName(actions_[index].gamePad)};
}

bool InputBindings::Set(size_t index, bool pad, std::string_view key, std::string* why) {
  auto fail = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (index >= bindings_.size()) return fail("no such action");
  std::string shown;
  if (!key.empty()) {
    shown = Input::KeyDisplayName(key);
    if (shown.empty()) return fail("not a key");
    if (Input::IsPadButton(key) != pad) return fail(pad ? "not a game-pad button" : "a game-pad button");
  }
  (pad ? bindings_[index].pad : bindings_[index].key) = shown;
  return true;
}

void InputBindings::Reset() {
  bindings_.clear();
  for (size_t i = 0; i < actions_.size(); ++i) bindings_.push_back(defaultBinding(i));
}

std::vector<size_t> InputBindings::ConflictsOf(size_t index) const {
  std::vector<size_t> out;
  if (index >= bindings_.size()) return out;
  const Binding& b = bindings_[index];
  for (size_t j = 0; j < bindings_.size(); ++j) {
    if (j == index || !ShareContext(actions_[index], actions_[j])) continue;
    const Binding& o = bindings_[j];
    if ((!b.key.empty() && b.key == o.key) || (!b.pad.empty() && b.pad == o.pad)) out.push_back(j);
  }
  return out;
}

bool InputBindings::HasConflicts() const {
  for (size_t i = 0; i < bindings_.size(); ++i)
    if (!ConflictsOf(i).empty()) return true;
  return false;
}

std::string InputBindings::Save() const {
  std::string out;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i] == defaultBinding(i)) continue;
    out += actions_[i].gameKey + "=" + bindings_[i].key + "|" + bindings_[i].pad + ";";
  }
  return out;
}

int InputBindings::Load(std::string_view text, Log& log) {
  Reset();
  if (text.size() > kMaxSavedText) {
    log.Warn("settings: the stored key bindings are {} bytes, more than {}; using the defaults", text.size(),
             kMaxSavedText);
    return 0;
  }
  int taken = 0;
  while (!text.empty()) {
    const size_t end = text.find(';');
    const std::string_view entry = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (Trim(entry).empty()) continue;
    const size_t eq = entry.find('='), bar = entry.find('|');
    if (eq == std::string_view::npos || bar == std::string_view::npos || bar < eq) {
      log.Warn("settings: damaged key binding \"{}\"; it keeps its default", ClipText(entry, 80));
      continue;
    }
    int index = -1;
    for (size_t i = 0; i < actions_.size(); ++i)
      if (actions_[i].gameKey == Trim(entry.substr(0, eq))) index = static_cast<int>(i);
    if (index < 0) {
      log.Warn("settings: stored key binding for unknown action \"{}\"; ignored", ClipText(entry.substr(0, eq), 80));
      continue;
    }
    const Binding before = bindings_[static_cast<size_t>(index)];
    std::string why;
    if (!Set(static_cast<size_t>(index), false, Trim(entry.substr(eq + 1, bar - eq - 1)), &why) ||
        !Set(static_cast<size_t>(index), true, Trim(entry.substr(bar + 1)), &why)) {
      bindings_[static_cast<size_t>(index)] = before;
      log.Warn("settings: stored key binding \"{}\": {}; it keeps its default", ClipText(entry, 80), why);
      continue;
    }
    ++taken;
  }
  return taken;
}

void InputBindings::ApplyTo(Input& input) const {
  input.ClearKeyRoutes();
  for (size_t i = 0; i < bindings_.size(); ++i) {
    if (bindings_[i] == defaultBinding(i)) continue;
    const BindingAction& a = actions_[i];
    // The game key reads both chosen buttons; the game's own pad button, folded in, reads nothing.
    input.RouteKey(a.gameKey, bindings_[i].key, bindings_[i].pad);
    if (!a.gamePad.empty()) input.RouteKey(a.gamePad, "", "");
  }
}

}  // namespace lw
