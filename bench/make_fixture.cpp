// Writes the files a benchmark case runs over.
//   make_fixture data FILE N           ventar.dat of N records
//   make_fixture config FILE GAME_DIR BULLETIN_DIR
//                                      ventar.cfg, all four bulletins on
//   make_fixture modules FILE          module list of 9 entries
//   make_fixture nodebatch FILE LINES  node batch file of LINES lines
//   make_fixture name I                the module name of record I (1-based)
//   make_fixture check BEFORE AFTER I  AFTER is BEFORE after one pass named
//                                      record I: its uses up by one, or it
//                                      added when I is one past the last
//   make_fixture history FILE BYTES N  ventar.his of uses of records 1..N, a
//                                      whole line short of BYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "data/records.h"

namespace {

// Names as the game passes them: colour codes, fixed width so that no
// name is the start of another, and no blank, since a pass counts a name's
// first word: with one, every name would be the same module.
std::string ModuleName(long i) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "`2Module`%%%05ld", i);
  return buffer;
}

void Write(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) {
    std::cerr << "cannot write " << file << "\n";
    std::exit(1);
  }
}

std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in) {
    std::cerr << "cannot read " << file << "\n";
    std::exit(1);
  }
  return bytes;
}

// What one pass named record `index` must have done to the records.
int Check(const std::string& before_file, const std::string& after_file, long index) {
  const std::string before = Read(before_file), after = Read(after_file);
  const size_t size = ventar::kActivityRecordSize;
  const long n = static_cast<long>(before.size() / size);
  const long now = static_cast<long>(after.size() / size);
  const long expected = index > n ? n + 1 : n;
  if (now != expected) {
    std::cerr << after_file << ": " << now << " records, not " << expected << "\n";
    return 1;
  }
  for (long i = 1; i <= now; ++i) {
    ventar::ActivityRecord record = ventar::DecodeActivity(std::string_view(after).substr((i - 1) * size, size));
    ventar::ActivityRecord was = i <= n ? ventar::DecodeActivity(std::string_view(before).substr((i - 1) * size, size))
                                        : ventar::ActivityRecord{ModuleName(i), 0};
    const int expected_uses = was.Uses + (i == index ? 1 : 0);
    if (record.Name != was.Name || record.Name != ModuleName(i) || record.Uses != expected_uses) {
      std::cerr << after_file << ": record " << i << " is " << record.Name << " with " << record.Uses
                << " uses, not " << ModuleName(i) << " with " << expected_uses << "\n";
      return 1;
    }
  }
  return 0;
}

std::string NodeBatch(long lines) {
  const long labels = 9;
  long filler = lines - 3 - 3 * labels;
  if (filler < 0) filler = 0;
  std::string out = "@echo off\r\nrem node batch file of the benchmark\r\n";
  long written = 2;
  for (long k = 1; k <= labels; ++k) {
    // Filler spread evenly before the labels, as long batch files have it.
    for (long f = 0; f < filler / labels + (k <= filler % labels ? 1 : 0); ++f) {
      out += "rem filler line " + std::to_string(written++) + " of the node batch file\r\n";
    }
    out += ":PROC" + std::to_string(k) + "\r\n";
    out += "cd \\bbs\\doors\\module" + std::to_string(k) + "\r\n";
    out += "module" + std::to_string(k) + ".exe %1\r\n";
    written += 3;
  }
  out += "goto end\r\n";
  return out;
}

std::string ModuleList() {
  std::string out = "; modules of the benchmark board\r\n";
  for (int k = 1; k <= 9; ++k) {
    out += "`2Module number " + std::to_string(k) + "\r\n";
    out += ModuleName(k) + "\r\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "data" && argc == 4) {
    long n = std::atol(argv[3]);
    std::string bytes;
    for (long i = 1; i <= n; ++i) {
      ventar::ActivityRecord record{ModuleName(i), static_cast<int16_t>(1 + (i * 37) % 900)};
      bytes += ventar::EncodeActivity(record);
    }
    Write(argv[2], bytes);
  } else if (what == "config" && argc == 5) {
    std::string game = argv[3], bulletins = argv[4];
    ventar::ConfigRecord config{game, game + "START.BAT",
                                bulletins + "graph.ans", bulletins + "graph.asc",
                                bulletins + "numbers.ans", bulletins + "numbers.asc"};
    Write(argv[2], ventar::EncodeConfig(config));
  } else if (what == "modules" && argc == 3) {
    Write(argv[2], ModuleList());
  } else if (what == "nodebatch" && argc == 4) {
    Write(argv[2], NodeBatch(std::atol(argv[3])));
  } else if (what == "history" && argc == 5) {
    const size_t limit = std::strtoul(argv[3], nullptr, 10);
    const long n = std::atol(argv[4]);
    std::string bytes;
    const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (long i = 0;; ++i) {
      // A use a minute from the start of 2026 on, each a module in turn.
      long day = i / 1440;
      int month = 0;
      while (month < 11 && day >= days_in[month]) day -= days_in[month++];
      char line[96];
      std::snprintf(line, sizeof line, "2026-%02d-%02ld %02ld:%02ld:00\t%s\r\n", month + 1,
                    day + 1, i / 60 % 24, i % 60, ModuleName(1 + (i * 7919) % n).c_str());
      if (bytes.size() + 2 * std::strlen(line) > limit) break;
      bytes += line;
    }
    Write(argv[2], bytes);
  } else if (what == "check" && argc == 5) {
    return Check(argv[2], argv[3], std::atol(argv[4]));
  } else if (what == "name" && argc == 3) {
    std::cout << ModuleName(std::atol(argv[2])) << "\n";
  } else {
    std::cerr << "usage: make_fixture data|config|modules|nodebatch|history|name|check ...\n";
    return 2;
  }
  return 0;
}
