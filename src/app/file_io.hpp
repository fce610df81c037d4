// The program's files: the input read through pread (or read whole into
// memory when it cannot be sought), the outputs written under temporary
// names and put in place only when the run ends as it should. Every
// failure is kept as errno.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velkor/input.hpp"
#include "velkor/output_file.hpp"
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

// Whether two output names end, through their links, at the same file,
// made already or yet to be made.
bool SameTarget(const std::string& a, const std::string& b);

// One output. A regular file (or a name not yet taken) is written to a
// temporary file beside it, `.NAME.velkor-XXXXXX`, and renamed over it by
// Commit; a device or a FIFO is written directly. A link is followed: the
// file it ends at is replaced and the link kept.
class OutputFile final : public OutputBuffer {
 public:
  ~OutputFile() override;
  // 0, or errno.
  int Open(const std::string& name);
  // Puts the finished file in place: 0, or errno.
  int Commit();
  // Removes the temporary file, if any.
  void Discard();

 protected:
  int Drain(std::string_view bytes) override;
  int CloseTarget() override;

 private:
  int OpenTemporary(const std::string& target);

  int fd_ = -1;
  std::string target_;     // the file that Commit replaces
  std::string temporary_;  // empty when written directly, or once renamed
  int signalSlot_ = -1;    // where the stop signals find temporary_
};

// <base>.ASM is opened before the run; <base>.INC when the run asks.
class ProgramOutputFiles final : public OutputFiles {
 public:
  explicit ProgramOutputFiles(std::string includeName) : includeName_(std::move(includeName)) {}
  int OpenListing(const std::string& name);
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override;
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
