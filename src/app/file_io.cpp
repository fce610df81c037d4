/*
 * Carries a run's bytes from input descriptors to finished outputs. OpenToRead yields a descriptor
 * and OpenSource wraps it in a ByteSource, either reading the file in place or holding it whole in
 * blocks; both answer ReadAt the same way. Output gathers in temporary files, or in HeldListing
 * and a memory include when the listing goes to standard output. Nothing is put in place until
 * Commit, while Discard drops what was opened. Names and destination must therefore be set before
 * the run asks for its buffers, and Commit called after it.
 */
#include "app/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/signals.hpp"
#include "velkor/output/include_file.hpp"

namespace velkor::app {

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

// A block is added only once the last one is full, however short the reads are, so offset o is
// always in block o / kBlockSize. BlockSource::ReadAt depends on this. Starting used at kBlockSize
// makes the first pass allocate.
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
    // Checked after each read, since a pipe gives no size beforehand and might never end.
    if (size >= kInputSizeLimit) return EFBIG;
  }
}

// Reads fd to its end into text: EFBIG past limit bytes.
int ReadText(int fd, int64_t limit, std::string& text) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // Checked before the append, so text never grows past limit; exactly limit bytes still pass.
    if (static_cast<int64_t>(text.size()) + got > limit) return EFBIG;
    text.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

int OpenToRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -errno;
  struct stat st {};
  // A failed fstat is let through here: MapFileReader::Read and OpenSource both call fstat again
  // and report its error.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return -EISDIR;
  }
  return fd;
}

MapFileRead MapFileReader::Read(const std::string& path, std::string& text) {
  const int fd = OpenToRead(path);
  if (fd < 0) return {-fd, {}};
  struct stat st {};
  MapFileRead read;
  if (fstat(fd, &st) != 0) {
    read.error = errno;
  } else if (system::IsNamedFifo(fd)) {
    read.refusal = "a FIFO is not read as a map (give a regular file, or a pipe such as /dev/stdin)";
  } else if (st.st_size > kMapSizeLimit) {
    read.error = EFBIG;
  } else {
    // With O_NONBLOCK still set, a pipe whose writer has sent nothing yet would fail with EAGAIN
    // instead of waiting.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    read.error = ReadText(fd, kMapSizeLimit, text);
  }
  close(fd);
  // Both lists grow together and only on success, so an index means the same file in each.
  if (read.ok()) {
    filesRead_.push_back(st);
    namesRead_.push_back(path);
  }
  return read;
}

FileSource::~FileSource() { close(fd_); }

// Loops because pread may return less than asked. A result below n means the file ended there; an
// error gives -errno and drops the count read so far.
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

// Copies block by block. With offset 1048570 and n 10, the first pass takes 6 bytes from the end
// of block 0 and the second takes 4 from the start of block 1. An offset at or past the end gives
// 0.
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
    // From here the source owns fd and closes it; every other path through this function closes it
    // itself.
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

FolderLock::FolderLock(const std::string& file) {
  const size_t slash = file.rfind('/');
  // The slash is kept so that "/X.ASM" gives "/" and not an empty name; "out/X.ASM" gives "out/".
  const std::string folder =
      slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
  fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // A stop signal while another run holds the lock is caught and the wait
  // goes on (SA_RESTART); a second one ends the program from its handler.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(fd_);
    // Keeps the destructor from closing the same number again, when it might already belong to
    // another file.
    fd_ = -1;
    return;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) close(fd_);  // which lets the lock go
}

int OutputFile::Open(const std::string& name) {
  return file_.Open(name, &TemporariesRemovedOnStop());
}

int ProgramOutputFiles::OpenListing(const std::string& name) {
  listingName_ = name;
  return listing_.Open(name);
}

void HeldListing::Open() {
  // Without a spool file the run still writes, at the cost of memory.
  spool_.Open();
}

// Splits off the first line even when its CR LF straddles two calls. After "ab\r", the bytes
// "\ncd" are searched from index 2, leaving "ab\r\n" in first_ and passing "cd" to Keep.
int HeldListing::Drain(std::string_view bytes) {
  if (firstWhole_) return Keep(bytes);
  // The line's CR may end the bytes before.
  const size_t from = first_.empty() ? 0 : first_.size() - 1;
  first_.append(bytes);
  const size_t end = first_.find("\r\n", from);
  if (end == std::string::npos) {
    // What has gathered stays in first_ without a CR LF, which later tells WriteToStandardOutput
    // that there is no line to replace.
    if (first_.size() > kFirstLineLimit) firstWhole_ = true;
    return 0;
  }
  firstWhole_ = true;
  const std::string rest = first_.substr(end + 2);
  first_.resize(end + 2);
  return Keep(rest);
}

int HeldListing::Keep(std::string_view bytes) {
  if (spool_.isOpen()) {
    const int64_t before = spool_.size();
    if (spool_.Write(bytes) == 0) return 0;
    // The spool file's folder is full (or a file size limit reached): the
    // listing goes on in memory from where the spool file ends.
    if (const int error = spool_.ReadInto(rest_); error != 0) return error;
    // Part of the failed write may have reached the spool and come back through ReadInto. If size
    // went from 100 to 120 on a 50-byte write, 20 bytes are dropped here and 30 appended.
    bytes.remove_prefix(static_cast<size_t>(spool_.size() - before));
    spool_.Close();
  }
  rest_.append(bytes);
  return 0;
}

std::string_view HeldListing::firstLine() {
  // Buffered bytes have to pass through Drain before first_ can be taken as final.
  Flush();
  return first_;
}

int HeldListing::WriteRestTo(int fd) {
  Flush();
  if (spool_.isOpen()) return spool_.CopyTo(fd);
  return system::WriteAll(fd, rest_);
}

void ProgramOutputFiles::ListingToStandardOutput(std::string baseName) {
  // A non-empty base name is what switches toStandardOutput() on, and with it Listing,
  // CreateInclude and Commit.
  standardOutputBase_ = std::move(baseName);
  listingName_ = "standard output";
  heldListing_.Open();
}

OutputBuffer& ProgramOutputFiles::CreateInclude() {
  if (toStandardOutput()) {
    memoryInclude_ = std::make_unique<StringOutput>();
    return *memoryInclude_;
  }
  include_ = std::make_unique<OutputFile>();
  // The return type is a reference, so an errno can only leave as an exception.
  if (const int error = include_->Open(includeName_); error != 0) throw OutputError(error);
  return *include_;
}

int ProgramOutputFiles::OpenView(View view, const std::string& name) {
  ViewFile& slot = Slot(view);
  slot.name = name;
  slot.file = std::make_unique<OutputFile>();
  return slot.file->Open(name);
}

OutputBuffer& ProgramOutputFiles::CreateView(View view) {
  ViewFile& slot = Slot(view);
  if (slot.file == nullptr) throw OutputError(EBADF);  // a view not asked for
  return *slot.file;
}

void ProgramOutputFiles::ViewComplete(View view) { Slot(view).written = true; }

// The listing goes last, so a failure in an earlier file returns before the listing appears or
// standard output gets a byte. Files already put in place by then stay.
int ProgramOutputFiles::Commit(std::string& failedName) {
  const StopSignalsHeld held;  // all names change, or a signal finds all temporaries
  if (include_ != nullptr) {
    if (const int error = include_->Commit(); error != 0) {
      failedName = includeName_;
      return error;
    }
  }
  for (ViewFile& view : views_) {
    if (!view.written) continue;
    if (const int error = view.file->Commit(); error != 0) {
      failedName = view.name;
      return error;
    }
  }
  const int error = toStandardOutput() ? WriteToStandardOutput() : listing_.Commit();
  if (error != 0) {
    failedName = listingName_;
    return error;
  }
  return 0;
}

int ProgramOutputFiles::WriteToStandardOutput() {
  const std::string_view first = heldListing_.firstLine();
  std::optional<std::string> inPlace;
  if (memoryInclude_ != nullptr && first.ends_with("\r\n")) {
    inPlace = IncludeInPlace(first.substr(0, first.size() - 2), standardOutputBase_,
                             memoryInclude_->text());
  }
  // Text still in stdio's buffer would otherwise come out after the bytes written straight to the
  // descriptor.
  std::fflush(stdout);
  if (const int error = system::WriteAll(STDOUT_FILENO, inPlace ? *inPlace : first); error != 0) {
    return error;
  }
  return heldListing_.WriteRestTo(STDOUT_FILENO);
}

void ProgramOutputFiles::Discard() {
  listing_.Discard();
  if (include_ != nullptr) include_->Discard();
  for (ViewFile& view : views_) {
    if (view.file != nullptr) view.file->Discard();
  }
}

}  // namespace velkor::app
