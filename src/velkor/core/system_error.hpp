// A failed system call that stops the run, carrying its errno, which
// becomes the program's exit code.
#pragma once

#include <stdexcept>

namespace velkor {

class SystemError : public std::runtime_error {
 public:
  SystemError(const char* what, int error) : std::runtime_error(what), error_(error) {}
  int error() const { return error_; }

 private:
  int error_;
};

// A read of the input failed.
class InputError : public SystemError {
 public:
  explicit InputError(int error) : SystemError("input read error", error) {}
};

// A write, create or close of an output file failed.
class OutputError : public SystemError {
 public:
  explicit OutputError(int error) : SystemError("output error", error) {}
};

}  // namespace velkor
