// The program's files: the input read through pread, the outputs written
// through write(2), each failure kept as errno.
#pragma once

#include <memory>
#include <string>

#include "velkor/input.hpp"
#include "velkor/output_file.hpp"
#include "velkor/run.hpp"

namespace velkor::app {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(int fd);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  int64_t Size() override { return size_; }
  int64_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override;

 private:
  int fd_;
  int64_t size_;
};

class FileOutput final : public OutputBuffer {
 public:
  explicit FileOutput(int fd) : fd_(fd) {}
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;

 protected:
  int Drain(std::string_view bytes) override;
  int CloseTarget() override;

 private:
  int fd_;
};

// Creates (or empties) a file for writing: the descriptor, or -errno.
int CreateOutputFile(const std::string& path);

// <base>.ASM exists already; <base>.INC is created when the run asks.
class ProgramOutputFiles final : public OutputFiles {
 public:
  ProgramOutputFiles(int listingFd, std::string includePath);
  OutputBuffer& Listing() override { return listing_; }
  OutputBuffer& CreateInclude() override;

 private:
  FileOutput listing_;
  std::string includePath_;
  std::unique_ptr<FileOutput> include_;
};

}  // namespace velkor::app
