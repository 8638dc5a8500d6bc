// The real program's report, its output on a pipe as a script or a web
// server's job reads it.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/records.h"
#include "history/history.h"
#include "report/report.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::FakeConsole;
using testing::InstallBinary;
using testing::ListDir;
using testing::TempDir;
using testing::WriteBytes;

const ActivityTable kCounts = {{"`2Old `0Mill", 3},   {"`0Pond", 16},
                               {"Say \"hi\", <&>`", 3}, {"`9\xB3\xC4\xDB Box\x01", 1},
                               {"Old", -2},          {"`@Arena", 2}};

// The frame of a report the program made: its time of making.
ReportFrame MadeAsIn(const std::string& output) {
  ReportFrame frame;
  frame.made = testing::MadeTime(output);
  return frame;
}

struct FormatCase {
  const char* option;
  ReportFormat format;
};
const FormatCase kFormats[] = {{"--format=text", ReportFormat::kText},
                               {"--format=csv", ReportFormat::kCsv},
                               {"--format=json", ReportFormat::kJson},
                               {"--format=html", ReportFormat::kHtml}};

class ReportProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { program = InstallBinary(dir.path()); }
  // The report as this host's program writes it: the text with the line
  // end of the host's text files.
  std::string Expected(ReportFormat format, const Report& report) {
    FakeConsole console;
    return ReportText(format, report, testing::MakeTestPlatform(program, console)->TextLineEnd());
  }

  TempDir dir;
  std::string program;
};

TEST_F(ReportProcessTest, EachFormatAndOrderComesOutWholeAndChangesNothing) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(kCounts));
  // Lines of this moment are in the report's 7 days, those of 2001 in none.
  FakeConsole console;
  const LocalTime now = testing::MakeTestPlatform(program, console)->LocalNow();
  const std::string history = HistoryLine({2001, 1, 2, 3, 4, 5}, "`0Pond") + "damaged\r\n" +
                              HistoryLine(now, "`@Arena") + HistoryLine(now, "Gone") +
                              HistoryLine(now, "`@Arena");
  WriteBytes(dir / "ventar.his", history);
  const HistorySummary summary = SummarizeHistory(history, now);
  const std::vector<std::string> files = ListDir(dir.path());
  for (const FormatCase& c : kFormats) {
    for (ReportSort sort : {ReportSort::kUses, ReportSort::kRecent}) {
      const char* order = sort == ReportSort::kUses ? "--sort=uses" : "--sort=recent";
      testing::RunResult result = testing::Run(program, {"--report", c.option, order});
      EXPECT_EQ(result.status, 0) << c.option << ": " << result.output;
      EXPECT_EQ(result.output,
                Expected(c.format, BuildReport(kCounts, summary, sort, MadeAsIn(result.output))))
          << c.option << " " << order;
    }
  }
  // Text by uses is the default; by recent uses Arena comes first.
  const std::string text = testing::Run(program, {"--report"}).output;
  EXPECT_EQ(text, Expected(ReportFormat::kText,
                           BuildReport(kCounts, summary, ReportSort::kUses, MadeAsIn(text))));
  EXPECT_EQ(testing::Run(program, {"--report", "--format=csv", "--sort=recent"})
                .output.rfind("rank,name,plain_name,uses,percent,last_used,uses_7d,uses_30d,full,"
                              "made,uses_in_range,range_complete\r\n"
                              "1,`@Arena,Arena,2,8.0," +
                                  LocalTimeText(now) + ",2,2,false,",
                              0),
            0u);
  // No lock file made, no bulletin, nothing.
  EXPECT_EQ(ListDir(dir.path()), files);
}

TEST_F(ReportProcessTest, NoCountsYetIsAnEmptyReport) {
  for (const FormatCase& c : kFormats) {
    testing::RunResult result = testing::Run(program, {"--report", c.option});
    EXPECT_EQ(result.status, 0) << c.option << ": " << result.output;
    EXPECT_EQ(result.output,
              Expected(c.format, BuildReport(ActivityTable{}, {}, ReportSort::kUses, MadeAsIn(result.output))))
        << c.option;
  }
  const std::string json = testing::Run(program, {"--report", "--format=json"}).output;
  EXPECT_EQ(json,
            "{\"total\": 0, \"history_since\": null, \"history_damaged_lines\": 0, \"made\": \"" +
                MadeText(testing::MadeTime(json)) +
                "\", \"title\": null, \"range\": null, \"modules\": []}\n");
  EXPECT_EQ(ListDir(dir.path()).size(), 1u);  // the program alone
}

TEST_F(ReportProcessTest, DamagedCountsEndWithTheRuntimeErrorAndItsCode) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(kCounts) + "x");
  // On standard error: standard output is the page or the data, and a
  // line of error in it would be served or parsed as such.
  testing::RunResult result = testing::RunKeepingErrorsApart(program, {"--report", "--format=csv"});
  EXPECT_EQ(result.status, kDiskReadError);
  EXPECT_EQ(result.errors.rfind("Runtime error 100: reading ", 0), 0u) << result.errors;
  EXPECT_EQ(result.output.find("Runtime error"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("rank,"), std::string::npos) << result.output;
}

TEST_F(ReportProcessTest, AnUnknownFormatOrOrderIsOneLineAndAUsageStatus) {
  struct Case {
    const char* option;
    std::string line;
  } cases[] = {
      {"--format=xml", "--report: unknown format \"xml\" (text, csv, json or html)"},
      {"--sort=name", "--report: unknown sort order \"name\" (uses or recent)"},
  };
  for (const Case& c : cases) {
    testing::RunResult result = testing::Run(program, {"--report", c.option});
    EXPECT_EQ(result.status, kUsageStatus) << c.option;
    EXPECT_TRUE(result.output == c.line + "\n" || result.output == c.line + "\r\n")
        << result.output;
  }
}

TEST_F(ReportProcessTest, AHistoryThatIsADirectoryIsAnErrorNotAnEmptyHistory) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(kCounts));
  std::filesystem::create_directory(dir / "ventar.his");
  testing::RunResult result = testing::RunKeepingErrorsApart(program, {"--report"});
  EXPECT_EQ(result.status, kAccessDenied);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors.rfind("Runtime error 5: ", 0), 0u) << result.errors;
  EXPECT_NE(result.errors.find(dir / "ventar.his"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace ventar
