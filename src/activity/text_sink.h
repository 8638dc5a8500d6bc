// Builds a long text out of many short pieces, as a bulletin is built: a
// piece costs a copy and a bounds check, where std::string::append costs
// a call and more.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ventar {

class TextSink {
 public:
  // Appends to `out`, which has its true size again once the sink is gone
  // (or after Finish). `room` is a guess of the bytes to come.
  explicit TextSink(std::string& out, size_t room = 0) : out_(out), used_(out.size()) {
    if (room > 0) out_.resize(used_ + room);
  }
  // Hands the text to `writer` in pieces of about kPieceSize bytes, using
  // `buffer` for the piece at hand; Finish hands over the last piece.
  TextSink(std::string& buffer, FileWriter& writer) : out_(buffer), used_(0), writer_(&writer) {
    // Small at first: a small bulletin touches few pages.
    if (out_.size() < 4096) out_.resize(4096);
  }
  ~TextSink() {
    if (writer_ == nullptr) out_.resize(used_);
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
  // Moves what was put from `at` on `count` places right and fills the gap.
  // `at` lies after the last LineDone.
  void FillAt(size_t at, size_t count, char c) {
    if (count == 0) return;
    Take(count);
    std::memmove(&out_[at + count], &out_[at], used_ - count - at);
    std::memset(&out_[at], c, count);
  }
  // Room for at most `count` bytes, written straight through the pointer;
  // Close with the end of what was written, before anything else is put.
  char* Open(size_t count) {
    char* at = Take(count);
    used_ -= count;
    return at;
  }
  void Close(const char* end) { used_ = static_cast<size_t>(end - out_.data()); }
  // Takes back the last `count` bytes put.
  void Drop(size_t count) { used_ -= std::min(count, used_); }
  size_t size() const { return used_; }

  // A place between lines, where a piece may be handed over.
  void LineDone() {
    if (writer_ != nullptr && used_ >= kPieceSize) HandOver();
  }
  void Finish() {
    if (writer_ != nullptr) {
      HandOver();
    } else {
      out_.resize(used_);
    }
  }

 private:
  static constexpr size_t kPieceSize = 64 * 1024;

  char* Take(size_t count) {
    if (used_ + count > out_.size()) out_.resize(std::max(out_.size() * 2, used_ + count + 256));
    char* at = &out_[used_];
    used_ += count;
    return at;
  }
  void HandOver() {
    if (used_ > 0) writer_->Write(std::string_view(out_.data(), used_));
    used_ = 0;
  }

  std::string& out_;
  size_t used_;
  FileWriter* writer_ = nullptr;
};

}  // namespace ventar
