// Fuzzes the settings file: the input is the bytes of the main file.
//
// Invariants:
// - Parse says why it refused (a non-empty error) and then leaves its output alone.
// - Whatever parsed serialises, and that text parses back to the same values (floats bit for
//   bit) and serialises to the same text again.
// - Load() on a data folder whose main file holds the input and whose backup is good takes the
//   main file exactly when Parse accepts it, and otherwise the backup.
// - A flush of what was loaded succeeds, keeps a good store in the backup slot, and a new store
//   on the same folder loads the same values from the main file.

#include "fuzz_check.h"
#include "memory_file_system.h"

#include "platform/core/log.h"
#include "platform/store/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace {

using lw::Settings;
using lw::SettingsSource;
using lw_fuzz::MemoryFileSystem;

constexpr const char* kDir = "/data";
const char* const kMain = "/data/settings.json";
const char* const kBackup = "/data/settings.json.bak";
constexpr std::string_view kBackupFile = R"({"version": 1, "values": {
"FromBackup": {"int": 1}
}}
)";

// Equality that tells 0.0 from -0.0 and compares floats bit for bit.
bool SameValues(const Settings::Values& a, const Settings::Values& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.index() != ib->second.index()) return false;
    if (const float* fa = std::get_if<float>(&ia->second)) {
      const float fb = std::get<float>(ib->second);
      if (std::memcmp(fa, &fb, sizeof(float)) != 0) return false;
    } else if (ia->second != ib->second) {
      return false;
    }
  }
  return true;
}

void CheckRoundTrip(const Settings::Values& values) {
  const std::string text = Settings::Serialize(values);
  LW_FUZZ_CHECK(!text.empty());
  // Floats written as "1.0" for "1" can make a compact file grow past the cap; such a store is
  // refused by Flush, so it has no file to read back.
  if (text.size() > Settings::kMaxFileBytes) return;
  Settings::Values again;
  std::string error;
  LW_FUZZ_CHECK(Settings::Parse(text, again, error));
  LW_FUZZ_CHECK(error.empty());
  LW_FUZZ_CHECK(SameValues(values, again));
  LW_FUZZ_CHECK(Settings::Serialize(again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // The parser on its own.
  Settings::Values parsed;
  parsed.emplace("untouched", int32_t{7});
  const Settings::Values before = parsed;
  std::string error;
  const bool ok = Settings::Parse(bytes, parsed, error);
  if (ok) {
    LW_FUZZ_CHECK(error.empty());
    CheckRoundTrip(parsed);
  } else {
    LW_FUZZ_CHECK(!error.empty());
    LW_FUZZ_CHECK(SameValues(parsed, before));
  }

  // The same bytes as the main file of a data folder with a good backup.
  MemoryFileSystem fs;
  fs.files[kMain] = bytes;
  fs.files[kBackup] = std::string(kBackupFile);
  lw::Log log;
  log.SetConsoleEnabled(false);
  Settings store(fs, log, kDir);
  const SettingsSource source = store.Load();
  if (ok) {
    LW_FUZZ_CHECK(source == SettingsSource::Main);
    LW_FUZZ_CHECK(SameValues(store.values(), parsed));
  } else {
    Settings::Values backup;
    LW_FUZZ_CHECK(Settings::Parse(kBackupFile, backup, error));
    LW_FUZZ_CHECK(source == SettingsSource::Backup);
    LW_FUZZ_CHECK(SameValues(store.values(), backup));
  }

  // Written out and read back by a new store.
  if (Settings::Serialize(store.values()).size() > Settings::kMaxFileBytes) return 0;
  LW_FUZZ_CHECK(store.Flush());
  LW_FUZZ_CHECK(fs.files.size() == 2);
  // Only a good main file is moved to the backup slot; a damaged one is simply replaced.
  LW_FUZZ_CHECK(fs.files[kBackup] == (ok ? bytes : std::string(kBackupFile)));
  Settings reloaded(fs, log, kDir);
  LW_FUZZ_CHECK(reloaded.Load() == SettingsSource::Main);
  LW_FUZZ_CHECK(SameValues(reloaded.values(), store.values()));
  return 0;
}
