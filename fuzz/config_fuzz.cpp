// ventar.cfg of any bytes: decoded, written and read back the same.
#include <cstdint>
#include <string>

#include "data/records.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Short input is filled with zeros to one whole record before decoding; longer input goes in at
  // its full length.
  if (bytes.size() < ventar::kConfigRecordSize) bytes.resize(ventar::kConfigRecordSize, '\0');
  const ventar::ConfigRecord record = ventar::DecodeConfig(bytes);
  const std::string encoded = ventar::EncodeConfig(record);
  FUZZ_CHECK(encoded.size() == ventar::kConfigRecordSize);
  // The fields are compared rather than the bytes, since input longer than a record could never
  // equal what is encoded.
  const ventar::ConfigRecord again = ventar::DecodeConfig(encoded);
  FUZZ_CHECK(again.LordPath == record.LordPath && again.BatchFile == record.BatchFile &&
             again.AnsiGraphFile == record.AnsiGraphFile &&
             again.AsciiGraphFile == record.AsciiGraphFile &&
             again.AnsiTextFile == record.AnsiTextFile &&
             again.AsciiTextFile == record.AsciiTextFile);
  for (const std::string* field : {&record.LordPath, &record.BatchFile, &record.AnsiGraphFile,
                                   &record.AsciiGraphFile, &record.AnsiTextFile,
                                   &record.AsciiTextFile}) {
    // Checked on the first decode, so the bound holds for arbitrary bytes: a path has at most
    // kConfigFieldWidth - 1 of them.
    FUZZ_CHECK(field->size() < ventar::kConfigFieldWidth);
  }
  return 0;
}
