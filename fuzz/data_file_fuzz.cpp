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
  FUZZ_CHECK(table.size() * ventar::kActivityRecordSize == size);
  int64_t total = 0;
  for (const ventar::ActivityRecord& record : table) {
    FUZZ_CHECK(record.Name.size() <= ventar::kMaxNameLength);
    total += record.Uses;
  }
  // What is written back reads as what was read.
  ventar::ActivityTable again =
      ventar::DecodeActivityTable(ventar::EncodeActivityTable(table), "again");
  FUZZ_CHECK(again.size() == table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    FUZZ_CHECK(again[i].Name == table[i].Name && again[i].Uses == table[i].Uses);
  }
  // The pass's own view of the same bytes.
  const ventar::StoredActivity records(bytes);
  FUZZ_CHECK(records.size() == table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    FUZZ_CHECK(records.Name(i) == table[i].Name && records.Uses(i) == table[i].Uses);
  }
  if (!table.empty()) {
    size_t match = ventar::MatchingRecord(records, table.back().Name + "x");
    FUZZ_CHECK(table.back().Name.empty() ? true : match != 0);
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
