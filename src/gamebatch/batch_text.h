// Text that goes into a batch file run by the command interpreter, written
// so that the interpreter hands it on exactly as it stands.
#pragma once

#include <string>
#include <string_view>

namespace ventar {

// `text` as an argument tail: % doubled everywhere, and outside double
// quotes a caret before & | < > ^, so nothing can redirect, pipe, chain
// commands or expand a variable.
std::string EscapeBatchText(std::string_view text);

// A path or program name as one word of a command: % doubled, and the whole
// in double quotes when it holds a blank or a character that would split or
// redirect the command.
std::string BatchWord(std::string_view word);

// The text as the interpreter reads it, which takes %% for %.
std::string PercentsUndoubled(std::string_view text);

}  // namespace ventar
