/*
 * Turns text into pieces of batch and sh command lines, takes such pieces apart again, and walks a
 * batch file's lines. The escaping functions keep no state between calls and build a new string.
 * BatchLineCursor gives views into the caller's bytes, which must outlive them; Next and NextRun
 * move the same position forward, so a caller may mix them. SplitBatchLines copies the lines for
 * callers that keep them.
 */
#include "gamebatch/batch_text.h"

#include <cstring>

namespace ventar {

// Quotes are counted from the start of `text`, which is taken as outside any: a&b "c&d" becomes
// a^&b "c&d".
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

// The % is handled before the quote test, so it alone asks for no quotes: 50% gives 50%%, while
// A&B 50% gives "A&B 50%%".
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

// Pairs are taken from the left and a single % stays: %%% gives %%, and %1 is unchanged.
std::string PercentsUndoubled(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace ventar

namespace ventar {

bool BatchLineCursor::Next(std::string_view& line) {
  std::string_view end;
  return Next(line, end);
}

bool BatchLineCursor::Next(std::string_view& line, std::string_view& end) {
  if (start_ >= content_.size()) {
    if (!first_) return false;
    first_ = false;
    line = std::string_view();  // an empty file is one empty line
    end = std::string_view();
    return true;
  }
  first_ = false;
  const char* data = content_.data();
  const void* feed = std::memchr(data + start_, '\n', content_.size() - start_);
  if (feed == nullptr) {
    line = content_.substr(start_);
    end = std::string_view();
    start_ = content_.size();
    return true;
  }
  size_t stop = static_cast<size_t>(static_cast<const char*>(feed) - data);
  const size_t next = stop + 1;
  // The CR must belong to this line: where LF comes first, the byte before it is the previous
  // line's or lies before the buffer.
  if (stop > start_ && data[stop - 1] == '\r') --stop;
  line = content_.substr(start_, stop - start_);
  end = content_.substr(stop, next - stop);
  start_ = next;
  return true;
}

namespace {

// Where the first line from `from` (a line's start) on begins with
// `prefix`; the end where none does. Most lines hold no prefix[0].
size_t LineBeginningWith(std::string_view content, size_t from, std::string_view prefix) {
  const char* data = content.data();
  for (size_t at = from; at < content.size(); ++at) {
    const void* hit = std::memchr(data + at, prefix[0], content.size() - at);
    if (hit == nullptr) break;
    at = static_cast<size_t>(static_cast<const char*>(hit) - data);
    // At `from` the byte before is not read, as it may lie before the buffer. A hit inside a line
    // is passed over, and ++at resumes one byte after it.
    if ((at == from || data[at - 1] == '\n') && content.substr(at, prefix.size()) == prefix) {
      return at;
    }
  }
  return content.size();
}

// Whether a line of `text`, whole lines, ends in LF without CR. Without
// branches, so that the compiler vectorises it.
bool HasBareFeed(const char* text, size_t size) {
  // A byte wide, so that a vector holds as many flags as bytes.
  unsigned char bare = text[0] == '\n';
  // Starts at 1 because each byte is judged with the one before it; text[0] was read above, so
  // `size` must be at least 1.
  for (size_t i = 1; i < size; ++i) {
    bare |= static_cast<unsigned char>((text[i] == '\n') & (text[i - 1] != '\r'));
  }
  return bare != 0;
}

}  // namespace

bool BatchLineCursor::NextRun(std::string_view& run, std::string_view prefix) {
  // A refused stretch is noted in by_lines_, so that it is not scanned again for every line that
  // Next takes from it.
  if (start_ < by_lines_ || start_ >= content_.size()) return false;
  const size_t stop = LineBeginningWith(content_, start_, prefix);
  if (stop == start_) return false;
  if (content_[stop - 1] != '\n' || HasBareFeed(content_.data() + start_, stop - start_)) {
    by_lines_ = stop;  // rare, and such a file is rewritten anyway
    return false;
  }
  // Otherwise Next, called after a run up to the end, would still give the empty line of an empty
  // file.
  first_ = false;
  run = content_.substr(start_, stop - start_);
  start_ = stop;
  return true;
}

std::vector<std::string> SplitBatchLines(std::string_view content) {
  std::vector<std::string> lines;
  BatchLineCursor cursor(content);
  for (std::string_view line; cursor.Next(line);) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> SplitBatchLines(std::string_view content,
                                         std::vector<std::string>& ends) {
  std::vector<std::string> lines;
  ends.clear();
  BatchLineCursor cursor(content);
  for (std::string_view line, end; cursor.Next(line, end);) {
    lines.emplace_back(line);
    ends.emplace_back(end);
  }
  return lines;
}

namespace {

bool ShellPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '/' || c == '.' || c == '_' || c == '-';
}

}  // namespace

// Single quotes cannot hold a single quote, so they are closed, an escaped quote is put, and they
// are opened again: it's gives 'it'\''s'.
std::string ShellQuoted(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ShellWord(std::string_view word) {
  for (char c : word) {
    if (!ShellPlain(c)) return ShellQuoted(word);
  }
  // An empty word needs its quotes, or sh would see no word at all.
  return word.empty() ? "''" : std::string(word);
}

// Quoted and bare parts join into one word: 'it'\''s' MAINT gives it's, with `rest` starting at
// the blank. An unclosed quote runs to the end, and a backslash as the last byte is kept.
std::string ShellFirstWord(std::string_view text, std::string_view* rest) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string word;
  while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
    const char c = text[i++];
    if (c == '\'') {
      const size_t close = text.find('\'', i);
      const size_t stop = close == std::string_view::npos ? text.size() : close;
      word.append(text.substr(i, stop - i));
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '\\' && i < text.size()) {
      word += text[i++];
    } else {
      word += c;
    }
  }
  if (rest != nullptr) *rest = text.substr(i);
  return word;
}

std::string PercentsDoubled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace ventar
