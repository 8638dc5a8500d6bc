// How often a pass would find a bulletin unchanged, over a sequence of uses
// as a board sees them: a few modules entered often, most seldom.
//   unchanged MODULES USES START_TOTAL
// Starts from START_TOTAL uses spread over the modules the same way.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "activity/bulletins.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: unchanged MODULES USES START_TOTAL\n");
    return 2;
  }
  const int modules = std::atoi(argv[1]);
  const long uses = std::atol(argv[2]);
  const long start = std::atol(argv[3]);
  // Popularity falls as 1/rank (a Zipf law).
  std::vector<double> weights;
  for (int k = 1; k <= modules; ++k) weights.push_back(1.0 / k);
  std::mt19937 random(14);
  std::discrete_distribution<int> pick(weights.begin(), weights.end());

  ventar::ActivityTable table;
  for (int k = 0; k < modules; ++k) table.push_back({"`2Module `%" + std::to_string(k), 0});
  int64_t total = 0;
  for (long i = 0; i < start; ++i, ++total) ++table[pick(random)].Uses;

  // Each bulletin as a pass builds it, over the records' bytes.
  auto build = [](int b, const ventar::ActivityTable& table, int64_t total) {
    const std::string records = ventar::EncodeActivityTable(table);
    std::string bulletin;
    ventar::TextSink sink(bulletin);
    ventar::PutBulletin(sink, ventar::kBulletinForms[b].bulletin, ventar::StoredActivity(records),
                        total);
    sink.Finish();
    return bulletin;
  };
  const char* names[] = {"numbers.ans", "numbers.asc", "graph.ans", "graph.asc"};
  std::string before[4];
  for (int b = 0; b < 4; ++b) before[b] = build(b, table, total);
  long same[4] = {0, 0, 0, 0};
  for (long i = 0; i < uses; ++i) {
    ventar::ActivityRecord& record = table[pick(random)];
    if (record.Uses < INT16_MAX) ++record.Uses;
    ++total;
    for (int b = 0; b < 4; ++b) {
      std::string now = build(b, table, total);
      if (now == before[b]) ++same[b];
      before[b] = std::move(now);
    }
  }
  for (int b = 0; b < 4; ++b) {
    std::printf("%s: unchanged in %ld of %ld passes (%.2f%%)\n", names[b], same[b], uses,
                100.0 * same[b] / uses);
  }
  return 0;
}
