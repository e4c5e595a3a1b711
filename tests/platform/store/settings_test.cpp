/*
 * Checks the Settings store from single reads and writes up to a power cut at each step of a
 * flush, counting log lines along the way. Most tests run on an in-memory file system that keeps
 * what a reader sees apart from what would survive a power loss, so a missing sync or a wrong
 * order of steps shows up as a lost or mixed store. They mostly follow one path: put files, Load,
 * change values, Flush, then look at the files or load a second store from them. The last group
 * repeats the main cases on PosixFileSystem in a temporary folder, for things the fake does not
 * model, such as pipes, folders and permission bits. Damaged files and starting states come from
 * shared tables, so a row added there runs through every test that loops over that table.
 */
#include "platform/store/settings.h"

#include "platform/core/file_system.h"
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>

namespace lw {
namespace {

// ---- helpers ----

struct LogCapture {
  Log log;
  std::vector<std::pair<LogLevel, std::string>> lines;

  // The listener holds a pointer to this object, so a capture must stay where it was made and not
  // be copied or moved. The tests declare it before the store that logs to it, so it also outlives
  // that store.
  LogCapture() {
    log.SetConsoleEnabled(false);
    log.AddListener([this](LogLevel level, const std::string& text) { lines.emplace_back(level, text); });
  }
  int Count(LogLevel level) const {
    int n = 0;
    for (const auto& [l, text] : lines) n += l == level ? 1 : 0;
    return n;
  }
  std::string All() const {
    std::string out;
    for (const auto& [l, text] : lines) out += std::string(LogLevelName(l)) + ": " + text + "\n";
    return out;
  }
};

// An in-memory file system with the weakest guarantees POSIX gives, so that a missing sync
// shows. File contents live in inodes; what was written since the file's last Sync() and every
// name change since the folder's last SyncDirectory() are lost in a PowerLoss(). A flush can
// also be cut: after `allowedSteps` changing calls every call fails and nothing more changes.
class FakeFileSystem final : public FileSystem {
 public:
  // Compared with the running total in `steps`, not counted down. A test that wants n more calls
  // to work sets it to fs.steps + n, or resets steps to 0 first.
  int allowedSteps = -1;  // -1: never cut
  int steps = 0;          // changing calls that went through
  // Files that are there but cannot be read (no permission): reads fail with Error.
  std::set<std::string> unreadable;

  // A file that is already safely on disk.
  void Put(const std::string& path, std::string bytes) {
    // Contents and name both go in as durable, so the file survives a PowerLoss() untouched.
    // Putting a path again gives it a new inode instead of changing the old one.
    const int inode = nextInode_++;
    inodes_[inode] = {bytes, bytes};
    names_[path] = inode;
    durableNames_[path] = inode;
  }
  void PutAll(const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) Put(path, bytes);
  }
  // A symbolic link, already on disk; the target need not exist.
  void PutLink(const std::string& path, const std::string& target) {
    Put(path, "");
    inodes_[names_[path]].linkTo = target;
  }
  // What a reader sees now; a link shows as "-> target".
  std::map<std::string, std::string> Files() const {
    // Feeding this map back through PutAll turns a link into an ordinary file holding the text "->
    // target". Copy the whole object where links matter.
    std::map<std::string, std::string> out;
    for (const auto& [path, inode] : names_) {
      const Inode& file = inodes_.at(inode);
      out[path] = file.linkTo ? "-> " + *file.linkTo : file.data;
    }
    return out;
  }
  // What a reader of the path gets, through links.
  std::optional<std::string> File(std::string path) const {
    // The hop limit ends a loop of links. A loop, a dangling link and a missing name all give
    // nullopt, so use IsLink to tell whether a link is there.
    for (int hops = 0; hops < 8; ++hops) {
      auto it = names_.find(path);
      if (it == names_.end()) return std::nullopt;
      const Inode& file = inodes_.at(it->second);
      if (!file.linkTo) return file.data;
      path = *file.linkTo;
    }
    return std::nullopt;
  }
  // The power goes and comes back: unsynced names revert, and a file with unsynced data keeps
  // only a torn prefix of it. Calls work again afterwards.
  void PowerLoss() {
    // Names and contents are lost independently: a rename without SyncDirectory goes back to the
    // old name, while a synced name over unsynced data stays and points at a torn file.
    names_ = durableNames_;
    for (auto& [inode, file] : inodes_) {
      // Keeps the first half of all the bytes: 100 written but unsynced bytes come back as 50. An
      // unsynced file thus comes back damaged rather than whole or absent, which a loader has to
      // notice.
      if (file.data != file.synced) file.data = file.data.substr(0, file.data.size() / 2);
      // What survived is now what is on disk, so a second power loss does not tear the file again.
      file.synced = file.data;
    }
    open_.clear();
    Restore();
  }
  // The failure passes without a power loss (a full disk that was cleared): calls work again.
  void Restore() {
    // Lifts the limit altogether instead of putting an earlier one back. Names, contents and open
    // handles stay as the failed calls left them, including a leftover temporary file.
    cut_ = false;
    allowedSteps = -1;
  }

  // No folders are recorded. The call only takes its place among the steps, so a cut can fall on
  // it.
  FsStatus CreateDirectories(const std::string&) override { return Step() ? FsStatus::Ok() : Cut(); }
  FsStatus CreateNew(const std::string& path, Handle* handle) override {
    *handle = -1;
    if (!Step()) return Cut();
    // An existing name is refused even if it is a link, and the link is not followed. This is what
    // keeps a planted link from being opened for writing. The refused call has already used up a
    // step.
    if (names_.count(path)) return FsStatus::Fail("create " + path + ": File exists");
    const int inode = nextInode_++;
    // The name goes only into the visible map; until a SyncDirectory() a power loss removes it
    // again.
    names_[path] = inode;
    inodes_[inode] = {};
    *handle = nextHandle_++;
    // Handles lead to the inode and not to the path, so writing and syncing through one still
    // reach the same file after a rename.
    open_[*handle] = inode;
    return FsStatus::Ok();
  }
  FsStatus Write(Handle handle, std::string_view bytes) override {
    if (!Step()) return Cut();
    auto it = open_.find(handle);
    if (it == open_.end()) return FsStatus::Fail("bad handle");
    // Appends to the visible contents only; without a later Sync() the added bytes count as
    // unsynced.
    inodes_[it->second].data += bytes;
    return FsStatus::Ok();
  }
  FsStatus Sync(Handle handle) override {
    if (!Step()) return Cut();
    auto it = open_.find(handle);
    if (it == open_.end()) return FsStatus::Fail("bad handle");
    // Makes the contents durable but not the name, which needs SyncDirectory(). A new file needs
    // both to survive.
    inodes_[it->second].synced = inodes_[it->second].data;
    return FsStatus::Ok();
  }
  FsStatus Close(Handle handle) override {
    // The handle is dropped before the step is counted, so a close that fails at the cut still
    // releases it and cannot be repeated.
    const bool known = open_.erase(handle) > 0;
    if (!Step()) return Cut();
    return known ? FsStatus::Ok() : FsStatus::Fail("bad handle");
  }
  FsStatus Rename(const std::string& from, const std::string& to) override {
    if (!Step()) return Cut();
    auto it = names_.find(from);
    if (it == names_.end()) return FsStatus::Fail("rename: no such file " + from);
    const int inode = it->second;
    names_.erase(it);
    // Replaces whatever held the target name in a single step, so no reader finds the name empty
    // in between. A link is moved as a link, its target untouched, and the change is lost in a
    // power loss until the folder is synced.
    names_[to] = inode;
    return FsStatus::Ok();
  }
  FsStatus SyncDirectory(const std::string&) override {
    if (!Step()) return Cut();
    // The folder argument is ignored: there is one set of durable names, so syncing any folder
    // makes the name changes in all of them durable.
    durableNames_ = names_;
    return FsStatus::Ok();
  }
  FsStatus Remove(const std::string& path) override {
    if (!Step()) return Cut();
    // Removing a name that does not exist also succeeds, and still counts as a step. The inode
    // stays in the table without a name.
    names_.erase(path);
    return FsStatus::Ok();
  }
  bool IsLink(const std::string& path) override {
    auto it = names_.find(path);
    // Changes nothing, so it is not counted as a step. After a cut the answer is false for a link
    // too.
    return !cut_ && it != names_.end() && inodes_.at(it->second).linkTo.has_value();
  }
  ReadResult ReadFile(const std::string& path, std::size_t maxBytes) override {
    ReadResult r;
    // Reads use up no steps, but they fail once the cut has happened. This branch and the
    // permission one set only the error text, so they rely on a new ReadResult starting out as a
    // failure.
    if (cut_) {
      r.error = "cut";
      return r;
    }
    const std::optional<std::string> bytes = File(path);
    // Looks up the path as asked for. A link to an unreadable file can therefore be read unless
    // the link's own name is in the set.
    if (bytes && unreadable.count(path)) {
      r.error = "open " + path + ": Permission denied";
    } else if (!bytes) {
      r.status = ReadStatus::Missing;
      r.error = "missing " + path;
    } else if (bytes->size() > maxBytes) {
      r.status = ReadStatus::TooLarge;
      r.error = "too large " + path;
    } else {
      r.status = ReadStatus::Ok;
      r.bytes = *bytes;
    }
    return r;
  }

 private:
  // `data` is what readers get and `synced` what was last made durable. While the two are equal, a
  // power loss leaves the file whole.
  struct Inode {
    std::string data;
    std::string synced;
    std::optional<std::string> linkTo;  // set for a symbolic link
  };

  // Each changing call passes through here first. With steps at 5 and allowedSteps at 8, three
  // more calls work and the fourth fails; from then on the cut holds by itself, whatever the limit
  // says, until Restore() or PowerLoss().
  bool Step() {
    if (cut_) return false;
    if (allowedSteps >= 0 && steps >= allowedSteps) {
      cut_ = true;
      return false;
    }
    ++steps;
    return true;
  }
  static FsStatus Cut() { return FsStatus::Fail("cut"); }

  bool cut_ = false;
  std::map<int, Inode> inodes_;
  std::map<std::string, int> names_;
  std::map<std::string, int> durableNames_;
  std::map<Handle, int> open_;
  int nextInode_ = 1;
  // Counts up from 3, so a valid handle is never the -1 that CreateNew leaves behind on failure.
  Handle nextHandle_ = 3;
};

// The three paths below repeat this folder together with the file names the store uses. They must
// change together, or the tests would plant and inspect files the store does not look at.
constexpr const char* kDir = "/data/lawless";
const std::string kMain = "/data/lawless/settings.json";
const std::string kBackup = "/data/lawless/settings.json.bak";
const std::string kTmp = "/data/lawless/settings.json.tmp";

// Equality that tells 0.0 from -0.0 and compares floats bit for bit.
bool SameValues(const Settings::Values& a, const Settings::Values& b) {
  if (a.size() != b.size()) return false;
  // Both maps are walked in step, which needs them to hand out their keys in the same order. The
  // size check above keeps ib from running past its end.
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    // Comparing the variant index first makes the std::get<float> below sound: it would throw if
    // the other side held a different type.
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

// Only for failure messages. std::to_string prints six decimals, so a tiny float shows as
// 0.000000, and two values that SameValues tells apart may look alike here.
std::string Describe(const Settings::Values& values) {
  std::string out = "{";
  for (const auto& [k, v] : values) {
    out += " " + k + "=";
    if (const auto* i = std::get_if<int32_t>(&v)) out += std::to_string(*i);
    if (const auto* f = std::get_if<float>(&v)) out += std::to_string(*f) + "f";
    if (const auto* s = std::get_if<std::string>(&v)) out += "\"" + *s + "\"";
  }
  return out + " }";
}

// A missing file and one that does not parse both give nullopt. The path is read through links and
// without the size cap, so this says whether the bytes are a good store, not whether the store
// would load them.
std::optional<Settings::Values> ParseFile(const FakeFileSystem& fs, const std::string& path) {
  const std::optional<std::string> bytes = fs.File(path);
  if (!bytes) return std::nullopt;
  Settings::Values values;
  std::string error;
  if (!Settings::Parse(*bytes, values, error)) return std::nullopt;
  return values;
}

// What a fresh app loads from a copy of `fs` (links stay links).
Settings::Values LoadFrom(FakeFileSystem fs) {
  // The file system came in by value, so nothing done here reaches the caller's copy. The copy
  // also carries a cut along: pass one that has been through PowerLoss() or Restore(), or there is
  // nothing to read.
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.Load();
  return store.values();
}

Settings::Values LoadFrom(const std::map<std::string, std::string>& files) {
  // The entries all become ordinary durable files. Use the overload above when the state has links
  // in it.
  FakeFileSystem fs;
  fs.PutAll(files);
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.Load();
  return store.values();
}

// Sample(1) has Money 1000, MaxHealth 101, LastSeen "2024-05-01 10:00:00" and Gen1 1. The key that
// bears the generation exists in that one only, so two generations mixed together are visible by
// their keys and not just their values. Use a single digit, since it goes straight into the date.
Settings::Values Sample(int generation) {
  Settings::Values v;
  v["Money"] = int32_t{1000 * generation};
  v["MaxHealth"] = 100.0f + static_cast<float>(generation);
  v["LastSeen"] = std::string("2024-05-0") + std::to_string(generation) + " 10:00:00";
  v["Gen" + std::to_string(generation)] = int32_t{generation};
  return v;
}

std::string FileOf(const Settings::Values& values) {
  return Settings::Serialize(values);
}

// ---- basic reads and writes ----

TEST(SettingsValues, ReadsOfMissingKeysGiveTheCallersDefault) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  EXPECT_EQ(store.GetInt("Money"), 0);
  EXPECT_EQ(store.GetInt("Money", 7), 7);
  EXPECT_EQ(store.GetFloat("MaxHealth"), 0.0f);
  EXPECT_EQ(store.GetFloat("MaxHealth", 2.5f), 2.5f);
  EXPECT_EQ(store.GetString("LastSeen"), "");
  EXPECT_EQ(store.GetString("LastSeen", "never"), "never");
  EXPECT_FALSE(store.HasKey("Money"));
  EXPECT_TRUE(capture.lines.empty()) << capture.All();
}

TEST(SettingsValues, AReadOfAnotherTypeGivesTheDefaultAndLeavesTheValue) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.SetInt("i", 5);
  store.SetFloat("f", 1.5f);
  store.SetString("s", "text");

  // Int and float are not converted into each other on a read, even though 5 would fit a float
  // exactly.
  EXPECT_EQ(store.GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(store.GetString("i", "d"), "d");
  EXPECT_EQ(store.GetInt("f", -1), -1);
  EXPECT_EQ(store.GetString("f"), "");
  EXPECT_EQ(store.GetInt("s", -1), -1);
  EXPECT_EQ(store.GetFloat("s"), 0.0f);

  EXPECT_EQ(store.GetInt("i"), 5);
  EXPECT_EQ(store.GetFloat("f"), 1.5f);
  EXPECT_EQ(store.GetString("s"), "text");
  // Reported once per key, not on every frame that reads it.
  EXPECT_EQ(store.GetInt("f", -1), -1);
  // Seven mismatched reads were made, but on three keys: i, f and s.
  EXPECT_EQ(capture.Count(LogLevel::Warn), 3) << capture.All();
}

TEST(SettingsValues, AWriteReplacesValueAndTypeAtOnce) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.SetInt("k", 3);
  EXPECT_EQ(store.GetInt("k"), 3);
  store.SetFloat("k", 0.25f);
  EXPECT_EQ(store.GetFloat("k"), 0.25f);
  EXPECT_EQ(store.GetInt("k", 9), 9);
  store.SetString("k", "x");
  EXPECT_EQ(store.GetString("k"), "x");
  EXPECT_TRUE(store.HasKey("k"));
  // The result tells whether there was something to delete, so the second call on the same key
  // gives false.
  EXPECT_TRUE(store.DeleteKey("k"));
  EXPECT_FALSE(store.DeleteKey("k"));
  EXPECT_FALSE(store.HasKey("k"));
  store.SetInt("a", 1);
  store.SetInt("b", 2);
  store.DeleteAll();
  EXPECT_TRUE(store.values().empty());
}

TEST(SettingsValues, AddIntSaturatesAtBothEnds) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    // Empty means the key does not exist before the add, which must then count from 0.
    std::optional<int32_t> start;
    int32_t delta;
    int32_t expected;
  };
  // Sums that fit are exact even at the extremes: INT32_MAX + INT32_MIN is -1 and must not be
  // clamped. Those that do not fit stop at the nearer end, as in -1 + INT32_MIN, which gives
  // INT32_MIN. Doing the sum in int32_t first would overflow before any clamp could help.
  const Case cases[] = {
      {std::nullopt, 30, 30}, {100, -30000, -29900}, {kMax - 1, 5, kMax}, {kMax, kMax, kMax},
      {kMin + 1, -5, kMin},   {kMin, kMin, kMin},    {-1, kMin, kMin},    {kMax, kMin, -1},
      {kMin, kMax, -1},       {0, kMin, kMin},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    LogCapture capture;
    Settings store(fs, capture.log, kDir);
    if (c.start) store.SetInt("Money", *c.start);
    EXPECT_EQ(store.AddInt("Money", c.delta), c.expected) << c.start.value_or(0) << " + " << c.delta;
    EXPECT_EQ(store.GetInt("Money"), c.expected);
  }
}

TEST(SettingsValues, AddIntOnAFloatKeyCountsFromZero) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.SetFloat("k", 7.5f);
  // The stored 7.5 is neither rounded nor added to: a key of another type reads as the default 0,
  // and the sum replaces the float with an int.
  EXPECT_EQ(store.AddInt("k", 2), 2);
  EXPECT_EQ(store.GetInt("k"), 2);
}

TEST(SettingsValues, BadWritesAreRefusedWithAnErrorAndChangeNothing) {
  // One byte over each limit. The limits themselves must be accepted, which the round trip test
  // further down relies on.
  const std::string longKey(Settings::kMaxKeyBytes + 1, 'k');
  const std::string longText(Settings::kMaxStringBytes + 1, 't');
  struct Case {
    const char* name;
    std::function<void(Settings&)> write;
  };
  // The bad values go to Money, which already holds 42, so a write that clears or retypes the key
  // before checking would show. The UTF-8 rows differ in kind: a two-byte character cut short, an
  // overlong form of '/', and an encoded surrogate (U+D800).
  const std::vector<Case> cases = {
      {"empty key", [](Settings& s) { s.SetInt("", 1); }},
      {"long key int", [&](Settings& s) { s.SetInt(longKey, 1); }},
      {"long key string", [&](Settings& s) { s.SetString(longKey, "x"); }},
      {"key not utf-8", [](Settings& s) { s.SetFloat("Money\xff", 1.0f); }},
      {"long text", [&](Settings& s) { s.SetString("Money", longText); }},
      {"text not utf-8", [](Settings& s) { s.SetString("Money", "caf\xc3"); }},
      {"overlong utf-8", [](Settings& s) { s.SetString("Money", "\xc0\xaf"); }},
      {"surrogate", [](Settings& s) { s.SetString("Money", "\xed\xa0\x80"); }},
      {"nan", [](Settings& s) { s.SetFloat("Money", std::numeric_limits<float>::quiet_NaN()); }},
      {"inf", [](Settings& s) { s.SetFloat("Money", std::numeric_limits<float>::infinity()); }},
      {"-inf", [](Settings& s) { s.SetFloat("Money", -std::numeric_limits<float>::infinity()); }},
      {"add with empty key", [](Settings& s) { s.AddInt("", 1); }},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    LogCapture capture;
    Settings store(fs, capture.log, kDir);
    store.SetInt("Money", 42);
    int writes = 0;
    // Attached after the 42 was stored, so the count covers the refused write only.
    store.SetWriteListener([&](std::string_view, const SettingValue&) { ++writes; });
    c.write(store);
    EXPECT_EQ(capture.Count(LogLevel::Error), 1) << c.name << "\n" << capture.All();
    EXPECT_EQ(writes, 0) << c.name;
    // Still a single entry: the refused key must not have been created either.
    ASSERT_EQ(store.values().size(), 1u) << c.name;
    EXPECT_EQ(store.GetInt("Money"), 42) << c.name;
  }
}

TEST(SettingsValues, TheWriteListenerSeesEveryWriteAlsoUnchangedOnes) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  std::vector<std::pair<std::string, SettingValue>> seen;
  store.SetWriteListener([&](std::string_view key, const SettingValue& v) { seen.emplace_back(key, v); });
  store.SetInt("Money", 5);
  store.SetInt("Money", 5);
  // The listener is given the stored result, clamped to INT32_MAX, not the amount added.
  store.AddInt("Money", std::numeric_limits<int32_t>::max());
  store.SetFloat("MaxHealth", 100.0f);
  store.SetString("LastSeen", "now");
  // Refused for its empty key, so it must be absent from the expected list.
  store.SetString("", "refused");
  const std::vector<std::pair<std::string, SettingValue>> expected = {
      {"Money", int32_t{5}},
      {"Money", int32_t{5}},
      {"Money", std::numeric_limits<int32_t>::max()},
      {"MaxHealth", 100.0f},
      {"LastSeen", std::string("now")},
  };
  EXPECT_EQ(seen, expected);
}

TEST(SettingsValues, AWriteListenerMayWriteItself) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.SetWriteListener([&](std::string_view key, const SettingValue&) {
    // The AddInt inside calls the listener again, this time with the key Writes. Without the test
    // on the key that would go on without end. The store has to be in a consistent state by the
    // time it calls out, as it is changed from within the call.
    if (key == "Money") store.AddInt("Writes", 1);
  });
  store.SetInt("Money", 1);
  store.SetInt("Money", 2);
  EXPECT_EQ(store.GetInt("Money"), 2);
  EXPECT_EQ(store.GetInt("Writes"), 2);
}

// ---- the file ----

TEST(SettingsFile, EveryValueComesBackBitForBit) {
  Settings::Values values;
  values["int max"] = std::numeric_limits<int32_t>::max();
  values["int min"] = std::numeric_limits<int32_t>::min();
  values["zero"] = int32_t{0};
  values["f max"] = FLT_MAX;
  values["f -max"] = -FLT_MAX;
  values["f denormal"] = std::numeric_limits<float>::denorm_min();
  values["f -0"] = -0.0f;
  values["f tenth"] = 0.1f;
  values["f whole"] = 100.0f;
  values["empty"] = std::string();
  values["quotes"] = std::string("a \"b\" \\ c\n\t\r/");
  // The explicit length keeps the NUL and the b; the usual conversion would stop after the a.
  values["nul"] = std::string("a\0b", 3);
  values["control"] = std::string("\x01\x1f\x7f");
  values["unicode"] = std::string("caf\xc3\xa9 \xf0\x9f\x9a\x97");
  // Key and text are both exactly as long as allowed.
  values[std::string(Settings::kMaxKeyBytes, 'K')] = std::string(Settings::kMaxStringBytes, 'v');
  values["key with \"quote\" and \\"] = int32_t{1};

  FakeFileSystem fs;
  LogCapture capture;
  {
    // The inner scope ends this store before the next one is made, so what is compared later can
    // only have come from the files.
    Settings store(fs, capture.log, kDir);
    EXPECT_EQ(store.Load(), SettingsSource::FirstRun);
    for (const auto& [k, v] : values) {
      // Picks the setter that matches the type held. The key is captured by an initialiser because
      // C++17 does not allow a lambda to capture a structured binding directly.
      std::visit(
          [&, &key = k](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, int32_t>) store.SetInt(key, x);
            if constexpr (std::is_same_v<T, float>) store.SetFloat(key, x);
            if constexpr (std::is_same_v<T, std::string>) store.SetString(key, x);
          },
          v);
    }
    ASSERT_TRUE(store.Flush()) << capture.All();
  }
  Settings reloaded(fs, capture.log, kDir);
  EXPECT_EQ(reloaded.Load(), SettingsSource::Main);
  // Compares bits, since -0.0 == 0.0 would hide a lost sign.
  EXPECT_TRUE(SameValues(reloaded.values(), values)) << Describe(reloaded.values());
  EXPECT_EQ(capture.Count(LogLevel::Error), 0) << capture.All();
}

TEST(SettingsFile, AcceptsTheEdgesOfEveryRange) {
  // A float entry may be written as a whole number, while an int entry may not have a fraction.
  // 18446744073709551615 is 2^64 - 1 and rounds to the nearest float, and 1e-50, below the
  // smallest float, becomes 0. Too small is accepted, then, but too large is damage, as the next
  // table shows.
  const std::string text = R"({"version": 1, "values": {
    "a": {"int": 2147483647}, "b": {"int": -2147483648}, "c": {"float": 3},
    "d": {"float": -3.4028234663852886e38}, "e": {"string": "\u00e9\u0000"},
    "f": {"float": 18446744073709551615}, "g": {"float": 1e-50}}})";
  Settings::Values values;
  std::string error;
  ASSERT_TRUE(Settings::Parse(text, values, error)) << error;
  EXPECT_EQ(std::get<int32_t>(values["a"]), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(std::get<int32_t>(values["b"]), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(std::get<float>(values["c"]), 3.0f);
  EXPECT_EQ(std::get<float>(values["d"]), -FLT_MAX);
  // Three bytes: two for the accented letter and one for the escaped NUL, which must not end the
  // string.
  EXPECT_EQ(std::get<std::string>(values["e"]), std::string("\xc3\xa9\0", 3));
  EXPECT_EQ(std::get<float>(values["f"]), 18446744073709551615.0f);
  EXPECT_EQ(std::get<float>(values["g"]), 0.0f);
}

struct BadFile {
  // Appears in the failure messages of the tests that loop over the table.
  const char* name;
  std::string bytes;
};

std::vector<BadFile> BadFiles() {
  const std::string good = FileOf(Sample(1));
  // Wraps one entry in an otherwise correct file, so that the entry is what gets refused.
  auto entry = [](const std::string& body) { return R"({"version": 1, "values": {)" + body + "}}"; };
  // One damaged value condemns the whole file; there is no loading of the good part. The deeply
  // nested rows would exhaust the stack of a parser that recurses without a limit. The last row is
  // well-formed JSON padded with spaces, so only the size cap can refuse it.
  std::vector<BadFile> cases = {
      {"empty", ""},
      {"garbage", "\x89PNG\r\n\x1a\n not a settings file"},
      {"nul bytes", std::string(64, '\0')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"truncated by one", good.substr(0, good.size() - 3)},
      {"trailing garbage", good + "x"},
      {"array", "[1, 2, 3]"},
      {"number", "42"},
      {"no values", R"({"version": 1})"},
      {"no version", R"({"values": {}})"},
      {"future version", R"({"version": 2, "values": {}})"},
      {"float version", R"({"version": 1.0, "values": {}})"},
      {"unknown field", R"({"version": 1, "values": {}, "extra": 1})"},
      {"values twice", R"({"version": 1, "values": {}, "values": {}})"},
      {"values is array", R"({"version": 1, "values": []})"},
      {"untyped entry", entry(R"("Money": 5)")},
      {"empty entry", entry(R"("Money": {})")},
      {"two types", entry(R"("Money": {"int": 5, "float": 1.0})")},
      {"unknown type", entry(R"("Money": {"long": 5})")},
      {"int as text", entry(R"("Money": {"int": "5"})")},
      {"int with fraction", entry(R"("Money": {"int": 5.5})")},
      {"int as float", entry(R"("Money": {"int": 5.0})")},
      {"int null", entry(R"("Money": {"int": null})")},
      {"int bool", entry(R"("Money": {"int": true})")},
      {"float as text", entry(R"("h": {"float": "1.0"})")},
      {"string as number", entry(R"("d": {"string": 5})")},
      {"nested entry", entry(R"("Money": {"int": {"int": 5}})")},
      {"int just over", entry(R"("Money": {"int": 2147483648})")},
      {"int just under", entry(R"("Money": {"int": -2147483649})")},
      {"int huge", entry(R"("Money": {"int": 99999999999999999999})")},
      {"int huge negative", entry(R"("Money": {"int": -99999999999999999999})")},
      {"int 1e400", entry(R"("Money": {"int": 1e400})")},
      {"float 1e400", entry(R"("h": {"float": 1e400})")},
      {"float -1e400", entry(R"("h": {"float": -1e400})")},
      {"float over float range", entry(R"("h": {"float": 3.5e38})")},
      {"NaN literal", entry(R"("h": {"float": NaN})")},
      {"Infinity literal", entry(R"("h": {"float": Infinity})")},
      {"duplicate key", entry(R"("Money": {"int": 1}, "Money": {"int": 2})")},
      {"empty key", entry(R"("": {"int": 1})")},
      {"long key", entry("\"" + std::string(Settings::kMaxKeyBytes + 1, 'k') + R"(": {"int": 1})")},
      {"long string",
       entry(R"("d": {"string": ")" + std::string(Settings::kMaxStringBytes + 1, 's') + "\"}")},
      {"bad utf-8", entry("\"d\": {\"string\": \"\xff\xfe\"}")},
      {"lone surrogate escape", entry(R"("d": {"string": "\ud800"})")},
      {"deep nesting", std::string(200000, '[') + std::string(200000, ']')},
      {"deep nesting in entry", entry(R"("Money": )" + std::string(100000, '{'))},
      {"over 4 MiB", entry(R"("d": {"string": "x"})") + std::string(Settings::kMaxFileBytes, ' ')},
  };
  return cases;
}

TEST(SettingsFile, ADamagedMainFileFallsBackToTheBackup) {
  const Settings::Values backup = Sample(1);
  for (const BadFile& bad : BadFiles()) {
    FakeFileSystem fs;
    fs.Put(kMain, bad.bytes);
    fs.Put(kBackup, FileOf(backup));
    LogCapture capture;
    Settings store(fs, capture.log, kDir);
    // The source tells the caller which file the values came from. Comparing the values too makes
    // sure nothing was left over from the part of the bad file that could be read.
    EXPECT_EQ(store.Load(), SettingsSource::Backup) << bad.name;
    EXPECT_TRUE(SameValues(store.values(), backup)) << bad.name << ": " << Describe(store.values());
    EXPECT_GE(capture.Count(LogLevel::Error), 1) << bad.name;
  }
}

TEST(SettingsFile, ADamagedMainFileWithoutBackupGivesAnEmptyStore) {
  for (const BadFile& bad : BadFiles()) {
    FakeFileSystem fs;
    fs.Put(kMain, bad.bytes);
    LogCapture capture;
    Settings store(fs, capture.log, kDir);
    // Load replaces the contents even when it finds nothing usable, so this key must be gone
    // afterwards.
    store.SetInt("before load", 1);
    // Empty and not FirstRun: a file was there, but nothing could be taken from it.
    EXPECT_EQ(store.Load(), SettingsSource::Empty) << bad.name;
    EXPECT_TRUE(store.values().empty()) << bad.name << ": " << Describe(store.values());
    EXPECT_GE(capture.Count(LogLevel::Error), 1) << bad.name;
    // The error line names the damage, shortly and in plain text, whatever bytes the file held.
    for (const auto& [level, text] : capture.lines) {
      EXPECT_LT(text.size(), 600u) << bad.name;
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
          << bad.name << ": " << text;
    }
  }
}

TEST(SettingsFile, BothFilesDamagedGivesAnEmptyStore) {
  FakeFileSystem fs;
  fs.Put(kMain, "{");
  fs.Put(kBackup, "}");
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  EXPECT_EQ(store.Load(), SettingsSource::Empty);
  EXPECT_TRUE(store.values().empty());
  // At least one error for each of the two files.
  EXPECT_GE(capture.Count(LogLevel::Error), 2) << capture.All();
}

TEST(SettingsFile, NoFilesIsAFirstRunWithAnInfoLine) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  EXPECT_EQ(store.Load(), SettingsSource::FirstRun);
  EXPECT_TRUE(store.values().empty());
  EXPECT_EQ(capture.Count(LogLevel::Info), 1) << capture.All();
  EXPECT_EQ(capture.Count(LogLevel::Warn) + capture.Count(LogLevel::Error), 0) << capture.All();
}

TEST(SettingsFile, AMissingMainFileWithABackupLoadsTheBackup) {
  FakeFileSystem fs;
  fs.Put(kBackup, FileOf(Sample(2)));
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  EXPECT_EQ(store.Load(), SettingsSource::Backup);
  EXPECT_TRUE(SameValues(store.values(), Sample(2)));
  // A missing main file is a warning, where a damaged one is an error.
  EXPECT_EQ(capture.Count(LogLevel::Warn), 1) << capture.All();
}

TEST(SettingsFile, ABadMainFileNeverReachesTheBackupSlot) {
  FakeFileSystem fs;
  fs.Put(kMain, "{\"version\": 1, \"values\": {\"Money\": {\"int\": 1e400}}}");
  const std::string goodBackup = FileOf(Sample(1));
  fs.Put(kBackup, goodBackup);
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  ASSERT_EQ(store.Load(), SettingsSource::Backup);

  store.SetInt("Money", 2);
  ASSERT_TRUE(store.Flush());
  // The flush normally moves the old main file into the backup slot. Here that file was found bad
  // at load, and rotating it would have destroyed the only good copy.
  EXPECT_EQ(fs.File(kBackup), goodBackup);
  const std::string firstFlush = fs.File(kMain).value_or("");
  EXPECT_EQ(ParseFile(fs, kMain).value().at("Money"), SettingValue(int32_t{2}));

  // From now on the main file is our own good one and rotates as usual.
  store.SetInt("Money", 3);
  ASSERT_TRUE(store.Flush());
  // The second flush rotates: the backup now has the very bytes the first one wrote, with Money at
  // 2.
  EXPECT_EQ(fs.File(kBackup), firstFlush);
  EXPECT_FALSE(fs.File(kTmp).has_value());
}

TEST(SettingsFile, AStoreTooLargeForTheFileIsNotWritten) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.Load();
  store.SetInt("Money", 1);
  ASSERT_TRUE(store.Flush());
  const auto before = fs.Files();
  const std::string big(Settings::kMaxStringBytes, 'x');
  // Runs floor(file cap / string cap) + 1 times, so the texts alone add up to more than the file
  // may hold.
  for (int i = 0; i * Settings::kMaxStringBytes <= Settings::kMaxFileBytes; ++i) {
    store.SetString("big" + std::to_string(i), big);
  }
  EXPECT_FALSE(store.Flush());
  // Comparing all files also shows that no temporary file was left and that main and backup were
  // not rotated before the size was found to be too large.
  EXPECT_EQ(fs.Files(), before);
  EXPECT_GE(capture.Count(LogLevel::Error), 1);
  // The values stay in memory, so the store can still be flushed after something has been deleted.
  EXPECT_EQ(store.GetString("big0"), big);
}

// ---- flushing ----

TEST(SettingsFlush, TheFlushListenerFiresOncePerGoodFlush) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.Load();
  int flushes = 0;
  store.SetFlushListener([&] { ++flushes; });
  store.SetInt("Money", 1);
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(flushes, 1);
  // An unchanged store goes through a whole flush again, which other tests use to get the current
  // values into the backup as well.
  EXPECT_TRUE(store.Flush());  // nothing changed: still a flush
  EXPECT_EQ(flushes, 2);

  // Three more calls are let through. A flush needs at least seven, as the next test asserts, so
  // this one stops partway.
  fs.allowedSteps = fs.steps + 3;
  store.SetInt("Money", 2);
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(flushes, 2);
  EXPECT_EQ(capture.Count(LogLevel::Error), 1) << capture.All();
}

TEST(SettingsFlush, AFailedFlushKeepsMemoryAndALaterFlushRetries) {
  // Cut at each step of a flush in turn; with the power back on, the same store's next flush
  // must land everything, and the files must hold it.
  FakeFileSystem probe;
  LogCapture probeLog;
  Settings probeStore(probe, probeLog.log, kDir);
  probeStore.Load();
  probeStore.SetInt("Money", 1);
  ASSERT_TRUE(probeStore.Flush());
  const int before = probe.steps;
  // The second flush is the one measured, because the first had no main file to rotate and may
  // take fewer steps.
  ASSERT_TRUE(probeStore.Flush());
  const int stepsPerFlush = probe.steps - before;
  // Guards the loop below: if an unchanged store skipped its work, the count would drop and few or
  // no cuts would be tried.
  ASSERT_GE(stepsPerFlush, 7);

  // Stops one short of the full count, so every round really interrupts the flush. This relies on
  // the number of steps not depending on the values written.
  for (int cut = 0; cut < stepsPerFlush; ++cut) {
    FakeFileSystem fs;
    LogCapture capture;
    Settings store(fs, capture.log, kDir);
    store.Load();
    store.SetInt("Money", 1);
    ASSERT_TRUE(store.Flush());
    store.SetInt("Money", 2);
    store.SetString("LastSeen", "later");
    fs.allowedSteps = fs.steps + cut;
    EXPECT_FALSE(store.Flush()) << "cut after " << cut;
    EXPECT_EQ(store.GetInt("Money"), 2);
    EXPECT_EQ(store.GetString("LastSeen"), "later");

    // The same store object carries on with whatever the interrupted flush left behind: a
    // temporary file, or a main file already moved to the backup slot.
    fs.Restore();
    ASSERT_TRUE(store.Flush()) << "cut after " << cut << "\n" << capture.All();
    // Shows that the retry was durable and not merely visible.
    fs.PowerLoss();
    EXPECT_TRUE(SameValues(LoadFrom(fs.Files()), store.values())) << "cut after " << cut;
    ASSERT_TRUE(ParseFile(fs, kBackup).has_value()) << "cut after " << cut;
  }
}

TEST(SettingsFlush, AMainFileDeletedBehindTheStoresBackIsReplacedAndTheBackupKept) {
  FakeFileSystem fs;
  fs.Put(kMain, FileOf(Sample(1)));
  fs.Put(kBackup, FileOf(Sample(0)));
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  ASSERT_EQ(store.Load(), SettingsSource::Main);
  fs.Remove(kMain);
  store.SetInt("Money", 77);
  // The first try may find the main file gone; by the second the store knows it is.
  store.Flush();
  EXPECT_TRUE(store.Flush()) << capture.All();
  fs.PowerLoss();
  EXPECT_TRUE(SameValues(LoadFrom(fs.Files()), store.values()));
  // With no main file there was nothing to rotate, so the older backup has to stay as it was
  // instead of being dropped.
  EXPECT_EQ(fs.File(kBackup), FileOf(Sample(0)));
}

// A file that is there but cannot be read may hold the only copy of the player's progress, so
// it is never replaced, nor rotated over: the run goes on with what could be read, and its
// flushes fail without touching the files, said in one error line for the run. On disk this
// is a file without read permission; the tests run as root, who reads anything, so the fake
// plays it.
TEST(SettingsFlush, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string s0 = FileOf(Sample(0));
  const std::string s1 = FileOf(Sample(1));
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;
    SettingsSource source;
    Settings::Values loaded;
  };
  // The source follows from what could be read: a good backup stands in for an unreadable main
  // file, and otherwise the result is Empty. In no row does it count as a first run, since that
  // would allow the file to be replaced.
  const Case cases[] = {
      {"main unreadable, good backup",
       {{kMain, s1}, {kBackup, s0}},
       {kMain},
       SettingsSource::Backup,
       Sample(0)},
      {"main unreadable, no backup", {{kMain, s1}}, {kMain}, SettingsSource::Empty, {}},
      {"good main, backup unreadable",
       {{kMain, s1}, {kBackup, s0}},
       {kBackup},
       SettingsSource::Main,
       Sample(1)},
      {"damaged main, backup unreadable",
       {{kMain, "{"}, {kBackup, s0}},
       {kBackup},
       SettingsSource::Empty,
       {}},
      {"both unreadable", {{kMain, s1}, {kBackup, s0}}, {kMain, kBackup}, SettingsSource::Empty, {}},
  };
  for (const Case& c : cases) {
    FakeFileSystem fs;
    fs.PutAll(c.files);
    fs.unreadable = c.unreadable;
    // Two starts: the first must not replace the file, the second must not rotate over it.
    for (int run = 1; run <= 2; ++run) {
      const std::string where = std::string(c.name) + ", run " + std::to_string(run);
      LogCapture capture;
      Settings store(fs, capture.log, kDir);
      EXPECT_EQ(store.Load(), c.source) << where;
      EXPECT_TRUE(SameValues(store.values(), c.loaded)) << where << ": " << Describe(store.values());
      // Taken after the load, so the error that the flushes add can be counted by itself.
      const int loadErrors = capture.Count(LogLevel::Error);
      EXPECT_GE(loadErrors, 1) << where;
      // A real change, so the flushes have something to lose by failing.
      store.SetInt("Money", 5 + run);
      for (int flush = 0; flush < 3; ++flush) EXPECT_FALSE(store.Flush()) << where;
      EXPECT_EQ(capture.Count(LogLevel::Error), loadErrors + 1) << where << "\n" << capture.All();
      // Equality of the whole map means no byte changed, nothing was renamed and no temporary file
      // stayed behind.
      EXPECT_EQ(fs.Files(), c.files) << where;
    }
  }
}

TEST(SettingsFlush, ARepeatedFailureIsReportedOnceUntilAFlushSucceeds) {
  FakeFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  store.Load();
  store.SetInt("Money", 1);
  ASSERT_TRUE(store.Flush());

  // The limit equals the steps already made, so the very next changing call fails.
  fs.allowedSteps = fs.steps;  // a disk that refuses every change from now on
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(store.Flush());
  EXPECT_EQ(capture.Count(LogLevel::Error), 1) << capture.All();

  // Another cause is news and is reported, once, too.
  const std::string big(Settings::kMaxStringBytes, 'x');
  // Makes the store too large while the disk is still refusing changes, so the reason for the
  // failure changes without a good flush in between.
  for (int i = 0; i * Settings::kMaxStringBytes <= Settings::kMaxFileBytes; ++i) {
    store.SetString("big" + std::to_string(i), big);
  }
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(store.Flush());
  EXPECT_EQ(capture.Count(LogLevel::Error), 2) << capture.All();

  // After a flush that worked, the first failure is reported again.
  store.DeleteAll();
  // The large strings have to go first, as the store would otherwise still be over the cap once
  // the disk works again.
  store.SetInt("Money", 2);
  fs.Restore();
  ASSERT_TRUE(store.Flush());
  // The good flush in between makes the same failure news again, which brings the count from 2 to
  // 3.
  fs.allowedSteps = fs.steps;
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(store.Flush());
  EXPECT_EQ(capture.Count(LogLevel::Error), 3) << capture.All();
}

// What is on disk before the flush that gets cut.
struct DiskState {
  const char* name;
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> links = {};  // planted symbolic links, by name: their targets
};

// A file outside the data folder that a planted link points at: a good store, so that reading
// it through the link would show, as would writing to it.
const std::string kVictim = "/elsewhere/victim";
// Runs while globals are being set up, before main, so Serialize must not depend on an object that
// another source file initialises at run time.
const std::string kVictimBytes = Settings::Serialize({{"Victim", int32_t{1}}});

FakeFileSystem DiskOf(const DiskState& disk) {
  FakeFileSystem fs;
  fs.PutAll(disk.files);
  // Links go in after the files, so a link planted at a name that also has a file takes its place.
  for (const auto& [path, target] : disk.links) fs.PutLink(path, target);
  fs.Put(kVictim, kVictimBytes);
  return fs;
}

TEST(SettingsFlush, AMainFileSwappedForALinkAfterTheLoadIsReplacedNotKeptAsTheBackup) {
  FakeFileSystem fs;
  fs.Put(kMain, FileOf(Sample(1)));
  fs.Put(kBackup, FileOf(Sample(0)));
  fs.Put(kVictim, kVictimBytes);
  LogCapture capture;
  Settings store(fs, capture.log, kDir);
  ASSERT_EQ(store.Load(), SettingsSource::Main);
  fs.Remove(kMain);
  // The load saw a good main file, so a store that trusts that memory would now rotate the link
  // into the backup slot. It has to look at the name again when it flushes.
  fs.PutLink(kMain, kVictim);
  store.SetInt("Money", 5);
  ASSERT_TRUE(store.Flush()) << capture.All();
  EXPECT_FALSE(fs.IsLink(kMain));
  EXPECT_EQ(ParseFile(fs, kMain).value().at("Money"), SettingValue(int32_t{5}));
  EXPECT_FALSE(fs.IsLink(kBackup));
  // Stays at the older generation: the real main file was removed and the link must not take its
  // turn.
  EXPECT_EQ(fs.File(kBackup), FileOf(Sample(0)));
  EXPECT_EQ(fs.File(kVictim), kVictimBytes);
}

std::vector<DiskState> DiskStates() {
  const std::string s0 = FileOf(Sample(0));
  const std::string s1 = FileOf(Sample(1));
  // Between them the rows give main, backup and temporary file as good, damaged, missing or a
  // link, though not in every combination. The loop below cuts a flush at each step from every
  // row, so a new row costs about a dozen short runs.
  return {
      {"first run", {}},
      {"main and backup", {{kMain, s1}, {kBackup, s0}}},
      {"main only", {{kMain, s1}}},
      {"damaged main, good backup", {{kMain, s1.substr(0, 20)}, {kBackup, s0}}},
      {"no main, good backup", {{kBackup, s1}}},
      {"good main, damaged backup", {{kMain, s1}, {kBackup, "garbage"}}},
      {"leftover temporary file", {{kMain, s1}, {kBackup, s0}, {kTmp, s1.substr(0, 10)}}},
      {"temporary file is a link", {{kMain, s1}, {kBackup, s0}}, {{kTmp, kVictim}}},
      {"main is a link, good backup", {{kBackup, s0}}, {{kMain, kVictim}}},
      {"main is a dangling link, good backup", {{kBackup, s0}}, {{kMain, "/elsewhere/none"}}},
      {"main is a link, no backup", {}, {{kMain, kVictim}}},
      {"good main, backup is a link", {{kMain, s1}}, {{kBackup, kVictim}}},
  };
}

TEST(SettingsFlush, ACutFlushLeavesTheOldStoreOrTheNewOneNeverAMix) {
  for (const DiskState& disk : DiskStates()) {
    // How many steps an uncut flush takes from this state.
    int total;
    {
      FakeFileSystem fs = DiskOf(disk);
      LogCapture capture;
      Settings store(fs, capture.log, kDir);
      store.Load();
      // Load does not have to be free of steps, so the count starts only now.
      fs.steps = 0;
      ASSERT_TRUE(store.Flush()) << disk.name;
      // Measured with the values as loaded, while the loop below changes some first. The two agree
      // as long as the number of steps does not depend on the contents.
      total = fs.steps;
    }
    // What an app would have found without the flush. For a damaged main file that is the backup,
    // and with nothing usable it is the empty store.
    const Settings::Values oldStore = LoadFrom(DiskOf(disk));
    EXPECT_EQ(oldStore.count("Victim"), 0u) << disk.name << ": read through a link";
    Settings::Values ignored;
    std::string ignoredError;
    // A link in the backup slot does not count, as `files` lists ordinary files only.
    const bool backupWasGood =
        disk.files.count(kBackup) && Settings::Parse(disk.files.at(kBackup), ignored, ignoredError);

    // The last round lets all steps through, so it is a power loss right after a complete flush.
    for (int cut = 0; cut <= total; ++cut) {
      const std::string where = std::string(disk.name) + ", power lost after step " + std::to_string(cut);
      FakeFileSystem fs = DiskOf(disk);
      LogCapture capture;
      Settings store(fs, capture.log, kDir);
      store.Load();
      // The new store changes, adds, retypes and drops values, so a mix would show.
      store.AddInt("Money", 7);
      store.SetString("LastSeen", "new date");
      store.SetInt("MaxHealth", 5);
      // Only the rows that load Sample(1) have this key; for the others the call does nothing.
      store.DeleteKey("Gen1");
      store.SetFloat("New", 0.5f);
      const Settings::Values newStore = store.values();
      fs.steps = 0;
      // With steps at 0 this is exactly the number of changing calls the flush may make.
      fs.allowedSteps = cut;
      const bool flushed = store.Flush();
      // Works both ways: an interrupted flush must not claim success, and the last step must be
      // one the result depends on.
      EXPECT_EQ(flushed, cut >= total) << where;

      // The power goes (also right after a flush that succeeded); a fresh app starts.
      fs.PowerLoss();
      const Settings::Values reloaded = LoadFrom(fs);
      const bool isOld = SameValues(reloaded, oldStore);
      const bool isNew = SameValues(reloaded, newStore);
      EXPECT_TRUE(isOld || isNew) << where << ": " << Describe(reloaded);
      // After a failed flush either store is acceptable, since the cut may have come after the new
      // file was in place. After a true result only the new one is.
      if (flushed) {
        EXPECT_TRUE(isNew) << where << ": " << Describe(reloaded);
      }

      // The backup slot only ever holds a good store (or the damaged one it had, untouched).
      if (const auto backup = fs.File(kBackup)) {
        // The one accepted damaged backup is the one the disk began with, byte for byte.
        const bool untouched = disk.files.count(kBackup) && *backup == disk.files.at(kBackup);
        EXPECT_TRUE(ParseFile(fs, kBackup).has_value() || untouched) << where;
      }
      if (backupWasGood) {
        EXPECT_TRUE(ParseFile(fs, kBackup).has_value()) << where;
      }
      // Nothing is written through a planted link, and no link moves into the store's names.
      EXPECT_EQ(fs.File(kVictim), kVictimBytes) << where;
      EXPECT_FALSE(fs.File("/elsewhere/none").has_value()) << where;
      for (const std::string& name : {kMain, kBackup}) {
        if (fs.IsLink(name)) {
          // A link still present must be the one planted at that very name. Had one been moved
          // from the main name to the backup, links.at would throw for the missing entry and the
          // test would fail.
          EXPECT_EQ(fs.Files().at(name), "-> " + disk.links.at(name)) << where << ": " << name;
        }
      }

      // And the restarted app's own flushes work from whatever was left, durably.
      LogCapture afterLog;
      Settings restarted(fs, afterLog.log, kDir);
      restarted.Load();
      restarted.SetInt("Restarted", 1);
      ASSERT_TRUE(restarted.Flush()) << where;
      // The second flush rotates the first one's main file, so the backup must hold a good store
      // now even where it began damaged, missing or as a link.
      ASSERT_TRUE(restarted.Flush()) << where;
      fs.PowerLoss();
      EXPECT_TRUE(SameValues(LoadFrom(fs), restarted.values())) << where;
      EXPECT_TRUE(ParseFile(fs, kBackup).has_value()) << where;
      // Whatever temporary file the interrupted flush left must not block the next one, nor stay
      // behind.
      EXPECT_FALSE(fs.File(kTmp).has_value()) << where;
      EXPECT_FALSE(fs.IsLink(kMain) || fs.IsLink(kBackup) || fs.IsLink(kTmp)) << where;
      EXPECT_EQ(fs.File(kVictim), kVictimBytes) << where;
    }
  }
}

// ---- the real file system ----

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lawless-settings-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs a writable buffer of its own. If it fails the
    // path stays empty, and the tests assert on that before they use it.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from inside a destructor. Keep a TempDir as a plain local: a copy would remove the
    // same folder when it goes.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  // A missing file reads as an empty string, the same as an empty one. Comparing with known
  // contents tells them apart, comparing with "" does not.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SettingsPosixFileSystem, FlushesAndReloadsThroughRealFiles) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string dir = tmp.path() + "/data/lawless";  // created on the first flush
  PosixFileSystem fs;
  LogCapture capture;
  {
    Settings store(fs, capture.log, dir);
    EXPECT_EQ(store.Load(), SettingsSource::FirstRun);
    store.SetInt("Money", 5);
    store.SetFloat("MaxHealth", 100.0f);
    ASSERT_TRUE(store.Flush()) << capture.All();
    const std::string first = ReadAll(store.mainPath());
    store.SetString("LastSeen", "2024-05-01 10:00:00");
    ASSERT_TRUE(store.Flush()) << capture.All();
    // The backup is the earlier main file byte for byte, not a second serialisation of the current
    // values.
    EXPECT_EQ(ReadAll(store.backupPath()), first);
    EXPECT_FALSE(std::filesystem::exists(store.mainPath() + ".tmp"));
  }
  Settings reloaded(fs, capture.log, dir);
  EXPECT_EQ(reloaded.Load(), SettingsSource::Main);
  EXPECT_EQ(reloaded.GetInt("Money"), 5);
  EXPECT_EQ(reloaded.GetFloat("MaxHealth"), 100.0f);
  EXPECT_EQ(reloaded.GetString("LastSeen"), "2024-05-01 10:00:00");
  EXPECT_EQ(capture.Count(LogLevel::Error), 0) << capture.All();
}

TEST(SettingsPosixFileSystem, ReadFileRefusesWhatIsNotASmallRegularFile) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string small = tmp.path() + "/small";
  const std::string big = tmp.path() + "/big";
  const std::string folder = tmp.path() + "/folder";
  const std::string fifo = tmp.path() + "/fifo";
  std::ofstream(small) << "12345";
  // One byte more than the cap of 100 used below.
  std::ofstream(big) << std::string(101, 'b');
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // a pipe with no writer must not block the read

  PosixFileSystem fs;
  struct Case {
    std::string path;
    std::size_t cap;
    ReadStatus status;
  };
  // The cap is inclusive: five bytes pass at 5 and are too large at 4. The last row goes through a
  // regular file as if it were a folder and must be Error, not Missing. The difference matters
  // because a missing file may be created, while one that cannot be read must be left alone.
  const Case cases[] = {
      {small, 100, ReadStatus::Ok},
      {small, 5, ReadStatus::Ok},
      {small, 4, ReadStatus::TooLarge},
      {big, 100, ReadStatus::TooLarge},
      {tmp.path() + "/none", 100, ReadStatus::Missing},
      {folder, 100, ReadStatus::Error},
      {fifo, 100, ReadStatus::Error},
      {small + "/below", 100, ReadStatus::Error},
  };
  for (const Case& c : cases) {
    const ReadResult r = fs.ReadFile(c.path, c.cap);
    EXPECT_EQ(r.status, c.status) << c.path << " cap " << c.cap << ": " << r.error;
    if (r.status == ReadStatus::Ok) {
      EXPECT_EQ(r.bytes, "12345");
    } else {
      EXPECT_TRUE(r.bytes.empty());
      EXPECT_FALSE(r.error.empty());
    }
  }
}

TEST(SettingsPosixFileSystem, AFileInTheWayOfTheFolderFailsTheFlushWithALogLine) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  PosixFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, tmp.path() + "/blocker/lawless");
  EXPECT_EQ(store.Load(), SettingsSource::FirstRun);
  // Put in the way only after the load. Had it been there before, the reads would have run into a
  // file used as a folder, which is an error and not a first run.
  std::ofstream(tmp.path() + "/blocker") << "x";
  store.SetInt("Money", 1);
  EXPECT_FALSE(store.Flush());
  EXPECT_EQ(capture.Count(LogLevel::Error), 1) << capture.All();
  EXPECT_EQ(store.GetInt("Money"), 1);
}

TEST(SettingsPosixFileSystem, AnOversizedFileOnDiskIsRefusedForTheBackup) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  PosixFileSystem fs;
  LogCapture capture;
  {
    Settings store(fs, capture.log, tmp.path());
    store.Load();
    store.SetInt("Money", 9);
    ASSERT_TRUE(store.Flush());
    ASSERT_TRUE(store.Flush());  // now the backup holds the 9 too
  }
  // Trailing spaces leave the JSON well-formed, so only the size cap can turn the file down.
  std::ofstream(tmp.path() + "/settings.json", std::ios::app) << std::string(Settings::kMaxFileBytes, ' ');
  Settings reloaded(fs, capture.log, tmp.path());
  EXPECT_EQ(reloaded.Load(), SettingsSource::Backup);
  EXPECT_EQ(reloaded.GetInt("Money"), 9);
  EXPECT_GE(capture.Count(LogLevel::Error), 1);
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the name itself, so a link to a regular file gives false here. So does
  // a missing file.
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::regular;
}

// A good main file (Money 2) and backup (Money 1) in `dir`, written by the store itself.
void WriteTwoGenerations(const std::string& dir) {
  PosixFileSystem fs;
  LogCapture capture;
  Settings store(fs, capture.log, dir);
  store.Load();
  store.SetInt("Money", 1);
  // Writes Money 1 as the main file; the flush after the next change moves it to the backup and
  // puts Money 2 in its place. The results are not checked here, but the callers load the files
  // and would notice.
  store.Flush();
  store.SetInt("Money", 2);
  store.Flush();
}

// Someone who can write to the data folder plants a link at one of the store's names, to a
// file of theirs (or to where they want one made). The store never writes through a link,
// never reads its settings through one, and never moves one into the main or backup slot.
TEST(SettingsPosixFileSystem, APlantedLinkIsNeitherWrittenThroughNorPutInPlaceOfTheStore) {
  struct Case {
    const char* name;
    const char* at;  // the store's file the link takes the place of
    bool targetExists;
    SettingsSource source;
    int32_t money;  // what the store loads
  };
  // A link is treated as if the file it replaces could not be used: at the main name the backup's
  // 1 is loaded, at the backup or temporary name the main file's 2.
  const Case cases[] = {
      {"temporary file", "settings.json.tmp", true, SettingsSource::Main, 2},
      {"temporary file, dangling", "settings.json.tmp", false, SettingsSource::Main, 2},
      {"main file", "settings.json", true, SettingsSource::Backup, 1},
      {"main file, dangling", "settings.json", false, SettingsSource::Backup, 1},
      {"backup", "settings.json.bak", true, SettingsSource::Main, 2},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path() + "/data";
    const std::string victim = tmp.path() + "/victim";
    // The target is itself a good settings file, so a store reading through the link would show.
    const std::string victimBytes = FileOf({{"Victim", int32_t{1}}});
    WriteTwoGenerations(dir);
    if (c.targetExists) std::ofstream(victim, std::ios::binary) << victimBytes;
    const std::string link = dir + "/" + c.at;
    // create_symlink fails if the name exists, so the store's file goes first. For the temporary
    // name there is normally nothing to remove, which is not an error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(victim, link);

    PosixFileSystem fs;
    LogCapture capture;
    {
      Settings store(fs, capture.log, dir);
      EXPECT_EQ(store.Load(), c.source) << c.name << "\n" << capture.All();
      EXPECT_EQ(store.GetInt("Money"), c.money) << c.name;
      EXPECT_FALSE(store.HasKey("Victim")) << c.name;
      // Two flushes, so that the second one rotates what the first one wrote. Both slots must be
      // ordinary files after the first already, whichever of them the link had taken.
      for (const int32_t money : {10, 11}) {
        store.SetInt("Money", money);
        EXPECT_TRUE(store.Flush()) << c.name << "\n" << capture.All();
        for (const char* name : {"settings.json", "settings.json.bak"}) {
          EXPECT_TRUE(IsRegularFile(dir + "/" + name)) << c.name << ": " << name << " after a flush";
        }
      }
    }
    if (c.targetExists) {
      EXPECT_EQ(ReadAll(victim), victimBytes) << c.name;
    } else {
      // A write through the dangling link would have created its target.
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(victim))) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/settings.json.tmp")))
        << c.name;
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/settings.json").c_str(), &st), 0) << c.name;
    // The mask takes the group and other bits: 0600 leaves 0 and passes, 0644 leaves 044 and
    // fails.
    EXPECT_EQ(st.st_mode & 077, 0u) << c.name << ": the store is the player's own";

    Settings reloaded(fs, capture.log, dir);
    EXPECT_EQ(reloaded.Load(), SettingsSource::Main) << c.name;
    EXPECT_EQ(reloaded.GetInt("Money"), 11) << c.name;
    Settings::Values backup;
    std::string error;
    ASSERT_TRUE(Settings::Parse(ReadAll(dir + "/settings.json.bak"), backup, error))
        << c.name << ": " << error;
    // One flush behind the main file, which shows that rotation went on as usual once the link was
    // gone.
    EXPECT_EQ(backup.at("Money"), SettingValue(int32_t{10})) << c.name;
  }
}

// A folder where a store file should be cannot be read, so it is left alone like any file that
// cannot be read; the flushes that fail on it say so once, not once a flush.
TEST(SettingsPosixFileSystem, AFolderInPlaceOfAStoreFileIsLeftAloneAndReportedOnce) {
  struct Case {
    const char* at;
    SettingsSource source;
    int32_t money;
  };
  const Case cases[] = {
      {"settings.json", SettingsSource::Backup, 1},
      {"settings.json.bak", SettingsSource::Main, 2},
      {"settings.json.tmp", SettingsSource::Main, 2},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path() + "/data";
    WriteTwoGenerations(dir);
    const std::string folder = dir + "/" + c.at;
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    // Gives the folder contents, so a plain remove cannot delete it, and the text checked at the
    // end shows that nothing else cleared it.
    std::ofstream(folder + "/inside") << "kept";
    std::map<std::string, std::string> before;
    for (const char* name : {"settings.json", "settings.json.bak"}) {
      // Only the files still in place are recorded. The slot taken by the folder is checked
      // through the file inside it.
      if (IsRegularFile(dir + "/" + name)) before[name] = ReadAll(dir + "/" + name);
    }

    PosixFileSystem fs;
    LogCapture capture;
    Settings store(fs, capture.log, dir);
    EXPECT_EQ(store.Load(), c.source) << c.at;
    EXPECT_EQ(store.GetInt("Money"), c.money) << c.at;
    const int loadErrors = capture.Count(LogLevel::Error);
    store.SetInt("Money", 10);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(store.Flush()) << c.at;
    // Four failed flushes with the same cause add one line to those from the load.
    EXPECT_EQ(capture.Count(LogLevel::Error), loadErrors + 1) << c.at << "\n" << capture.All();

    EXPECT_EQ(ReadAll(folder + "/inside"), "kept") << c.at;
    for (const auto& [name, bytes] : before)
      EXPECT_EQ(ReadAll(dir + "/" + name), bytes) << c.at << ": " << name;
    // In the temporary file's own row the folder occupies that name, so it has to exist there; in
    // the other rows the failed flushes must clean up after themselves.
    if (std::string(c.at) != "settings.json.tmp") {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/settings.json.tmp")))
          << c.at;
    }
  }
}

}  // namespace
}  // namespace lw
