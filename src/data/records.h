// The program's own two files: "ventar.cfg" (one 1536-byte ConfigRecord) and
// "ventar.dat" (62-byte ActivityRecords), little-endian, without header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace ventar {

inline constexpr char kConfigFileName[] = "ventar.cfg";
inline constexpr char kDataFileName[] = "ventar.dat";
// Beside ventar.dat; held while ventar.dat and the bulletins are rewritten.
inline constexpr char kLockFileName[] = "ventar.lck";
// Beside ventar.dat: one line for each use that a recording pass counted.
inline constexpr char kHistoryFileName[] = "ventar.his";

// The bulletin path that switches a bulletin off.
inline constexpr char kNoBulletin[] = "---";

struct ConfigRecord {
  std::string LordPath;        // the game directory, ending in a separator
  std::string BatchFile;       // the game's start batch file
  std::string AnsiGraphFile;
  std::string AsciiGraphFile;
  std::string AnsiTextFile;
  std::string AsciiTextFile;
};

inline constexpr size_t kConfigFieldWidth = 256;
// The longest text a field holds; a longer one would be cut.
inline constexpr size_t kMaxConfigFieldLength = kConfigFieldWidth - 1;
inline constexpr size_t kConfigRecordSize = 6 * kConfigFieldWidth;

struct ActivityRecord {
  std::string Name;  // at most kMaxNameLength bytes, colour codes kept
  int16_t Uses = 0;
};

// The records of ventar.dat decoded, in file order, for the code that
// lists, deletes or sorts them; a recording pass and the bulletins read
// them in place (StoredActivity).
using ActivityTable = std::vector<ActivityRecord>;

inline constexpr size_t kMaxNameLength = 59;
inline constexpr size_t kActivityRecordSize = 62;
inline constexpr size_t kUsesOffset = 60;

// A string field of 1 + width bytes: length byte, characters, padding.
// A length byte beyond the field is taken as the whole field.
std::string DecodeStringField(std::string_view field);
void EncodeStringField(std::string_view text, char* field, size_t width);

// `bytes` holds at least kConfigRecordSize bytes.
ConfigRecord DecodeConfig(std::string_view bytes);
std::string EncodeConfig(const ConfigRecord& record);

ActivityRecord DecodeActivity(std::string_view bytes);
std::string EncodeActivity(const ActivityRecord& record);
std::string EncodeUses(int16_t uses);

// A last record of zero bytes only is an append a power cut broke off: it
// is left out, and the next record is written in its place.
// Throws RuntimeError (disk read error) for a size that is not a whole
// number of records or a record whose name length is over kMaxNameLength;
// `name` names the file in that report.
ActivityTable DecodeActivityTable(std::string_view file, const std::string& name);
std::string EncodeActivityTable(const ActivityTable& table);

// ventar.dat's records read where they lie, in the file's bytes: nothing is
// decoded or copied ahead, so a long file takes no memory of its own. The
// one change a pass makes, a count raised or a record added, is kept beside.
class StoredActivity {
 public:
  StoredActivity() = default;
  // `bytes` holds whole records and outlives this.
  explicit StoredActivity(std::string_view bytes)
      : bytes_(bytes), stored_(bytes.size() / kActivityRecordSize) {}

  size_t size() const { return stored_ + (added_.empty() ? 0 : 1); }
  // Decoded as DecodeActivity decodes.
  std::string_view Name(size_t i) const {
    const char* record = Record(i);
    size_t length = static_cast<unsigned char>(record[0]);
    return std::string_view(record + 1, length < kMaxNameLength ? length : kMaxNameLength);
  }
  int16_t Uses(size_t i) const {
    if (i == changed_) return changed_uses_;
    const unsigned char* uses = reinterpret_cast<const unsigned char*>(Record(i)) + kUsesOffset;
    return static_cast<int16_t>(static_cast<uint16_t>(uses[0] | (uses[1] << 8)));
  }
  // The stored records' bytes, as the file held them.
  std::string_view bytes() const { return bytes_; }

  void SetUses(size_t i, int16_t uses) {
    changed_ = i;
    changed_uses_ = uses;
  }
  // One record after the stored ones, in its encoded form.
  void Add(std::string encoded) { added_ = std::move(encoded); }

 private:
  const char* Record(size_t i) const {
    return i < stored_ ? bytes_.data() + i * kActivityRecordSize : added_.data();
  }

  std::string_view bytes_;
  size_t stored_ = 0;
  size_t changed_ = SIZE_MAX;
  int16_t changed_uses_ = 0;
  std::string added_;
};

// The records of an open ventar.dat, viewed in place (RecordFile::ViewAll):
// valid while `file` lives. Throws RuntimeError (disk read error) for a
// size that is not a whole number of records or a record whose name length
// is over kMaxNameLength.
StoredActivity ViewStoredActivity(RecordFile& file, const std::string& name);
// The same over a file's bytes, which outlive the view.
StoredActivity ViewStoredActivity(std::string_view bytes, const std::string& name);

// Reads the first record of a configuration file; a file shorter than one
// record, or one whose game directory field is empty, is a disk read error.
ConfigRecord ReadConfig(Platform& platform, const std::string& name);
// Replaces the configuration file atomically with exactly one record.
void WriteConfig(Platform& platform, const std::string& name, const ConfigRecord& record);

}  // namespace ventar
