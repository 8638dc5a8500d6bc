// DOS wildcards, shared by the host layers.
#pragma once

#include <string>

namespace ventar {

// Whether `name` matches the DOS wildcard `pattern` ("*", "?"), without regard to case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace ventar
