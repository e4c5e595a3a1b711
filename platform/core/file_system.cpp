#include "platform/core/file_system.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lw {

namespace {

FsStatus Failed(std::string_view what, std::string_view path, int err) {
  return FsStatus::Fail(fmt::format("{} '{}': {}", what, path, std::generic_category().message(err)));
}

}  // namespace

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

FsStatus PosixFileSystem::CreateDirectories(const std::string& dir) {
  if (dir.empty()) return FsStatus::Ok();
  // Walk the path one component at a time, creating what is missing.
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    const std::string prefix = dir.substr(0, pos);
    if (prefix.empty() || prefix.back() == '/') continue;  // "//" inside a path
    if (::mkdir(prefix.c_str(), 0755) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(prefix.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      return FsStatus::Fail(fmt::format("create folder '{}': '{}' is not a folder", dir, prefix));
    }
    return Failed("create folder", prefix, err);
  }
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::CreateNew(const std::string& path, Handle* handle) {
  *handle = -1;
  int fd;
  do {
    // O_EXCL already refuses any link at the path; O_NOFOLLOW says so twice.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed("create", path, errno);
  *handle = fd;
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Write(Handle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed("write", fmt::format("fd {}", handle), errno);
    }
    if (n == 0) return FsStatus::Fail(fmt::format("write 'fd {}': no progress", handle));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Sync(Handle handle) {
  int rc;
  do {
    rc = ::fsync(handle);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Failed("fsync", fmt::format("fd {}", handle), errno);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Close(Handle handle) {
  // On Linux the descriptor is gone even when close reports EINTR, so never retry.
  if (::close(handle) != 0 && errno != EINTR) return Failed("close", fmt::format("fd {}", handle), errno);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Failed("rename", from + "' -> '" + to, errno);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::SyncDirectory(const std::string& dir) {
  const std::string path = dir.empty() ? std::string(".") : dir;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failed("open folder", path, errno);
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder at all; their renames are as durable as they get.
  if (rc != 0 && err != EINVAL && err != ENOTSUP) return Failed("fsync folder", path, err);
  return FsStatus::Ok();
}

FsStatus PosixFileSystem::Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failed("remove", path, errno);
  return FsStatus::Ok();
}

bool PosixFileSystem::IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

ReadResult PosixFileSystem::ReadFile(const std::string& path, std::size_t maxBytes) {
  ReadResult result;
  // Non-blocking open: a pipe or device planted at the path must not stall the caller.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    result.status = err == ENOENT ? ReadStatus::Missing : ReadStatus::Error;
    result.error = Failed("open", path, err).error;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.error = Failed("stat", path, errno).error;
    ::close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.error = fmt::format("read '{}': not a regular file", path);
    ::close(fd);
    return result;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result.status = ReadStatus::TooLarge;
    result.error = fmt::format("read '{}': {} bytes, more than the {} allowed", path, st.st_size, maxBytes);
    ::close(fd);
    return result;
  }
  // The size can change under us: read to the end, but never keep more than the cap.
  // One byte past the cap tells a file that grew from one that merely reached it.
  const std::size_t limit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() >= limit) break;
      bytes.resize(std::min(limit, bytes.size() + 4096));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = Failed("read", path, errno).error;
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > maxBytes) {
    result.status = ReadStatus::TooLarge;
    result.error = fmt::format("read '{}': more than the {} bytes allowed", path, maxBytes);
    return result;
  }
  bytes.resize(used);
  result.status = ReadStatus::Ok;
  result.bytes = std::move(bytes);
  return result;
}

}  // namespace lw
