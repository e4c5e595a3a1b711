#pragma once
// The few file-system calls that durable files need, behind an interface so a test can swap in
// an in-memory file system that fails from any chosen call on (a cut power cord, a full disk)
// and then look at what was left behind.
//
// Every call reports failure through its result; none throws. Paths are plain strings joined
// with '/'.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace lw {

// The outcome of one call. On failure `error` says what went wrong, in words for a log line.
struct FsStatus {
  bool ok = true;
  std::string error;

  static FsStatus Ok() { return {}; }
  static FsStatus Fail(std::string why) { return {false, std::move(why)}; }
  explicit operator bool() const { return ok; }
};

enum class ReadStatus {
  Ok,
  Missing,   // there is no file at that path
  TooLarge,  // the file holds more than the cap allows; nothing is returned
  Error,     // anything else: not a regular file, no permission, an I/O error
};

struct ReadResult {
  ReadStatus status = ReadStatus::Error;
  std::string bytes;  // the whole file when status is Ok, else empty
  std::string error;  // why, when status is not Ok
};

class FileSystem {
 public:
  using Handle = int;

  virtual ~FileSystem() = default;

  // mkdir -p: creates the folder and any missing parents; an existing folder is fine.
  virtual FsStatus CreateDirectories(const std::string& dir) = 0;

  // Creates a new file for writing, readable and writable by its owner only. Fails when
  // anything is at the path already (a file, a folder, a symbolic link, even a dangling one), so
  // a link planted there can never send the bytes somewhere else: remove the name first.
  virtual FsStatus CreateNew(const std::string& path, Handle* handle) = 0;
  // Writes all of `bytes` (short writes are retried inside).
  virtual FsStatus Write(Handle handle, std::string_view bytes) = 0;
  // Makes what was written to the file durable (fsync).
  virtual FsStatus Sync(Handle handle) = 0;
  // Releases the handle. It is released even when this reports a failure.
  virtual FsStatus Close(Handle handle) = 0;

  // Atomically replaces `to` with `from` (same folder). Links are not followed: a link at
  // `from` moves as a link, one at `to` is replaced and its target left alone.
  virtual FsStatus Rename(const std::string& from, const std::string& to) = 0;
  // Makes renames and new names in the folder durable (fsync of the folder).
  virtual FsStatus SyncDirectory(const std::string& dir) = 0;
  // Deletes a file (a link itself, never its target); a file that is already gone is not an
  // error. A folder is not deleted.
  virtual FsStatus Remove(const std::string& path) = 0;

  // Whether the path itself is a symbolic link (lstat). False when it is anything else, is
  // missing, or cannot be looked at.
  virtual bool IsLink(const std::string& path) = 0;

  // Reads a whole regular file of at most `maxBytes` bytes, following links. Never blocks on a
  // pipe or device. With a cap of 0 it only tells whether the file is there and can be read.
  virtual ReadResult ReadFile(const std::string& path, std::size_t maxBytes) = 0;
};

// The real thing, on POSIX calls.
class PosixFileSystem final : public FileSystem {
 public:
  FsStatus CreateDirectories(const std::string& dir) override;
  FsStatus CreateNew(const std::string& path, Handle* handle) override;
  FsStatus Write(Handle handle, std::string_view bytes) override;
  FsStatus Sync(Handle handle) override;
  FsStatus Close(Handle handle) override;
  FsStatus Rename(const std::string& from, const std::string& to) override;
  FsStatus SyncDirectory(const std::string& dir) override;
  FsStatus Remove(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  ReadResult ReadFile(const std::string& path, std::size_t maxBytes) override;
};

// "a/b" + "c" -> "a/b/c"; an empty folder gives the name alone.
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace lw
