// Names as DOS compares them, the same on every host: without regard to
// the case of a..z, with the wildcards "*" and "?".
#pragma once

#include <string>
#include <string_view>

namespace ventar {

// a..z made capitals; every other byte is kept.
inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Whether `name` matches the DOS wildcard `pattern` ("*", "?"), without regard to case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// A host cuts a name at a NUL byte, so such a name would reach another
// file than the one named (a damaged ventar.cfg can hold one).
inline bool HoldsNul(std::string_view name) { return name.find('\0') != std::string_view::npos; }
// Throws the runtime error of `operation` for such a name.
void RefuseNul(const char* operation, const std::string& name);

}  // namespace ventar
