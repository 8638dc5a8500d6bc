// Code page 437 shown on a UTF-8 terminal, and typed UTF-8 taken back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ventar {

// Bytes below 0x80 pass unchanged (control characters stay controls).
std::string Cp437ToUtf8(std::string_view bytes);

// Appends one code point of the Basic Multilingual Plane as UTF-8.
void AppendUtf8(std::string& out, uint32_t code_point);

// The code page 437 byte for a Unicode code point, or -1 when it has none.
int UnicodeToCp437(uint32_t code_point);

}  // namespace ventar
