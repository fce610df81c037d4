// The files of velkor-asm: reading its inputs whole, within bounds, and
// writing its output so that a failed or stopped run leaves the file that
// was there before.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace velkor::tools {

struct FileContent {
  std::string text;
  int error = 0;        // errno of a failed open or read; EISDIR for a folder, EFBIG past the limit
  bool refused = false;  // of a kind not wanted (see FileKinds), and not read
  struct stat identity {};  // device and inode, to tell the inputs from the output
};

// What may be read: anything; anything but a FIFO by name (which could wait
// for a writer forever; a pipe such as /dev/stdin is read); regular files only.
enum class FileKinds { kAny, kNoNamedFifo, kRegularOnly };

// Reads the whole file, at most `limit` bytes.
FileContent ReadWholeFile(const std::string& path,
                          size_t limit = std::numeric_limits<size_t>::max(),
                          FileKinds kinds = FileKinds::kAny);

// Creates the file (mode 0600, for the temporary folder) and writes all
// bytes to it; returns 0 or an errno value.
int WriteNewFile(const std::string& path, std::string_view bytes);

// Puts the bytes at path, whole or not at all, as system::WholeFile writes
// (/dev/stdout, a terminal, a pipe written directly). The stop signals stay
// blocked meanwhile and are taken before the rename. Returns 0 or an errno
// value; ECANCELED when a stop signal arrived before the rename.
int ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace velkor::tools
