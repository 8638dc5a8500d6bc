// Builds a long text out of many short pieces, as a bulletin is built: a
// piece costs a copy and a bounds check, where std::string::append costs
// a call and more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ventar {

class TextSink {
 public:
  // Appends to `out`, which has its true size again once the sink is gone
  // (or after Finish). `room` is a guess of the bytes to come.
  explicit TextSink(std::string& out, size_t room = 0) : string_(&out), used_(out.size()) {
    out.resize(used_ + std::max<size_t>(room, 64));
    data_ = &out[0];
    capacity_ = out.size();
  }
  // Hands the text to `writer` in pieces of about kPieceSize bytes; Finish
  // hands over the last piece. The piece buffer's pages are touched only
  // as far as it is written.
  explicit TextSink(FileWriter& writer)
      : writer_(&writer), piece_(new char[kPieceCapacity + kPage]) {
    data_ = PageAligned(piece_.get());
    capacity_ = kPieceCapacity;
  }
  // The same in a piece buffer that the caller keeps for several texts
  // (made here when empty), so that its pages are touched once.
  TextSink(FileWriter& writer, std::unique_ptr<char[]>& lent) : writer_(&writer) {
    if (!lent) lent.reset(new char[kPieceCapacity + kPage]);
    data_ = PageAligned(lent.get());
    capacity_ = kPieceCapacity;
  }
  ~TextSink() {
    if (string_ != nullptr) string_->resize(used_);
  }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  void Put(std::string_view text) {
    if (!text.empty()) std::memcpy(Take(text.size()), text.data(), text.size());
  }
  void Put(char c) { *Take(1) = c; }
  void Fill(size_t count, char c) {
    if (count > 0) std::memset(Take(count), c, count);
  }
  // Room for at most `count` bytes, written straight through the pointer;
  // Close with the end of what was written, before anything else is put.
  char* Open(size_t count) {
    char* at = Take(count);
    used_ -= count;
    return at;
  }
  void Close(const char* end) { used_ = static_cast<size_t>(end - data_); }
  size_t size() const { return used_; }

  // A place between lines, where a piece may be handed over.
  // The pieces are whole pages from a page-aligned buffer, at page-aligned
  // places of the file: the kernel copies them a page at a time.
  void LineDone() {
    while (writer_ != nullptr && used_ >= kPieceSize) {
      writer_->Write(std::string_view(data_, kPieceSize));
      used_ -= kPieceSize;
      std::memmove(data_, data_ + kPieceSize, used_);
    }
  }
  void Finish() {
    if (writer_ != nullptr) {
      HandOver();
    } else {
      string_->resize(used_);
      data_ = &(*string_)[0];
    }
  }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;
  static constexpr size_t kPieceCapacity = kPieceSize + kPieceSize / 4;
  static constexpr size_t kPage = 4096;

  static char* PageAligned(char* p) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    return p + ((kPage - at % kPage) % kPage);
  }

  char* Take(size_t count) {
    if (used_ + count > capacity_) Grow(used_ + count);
    char* at = data_ + used_;
    used_ += count;
    return at;
  }
  void Grow(size_t needed) {
    size_t capacity = std::max(capacity_ * 2, needed + 256);
    if (string_ != nullptr) {
      string_->resize(capacity);
      data_ = &(*string_)[0];
    } else {
      std::unique_ptr<char[]> bigger(new char[capacity + kPage]);
      std::memcpy(PageAligned(bigger.get()), data_, used_);
      piece_ = std::move(bigger);
      data_ = PageAligned(piece_.get());
    }
    capacity_ = capacity;
  }
  void HandOver() {
    if (used_ > 0) writer_->Write(std::string_view(data_, used_));
    used_ = 0;
  }

  std::string* string_ = nullptr;
  FileWriter* writer_ = nullptr;
  std::unique_ptr<char[]> piece_;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// A long text's lines are written straight into room opened in a sink
// (TextSink::Open), a piece a copy with no bounds check or call; each
// returns the end of what it wrote.
template <size_t N>
char* PutAt(char* at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  return at + N - 1;
}
inline char* PutAt(char* at, std::string_view text) {
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}
inline char* PutRunAt(char* at, size_t count, char c) {
  std::memset(at, c, count);
  return at + count;
}

}  // namespace ventar
