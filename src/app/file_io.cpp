#include "app/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace velkor::app {

FileSource::FileSource(int fd) : fd_(fd), size_(0) {
  struct stat st {};
  if (fstat(fd_, &st) == 0) size_ = st.st_size;
}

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

FileOutput::~FileOutput() {
  if (fd_ >= 0) close(fd_);
}

int FileOutput::Drain(std::string_view bytes) {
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

int FileOutput::CloseTarget() {
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0 ? 0 : errno;
}

int CreateOutputFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd >= 0 ? fd : -errno;
}

ProgramOutputFiles::ProgramOutputFiles(int listingFd, std::string includePath)
    : listing_(listingFd), includePath_(std::move(includePath)) {}

OutputBuffer& ProgramOutputFiles::CreateInclude() {
  const int fd = CreateOutputFile(includePath_);
  if (fd < 0) throw OutputError(-fd);
  include_ = std::make_unique<FileOutput>(fd);
  return *include_;
}

}  // namespace velkor::app
