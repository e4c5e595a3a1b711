#pragma once
// The persistent settings store: everything the games remember between runs, as typed values
// by key. Reads and writes work on memory and are visible at once; Flush() makes them durable.
//
// On disk the store is one JSON file, `<dir>/settings.json`, typed and versioned:
//   {"version": 1, "values": {
//   "Lives": {"int": 3},
//   "Speed": {"float": 2.5},
//   "Name": {"string": "Ann"}
//   }}
// plus `<dir>/settings.json.bak`, the previous good file. A flush writes `settings.json.tmp`,
// syncs it, moves the current main file to the backup slot (only when that main file is known
// to be good), moves the new file into place and syncs the folder. A reload at any point in
// between finds the old store or the new one, complete; the backup always holds a good store.
//
// A damaged main file (truncated, not JSON, wrong shape, a wrongly typed or out-of-range entry,
// too large) is rejected whole and the backup is loaded instead: one bad entry says the file was
// damaged, and the rest of it cannot be trusted either, while the backup is a consistent
// snapshot. A rejected main file is never rotated into the backup slot.
//
// The files are the store's own, and nothing planted in the folder redirects them. The
// temporary file is made afresh by every flush (whatever is at its name is removed first, and
// the new file is created exclusively, private to the user, never through a link). A symbolic
// link at the main or backup name is never read: it counts as a damaged file, so it is never
// rotated, and our regular file replaces the link itself, not its target.
//
// A main or backup file that is there but cannot be read (no permission, a folder in its place,
// an I/O error) may hold the only copy of the player's progress, so the store never writes over
// it: the run goes on with the backup or an empty store, and every flush of the run fails
// without touching any file. A flush failure is logged once per cause, until a flush succeeds.
//
// Used from the game thread only. No call throws.

#include "platform/core/file_system.h"
#include "platform/core/log.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace lw {

using SettingValue = std::variant<int32_t, float, std::string>;

// Where Load() found the store.
enum class SettingsSource {
  FirstRun,  // neither file exists: an empty store
  Main,      // the main file
  Backup,    // the main file was missing or damaged; the backup was good
  Empty,     // both files were missing or damaged: an empty store
};

class Settings {
 public:
  static constexpr std::size_t kMaxFileBytes = 4u << 20;
  static constexpr std::size_t kMaxKeyBytes = 256;
  static constexpr std::size_t kMaxStringBytes = 64u << 10;
  static constexpr int kFormatVersion = 1;

  using Values = std::map<std::string, SettingValue, std::less<>>;
  using WriteListener = std::function<void(std::string_view key, const SettingValue& value)>;
  using FlushListener = std::function<void()>;

  // Nothing is read until Load(). The app loads first: a Flush() before Load() replaces the main
  // file with what is in memory (the old one still goes to the backup slot if it was good).
  Settings(FileSystem& fs, Log& log, std::string dir);
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // Replaces the whole store with what the files hold (see the top of this file).
  SettingsSource Load();
  // Writes the whole store to disk. False on any failure: memory is untouched and the next
  // flush tries again from the start. The error line is logged the first time a cause appears
  // (again after a flush that succeeded), so a flush on every pause does not repeat it.
  bool Flush();

  // A missing key, or one that holds another type, reads as the caller's default.
  int32_t GetInt(std::string_view key, int32_t defaultValue = 0) const;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

  // A write replaces the key's value and type. Refused with an error line, leaving the store as
  // it was: an empty key or one over kMaxKeyBytes, a string over kMaxStringBytes, text that is
  // not UTF-8, a float that is not finite.
  void SetInt(std::string_view key, int32_t value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);

  // Reads the key as an int (0 when missing or of another type), adds `delta` clamped to the
  // 32-bit range, writes the result and returns it.
  int32_t AddInt(std::string_view key, int32_t delta);

  bool HasKey(std::string_view key) const;
  // Deleting reaches disk on the next flush. Deletions are not reported to the write listener.
  bool DeleteKey(std::string_view key);
  void DeleteAll();

  const Values& values() const { return values_; }
  const std::string& mainPath() const { return mainPath_; }
  const std::string& backupPath() const { return backupPath_; }

  // Called after every accepted write, also when the value did not change.
  void SetWriteListener(WriteListener listener) { writeListener_ = std::move(listener); }
  // Called after every successful flush.
  void SetFlushListener(FlushListener listener) { flushListener_ = std::move(listener); }

  // The file format, for tools and tests. Serialize gives an empty string for values the store
  // would have refused (text that is not UTF-8). Parse fills `out` only on success and otherwise
  // says why in `error`.
  static std::string Serialize(const Values& values);
  static bool Parse(std::string_view bytes, Values& out, std::string& error);

 private:
  bool CheckKey(std::string_view key, const char* operation) const;
  void Store(std::string_view key, SettingValue value);
  const SettingValue* Find(std::string_view key, const char* operation) const;
  // What the store knows of one of its files on disk.
  enum class FileState {
    Unknown,      // not looked at yet, or a rename left its fate open
    Good,         // holds a good store: the main file may move to the backup slot
    Replaceable,  // missing, damaged or a link: may be written over, never rotated
    Unreadable,   // there but cannot be read: never written over this run
  };

  bool TryFlush(const std::string& bytes, std::string& error);
  // Looks at one of the store's files and logs what is wrong with it. With `values`, the file is
  // read whole and parsed, and a good one fills `*values`; without, it is only opened, and comes
  // out Replaceable or Unreadable.
  FileState Examine(const std::string& path, const char* which, Values* values, bool& missing);

  FileSystem& fs_;
  Log& log_;
  std::string dir_;
  std::string mainPath_;
  std::string backupPath_;
  std::string tmpPath_;
  Values values_;
  // What the main file and the backup on disk hold. Only a good main file may become the
  // backup. Unknown (before Load(), or after a rename that failed halfway through a flush) is
  // settled by looking at the file again at the next flush. Unreadable lasts for the run.
  FileState mainFile_ = FileState::Unknown;
  FileState backupFile_ = FileState::Unknown;
  // The causes of the flush failures logged since the last good flush.
  std::set<std::string, std::less<>> reportedFlushErrors_;
  WriteListener writeListener_;
  FlushListener flushListener_;
  // Keys already reported for a read of the wrong type, so a per-frame read logs once.
  mutable std::set<std::string, std::less<>> typeWarned_;
};

}  // namespace lw
