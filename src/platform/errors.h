// The two ways out of the program: a runtime error that carries its DOS
// code, and a planned end with an exit status.
#pragma once

#include <exception>
#include <string>

namespace ventar {

// DOS-style run-time error codes; the code is also the exit status.
enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kHeapOverflow = 203,       // memory ran out
  kUnexpectedFailure = 217,  // a failure no code of its own was made for
};

// Short text for a code, e.g. "file not found".
std::string ErrorCodeText(int code);

// A failed operation that ends the program: "Runtime error N: ...".
class RuntimeError : public std::exception {
 public:
  RuntimeError(int code, std::string operation, std::string file, std::string detail = "");
  int code() const { return code_; }
  const std::string& operation() const { return operation_; }
  const std::string& file() const { return file_; }
  // The one line shown to the sysop.
  const std::string& Report() const { return report_; }
  const char* what() const noexcept override { return report_.c_str(); }

 private:
  int code_;
  std::string operation_;
  std::string file_;
  std::string report_;
};

// A planned end of the program with an exit status; deep code throws it
// instead of calling exit() so that tests can run operations in-process.
struct ProgramEnd {
  int status = 0;
  std::string message;  // shown on its own line when not empty
};

// The exit status of a command line the program can't take (an unknown
// option, a node that is no number); no runtime error has this code.
inline constexpr int kUsageStatus = 64;

}  // namespace ventar
