// The programs' output files, written whole or not at all: a regular file
// (or a name not yet taken) goes to a temporary file beside it,
// `.NAME.velkor-XXXXXX` of the mode a create would give, which is renamed
// over it once complete and removed otherwise. Links are followed to the
// file they name, except a link in /proc (/dev/stdout ends at one), which
// stands for a file this process has open: that one is written after what it
// holds, and a target that is not a regular file (a terminal, /dev/full, a
// FIFO) as it is.
// Every failure is kept as errno. Signals are the programs' own business:
// a TemporaryRegistry tells one where its temporary files are.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

namespace velkor::system {

// Writes all of bytes: 0, or errno.
int WriteAll(int fd, std::string_view bytes);

// Whether the path names the file (device and inode) given.
bool SameFile(const struct stat& file, const std::string& path);
// The same for the open file fd.
bool SameFile(int fd, const std::string& path);

// Whether the open file is a FIFO made by mkfifo, not a pipe of the shell
// (|, <(...)): such a FIFO with no writer reads as empty, and one held
// open without a word is waited for forever, so an input is not read
// from one. Pipes live in the kernel's pipe file system.
bool IsNamedFifo(int fd);

// Whether two output names end, through their links, at the same file,
// made already or yet to be made.
bool SameTarget(const std::string& a, const std::string& b);

// A program that removes its temporary files itself when a signal ends it
// keeps their names here.
class TemporaryRegistry {
 public:
  virtual ~TemporaryRegistry() = default;
  // Runs create, which makes the file and calls Add, so that nothing can
  // end the program in between: create's result.
  virtual int Guarded(const std::function<int()>& create) { return create(); }
  // The file now exists: a token for Forget.
  virtual int Add(const std::string& path) = 0;
  // The file is renamed or removed.
  virtual void Forget(int token) = 0;
};

// One output file.
class WholeFile {
 public:
  WholeFile() = default;
  // Closes the file and removes the temporary file, if any.
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Opens the temporary file, or the target itself when it is written
  // directly; the registry, when given, hears of the temporary file. 0, or
  // errno.
  int Open(const std::string& name, TemporaryRegistry* registry = nullptr);
  int Write(std::string_view bytes) { return WriteAll(fd_, bytes); }
  // 0, or errno.
  int Close();
  // Puts the finished file in place (after Close): 0, or errno.
  int Commit();
  // Removes the temporary file, if any.
  void Discard();

 private:
  int CreateTemporary();
  void Forget();

  int fd_ = -1;
  std::string target_;     // the file that Commit replaces
  std::string temporary_;  // empty when written directly, or once renamed
  TemporaryRegistry* registry_ = nullptr;
  int token_ = -1;
};

// A file without a name in the temporary folder ($TMPDIR, else /tmp), for
// output held back until it is whole: it goes when closed, at the latest
// when the program ends, however it ends, and so needs no removal.
class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // 0, or errno.
  int Open();
  bool isOpen() const { return fd_ >= 0; }
  // 0, or errno; after a failure the bytes written before it are kept.
  int Write(std::string_view bytes);
  // How many bytes it holds.
  int64_t size() const { return size_; }
  // Writes all it holds, in order, to fd: 0, or errno.
  int CopyTo(int fd) const;
  // Appends all it holds to text: 0, or errno.
  int ReadInto(std::string& text) const;
  void Close();

 private:
  int fd_ = -1;
  int64_t size_ = 0;
};

}  // namespace velkor::system
