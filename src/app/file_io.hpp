// The program's files: the input read through pread (or read whole into
// memory when it cannot be sought), the outputs written whole or not at
// all (see system/files.hpp) and put in place only when the run ends as
// it should. Every failure is kept as errno.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "system/files.hpp"
#include "velkor/knowledge/program_map.hpp"
#include "velkor/input/input.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/run/run.hpp"

namespace velkor::app {

// Inputs of this size and more are refused with EFBIG: the range works in
// offsets below 4 GiB.
inline constexpr int64_t kInputSizeLimit = int64_t{1} << 32;

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override;

 private:
  int fd_;
  int64_t size_;
};

// An input read whole, kept in blocks so that growing it never copies.
class BlockSource final : public ByteSource {
 public:
  // Reads fd to its end: 0, or errno (EFBIG past the size limit).
  int ReadAll(int fd);
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override;

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  int64_t size_ = 0;
};

// The source for the open input fd, which it takes over: a regular file
// with a size is read in place; a pipe, a terminal or a file whose size
// reads as 0 (as /proc files do) is read whole first. 0, or errno: a
// read error comes before any output is made.
int OpenSource(int fd, std::unique_ptr<ByteSource>& source);

// Opens the file read-only: the descriptor, or -errno; a directory counts
// as a failed open (EISDIR). It is opened with O_NONBLOCK, since a FIFO with
// no writer would hang the open; whoever reads it clears the flag, and such
// a FIFO then reads as empty.
int OpenToRead(const std::string& path);

// A map file larger than this is refused with EFBIG: no map a person
// writes comes near it.
inline constexpr int64_t kMapSizeLimit = int64_t{16} << 20;

// The map files, read whole: a regular file, or a pipe (/dev/stdin) to
// its end; a directory fails with EISDIR, and a FIFO by name (mkfifo) is
// refused without waiting for a writer. Every file read is kept, so that
// no output of the run replaces one.
class MapFileReader final : public MapFiles {
 public:
  MapFileRead Read(const std::string& path, std::string& text) override;
  // The files read (device and inode), in the order read.
  const std::vector<struct stat>& filesRead() const { return filesRead_; }
  // Their names, as given or included, in the same order.
  const std::vector<std::string>& namesRead() const { return namesRead_; }

 private:
  std::vector<struct stat> filesRead_;
  std::vector<std::string> namesRead_;
};

// An advisory lock (flock) on the folder that holds the file, from
// construction to destruction: runs to one base name take it around their
// renames, so that the listing and include file left are those of one run,
// not one of each. It makes no file; a folder that cannot be opened or
// locked (no read access, a file system without locks) is renamed into
// without it.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// One output, streamed into the file that system::WholeFile writes whole:
// its temporary file is kept for removal by a stop signal.
class OutputFile final : public OutputBuffer {
 public:
  // 0, or errno.
  int Open(const std::string& name);
  // Puts the finished file in place: 0, or errno.
  int Commit() { return file_.Commit(); }
  // Removes the temporary file, if any.
  void Discard() { file_.Discard(); }

 protected:
  int Drain(std::string_view bytes) override { return file_.Write(bytes); }
  int CloseTarget() override { return file_.Close(); }

 private:
  system::WholeFile file_;
};

// The listing held back for standard output until the run ends: its first
// line in memory, for the include file's lines to take its place, and the
// rest in a spool file (in memory when none can be made, or from where a
// full one ends), so that what a long listing holds stays out of memory
// and nothing reaches standard output from a run that fails.
class HeldListing final : public OutputBuffer {
 public:
  // Makes the spool file; without one the listing is kept in memory.
  void Open();
  // The listing's first line with its CR LF, or all of a listing that has
  // none; after the run.
  std::string_view firstLine();
  // The rest of the listing, after its first line, written to fd: 0, or errno.
  int WriteRestTo(int fd);

 protected:
  int Drain(std::string_view bytes) override;

 private:
  // Bytes held for the first line before it is taken as having none: far
  // more than the line that includes <base>.INC.
  static constexpr size_t kFirstLineLimit = size_t{64} << 10;

  int Keep(std::string_view bytes);

  std::string first_;
  bool firstWhole_ = false;  // first_ holds the first line, or all it ever will
  system::Spool spool_;
  std::string rest_;  // without a spool file
};

// <base>.ASM and the views asked for are opened before the run, so that a
// view that cannot be made fails before the work; <base>.INC is opened when
// the run asks. A view is put in place only when the run has written it.
class ProgramOutputFiles final : public OutputFiles {
 public:
  explicit ProgramOutputFiles(std::string includeName) : includeName_(std::move(includeName)) {}
  int OpenListing(const std::string& name);
  // The listing goes to standard output, whole, at the commit: held back
  // with the include file, whose lines then stand in place of the line
  // that includes <baseName>.INC, so that the text assembles alone.
  void ListingToStandardOutput(std::string baseName);
  bool toStandardOutput() const { return !standardOutputBase_.empty(); }
  // 0, or errno.
  int OpenView(View view, const std::string& name);
  const std::string& ViewName(View view) const { return Slot(view).name; }
  OutputBuffer& Listing() override {
    return toStandardOutput() ? static_cast<OutputBuffer&>(heldListing_) : listing_;
  }
  OutputBuffer& CreateInclude() override;
  // The view opened before the run (a run asks only for the views asked for).
  OutputBuffer& CreateView(View view) override;
  void ViewComplete(View view) override;
  // The include file first, then the views the run wrote, then the
  // listing: 0, or errno with the name of the file that could not be put
  // in place.
  int Commit(std::string& failedName);
  void Discard();

 private:
  struct ViewFile {
    std::string name;
    std::unique_ptr<OutputFile> file;
    bool written = false;  // the run created it
  };
  ViewFile& Slot(View view) { return views_[static_cast<size_t>(view)]; }
  const ViewFile& Slot(View view) const { return views_[static_cast<size_t>(view)]; }

  // The listing on standard output, whole: 0, or errno.
  int WriteToStandardOutput();

  OutputFile listing_;
  std::string listingName_;
  std::string standardOutputBase_;  // the base name in the include line; empty: a file
  HeldListing heldListing_;
  std::unique_ptr<StringOutput> memoryInclude_;
  std::string includeName_;
  std::unique_ptr<OutputFile> include_;
  std::array<ViewFile, velkor::kViewCount> views_;
};

}  // namespace velkor::app
