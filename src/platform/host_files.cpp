/*
 * Filters and sorts directory entries, and decides whether an append needs its separator first.
 */
#include "platform/host_files.h"

#include "platform/dos_names.h"

namespace ventar {

bool DosListing::Matches(const std::string& name) const {
  return name != "." && name != ".." && WildcardMatch(pattern_, name);
}

void DosListing::Add(std::string name, uint8_t attributes) {
  // Each special bit must be in the mask: a hidden directory is listed only when both are asked
  // for.
  const uint8_t special = attributes & (kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume);
  if ((special & ~mask_) != 0) return;
  found_.push_back({std::move(name), attributes});
}

std::vector<DirEntry> DosListing::Sorted() {
  std::sort(found_.begin(), found_.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  // Moves the entries out, so a listing is sorted once, after the last Add.
  return std::move(found_);
}

std::string_view AppendedBytes(std::string_view bytes, std::string_view separator, uint64_t size,
                               std::string_view end, std::string& joined) {
  if (SeparatorCheckSize(separator, size) == 0 || end == separator) return bytes;
  joined.reserve(separator.size() + bytes.size());
  joined.append(separator).append(bytes);
  // The result views `joined`, which the caller must keep unchanged until it is written.
  return joined;
}

}  // namespace ventar
