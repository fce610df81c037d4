// The program's files: the input read through pread (or read whole into
// memory when it cannot be sought), the outputs written whole or not at
// all (see system/files.hpp) and put in place only when the run ends as
// it should. Every failure is kept as errno.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/files.hpp"
#include "velkor/input/input.hpp"
#include "velkor/output/output_file.hpp"
#include "velkor/run.hpp"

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

// <base>.ASM is opened before the run; <base>.INC when the run asks.
class ProgramOutputFiles final : public OutputFiles {
 public:
  explicit ProgramOutputFiles(std::string includeName) : includeName_(std::move(includeName)) {}
  int OpenListing(const std::string& name);
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override;
  // No view is asked for yet: the command line has no option for one.
  OutputBuffer& CreateView(View) override { throw OutputError(ENOSYS); }
  // The include file first, then the listing: 0, or errno with the name of
  // the file that could not be put in place.
  int Commit(std::string& failedName);
  void Discard();

 private:
  OutputFile listing_;
  std::string listingName_;
  std::string includeName_;
  std::unique_ptr<OutputFile> include_;
};

}  // namespace velkor::app
