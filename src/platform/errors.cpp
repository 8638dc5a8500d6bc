/*
 * Builds the report of a runtime error once, in the constructor, so that what() only hands out a
 * pointer and cannot throw.
 */
#include "platform/errors.h"

#include <utility>

namespace ventar {

std::string ErrorCodeText(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kDiskReadError: return "disk read error";
    case kDiskWriteError: return "disk write error";
    case kFileNotOpen: return "file not open";
    case kHeapOverflow: return "heap overflow";
    case kUnexpectedFailure: return "unexpected failure";
    default: return "error";
  }
}

RuntimeError::RuntimeError(int code, std::string operation, std::string file, std::string detail)
    : code_(code), operation_(std::move(operation)), file_(std::move(file)) {
  // Reads the members, since the parameters have been moved from. Code 5 with operation "writing",
  // file "X" and detail "why" gives "Runtime error 5: writing X: access denied (why)"; an empty
  // file or detail is left out.
  report_ = "Runtime error " + std::to_string(code_) + ": " + operation_;
  if (!file_.empty()) {
    // The report is one line: a name from a damaged file may hold controls.
    std::string shown = file_;
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    report_ += " " + shown;
  }
  report_ += ": " + ErrorCodeText(code_);
  if (!detail.empty()) report_ += " (" + detail + ")";
}

}  // namespace ventar
