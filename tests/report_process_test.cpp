// The real program's report, its output on a pipe as a script or a web
// server's job reads it.
#include <gtest/gtest.h>

#include "data/records.h"
#include "report/report.h"
#include "support/test_support.h"

namespace ventar {
namespace {

using testing::InstallBinary;
using testing::ListDir;
using testing::TempDir;
using testing::WriteBytes;

const ActivityTable kCounts = {{"`2Old `0Mill", 3},   {"`0Pond", 16},
                               {"Say \"hi\", <&>`", 3}, {"`9\xB3\xC4\xDB Box\x01", 1},
                               {"Old", -2},          {"`@Arena", 0}};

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

  TempDir dir;
  std::string program;
};

TEST_F(ReportProcessTest, EachFormatComesOutWholeAndChangesNothing) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(kCounts));
  const std::vector<std::string> files = ListDir(dir.path());
  for (const FormatCase& c : kFormats) {
    testing::RunResult result = testing::Run(program, {"--report", c.option});
    EXPECT_EQ(result.status, 0) << c.option << ": " << result.output;
    EXPECT_EQ(result.output, ReportText(c.format, BuildReport(kCounts))) << c.option;
  }
  // Text is the default.
  EXPECT_EQ(testing::Run(program, {"--report"}).output,
            ReportText(ReportFormat::kText, BuildReport(kCounts)));
  // No lock file made, no bulletin, nothing.
  EXPECT_EQ(ListDir(dir.path()), files);
}

TEST_F(ReportProcessTest, NoCountsYetIsAnEmptyReport) {
  for (const FormatCase& c : kFormats) {
    testing::RunResult result = testing::Run(program, {"--report", c.option});
    EXPECT_EQ(result.status, 0) << c.option << ": " << result.output;
    EXPECT_EQ(result.output, ReportText(c.format, BuildReport({}))) << c.option;
  }
  EXPECT_EQ(testing::Run(program, {"--report", "--format=json"}).output,
            "{\"total\": 0, \"history_since\": null, \"history_damaged_lines\": 0, \"modules\": []}\n");
  EXPECT_EQ(ListDir(dir.path()).size(), 1u);  // the program alone
}

TEST_F(ReportProcessTest, DamagedCountsEndWithTheRuntimeErrorAndItsCode) {
  WriteBytes(dir / "ventar.dat", EncodeActivityTable(kCounts) + "x");
  testing::RunResult result = testing::Run(program, {"--report", "--format=csv"});
  EXPECT_EQ(result.status, kDiskReadError);
  EXPECT_EQ(result.output.rfind("Runtime error 100: reading ", 0), 0u) << result.output;
  EXPECT_EQ(result.output.find("rank,"), std::string::npos) << result.output;
}

TEST_F(ReportProcessTest, AnUnknownFormatIsOneLineAndAUsageStatus) {
  testing::RunResult result = testing::Run(program, {"--report", "--format=xml"});
  EXPECT_EQ(result.status, kReportUsageStatus);
  EXPECT_TRUE(result.output == "--report: unknown format \"xml\" (text, csv, json or html)\n" ||
              result.output == "--report: unknown format \"xml\" (text, csv, json or html)\r\n")
      << result.output;
}

}  // namespace
}  // namespace ventar
