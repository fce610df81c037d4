/*
 * Moves whole files between disk and memory for an assembler run and reports failures as errno
 * values. A read judges the opened descriptor before taking any bytes, so the checks and the
 * content concern the same file. Both writers send their result through one helper that clears the
 * signal of a too large write, and the replacing one looks for a stop signal just before it
 * commits.
 */
#include "asm_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "asm_signals.hpp"
#include "system/files.hpp"

namespace velkor::tools {

namespace {

int ReadAll(int fd, size_t limit, std::string& text) {
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // text never passes limit, so the subtraction cannot wrap: with limit 10 and 8 bytes held, 2
    // more fit and 3 give EFBIG. This bounds pipes too, whose size is not known beforehand.
    if (static_cast<size_t>(n) > limit - text.size()) return EFBIG;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// The error of a write: past the file size limit it raised SIGXFSZ too,
// which is not taken for a stop signal.
int Written(int error) {
  if (error == EFBIG) DropFileSizeSignal();
  return error;
}

}  // namespace

FileContent ReadWholeFile(const std::string& path, size_t limit, FileKinds kinds) {
  FileContent content;
  // Where FIFOs are refused, one with no writer must not hang the open:
  // O_NONBLOCK, cleared again for the read.
  const int nonblocking = kinds != FileKinds::kAny ? O_NONBLOCK : 0;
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
    content.refused = true;
  } else if (kinds == FileKinds::kNoNamedFifo && system::IsNamedFifo(fd)) {
    content.refused = true;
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

int WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL gives EEXIST for a name already there, a symbolic link included, so nothing existing is
  // overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  const int error = Written(system::WriteAll(fd, bytes));
  if (close(fd) != 0 && error == 0) return errno;
  return error;
}

int ReplaceFile(const std::string& path, std::string_view bytes) {
  system::WholeFile file;
  if (const int error = file.Open(path)) return error;
  if (const int error = Written(file.Write(bytes))) return error;
  if (const int error = file.Close()) return error;
  if (TakeStopSignal() != 0) return ECANCELED;
  return file.Commit();
}

}  // namespace velkor::tools
