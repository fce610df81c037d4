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
  bool regular = true;  // false: not a regular file, not read when only those are wanted
  struct stat identity {};  // device and inode, to tell the inputs from the output
};

enum class FileKinds { kAny, kRegularOnly };

// Reads the whole file, at most `limit` bytes.
FileContent ReadWholeFile(const std::string& path,
                          size_t limit = std::numeric_limits<size_t>::max(),
                          FileKinds kinds = FileKinds::kAny);

// Writes all bytes; returns 0 or an errno value.
int WriteAll(int fd, std::string_view bytes);

// Creates the file (mode 0600, for the temporary folder) and writes all
// bytes to it; returns 0 or an errno value.
int WriteNewFile(const std::string& path, std::string_view bytes);

// Whether the path names the file (device and inode) given.
bool SameFile(const struct stat& file, const std::string& path);

// Puts the bytes at path, whole or not at all: they go to a temporary file
// beside it (".NAME.velkor-XXXXXX", mode 0666 less the umask), which is
// renamed over it once written. A symbolic link is written through to its
// target. A target that is not a regular file (a terminal, /dev/full, a
// pipe, /dev/stdout) is written directly. Returns 0 or an errno value;
// ECANCELED when a stop signal arrived before the rename.
int ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace velkor::tools
