/*
 * Matches names against DOS wildcards and turns a name that holds a NUL byte into a path-not-found
 * error.
 */
#include "platform/dos_names.h"

#include "platform/errors.h"

namespace ventar {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      // On a mismatch the latest star takes one more byte and matching resumes after it: "A*C" on
      // "ABCC" first ends at the third byte, then backs up and matches the last C.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void RefuseNul(const char* operation, const std::string& name) {
  if (HoldsNul(name)) throw RuntimeError(kPathNotFound, operation, name, "name holds a NUL byte");
}

}  // namespace ventar
