#include "system/files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

#include "system/stop_signals.hpp"

namespace velkor::system {

namespace {

constexpr int kMaxLinks = 40;  // as the system follows them

// The folder part of a name with its final "/", or "" for none.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A link whose folder lies in /proc (/proc/self/fd/1, where /dev/stdout
// leads) stands for a file this process has open, perhaps for appending:
// it is written as it is, never replaced.
bool IsProcessLink(const std::string& link) {
  const std::string folder = FolderOf(link);
  char resolved[PATH_MAX];
  if (realpath(folder.empty() ? "." : folder.c_str(), resolved) == nullptr) return false;
  const std::string_view path(resolved);
  return path == "/proc" || path.starts_with("/proc/");
}

// What a normal create gives: 0666 less the umask.
mode_t CreationMode() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// How an output reaches its file.
enum class Writing {
  kReplaced,  // a regular file, or none yet: through a temporary file
  kDirect,    // not a regular file: written as it is
  kAppended,  // a file this process has open (a link in /proc): written after what it holds
};

// Where the output `name` is written.
struct OutputTarget {
  std::string path;  // the name once its links are followed
  Writing writing = Writing::kReplaced;
};

// Follows name's links to where the output goes, which need not exist yet:
// 0, or errno (ELOOP for a cycle).
int ResolveOutput(const std::string& name, OutputTarget& target) {
  target = {name, Writing::kReplaced};
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(target.path.c_str(), &st) != 0) return 0;  // made by the write
    if (!S_ISLNK(st.st_mode)) {
      if (!S_ISREG(st.st_mode)) target.writing = Writing::kDirect;
      return 0;
    }
    if (IsProcessLink(target.path)) {
      target.writing = Writing::kAppended;
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    char next[PATH_MAX];
    const ssize_t length = readlink(target.path.c_str(), next, sizeof next);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof next) return ENAMETOOLONG;
    const std::string link(next, static_cast<size_t>(length));
    target.path = link.starts_with('/') ? link : FolderOf(target.path) + link;
  }
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

bool IsNamedFifo(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
  struct statfs system {};
  return fstatfs(fd, &system) != 0 || system.f_type != PIPEFS_MAGIC;
}

bool SameFile(const struct stat& file, const std::string& path) {
  struct stat other {};
  return stat(path.c_str(), &other) == 0 && SameInode(file, other);
}

bool SameFile(int fd, const std::string& path) {
  struct stat file {};
  return fstat(fd, &file) == 0 && SameFile(file, path);
}

bool SameTarget(const std::string& a, const std::string& b) {
  OutputTarget targetA, targetB;
  if (ResolveOutput(a, targetA) != 0 || ResolveOutput(b, targetB) != 0) return false;
  const std::string& finalA = targetA.path;
  const std::string& finalB = targetB.path;
  struct stat fileA {}, fileB {};
  if (stat(finalA.c_str(), &fileA) == 0 && stat(finalB.c_str(), &fileB) == 0) {
    return SameInode(fileA, fileB);
  }
  // Not made yet: the same name in the same folder.
  const std::string folderA = FolderOf(finalA), folderB = FolderOf(finalB);
  if (finalA.substr(folderA.size()) != finalB.substr(folderB.size())) return false;
  struct stat inA {}, inB {};
  return stat(folderA.empty() ? "." : folderA.c_str(), &inA) == 0 &&
         stat(folderB.empty() ? "." : folderB.c_str(), &inB) == 0 && SameInode(inA, inB);
}

WholeFile::~WholeFile() {
  if (fd_ >= 0) close(fd_);
  Discard();
}

int WholeFile::Open(const std::string& name, TemporaryRegistry* registry) {
  OutputTarget target;
  if (const int error = ResolveOutput(name, target); error != 0) return error;
  target_ = target.path;
  registry_ = registry;
  if (target.writing == Writing::kReplaced) {
    if (registry == nullptr) return CreateTemporary();
    return registry->Guarded([this] { return CreateTemporary(); });
  }
  const int append = target.writing == Writing::kAppended ? O_APPEND : 0;
  fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | append);
  return fd_ >= 0 ? 0 : errno;
}

// mkstemp's name beside the target, and the mode that a create of the
// target would give it. A name too long to take the dot and the suffix
// as well gets the suffix alone.
int WholeFile::CreateTemporary() {
  const std::string folder = FolderOf(target_);
  const std::string base = target_.substr(folder.size());
  if (base.size() > NAME_MAX) return ENAMETOOLONG;
  const std::string suffix = ".velkor-XXXXXX";
  std::string pattern =
      folder + (1 + base.size() + suffix.size() <= NAME_MAX ? "." + base : "") + suffix;
  // A stop signal between the file's creation and its registration would
  // leave it behind: the two happen with the stop signals held.
  const sigset_t stops = StopSignalSet();
  sigset_t before;
  if (registry_ != nullptr) pthread_sigmask(SIG_BLOCK, &stops, &before);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    fd_ = fd;
    temporary_ = pattern;
    if (registry_ != nullptr) token_ = registry_->Add(temporary_);
  }
  if (registry_ != nullptr) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (error != 0) return error;
  if (fchmod(fd, CreationMode()) != 0) return errno;
  return 0;
}

int WholeFile::Close() {
  if (fd_ < 0) return 0;
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 ? 0 : errno;
}

int WholeFile::Commit() {
  if (temporary_.empty()) return 0;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
  Forget();
  return 0;
}

void WholeFile::Discard() {
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  Forget();
}

void WholeFile::Forget() {
  temporary_.clear();
  if (registry_ != nullptr) registry_->Forget(token_);
  token_ = -1;
}

Spool::~Spool() { Close(); }

void Spool::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  size_ = 0;
}

int Spool::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    size_ += put;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

int Spool::ReadInto(std::string& text) const {
  const size_t start = text.size();
  text.resize(start + static_cast<size_t>(size_));
  for (int64_t done = 0; done < size_;) {
    const ssize_t got =
        pread(fd_, text.data() + start + done, static_cast<size_t>(size_ - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      text.resize(start);
      return got < 0 ? errno : EIO;
    }
    done += got;
  }
  return 0;
}

int Spool::Open() {
  const char* folder = getenv("TMPDIR");
  const std::string path = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  fd_ = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return 0;
  // A file system without unnamed files: a named one, removed at once, with
  // the stop signals held so that none ends the program in between.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  std::string pattern = path + "/velkor-spool-XXXXXX";
  const sigset_t stops = StopSignalSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  const int error = fd_ < 0 ? errno : 0;
  if (fd_ >= 0) unlink(pattern.c_str());
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

int Spool::CopyTo(int fd) const {
  off_t offset = 0;
  // In the kernel where it can; read and written where it cannot (an
  // output opened for appending, on older kernels).
  while (offset < size_) {
    const ssize_t sent = sendfile(fd, fd_, &offset, static_cast<size_t>(size_ - offset));
    if (sent > 0) continue;
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EINVAL && errno != ENOSYS) return errno;
    break;
  }
  char buffer[65536];
  while (offset < size_) {
    const ssize_t got = pread(fd_, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return EIO;  // shorter than it was: never, for a file of ours
    if (const int error = WriteAll(fd, std::string_view(buffer, static_cast<size_t>(got)));
        error != 0) {
      return error;
    }
    offset += got;
  }
  return 0;
}

}  // namespace velkor::system
