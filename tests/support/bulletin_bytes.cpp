/*
 * Builds a bulletin in memory: the table is encoded, PutBulletin runs over those bytes, and a
 * writer joins the pieces that TextSink hands it.
 */
#include "support/bulletin_bytes.h"

#include "data/text_sink.h"

namespace ventar::testing {
namespace {

class CollectingWriter : public FileWriter {
 public:
  void Write(std::string_view bytes) override { collected += bytes; }
  std::string collected;
};

}  // namespace

std::string BulletinBytes(Bulletin bulletin, const ActivityTable& table, int64_t total) {
  const std::string records = EncodeActivityTable(table);
  CollectingWriter writer;
  TextSink sink(writer);
  PutBulletin(sink, bulletin, StoredActivity(records), total);
  // Finish comes before `collected` is read.
  sink.Finish();
  return writer.collected;
}

}  // namespace ventar::testing
