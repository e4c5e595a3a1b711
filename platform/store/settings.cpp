#include "platform/store/settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace lw {

namespace {

constexpr const char* kMainName = "settings.json";
constexpr const char* kBackupSuffix = ".bak";
constexpr const char* kTmpSuffix = ".tmp";
// Log lines name the files within "the data folder", never its path: the trace of a replay must
// be the same on every machine (the app tells the console where the folder is).
constexpr const char* kBackupName = "settings.json.bak";  // kMainName + kBackupSuffix
constexpr std::size_t kMaxErrorText = 240;

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF): the same rule the JSON
// reader applies, so everything the store accepts comes back from its file unchanged.
bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// A key or text from a file or a caller, fit for a log line: short, control bytes escaped.
std::string Printable(std::string_view s) {
  constexpr std::size_t kShown = 48;
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  if (s.size() > kShown) out += fmt::format("... ({} bytes)", s.size());
  return out;
}

// A reason for a log line: bounded, and plain ASCII even when it quotes bytes from a file.
std::string Clip(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    if (out.size() >= kMaxErrorText) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

// The cause of a flush failure, for telling a new one from a repeat: its text with every number
// left out, since a byte count or a descriptor may differ between two flushes failing alike.
std::string CauseOf(std::string_view error) {
  std::string cause;
  for (const char c : error) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit) {
      cause += c;
    } else if (cause.empty() || cause.back() != '#') {
      cause += '#';
    }
  }
  return cause;
}

// Why a key cannot be stored, or null when it can.
const char* KeyProblem(std::string_view key) {
  if (key.empty()) return "the key is empty";
  if (key.size() > Settings::kMaxKeyBytes) return "the key is too long";
  if (!IsUtf8(key)) return "the key is not UTF-8 text";
  return nullptr;
}

const char* TypeName(const SettingValue& v) {
  switch (v.index()) {
    case 0:
      return "int";
    case 1:
      return "float";
    default:
      return "string";
  }
}

// Reads the file format straight from the parser's events, without building a document. The
// shape is fixed and shallow, so anything nested deeper than an entry, any unexpected token and
// any out-of-range value stops the parse at once.
class FileReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit FileReader(Settings::Values& out) : out_(out) {}

  const std::string& error() const { return error_; }
  bool complete() const { return state_ == State::Done && sawVersion_ && sawValues_; }

  bool null() override { return Fail("unexpected null"); }
  bool boolean(bool) override { return Fail("unexpected true/false"); }
  bool binary(binary_t&) override { return Fail("unexpected binary value"); }
  bool start_array(std::size_t) override { return Fail("unexpected array"); }
  bool end_array() override { return Fail("unexpected array"); }

  bool number_integer(number_integer_t v) override { return Integer(static_cast<long double>(v), v, true); }
  bool number_unsigned(number_unsigned_t v) override {
    const bool fits = v <= static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max());
    return Integer(static_cast<long double>(v), fits ? static_cast<int64_t>(v) : 0, fits);
  }

  bool number_float(number_float_t v, const string_t&) override {
    switch (state_) {
      case State::FloatValue:
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) {
          return Fail(fmt::format("\"{}\": {} is out of the 32-bit float range", Printable(key_), v));
        }
        return Put(static_cast<float>(v));
      case State::IntValue:
        return Fail(fmt::format("\"{}\": {} is not a 32-bit integer", Printable(key_), v));
      case State::Version:
        return Fail("the version is not an integer");
      default:
        return Fail("unexpected number");
    }
  }

  bool string(string_t& v) override {
    if (state_ != State::StringValue) return Fail("unexpected string");
    if (v.size() > Settings::kMaxStringBytes) {
      return Fail(fmt::format("\"{}\": the text is {} bytes long, over the {} allowed", Printable(key_),
                              v.size(), Settings::kMaxStringBytes));
    }
    return Put(std::move(v));
  }

  bool start_object(std::size_t) override {
    switch (state_) {
      case State::Start:
        state_ = State::Top;
        return true;
      case State::ValuesObject:
        state_ = State::Values;
        return true;
      case State::EntryObject:
        state_ = State::Entry;
        return true;
      default:
        return Fail("unexpected object");
    }
  }

  bool key(string_t& k) override {
    switch (state_) {
      case State::Top:
        if (k == "version") {
          if (sawVersion_) return Fail("\"version\" appears twice");
          sawVersion_ = true;
          state_ = State::Version;
          return true;
        }
        if (k == "values") {
          if (sawValues_) return Fail("\"values\" appears twice");
          sawValues_ = true;
          state_ = State::ValuesObject;
          return true;
        }
        return Fail(fmt::format("unknown top-level field \"{}\"", Printable(k)));
      case State::Values:
        if (const char* problem = KeyProblem(k))
          return Fail(fmt::format("\"{}\": {}", Printable(k), problem));
        key_ = std::move(k);
        state_ = State::EntryObject;
        return true;
      case State::Entry:
        if (k == "int") {
          state_ = State::IntValue;
        } else if (k == "float") {
          state_ = State::FloatValue;
        } else if (k == "string") {
          state_ = State::StringValue;
        } else {
          return Fail(fmt::format("\"{}\": unknown type \"{}\"", Printable(key_), Printable(k)));
        }
        return true;
      case State::EntryDone:
        return Fail(fmt::format("\"{}\": more than one value", Printable(key_)));
      default:
        return Fail("unexpected key");
    }
  }

  bool end_object() override {
    switch (state_) {
      case State::Top:
        state_ = State::Done;
        return true;
      case State::Values:
        state_ = State::Top;
        return true;
      case State::EntryDone:
        state_ = State::Values;
        return true;
      case State::Entry:
        return Fail(fmt::format("\"{}\": no typed value", Printable(key_)));
      default:
        return Fail("unexpected end of object");
    }
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) override {
    return Fail(e.what());
  }

 private:
  enum class State {
    Start,         // before the outer object
    Top,           // inside the outer object
    Version,       // after "version"
    ValuesObject,  // after "values"
    Values,        // inside "values"
    EntryObject,   // after a stored key
    Entry,         // inside an entry, before its type
    IntValue,
    FloatValue,
    StringValue,
    EntryDone,  // inside an entry, after its value
    Done,
  };

  bool Fail(std::string why) {
    // Keep the first reason: a parse error reported after a refusal only repeats it.
    if (error_.empty()) error_ = Clip(why);
    return false;
  }

  // `exact` tells whether `value` holds the number; `approx` is always close enough to report.
  bool Integer(long double approx, int64_t value, bool exact) {
    switch (state_) {
      case State::Version:
        if (!exact || value != Settings::kFormatVersion) {
          return Fail(fmt::format("unsupported version {}", static_cast<double>(approx)));
        }
        state_ = State::Top;
        return true;
      case State::IntValue:
        if (!exact || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
          return Fail(fmt::format("\"{}\": {} is out of the 32-bit integer range", Printable(key_),
                                  static_cast<double>(approx)));
        }
        return Put(static_cast<int32_t>(value));
      case State::FloatValue:
        // Whole numbers are fine floats; every 64-bit integer is inside the float range.
        return Put(static_cast<float>(approx));
      default:
        return Fail("unexpected number");
    }
  }

  bool Put(SettingValue v) {
    // Our files list the keys in order, so the end is the right place and this costs no search.
    const std::size_t before = out_.size();
    out_.emplace_hint(out_.end(), key_, std::move(v));
    if (out_.size() == before) return Fail(fmt::format("\"{}\" appears twice", Printable(key_)));
    key_.clear();
    state_ = State::EntryDone;
    return true;
  }

  Settings::Values& out_;
  State state_ = State::Start;
  bool sawVersion_ = false;
  bool sawValues_ = false;
  std::string key_;
  std::string error_;
};

// Appends `s` as a JSON string. `s` is UTF-8 (the store refuses anything else), so only quotes,
// backslashes and control bytes need escaping.
void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same double; a float widened to double reads back
// as the same float. Whole numbers keep a ".0" so the file shows them as floats.
void AppendFloat(std::string& out, float f) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(f));
  const std::string_view text(buffer, ec == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

Settings::Settings(FileSystem& fs, Log& log, std::string dir)
    : fs_(fs),
      log_(log),
      dir_(std::move(dir)),
      mainPath_(JoinPath(dir_, kMainName)),
      backupPath_(mainPath_ + kBackupSuffix),
      tmpPath_(mainPath_ + kTmpSuffix) {}

// ---- reading and writing values ----

const SettingValue* Settings::Find(std::string_view key, const char* operation) const {
  if (const char* problem = KeyProblem(key)) {
    log_.Warn("settings: {}(\"{}\"): {}", operation, Printable(key), problem);
    return nullptr;
  }
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

namespace {

template <class T>
const T* TypedOrWarn(const SettingValue* v, std::string_view key, const char* operation, Log& log,
                     std::set<std::string, std::less<>>& warned) {
  if (v == nullptr) return nullptr;
  if (const T* typed = std::get_if<T>(v)) return typed;
  if (warned.find(key) == warned.end()) {
    warned.emplace(key);
    log.Warn("settings: {}(\"{}\"): the key holds a {}; returning the default", operation, Printable(key),
             TypeName(*v));
  }
  return nullptr;
}

}  // namespace

int32_t Settings::GetInt(std::string_view key, int32_t defaultValue) const {
  const auto* v = TypedOrWarn<int32_t>(Find(key, "GetInt"), key, "GetInt", log_, typeWarned_);
  return v ? *v : defaultValue;
}

float Settings::GetFloat(std::string_view key, float defaultValue) const {
  const auto* v = TypedOrWarn<float>(Find(key, "GetFloat"), key, "GetFloat", log_, typeWarned_);
  return v ? *v : defaultValue;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
  const auto* v = TypedOrWarn<std::string>(Find(key, "GetString"), key, "GetString", log_, typeWarned_);
  return v ? *v : std::string(defaultValue);
}

bool Settings::CheckKey(std::string_view key, const char* operation) const {
  if (const char* problem = KeyProblem(key)) {
    log_.Error("settings: {}(\"{}\") refused: {}", operation, Printable(key), problem);
    return false;
  }
  return true;
}

void Settings::Store(std::string_view key, SettingValue value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    it = values_.emplace(std::string(key), value).first;
  } else {
    it->second = value;
  }
  if (!writeListener_) return;
  // The listener gets its own copy: it may write to the store itself.
  try {
    writeListener_(key, value);
  } catch (const std::exception& e) {
    log_.Error("settings: the write listener failed for \"{}\": {}", Printable(key), e.what());
  } catch (...) {
    log_.Error("settings: the write listener failed for \"{}\"", Printable(key));
  }
}

void Settings::SetInt(std::string_view key, int32_t value) {
  if (!CheckKey(key, "SetInt")) return;
  Store(key, value);
}

void Settings::SetFloat(std::string_view key, float value) {
  if (!CheckKey(key, "SetFloat")) return;
  if (!std::isfinite(value)) {
    log_.Error("settings: SetFloat(\"{}\", {}) refused: not a finite number", Printable(key), value);
    return;
  }
  Store(key, value);
}

void Settings::SetString(std::string_view key, std::string_view value) {
  if (!CheckKey(key, "SetString")) return;
  if (value.size() > kMaxStringBytes) {
    log_.Error("settings: SetString(\"{}\") refused: the text is {} bytes long, over the {} allowed",
               Printable(key), value.size(), kMaxStringBytes);
    return;
  }
  if (!IsUtf8(value)) {
    log_.Error("settings: SetString(\"{}\") refused: the text is not UTF-8", Printable(key));
    return;
  }
  Store(key, std::string(value));
}

int32_t Settings::AddInt(std::string_view key, int32_t delta) {
  if (!CheckKey(key, "AddInt")) return 0;
  const int64_t sum = static_cast<int64_t>(GetInt(key)) + delta;
  const auto result = static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  Store(key, result);
  return result;
}

bool Settings::HasKey(std::string_view key) const {
  return Find(key, "HasKey") != nullptr;
}

bool Settings::DeleteKey(std::string_view key) {
  if (Find(key, "DeleteKey") == nullptr) return false;
  values_.erase(values_.find(key));
  return true;
}

void Settings::DeleteAll() {
  values_.clear();
}

// ---- the file ----

std::string Settings::Serialize(const Values& values) {
  try {
    // One entry a line: readable, and a diff of two files shows what changed.
    std::string out = fmt::format("{{\"version\": {}, \"values\": {{", kFormatVersion);
    out.reserve(64 + values.size() * 40);
    bool first = true;
    char number[16];
    for (const auto& [key, value] : values) {
      if (!IsUtf8(key)) return {};
      out += first ? "\n" : ",\n";
      first = false;
      AppendJsonString(out, key);
      switch (value.index()) {
        case 0: {
          out += ": {\"int\": ";
          const auto [end, ec] = std::to_chars(number, number + sizeof number, std::get<int32_t>(value));
          if (ec != std::errc()) return {};
          out.append(number, end);
          break;
        }
        case 1:
          out += ": {\"float\": ";
          AppendFloat(out, std::get<float>(value));
          break;
        default: {
          const std::string& text = std::get<std::string>(value);
          if (!IsUtf8(text)) return {};
          out += ": {\"string\": ";
          AppendJsonString(out, text);
          break;
        }
      }
      out += '}';
    }
    out += "\n}}\n";
    return out;
  } catch (...) {
    return {};
  }
}

bool Settings::Parse(std::string_view bytes, Values& out, std::string& error) {
  error.clear();
  if (bytes.size() > kMaxFileBytes) {
    error = fmt::format("{} bytes, over the {} allowed", bytes.size(), kMaxFileBytes);
    return false;
  }
  try {
    Values values;
    FileReader reader(values);
    const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader);
    if (!ok || !reader.complete()) {
      error = !reader.error().empty() ? reader.error()
                                      : std::string("the file is incomplete (no version or no values)");
      return false;
    }
    out = std::move(values);
    return true;
  } catch (const std::exception& e) {
    error = Clip(fmt::format("unreadable: {}", e.what()));
  } catch (...) {
    error = "unreadable";
  }
  return false;
}

Settings::FileState Settings::Examine(const std::string& path, const char* which, Values* values,
                                      bool& missing) {
  missing = false;
  const char* name = path == backupPath_ ? kBackupName : kMainName;
  // A link would make the store read, and later replace, a file somewhere else: whoever could
  // plant it in the data folder could also have written a damaged file there, so it counts as one.
  if (fs_.IsLink(path)) {
    log_.Error(
        "settings: the {} file {} is a symbolic link; it is not used, and the store puts its own file in "
        "its place",
        which, name);
    return FileState::Replaceable;
  }
  ReadResult read = fs_.ReadFile(path, values ? kMaxFileBytes : 0);
  switch (read.status) {
    case ReadStatus::Missing:
      missing = true;
      return FileState::Replaceable;
    case ReadStatus::Error:
      log_.Error("settings: cannot read the {} file: {}; it is left as it is, and nothing is saved this run",
                 which, read.error);
      return FileState::Unreadable;
    case ReadStatus::TooLarge:
      if (!values) return FileState::Replaceable;  // a probe: it opened, so it can be read
      log_.Error("settings: cannot use the {} file: {}", which, read.error);
      return FileState::Replaceable;
    case ReadStatus::Ok:
      break;
  }
  if (!values) return FileState::Replaceable;
  Values parsed;
  std::string error;
  if (!Parse(read.bytes, parsed, error)) {
    log_.Error("settings: the {} file {} is damaged: {}", which, name, error);
    return FileState::Replaceable;
  }
  *values = std::move(parsed);
  return FileState::Good;
}

SettingsSource Settings::Load() {
  try {
    Values values;
    bool mainMissing = false;
    mainFile_ = Examine(mainPath_, "main", &values, mainMissing);
    if (mainFile_ == FileState::Good) {
      values_ = std::move(values);
      // The next flush moves the main file over the backup, which it must not do to a backup
      // that cannot be read: look at it now, so that a problem is told at the start.
      bool backupMissing = false;
      backupFile_ = Examine(backupPath_, "backup", nullptr, backupMissing);
      log_.Info("settings: loaded {} values from {}", values_.size(), kMainName);
      return SettingsSource::Main;
    }
    bool backupMissing = false;
    backupFile_ = Examine(backupPath_, "backup", &values, backupMissing);
    if (backupFile_ == FileState::Good) {
      values_ = std::move(values);
      if (mainMissing) {
        // A flush was cut between moving the main file aside and moving the new one in.
        log_.Warn("settings: {} is missing; loaded {} values from the backup {}", kMainName, values_.size(),
                  kBackupName);
      } else {
        log_.Info("settings: loaded {} values from the backup {}", values_.size(), kBackupName);
      }
      return SettingsSource::Backup;
    }
    values_.clear();
    if (mainMissing && backupMissing) {
      log_.Info("settings: no settings in the data folder yet: first run");
      return SettingsSource::FirstRun;
    }
    log_.Error("settings: no good settings file in the data folder; starting with an empty store");
    return SettingsSource::Empty;
  } catch (...) {
    // Only an allocation failure gets here; an empty store is better than no game.
    values_.clear();
    mainFile_ = FileState::Unknown;
    backupFile_ = FileState::Unknown;
    log_.Error("settings: loading failed; starting with an empty store");
    return SettingsSource::Empty;
  }
}

bool Settings::TryFlush(const std::string& bytes, std::string& error) {
  auto fail = [&error](FsStatus status) {
    error = std::move(status.error);
    return false;
  };

  // Nothing is touched while either file cannot be read: it may be the only copy of the store.
  bool missing = false;
  if (mainFile_ == FileState::Unknown) {
    Values ignored;
    mainFile_ = Examine(mainPath_, "main", &ignored, missing);
  }
  if (backupFile_ == FileState::Unknown) backupFile_ = Examine(backupPath_, "backup", nullptr, missing);
  for (const auto& [state, name] : {std::pair{mainFile_, kMainName}, std::pair{backupFile_, kBackupName}}) {
    if (state == FileState::Unreadable) {
      error = fmt::format("{} cannot be read, so it is left as it is and nothing is saved this run", name);
      return false;
    }
  }

  if (FsStatus s = fs_.CreateDirectories(dir_); !s) return fail(std::move(s));

  // The new store goes to a side file first and is made durable before any name changes. The
  // side file is made afresh: whatever has its name (a leftover, a planted link) goes first.
  if (FsStatus s = fs_.Remove(tmpPath_); !s) return fail(std::move(s));
  FileSystem::Handle handle = -1;
  if (FsStatus s = fs_.CreateNew(tmpPath_, &handle); !s) return fail(std::move(s));
  FsStatus s = fs_.Write(handle, bytes);
  if (s) s = fs_.Sync(handle);
  FsStatus closed = fs_.Close(handle);
  if (s && !closed) s = std::move(closed);
  if (!s) {
    fs_.Remove(tmpPath_);
    return fail(std::move(s));
  }

  // A link put in place of the main file since it was read must not move into the backup slot.
  if (mainFile_ == FileState::Good && fs_.IsLink(mainPath_)) {
    log_.Error("settings: {} has become a symbolic link; it is replaced, and not kept as the backup",
               kMainName);
    mainFile_ = FileState::Replaceable;
  }

  // The current main file becomes the backup only when it is known to be good; a damaged or
  // missing one is simply replaced and the backup keeps the last good store. Between the two
  // renames there is no main file, and a reload takes the backup, which is then the old store.
  if (mainFile_ == FileState::Good) {
    // Until the rename reports, it is not known which name the old file has.
    mainFile_ = FileState::Unknown;
    if (FsStatus r = fs_.Rename(mainPath_, backupPath_); !r) {
      fs_.Remove(tmpPath_);
      return fail(std::move(r));
    }
    backupFile_ = FileState::Good;
  }
  mainFile_ = FileState::Replaceable;  // moved aside, or damaged, or missing
  if (FsStatus r = fs_.Rename(tmpPath_, mainPath_); !r) return fail(std::move(r));
  mainFile_ = FileState::Good;

  if (FsStatus d = fs_.SyncDirectory(dir_); !d) return fail(std::move(d));
  return true;
}

bool Settings::Flush() {
  std::string error;
  bool ok = false;
  try {
    const std::string bytes = Serialize(values_);
    if (bytes.empty()) {
      error = "the store could not be written out";
    } else if (bytes.size() > kMaxFileBytes) {
      // Such a file would be refused on the next load, so it must never replace a good one.
      error = fmt::format("the store takes {} bytes, over the {} a settings file may hold", bytes.size(),
                          kMaxFileBytes);
    } else {
      ok = TryFlush(bytes, error);
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown failure";
  }
  if (!ok) {
    // The app flushes on every pause: a cause that stays (a full disk, a folder in the way) is
    // told once, not at every flush. The set stays small; should causes keep changing, it
    // starts over.
    bool news = true;
    try {
      constexpr std::size_t kMaxRemembered = 16;
      if (reportedFlushErrors_.size() >= kMaxRemembered) reportedFlushErrors_.clear();
      news = reportedFlushErrors_.insert(CauseOf(error)).second;
    } catch (...) {
      // Out of memory: rather say it again than not at all.
    }
    if (news) log_.Error("settings: flush to {} failed: {}", kMainName, error);
    return false;
  }
  reportedFlushErrors_.clear();
  if (flushListener_) {
    try {
      flushListener_();
    } catch (...) {
      log_.Error("settings: the flush listener failed");
    }
  }
  return true;
}

}  // namespace lw
