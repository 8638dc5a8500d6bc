/*
 * Translates the configuration and the activity records between fixed-width byte layouts and
 * structs, in both directions. Text fields carry a length byte in front; counts are two bytes, low
 * byte first. Activity bytes pass the same steps whether they are decoded into a table or viewed
 * in place: the size check, the dropping of an unfinished last record, then the name length check.
 * Input that fails those checks, or the ones in ReadConfig, is thrown as a RuntimeError.
 */
#include "data/records.h"

#include <algorithm>
#include <cstring>

namespace ventar {

std::string DecodeStringField(std::string_view field) {
  if (field.empty()) return "";
  // Goes through unsigned char because a plain char may be signed, and 200 would turn negative.
  // The next line caps it by the bytes present: a length byte of 80 in a 60-byte field yields 59
  // characters.
  size_t length = static_cast<unsigned char>(field[0]);
  length = std::min(length, field.size() - 1);
  return std::string(field.substr(1, length));
}

// Writes only the length byte and the text and leaves the rest of the field as it was, so the
// encoders here pass a zeroed buffer. The width includes the length byte and must be 1 to 256: at
// 256 the longest length, 255, still fits the byte.
void EncodeStringField(std::string_view text, char* field, size_t width) {
  size_t length = std::min(text.size(), width - 1);
  field[0] = static_cast<char>(length);
  std::memcpy(field + 1, text.data(), length);
}

ConfigRecord DecodeConfig(std::string_view bytes) {
  auto field = [&](int index) {
    return DecodeStringField(bytes.substr(index * kConfigFieldWidth, kConfigFieldWidth));
  };
  ConfigRecord record;
  record.LordPath = field(0);
  record.BatchFile = field(1);
  record.AnsiGraphFile = field(2);
  record.AsciiGraphFile = field(3);
  record.AnsiTextFile = field(4);
  record.AsciiTextFile = field(5);
  return record;
}

std::string EncodeConfig(const ConfigRecord& record) {
  std::string bytes(kConfigRecordSize, '\0');
  // This order is the file's layout and must match the indexes in DecodeConfig; the batch file, at
  // index 1, starts at byte 256.
  const std::string* fields[] = {&record.LordPath,      &record.BatchFile,
                                 &record.AnsiGraphFile, &record.AsciiGraphFile,
                                 &record.AnsiTextFile,  &record.AsciiTextFile};
  for (size_t i = 0; i < 6; ++i) {
    EncodeStringField(*fields[i], &bytes[i * kConfigFieldWidth], kConfigFieldWidth);
  }
  return bytes;
}

std::string EncodeUses(int16_t uses) {
  // Splitting the unsigned bits lets a negative count survive: -2 is 0xFFFE and is stored as FE
  // FF, which DecodeActivity turns back into -2.
  uint16_t u = static_cast<uint16_t>(uses);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

// Needs a whole 62-byte record: the count bytes at 60 and 61 are read without a bounds check.
ActivityRecord DecodeActivity(std::string_view bytes) {
  ActivityRecord record;
  record.Name = DecodeStringField(bytes.substr(0, kUsesOffset));
  uint16_t low = static_cast<unsigned char>(bytes[kUsesOffset]);
  uint16_t high = static_cast<unsigned char>(bytes[kUsesOffset + 1]);
  record.Uses = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
  return record;
}

std::string EncodeActivity(const ActivityRecord& record) {
  std::string bytes(kActivityRecordSize, '\0');
  EncodeStringField(record.Name, &bytes[0], kUsesOffset);
  std::string uses = EncodeUses(record.Uses);
  bytes[kUsesOffset] = uses[0];
  bytes[kUsesOffset + 1] = uses[1];
  return bytes;
}

namespace {

void CheckActivitySize(uint64_t size, const std::string& name) {
  if (size % kActivityRecordSize != 0) {
    throw RuntimeError(kDiskReadError, "reading", name,
                       "size " + std::to_string(size) + " is not a whole number of " +
                           std::to_string(kActivityRecordSize) + "-byte records");
  }
}

// No writer makes a name longer than its field holds: such a record is
// damage, and counting on it would spread it into the bulletins.
void CheckNameLength(std::string_view record, size_t number, const std::string& name) {
  const size_t length = static_cast<unsigned char>(record[0]);
  if (length > kMaxNameLength) {
    throw RuntimeError(kDiskReadError, "reading", name,
                       "record " + std::to_string(number) + " is damaged: name length " +
                           std::to_string(length) + ", more than " +
                           std::to_string(kMaxNameLength));
  }
}

// A power cut while a new record was appended may leave it as zero bytes:
// the size reached the disk, the record did not. No writer makes such a
// record (its name would be empty and it would count nothing), so a last
// one is taken as an append that did not finish, and the next one goes in
// its place.
uint64_t WithoutUnfinishedAppend(std::string_view last_record, uint64_t size) {
  // A single nonzero byte keeps the record. With 186 bytes and a zero last record the result is
  // 124; an earlier zero record is not looked at and stays.
  if (size < kActivityRecordSize || last_record.size() != kActivityRecordSize) return size;
  for (char c : last_record) {
    if (c != '\0') return size;
  }
  return size - kActivityRecordSize;
}

void AppendActivityRecords(std::string_view whole_records, ActivityTable& table,
                           const std::string& name) {
  for (size_t offset = 0; offset < whole_records.size(); offset += kActivityRecordSize) {
    const std::string_view record = whole_records.substr(offset, kActivityRecordSize);
    CheckNameLength(record, table.size() + 1, name);
    table.push_back(DecodeActivity(record));
  }
}

}  // namespace

ActivityTable DecodeActivityTable(std::string_view file, const std::string& name) {
  CheckActivitySize(file.size(), name);
  // Without this guard an empty file would make the subtraction wrap and substr throw.
  if (file.size() >= kActivityRecordSize) {
    file = file.substr(0, WithoutUnfinishedAppend(file.substr(file.size() - kActivityRecordSize),
                                                  file.size()));
  }
  ActivityTable table;
  table.reserve(file.size() / kActivityRecordSize);
  AppendActivityRecords(file, table, name);
  return table;
}

StoredActivity ViewStoredActivity(RecordFile& file, const std::string& name) {
  return ViewStoredActivity(file.ViewAll(), name);
}

StoredActivity ViewStoredActivity(std::string_view bytes, const std::string& name) {
  CheckActivitySize(bytes.size(), name);
  if (bytes.size() >= kActivityRecordSize) {
    bytes = bytes.substr(
        0, WithoutUnfinishedAppend(bytes.substr(bytes.size() - kActivityRecordSize), bytes.size()));
  }
  // Checks every name length before the view is handed out, since StoredActivity::Name silently
  // cuts an overlong name at 59 instead of reporting it.
  for (size_t offset = 0; offset < bytes.size(); offset += kActivityRecordSize) {
    CheckNameLength(bytes.substr(offset, kActivityRecordSize), offset / kActivityRecordSize + 1,
                    name);
  }
  return StoredActivity(bytes);
}

std::string EncodeActivityTable(const ActivityTable& table) {
  std::string bytes;
  bytes.reserve(table.size() * kActivityRecordSize);
  for (const ActivityRecord& record : table) bytes += EncodeActivity(record);
  return bytes;
}

ConfigRecord ReadConfig(Platform& platform, const std::string& name) {
  std::string bytes = platform.ReadFile(name);
  // A longer file is accepted, and bytes past the first 1536 are ignored.
  if (bytes.size() < kConfigRecordSize) {
    throw RuntimeError(kDiskReadError, "reading", name,
                       "shorter than one " + std::to_string(kConfigRecordSize) + "-byte record");
  }
  ConfigRecord config = DecodeConfig(bytes);
  // Every mode builds the game's file names on it; empty, they would name
  // files in whatever the current directory is.
  if (config.LordPath.empty()) {
    throw RuntimeError(kDiskReadError, "reading", name, "its game directory field is empty");
  }
  return config;
}

void WriteConfig(Platform& platform, const std::string& name, const ConfigRecord& record) {
  platform.ReplaceFile(name, kNewContentKept, EncodeConfig(record));
}

}  // namespace ventar
