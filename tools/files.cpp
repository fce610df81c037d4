/*
 * Reads inputs whole into memory and puts output in place by way of a temporary file and a rename.
 * A replacing write first follows the symbolic links of its path, which decides between writing
 * straight to a device or pipe and filling a sibling file that takes over the name once complete.
 * An object owns the sibling's descriptor and name, so an early return closes and removes it.
 * Errors travel as errno values, with 0 for success.
 */
#include "files.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "stop_signals.hpp"

namespace velkor::tools {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows before it gives ELOOP.
constexpr int kMaxLinks = 40;

int ReadAll(int fd, size_t limit, std::string& text) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Written as a difference because text.size() + n could wrap at the default limit, the largest
    // size_t; the difference cannot, as text stays within limit.
    if (static_cast<size_t>(n) > limit - text.size()) return EFBIG;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// A link whose folder lies in /proc (/dev/stdout, /dev/fd/N) stands for an
// open file of this process, which may be a file opened for appending:
// that one is written as it is, never replaced.
bool IsProcessLink(const fs::path& link) {
  char folder[PATH_MAX];
  const fs::path parent = link.parent_path().empty() ? fs::path(".") : link.parent_path();
  // Only the folder is resolved. On Linux /dev/stdout lies in /dev and passes as an ordinary link;
  // Resolve then steps to /proc/self/fd/1, whose folder gives true.
  if (realpath(parent.c_str(), folder) == nullptr) return false;
  const std::string_view resolved(folder);
  return resolved == "/proc" || resolved.starts_with("/proc/");
}

struct Target {
  fs::path path;
  bool direct = false;  // written in place rather than replaced
};

// The file that path names once its final symbolic links are followed.
Target Resolve(const std::string& path) {
  Target t{path};
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(t.path, error)) || IsProcessLink(t.path)) break;
    const fs::path next = fs::read_symlink(t.path, error);
    if (error) break;
    // A relative link counts from its own folder: out/a.asm pointing to ../b.asm becomes
    // out/../b.asm.
    t.path = next.is_absolute() ? next : t.path.parent_path() / next;
  }
  struct stat st {};
  // A missing target fails stat and stays false, so the rename creates it.
  t.direct = stat(t.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  std::error_code error;
  if (!t.direct && fs::is_symlink(fs::symlink_status(t.path, error)))
    t.direct = true;  // /dev/stdout
  return t;
}

mode_t CreateMode() {
  // umask can only be read by setting it, so it is put back at once; 022 gives mode 0644. Between
  // the two calls another thread would create files with no mask.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int WriteInPlace(const fs::path& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) return errno;
  return error;
}

// The temporary file, removed unless it has been renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    std::string name = ".";
    name += target.filename().string();
    name += ".velkor-XXXXXX";
    // The name sits in the target's folder because rename cannot cross file systems.
    path_ = (target.parent_path() / name).string();
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) path_.clear();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int Close() {
    const int result = close(fd_);
    // Cleared even when close fails, so the destructor does not close a number that may by then
    // belong to another file.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  void Keep() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

FileContent ReadWholeFile(const std::string& path, size_t limit, FileKinds kinds) {
  FileContent content;
  // Where only regular files are wanted, a FIFO with no writer must not
  // hang the open: O_NONBLOCK, cleared again for the read.
  const int nonblocking = kinds == FileKinds::kRegularOnly ? O_NONBLOCK : 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | nonblocking);
  if (fd < 0) {
    content.error = errno;
    return content;
  }
  if (fstat(fd, &content.identity) != 0) {
    content.error = errno;
  } else if (S_ISDIR(content.identity.st_mode)) {
    content.error = EISDIR;
  } else if (kinds == FileKinds::kRegularOnly && !S_ISREG(content.identity.st_mode)) {
    content.regular = false;
  } else if (S_ISREG(content.identity.st_mode) &&
             static_cast<unsigned long long>(content.identity.st_size) > limit) {
    content.error = EFBIG;
  } else {
    if (nonblocking != 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    content.error = ReadAll(fd, limit, content.text);
  }
  close(fd);
  return content;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take only part of the bytes; the rest goes in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int WriteNewFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int error = WriteAll(fd, bytes);
  if (close(fd) != 0 && error == 0) return errno;
  return error;
}

bool SameFile(const struct stat& file, const std::string& path) {
  struct stat other {};
  return stat(path.c_str(), &other) == 0 && file.st_dev == other.st_dev &&
         file.st_ino == other.st_ino;
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
  const Target target = Resolve(path);
  if (target.direct) return WriteInPlace(target.path, bytes);
  TemporaryFile temporary(target.path);
  if (!temporary.ok()) return errno;
  // mkostemp creates the file with mode 0600, hence the change before the rename. On failure errno
  // becomes the return value before the destructor's close and unlink can alter it.
  if (fchmod(temporary.fd(), CreateMode()) != 0) return errno;
  if (const int error = WriteAll(temporary.fd(), bytes)) return error;
  if (const int error = temporary.Close()) return error;
  if (TakeStopSignal() != 0) return ECANCELED;
  if (rename(temporary.path().c_str(), target.path.c_str()) != 0) return errno;
  // The temporary name is gone after the rename; forgetting it keeps the destructor from unlinking
  // it.
  temporary.Keep();
  return 0;
}

}  // namespace velkor::tools
