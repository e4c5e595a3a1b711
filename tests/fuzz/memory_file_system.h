/*
 * Keeps file contents in a map, so storage code can run without touching a disk. CreateNew ties a
 * fresh handle to a path, Write finds that path again and appends to its bytes, and Close forgets
 * the handle. Rename, Remove and ReadFile work by path alone and ignore open handles.
 */
#pragma once
// A file system kept in memory for the fuzz harnesses: files by path; every call succeeds.

#include "platform/core/file_system.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace lw_fuzz {

using lw::FileSystem;
using lw::FsStatus;
using lw::ReadResult;
using lw::ReadStatus;

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;

  FsStatus CreateDirectories(const std::string&) override { return FsStatus::Ok(); }
  // Like the real one, creating refuses a name that is taken: the store removes it first.
  FsStatus CreateNew(const std::string& path, Handle* handle) override {
    if (files.count(path)) return FsStatus::Fail("exists " + path);
    *handle = nextHandle_++;
    // The handle remembers a path, not a file: a Write after Rename or Remove would start a new
    // entry under the old path.
    open_[*handle] = path;
    files[path].clear();
    return FsStatus::Ok();
  }
  FsStatus Write(Handle handle, std::string_view bytes) override {
    auto it = open_.find(handle);
    if (it == open_.end()) return FsStatus::Fail("bad handle");
    files[it->second] += bytes;
    return FsStatus::Ok();
  }
  FsStatus Sync(Handle handle) override {
    return open_.count(handle) ? FsStatus::Ok() : FsStatus::Fail("bad handle");
  }
  FsStatus Close(Handle handle) override {
    return open_.erase(handle) ? FsStatus::Ok() : FsStatus::Fail("bad handle");
  }
  FsStatus Rename(const std::string& from, const std::string& to) override {
    auto it = files.find(from);
    if (it == files.end()) return FsStatus::Fail("no such file " + from);
    // Taking the bytes out and erasing before storing lets a rename onto the same path keep its
    // contents; another file at the target is replaced.
    std::string bytes = std::move(it->second);
    files.erase(it);
    files[to] = std::move(bytes);
    return FsStatus::Ok();
  }
  FsStatus SyncDirectory(const std::string&) override { return FsStatus::Ok(); }
  bool IsLink(const std::string&) override { return false; }
  FsStatus Remove(const std::string& path) override {
    // A missing path also gives Ok.
    files.erase(path);
    return FsStatus::Ok();
  }
  ReadResult ReadFile(const std::string& path, std::size_t maxBytes) override {
    ReadResult r;
    auto it = files.find(path);
    if (it == files.end()) {
      r.status = ReadStatus::Missing;
      r.error = "missing " + path;
    } else if (it->second.size() > maxBytes) {
      // A file of exactly maxBytes is still read; 5 bytes against a limit of 4 end here, with none
      // copied.
      r.status = ReadStatus::TooLarge;
      r.error = "too large " + path;
    } else {
      r.status = ReadStatus::Ok;
      r.bytes = it->second;
    }
    return r;
  }

 private:
  std::map<Handle, std::string> open_;
  // Only ever counts up, so a closed handle cannot reach a file created later.
  Handle nextHandle_ = 3;
};

}  // namespace lw_fuzz
