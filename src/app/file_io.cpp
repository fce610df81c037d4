#include "app/file_io.hpp"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/signals.hpp"

namespace velkor::app {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;
constexpr int kMaxLinks = 40;  // as the system follows them

// What a normal create gives: 0666 less the umask.
mode_t CreationMode() {
  static const mode_t mask = [] {
    const mode_t m = umask(0);
    umask(m);
    return m;
  }();
  return 0666 & ~mask;
}

// The folder part of a name with its final "/", or "" for none.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Follows the name's links to the name they end at, which need not exist:
// 0, or errno (ELOOP for a cycle).
int FinalName(const std::string& name, std::string& final) {
  final = name;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(final.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    if (links == kMaxLinks) return ELOOP;
    char target[PATH_MAX];
    const ssize_t length = readlink(final.c_str(), target, sizeof target);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) == sizeof target) return ENAMETOOLONG;
    const std::string next(target, static_cast<size_t>(length));
    final = next.starts_with('/') ? next : FolderOf(final) + next;
  }
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ReadWhole(int fd, std::vector<std::unique_ptr<uint8_t[]>>& blocks, int64_t& size) {
  size_t used = kBlockSize;  // in the last block
  for (;;) {
    if (used == kBlockSize) {
      blocks.push_back(std::make_unique<uint8_t[]>(kBlockSize));
      used = 0;
    }
    const ssize_t got = read(fd, blocks.back().get() + used, kBlockSize - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    used += static_cast<size_t>(got);
    size += got;
    if (size >= kInputSizeLimit) return EFBIG;
  }
}

}  // namespace

FileSource::~FileSource() { close(fd_); }

int64_t FileSource::ReadAt(int64_t offset, uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_, dst + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

int BlockSource::ReadAll(int fd) {
  // The open does not wait for a FIFO's writer; the reads do.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return ReadWhole(fd, blocks_, size_);
}

int64_t BlockSource::ReadAt(int64_t offset, uint8_t* dst, size_t n) {
  size_t done = 0;
  while (done < n && offset < size_) {
    const auto block = static_cast<size_t>(offset / static_cast<int64_t>(kBlockSize));
    const auto at = static_cast<size_t>(offset % static_cast<int64_t>(kBlockSize));
    const size_t count = std::min({n - done, kBlockSize - at, static_cast<size_t>(size_ - offset)});
    std::memcpy(dst + done, blocks_[block].get() + at, count);
    done += count;
    offset += static_cast<int64_t>(count);
  }
  return static_cast<int64_t>(done);
}

int OpenSource(int fd, std::unique_ptr<ByteSource>& source) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (st.st_size >= kInputSizeLimit) {
    close(fd);
    return EFBIG;
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // A file that refuses every read (as some /sys files do) fails here,
    // before any output is made.
    uint8_t first = 0;
    if (pread(fd, &first, 1, 0) < 0) {
      const int error = errno;
      close(fd);
      return error;
    }
    source = std::make_unique<FileSource>(fd, st.st_size);
    return 0;
  }
  auto whole = std::make_unique<BlockSource>();
  const int error = whole->ReadAll(fd);
  close(fd);
  if (error != 0) return error;
  source = std::move(whole);
  return 0;
}

bool SameTarget(const std::string& a, const std::string& b) {
  std::string finalA, finalB;
  if (FinalName(a, finalA) != 0 || FinalName(b, finalB) != 0) return false;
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

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  Discard();
}

int OutputFile::Open(const std::string& name) {
  std::string target;
  if (const int error = FinalName(name, target); error != 0) return error;
  struct stat st {};
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    fd_ = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0 ? 0 : errno;
  }
  return OpenTemporary(target);
}

// mkstemp's name beside the target, and the mode that a create of the
// target would give it.
int OutputFile::OpenTemporary(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string base = target.substr(folder.size());
  if (base.size() > NAME_MAX) return ENAMETOOLONG;
  const std::string suffix = ".velkor-XXXXXX";
  std::string pattern = folder + (1 + base.size() + suffix.size() <= NAME_MAX ? "." + base : "") + suffix;
  const StopSignalsHeld held;  // the name is kept for removal before a signal can end the program
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  signalSlot_ = RemoveOnStop(pattern);
  temporary_ = pattern;
  target_ = target;
  fd_ = fd;
  if (fchmod(fd, CreationMode()) != 0) return errno;
  return 0;
}

int OutputFile::Drain(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return 0;
}

int OutputFile::CloseTarget() {
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 ? 0 : errno;
}

int OutputFile::Commit() {
  if (temporary_.empty()) return 0;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
  temporary_.clear();
  ForgetOnStop(signalSlot_);
  signalSlot_ = -1;
  return 0;
}

void OutputFile::Discard() {
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  temporary_.clear();
  ForgetOnStop(signalSlot_);
  signalSlot_ = -1;
}

int ProgramOutputFiles::OpenListing(const std::string& name) {
  listingName_ = name;
  return listing_.Open(name);
}

OutputBuffer& ProgramOutputFiles::CreateInclude() {
  include_ = std::make_unique<OutputFile>();
  if (const int error = include_->Open(includeName_); error != 0) throw OutputError(error);
  return *include_;
}

int ProgramOutputFiles::Commit(std::string& failedName) {
  const StopSignalsHeld held;  // both names change, or a signal finds both temporaries
  if (include_ != nullptr) {
    if (const int error = include_->Commit(); error != 0) {
      failedName = includeName_;
      return error;
    }
  }
  if (const int error = listing_.Commit(); error != 0) {
    failedName = listingName_;
    return error;
  }
  return 0;
}

void ProgramOutputFiles::Discard() {
  listing_.Discard();
  if (include_ != nullptr) include_->Discard();
}

}  // namespace velkor::app
