#include "gamebatch/batch_text.h"

namespace ventar {

std::string EscapeBatchText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  bool quoted = false;
  for (char c : text) {
    switch (c) {
      case '"':
        quoted = !quoted;
        out += c;
        break;
      case '%':
        out += "%%";  // expands even inside quotes
        break;
      case '&':
      case '|':
      case '<':
      case '>':
      case '^':
        // Inside quotes these are plain and a caret would reach the program.
        if (!quoted) out += '^';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string BatchWord(std::string_view word) {
  bool quote = false;
  std::string body;
  body.reserve(word.size());
  for (char c : word) {
    if (c == '%') {
      body += "%%";
      continue;
    }
    if (std::string_view(" \t,;=&|<>^").find(c) != std::string_view::npos) quote = true;
    body += c;
  }
  return quote ? "\"" + body + "\"" : body;
}

std::string PercentsUndoubled(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace ventar
