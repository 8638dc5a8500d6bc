// ventar.dat as it may come off a damaged disk: decoded, counted against an
// argument and shown in all four bulletins.
#include <cstdint>
#include <string>

#include "activity/bulletins.h"
#include "activity/record_use.h"
#include "data/records.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ventar::ActivityTable table;
  try {
    table = ventar::DecodeActivityTable(bytes, "ventar.dat");
  } catch (const ventar::RuntimeError&) {
    bool damaged = size % ventar::kActivityRecordSize != 0;
    for (size_t at = 0; !damaged && at < size; at += ventar::kActivityRecordSize) {
      damaged = data[at] > ventar::kMaxNameLength;
    }
    FUZZ_CHECK(damaged);
    return 0;
  }
  // Every record is read but a last one of zero bytes, an append a power
  // cut left unfinished.
  size_t whole = size;
  if (size >= ventar::kActivityRecordSize &&
      bytes.find_first_not_of('\0', size - ventar::kActivityRecordSize) == std::string::npos) {
    whole -= ventar::kActivityRecordSize;
  }
  FUZZ_CHECK(table.size() * ventar::kActivityRecordSize == whole);
  int64_t total = 0;
  for (const ventar::ActivityRecord& record : table) {
    FUZZ_CHECK(record.Name.size() <= ventar::kMaxNameLength);
    total += record.Uses;
  }
  // What is written back reads as what was read,
  ventar::ActivityTable again =
      ventar::DecodeActivityTable(ventar::EncodeActivityTable(table), "again");
  // but a last record of no name and no use, which is written as zeros and
  // read back as an append that did not finish.
  size_t kept = table.size();
  if (kept > 0 && table.back().Name.empty() && table.back().Uses == 0) --kept;
  FUZZ_CHECK(again.size() == kept);
  for (size_t i = 0; i < kept; ++i) {
    FUZZ_CHECK(again[i].Name == table[i].Name && again[i].Uses == table[i].Uses);
  }
  // The pass's own view of the same bytes.
  const ventar::StoredActivity records(std::string_view(bytes).substr(0, whole));
  FUZZ_CHECK(records.size() == table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    FUZZ_CHECK(records.Name(i) == table[i].Name && records.Uses(i) == table[i].Uses);
  }
  if (!table.empty()) {
    // A name counts under the last record of that very name; a longer one
    // only where the record keeps no more of it.
    const std::string& last = table.back().Name;
    FUZZ_CHECK(ventar::MatchingRecord(records, last) == table.size());
    size_t longer = ventar::MatchingRecord(records, last + "x");
    if (last.size() == ventar::kMaxNameLength) {
      FUZZ_CHECK(longer == table.size());
    } else {
      FUZZ_CHECK(longer == 0 || table[longer - 1].Name == last + "x");
    }
  }
  for (const ventar::BulletinForm& form : ventar::kBulletinForms) {
    std::string bulletin;
    ventar::TextSink sink(bulletin);
    ventar::PutBulletin(sink, form.bulletin, records, total);
    sink.Finish();
    FUZZ_CHECK(bulletin.size() >= 2 && bulletin.compare(bulletin.size() - 2, 2, "\r\n") == 0);
  }
  return 0;
}
