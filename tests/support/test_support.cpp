/*
 * Prepares what tests work on, such as scratch directories, files and history text, and reads the
 * results back as bytes, name lists or whole trees. Both time helpers go through ParseHistoryLine,
 * with a dummy name behind the time to complete the line. The two Run functions differ in what
 * they hand to RunProcess, which each host implements for itself. A failed open or write is
 * reported here as a test failure.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "history/history.h"

namespace fs = std::filesystem;

namespace ventar::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device random;
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate =
        base / ("ventar-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // False also means that the name is already there, so a directory made by someone else is
    // never taken over; the loop then tries another name.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.string() + std::string(1, fs::path::preferred_separator);
      return;
    }
  }
}

// With an error code a failed removal is ignored; thrown out of a destructor, it would end the
// whole test run.
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string HistoryLines(std::initializer_list<std::pair<const char*, std::string>> lines) {
  std::string text;
  for (const auto& [when, name] : lines) text += std::string(when) + "\t" + name + "\r\n";
  return text;
}

LocalTime HistoryTime(const char* when) {
  std::optional<HistoryEntry> entry = ParseHistoryLine(std::string(when) + "\tx");
  EXPECT_TRUE(entry) << when;
  return entry ? entry->when : LocalTime();
}

LocalTime MadeTime(const std::string& report) {
  // Starts at 10 because the date takes the ten characters before the T. A T at 10 needs 19
  // characters in all: 10 + 9 = 19 still passes the check below. A T inside a word fails to parse,
  // and the search goes on.
  for (size_t t = report.find('T', 10); t != std::string::npos; t = report.find('T', t + 1)) {
    if (t + 9 > report.size()) break;
    std::string when = report.substr(t - 10, 19);
    when[10] = ' ';
    if (std::optional<HistoryEntry> entry = ParseHistoryLine(when + "\tx")) return entry->when;
  }
  return LocalTime();  // a CSV without rows has none
}

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE leaves only this function; the calling test runs on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

Files Snapshot(const std::string& root) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories get no entry, so an empty one does not show in a snapshot.
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).generic_string()] = ReadBytes(entry.path().string());
  }
  return files;
}

RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& input, const std::string& cwd) {
  return RunProcess(program, args, input, cwd, /*errors_apart=*/false);
}

RunResult RunKeepingErrorsApart(const std::string& program, const std::vector<std::string>& args) {
  return RunProcess(program, args, "", "", /*errors_apart=*/true);
}

std::string BuiltBinary() { return VENTAR_BINARY; }

std::string InstallBinary(const std::string& dir) {
  fs::path source(BuiltBinary());
  fs::path target = fs::path(dir) / source.filename();
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return target.string();
}

}  // namespace ventar::testing
