// Module names in the forms the bulletins need: plain, translated into ANSI
// colour sequences, and fitted to the label column.
#pragma once

#include <string>
#include <string_view>

#include "data/text_sink.h"

namespace ventar {

// Ends every PutAnsiName and PutAnsiLabel, so what follows starts in green.
inline constexpr char kAnsiGreen[] = "\x1b[0;32m";

// The text with every colour code removed.
std::string StripCodes(std::string_view text);
void PutStripped(TextSink& out, std::string_view text);
// The same straight into room for text.size() + kStripRoom bytes; returns
// the end of what it wrote.
inline constexpr size_t kStripRoom = 8;
char* PutStrippedAt(char* at, std::string_view text);

// The name translated, padded to 60 visible columns, then kAnsiGreen.
void PutAnsiName(TextSink& out, std::string_view name);
// The same straight into room for AnsiNameRoom(name) bytes; returns the
// end of what it wrote.
size_t AnsiNameRoom(std::string_view name);
char* PutAnsiNameAt(char* at, std::string_view name);

// A 10-column label: short names right-aligned in their own colours, long
// ones (more than 10 bytes, codes counted) without codes and cut or padded
// to exactly 10 characters; then kAnsiGreen.
void PutAnsiLabel(TextSink& out, std::string_view name);
size_t AnsiLabelRoom(std::string_view name);
char* PutAnsiLabelAt(char* at, std::string_view name);

}  // namespace ventar
