// Module names in the forms the bulletins need: plain, translated into ANSI
// colour sequences, and fitted to the label column.
#pragma once

#include <string>
#include <string_view>

#include "data/text_sink.h"

namespace ventar {

// Ends every AnsiName and AnsiLabel, so what follows starts in green.
inline constexpr char kAnsiGreen[] = "\x1b[0;32m";

// The text with every colour code removed.
std::string StripCodes(std::string_view text);

// The name translated, padded to 60 visible columns, then kAnsiGreen.
std::string AnsiName(std::string_view name);

// A 10-column label: short names right-aligned in their own colours, long
// ones (more than 10 bytes, codes counted) plain and cut; then kAnsiGreen.
std::string AnsiLabel(std::string_view name);

// For a text of more than 10 bytes: exactly 10 characters without codes.
std::string FitPlainLabel(std::string_view text);

// The same, put into a bulletin as it is built.
void PutStripped(TextSink& out, std::string_view text);
void PutAnsiName(TextSink& out, std::string_view name);
void PutAnsiLabel(TextSink& out, std::string_view name);
void PutFitPlainLabel(TextSink& out, std::string_view text);

}  // namespace ventar
