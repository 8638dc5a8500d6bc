// What the file services of both hosts do alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ventar {

// The entries of a directory as DOS lists them: those whose names match a
// wildcard (never "." or ".."), with the attributes that a mask lets
// through, in name order.
class DosListing {
 public:
  DosListing(std::string pattern, uint8_t attribute_mask)
      : pattern_(std::move(pattern)), mask_(attribute_mask) {}

  // Whether an entry of this name is listed when its attributes let it; a
  // host looks them up only then.
  bool Matches(const std::string& name) const;
  // Adds an entry whose name matches: plain files always come; hidden,
  // system and directory entries only when the mask asks for them.
  void Add(std::string name, uint8_t attributes);
  // The host lists entries in an order of its own; a stable one makes the
  // setup predictable.
  std::vector<DirEntry> Sorted();

 private:
  std::string pattern_;
  uint8_t mask_;
  std::vector<DirEntry> found_;
};

// How many of its last bytes a file of `size` bytes must show to tell an
// append whether it ends in `separator` (0: the bytes go as they are); at
// most kSeparatorCheckMost.
inline constexpr size_t kSeparatorCheckMost = 16;
inline size_t SeparatorCheckSize(std::string_view separator, uint64_t size) {
  if (separator.empty() || size == 0) return 0;
  return static_cast<size_t>(
      std::min<uint64_t>({separator.size(), size, uint64_t{kSeparatorCheckMost}}));
}

// What an append to a file of `size` bytes writes: `bytes`, after
// `separator` (put together in `joined`) unless the file is empty or `end`,
// its last SeparatorCheckSize bytes as read, is the separator.
std::string_view AppendedBytes(std::string_view bytes, std::string_view separator, uint64_t size,
                               std::string_view end, std::string& joined);

// What a failed append undoes, on both hosts, so that nothing of it stays:
// a file the call created goes; in a file that was there, a part that
// landed is cut back to the size it had, so that half a line is never left
// for the next line to follow.
enum class AppendUndo { kNothing, kCutBack, kRemove };
inline AppendUndo UndoOfFailedAppend(bool created, uint64_t landed) {
  if (created) return AppendUndo::kRemove;
  return landed > 0 ? AppendUndo::kCutBack : AppendUndo::kNothing;
}

}  // namespace ventar
