// Strict readers of what the report writes, for its fuzz target: UTF-8,
// RFC 4180 CSV and RFC 8259 JSON, each false for anything else.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"

namespace strict {

// Checks and parses text in one pass from left to right, giving up with false at the first byte
// that does not fit. The UTF-8 check takes sequences of one to three bytes and refuses longer
// ones, stray continuation bytes and the leads 0xC0 and 0xC1. The CSV reader appends rows of
// decoded fields, and the JSON parser builds a tree by recursive descent, its methods sharing one
// read position. On false the output may be partly filled, so callers must test the result before
// using it.
inline bool ValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 9;
    if (extra == 9 || (extra == 1 && c < 0xC2) || i + extra >= text.size()) {
      return false;
    }
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Counts the bytes that are not continuation bytes, so the three bytes E2 94 80 count as one; the
// result is a number of characters only for text that is valid UTF-8.
inline size_t CodePoints(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// ---------------------------------------------------------------- CSV

// RFC 4180: records end with CR LF, fields are plain or quoted with
// doubled quotes inside. False for anything else.
inline bool ParseCsv(const std::string& text, std::vector<std::vector<std::string>>& records) {
  size_t i = 0;
  while (i < text.size()) {
    std::vector<std::string> fields;
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        // A quote ends the field unless a second one follows, which stands for one literal quote:
        // "a""b" in the file gives a"b. Commas and line ends inside the quotes are kept as data.
        for (++i;; ++i) {
          if (i >= text.size()) return false;
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
            } else {
              ++i;
              break;
            }
          } else {
            field += text[i];
          }
        }
      } else {
        // CR ends a plain field, but a bare LF does not: it falls under the control character test
        // and fails the parse.
        for (; i < text.size() && text[i] != ',' && text[i] != '\r'; ++i) {
          const unsigned char c = static_cast<unsigned char>(text[i]);
          // Plain fields hold no quote and, here, no control character.
          if (c == '"' || c < 0x20 || c == 0x7F) return false;
          field += text[i];
        }
      }
      fields.push_back(field);
      // A comma promises another field, so "a," before the line end gives two fields, the second
      // empty.
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      // Also refuses text after a closing quote and a last record without CR LF; at the end of the
      // text the comparison simply fails.
      if (text.compare(i, 2, "\r\n") != 0) return false;
      i += 2;
      break;
    }
    records.push_back(fields);
  }
  return true;
}

// ---------------------------------------------------------------- JSON

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // a number as written, a string decoded
  std::vector<Json> items;
  // Kept in the order written, repeated keys included.
  std::vector<std::pair<std::string, Json>> members;
};

// A strict parser of RFC 8259: one value, whitespace around it, nothing else.
class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Space();
    // Anything but whitespace after the value fails the parse.
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
      ++i_;
    }
  }
  // On a mismatch only whitespace has been consumed, so callers can try '}' and then ',' at the
  // same place.
  bool Take(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* word) {
    const std::string w = word;
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }
  bool Digits() {
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  bool Number(Json& out) {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero stands alone: for "01" the number ends after the 0, and the caller then fails
    // on the 1.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!Digits()) {
      return false;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!Digits()) return false;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!Digits()) return false;
    }
    out.kind = Json::kNumber;
    out.text = s_.substr(start, i_ - start);
    return true;
  }
  bool Hex4(uint32_t& value) {
    if (i_ + 4 > s_.size()) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }
  bool String(std::string& out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    for (++i_;;) {
      if (i_ >= s_.size()) return false;
      const unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp = 0;
          // Surrogates are refused even as a proper pair of escapes.
          if (!Hex4(cp) || (cp >= 0xD800 && cp <= 0xDFFF)) return false;  // none written
          ventar::AppendUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }
  bool Value(Json& out) {
    // Bounds the recursion at 16 nested values. Early returns of false skip the decrement below,
    // which does not matter because each caller passes the failure up and the parse ends.
    if (++depth_ > 16) return false;
    Space();
    if (i_ >= s_.size()) return false;
    bool ok = false;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      out.kind = Json::kObject;
      ok = Take('}');
      // A comma must be followed by another member, so a trailing comma fails when String finds no
      // quote.
      while (!ok) {
        std::pair<std::string, Json> member;
        Space();
        if (!String(member.first) || !Take(':') || !Value(member.second)) return false;
        out.members.push_back(std::move(member));
        if (Take('}')) ok = true;
        else if (!Take(',')) return false;
      }
    } else if (c == '[') {
      ++i_;
      out.kind = Json::kArray;
      ok = Take(']');
      while (!ok) {
        Json item;
        // After a trailing comma the ']' ends up in Number, which fails for want of a digit.
        if (!Value(item)) return false;
        out.items.push_back(std::move(item));
        if (Take(']')) ok = true;
        else if (!Take(',')) return false;
      }
    } else if (c == '"') {
      out.kind = Json::kString;
      ok = String(out.text);
    } else if (c == 't' || c == 'f') {
      out.kind = Json::kBool;
      ok = Word(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      // The kind is left at its default, kNull.
      ok = Word("null");
    } else {
      ok = Number(out);
    }
    --depth_;
    return ok;
  }

  // A reference, so the text must outlive the parser; the position is never reset, so one parser
  // serves one Parse.
  const std::string& s_;
  size_t i_ = 0;
  int depth_ = 0;
};

// Gives the first member with the key, or nullptr if there is none; the pointer is into the object
// and lasts only as long as its members stay unchanged.
inline const Json* Member(const Json& object, const std::string& key) {
  for (const auto& [name, value] : object.members) {
    if (name == key) return &value;
  }
  return nullptr;
}

}  // namespace strict
