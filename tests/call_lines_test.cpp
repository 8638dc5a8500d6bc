/*
 * Covers the way from a module list to the call lines in a node's batch file. The list is parsed
 * into pairs of lines, a label such as :PROC3 picks the third pair, and the rewrite puts a line
 * that runs the program with that pair's second line right after the label. Call lines already
 * there are replaced or removed, so a second rewrite must change nothing, which several tests
 * check by feeding the output back in. The quoting helpers are tested alone first, since both call
 * forms, for the command interpreter and for dosemu2, depend on them.
 */
#include "gamebatch/call_lines.h"

#include <gtest/gtest.h>

#include "data/text.h"
#include "gamebatch/batch_text.h"

namespace ventar {
namespace {

// Joins each pair with a bar, so that whole lists compare as plain strings and a failed check
// prints them readably.
std::vector<std::string> Pairs(const std::vector<ModuleEntry>& entries) {
  std::vector<std::string> out;
  for (const ModuleEntry& e : entries) out.push_back(e.first_line + "|" + e.second_line);
  return out;
}

// Comments and empty lines are skipped only where a first line is expected; the line after a first
// line is taken whatever it holds. So ";semi" becomes A's second line and the empty line becomes
// B's, and C still starts a new pair. Only a line of no characters counts as empty: three blanks
// make a first line. A first line at the end of the file gets an empty second line.
TEST(ParseModuleList, EntriesCommentsAndEmptyLines) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> entries;  // "first|second"
  } cases[] = {
      {"empty file", "", {}},
      {"only comments and empty lines", "; a\r\n\r\n;b\r\n\r\n", {}},
      {"two entries",
       "Pond\r\npond.bat\r\nMill\r\nmill.bat\r\n",
       {"Pond|pond.bat", "Mill|mill.bat"}},
      {"comments and empty lines between entries are skipped",
       "; header\r\nPond\r\npond.bat\r\n\r\n;x\r\nMill\r\nmill.bat\r\n",
       {"Pond|pond.bat", "Mill|mill.bat"}},
      {"second line beginning with ; or empty is taken",
       "A\r\n;semi\r\nB\r\n\r\nC\r\nc\r\n",
       {"A|;semi", "B|", "C|c"}},
      {"blank-only first line is an entry", "   \r\nblank\r\n", {"   |blank"}},
      {"file ends after a first line", "A\r\na\r\nB", {"A|a", "B|"}},
      {"LF and unterminated lines", "A\na\nB\nb", {"A|a", "B|b"}},
      {"no trimming", " A \r\n b \r\n", {" A | b "}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(ParseModuleList(c.content)), c.entries) << c.name;
}

// The 45 characters beyond 255 are dropped, not read as a line of their own. Otherwise the rest of
// the first line would become the second line and every later pair would shift.
TEST(ParseModuleList, EveryEntryAndLinesCutTo255) {
  std::string content;
  for (int i = 1; i <= 120; ++i)
    content += "M" + std::to_string(i) + "\r\nm" + std::to_string(i) + "\r\n";
  std::vector<ModuleEntry> entries = ParseModuleList(content);
  ASSERT_EQ(entries.size(), 120u);
  EXPECT_EQ(entries[11].first_line, "M12");
  EXPECT_EQ(entries[119].second_line, "m120");

  std::vector<ModuleEntry> long_lines =
      ParseModuleList(std::string(300, 'a') + "\r\n" + std::string(300, 'b') + "\r\n");
  ASSERT_EQ(long_lines.size(), 1u);
  EXPECT_EQ(long_lines[0].first_line, std::string(255, 'a'));
  EXPECT_EQ(long_lines[0].second_line, std::string(255, 'b'));
}

// Outside quotes a caret goes before each of & | < > ^, and a percent sign is doubled everywhere.
// In the quoted case the & between the quotes stays bare, its %x becomes %%x, and the & after the
// closing quote gets its caret again.
TEST(EscapeBatchText, NothingRedirectsPipesChainsOrExpands) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"`0--> `2The Grabbag", "`0--^> `2The Grabbag"},
      {"Pond & del *.*", "Pond ^& del *.*"},
      {"a|b<c>d^e", "a^|b^<c^>d^^e"},
      {"100% %PATH% %1", "100%% %%PATH%% %%1"},
      // Inside quotes only % is special; a caret there would reach the program.
      {"say \"a & b %x\" & c", "say \"a & b %%x\" ^& c"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeBatchText(c.in), c.out) << c.in;
}

// A percent sign alone brings doubling but no quotes, while a blank or an & brings quotes.
TEST(BatchWord, QuotedWhenItHoldsABlankOrSpecialCharacter) {
  EXPECT_EQ(BatchWord("C:\\DOORS\\VENTAR\\VENTAR.EXE"), "C:\\DOORS\\VENTAR\\VENTAR.EXE");
  EXPECT_EQ(BatchWord("C:\\My Doors\\VENTAR.EXE"), "\"C:\\My Doors\\VENTAR.EXE\"");
  EXPECT_EQ(BatchWord("C:\\A&B\\VENTAR.EXE"), "\"C:\\A&B\\VENTAR.EXE\"");
  EXPECT_EQ(BatchWord("C:\\100%\\VENTAR.EXE"), "C:\\100%%\\VENTAR.EXE");
  // The interpreter gives the word back as it was.
  for (const char* word : {"C:\\100%\\VENTAR.EXE", "%%", "a%b%%c%", "%"}) {
    EXPECT_EQ(PercentsUndoubled(BatchWord(word)), word) << word;
  }
  // Each pair becomes one sign from left to right, and a single one left over stands: three become
  // two.
  EXPECT_EQ(PercentsUndoubled("%%%"), "%%");
}

// The program path is quoted as a batch word, the second line is escaped as text.
TEST(CallLine, ProgramPathBlankAndEscapedSecondLine) {
  EXPECT_EQ(CallLine("C:\\V\\VENTAR.EXE", "`0--> `2Pond"), "C:\\V\\VENTAR.EXE `0--^> `2Pond");
  EXPECT_EQ(CallLine("C:\\My V\\VENTAR.EXE", "Pond"), "\"C:\\My V\\VENTAR.EXE\" Pond");
  EXPECT_EQ(CallLine("C:\\V\\VENTAR.EXE", ""), "C:\\V\\VENTAR.EXE ");  // ends with the blank
}

// The prefix must stand at the very start and in upper case. The digits are read to their end, so
// :PROC12 is 12 and never 1, leading zeros do not matter, and a number too large for size_t stops
// at SIZE_MAX instead of wrapping round to a small one that might name an entry. Zero is a number
// here, unlike a label without digits; it is the rewrite that finds no entry for it.
TEST(LabelNumber, FirstFiveCharactersAsTheyStandAndTheWholeRunOfDigits) {
  const std::optional<size_t> kNoLabel;
  struct Case {
    std::string line;
    std::optional<size_t> number;
  } cases[] = {
      {":PROC1", 1},          {":PROC9", 9},          {":PROC10", 10},
      {":PROC12 tail", 12},   {":PROC3 rest", 3},     {":PROC007", 7},
      {":PROC0", 0},          {":PROC1x", 1},         {":PROC99999999999999999999999", SIZE_MAX},
      {":PROC", kNoLabel},    {":PROCx", kNoLabel},   {":proc1", kNoLabel},
      {":Proc1", kNoLabel},   {" :PROC1", kNoLabel},  {"goto :PROC1", kNoLabel},
      {"", kNoLabel},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelNumber(c.line), c.number) << c.line;
}

// Holds no blank, percent or special character, so BatchWord leaves it as it is and the expected
// call lines can be built by simply appending to it.
const std::string kProg = "C:\\V\\VENTAR.EXE";

// Labels count from 1, so :PROC1 is Pond and :PROC3 is Mill, whose & must come out as ^&. The
// second entry is the companion: its first line starts with ZOLT, and :PROC2 gets no call line
// although its second line is not empty.
std::vector<ModuleEntry> Entries() {
  return {{"Pond", "`0Pond"}, {"ZOLT's module", "zolt.bat"}, {"Mill", "Mill & co"}};
}

TEST(RewriteNodeBatch, CallLineAfterEachLabelThatNamesAnEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> in, out;
  } cases[] = {
      {"labels get call lines",
       {"@echo off", ":PROC1", "pond.exe", ":PROC3", "mill.exe"},
       {"@echo off", ":PROC1", kProg + " `0Pond", "pond.exe", ":PROC3", kProg + " Mill ^& co",
        "mill.exe"}},
      {"companion in any case gets none", {":PROC2", "x"}, {":PROC2", "x"}},
      {"label beyond the entries, 0, no digit, lower case",
       {":PROC4", ":PROC0", ":PROC", ":PROCa", ":proc1", "x :PROC1"},
       {":PROC4", ":PROC0", ":PROC", ":PROCa", ":proc1", "x :PROC1"}},
      {"the whole number counts", {":PROC12", ":PROC03"}, {":PROC12", ":PROC03", kProg + " Mill ^& co"}},
      {"label as the last line", {"a", ":PROC1"}, {"a", ":PROC1", kProg + " `0Pond"}},
      {"empty file", {""}, {""}},
      {"existing call line is not doubled",
       {":PROC1", kProg + " `0Pond", "pond.exe"},
       {":PROC1", kProg + " `0Pond", "pond.exe"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteNodeBatch(c.in, Entries(), kProg, NameCase::kIgnored), c.out) << c.name;
  }

  // The companion is known by its first line in any mix of case, also when that line is the bare
  // word.
  std::vector<ModuleEntry> zolt_upper = {{"zOlT", "z"}};
  EXPECT_EQ(RewriteNodeBatch({":PROC1"}, zolt_upper, kProg, NameCase::kIgnored),
            std::vector<std::string>{":PROC1"});
  EXPECT_EQ(RewriteNodeBatch({":PROC1"}, {}, kProg, NameCase::kIgnored),
            std::vector<std::string>{":PROC1"});
}

// Call lines that earlier passes left, by other paths or in another case,
// never stack: each label ends up with exactly one, the current one.
TEST(RewriteNodeBatch, TheLabelsCallLinesGiveWayToTheCurrentOne) {
  const std::string pond = kProg + " `0Pond";
  // An old call line is known by the file name of the program it runs, whatever its directory or
  // quoting. `name_case` decides whether case counts in that comparison. The text after the
  // program must match exactly for a line to stay as it is. Only the unbroken run of call lines
  // right after a label is touched: after "rem", the old line stays.
  struct Case {
    const char* name;
    NameCase name_case;
    std::string program;
    std::vector<std::string> in, out;
  } cases[] = {
      {"old path, other case and current stacked", NameCase::kIgnored, kProg,
       {":PROC1", "D:\\OLD\\VENTAR.EXE `0Pond", "c:\\v\\ventar.exe `0Pond", pond, "pond.exe"},
       {":PROC1", pond, "pond.exe"}},
      {"other case alone is kept as it stands", NameCase::kIgnored, kProg,
       {":PROC1", "c:\\v\\Ventar.Exe `0Pond", "pond.exe"},
       {":PROC1", "c:\\v\\Ventar.Exe `0Pond", "pond.exe"}},
      {"other case of the module's text is not the current line", NameCase::kIgnored, kProg,
       {":PROC1", kProg + " `0POND"},
       {":PROC1", pond}},
      {"quoted, with %% and blanks, and unquoted", NameCase::kIgnored, kProg,
       {":PROC1", "\"C:\\My V\\ventar.exe\" `0Pond", "  C:\\100%%\\VENTAR.EXE\t`0Pond",
        "\"C:\\V\\VENTAR.EXE\""},
       {":PROC1", pond}},
      {"an old module text is replaced", NameCase::kIgnored, kProg,
       {":PROC3", kProg + " Old Mill", "mill.exe"},
       {":PROC3", kProg + " Mill ^& co", "mill.exe"}},
      {"no call line stays where none is due", NameCase::kIgnored, kProg,
       {":PROC2", kProg + " zolt.bat", ":PROC4", kProg + " gone", ":PROC0", kProg + " zero",
        ":PROC31", kProg + " past", "x"},
       {":PROC2", ":PROC4", ":PROC0", ":PROC31", "x"}},
      {"other programs and lines further down stay", NameCase::kIgnored, kProg,
       {":PROC1", "C:\\V\\VENTAR.BAK x", "C:\\V\\NOTVENTAR.EXE x", "rem", kProg + " old"},
       {":PROC1", pond, "C:\\V\\VENTAR.BAK x", "C:\\V\\NOTVENTAR.EXE x", "rem",
        kProg + " old"}},
      {"a line that only names the program is no call", NameCase::kIgnored, kProg,
       {":PROC1", "cd \\VENTAR.EXE"},
       {":PROC1", pond, "cd \\VENTAR.EXE"}},
      // Where case tells files apart, only the program's own name is its.
      {"case-significant: old directory and current stacked", NameCase::kSignificant,
       "/opt/v/ventar", {":PROC1", "/old/ventar `0Pond", "/OPT/v/ventar `0Pond"},
       {":PROC1", "/opt/v/ventar `0Pond"}},
      {"case-significant: another name is another program", NameCase::kSignificant,
       "/opt/v/ventar", {":PROC1", "/opt/v/VENTAR `0Pond"},
       {":PROC1", "/opt/v/ventar `0Pond", "/opt/v/VENTAR `0Pond"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> once = RewriteNodeBatch(c.in, Entries(), c.program, c.name_case);
    EXPECT_EQ(once, c.out) << c.name;
    EXPECT_EQ(RewriteNodeBatch(once, Entries(), c.program, c.name_case), once) << c.name;
  }
}

// A second line of nothing but blanks would start the configuration system
// in the middle of the game, one of CONFIG, MAINT or an option that mode or
// the help: such an entry gets no call line, and one from before goes.
TEST(RewriteNodeBatch, AnEntryThatNamesNoModuleGetsNoCallLine) {
  const std::vector<ModuleEntry> entries = {{"Empty", ""}, {"Blanks", "  \t "}, {"Pond", "Pond"}};
  // CONFIG and MAINT count only as the whole first word, in any case, so CONFIGS is a module and
  // "config x" is not. A dash or slash matters only at the start, and quotes or a colour code
  // before the word make it a name.
  struct Case {
    const char* second_line;
    bool names;
  } cases[] = {
      {"", false},           {" \t\x01", false},     {" ;", true},
      {"CONFIG", false},     {"config x", false},     {" Maint 1", false},
      {"mAiNt", false},      {"-h", false},           {"/help", false},
      {"/?", false},         {"--version", false},    {"-", false},
      {"CONFIGS", true},     {"MAINTAIN", true},      {"Pond-/x", true},
      {"`2-Pond", true},     {"\"CONFIG\"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesModule(c.second_line), c.names) << c.second_line;
    const std::vector<ModuleEntry> one = {{"Module", c.second_line}};
    // The old file already holds a call line for the entry. If the entry names a module, a call
    // line remains between the label and "x", three lines in all; if not, the old one must go and
    // two remain.
    const std::vector<std::string> old = {":PROC1", kProg + " " + c.second_line, "x"};
    const std::vector<std::string> out = RewriteNodeBatch(old, one, kProg, NameCase::kIgnored);
    EXPECT_EQ(out.size(), c.names ? 3u : 2u) << c.second_line;
  }
  EXPECT_EQ(RewriteNodeBatch({":PROC1", "a", ":PROC2", kProg + " ", ":PROC3", kProg + " "},
                             entries, kProg, NameCase::kIgnored),
            (std::vector<std::string>{":PROC1", "a", ":PROC2", ":PROC3", kProg + " Pond"}));
}

// A line ends at LF, with at most one CR before it counted as part of the end. So "b\r" without LF
// keeps its CR and gains a CR LF, and ":PROC3\r\r\n" is the label with one CR left on it, which
// still reads as number 3. An empty file is one empty line and comes back as a lone line end.
TEST(RewriteNodeBatch, EmptyAndUnterminatedFilesComeBackWithLineEnds) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\r\n"},
      {":PROC1", ":PROC1\r\n" + kProg + " `0Pond\r\n"},
      // A lone CR is a byte of its line, as the command interpreter reads it.
      {"a\nb\r", "a\r\nb\r\r\n"},
      {"a\r\n\r\n", "a\r\n\r\n"},
      {":PROC1\rrem\r\n", ":PROC1\rrem\r\n" + kProg + " `0Pond\r\n"},
      {"echo a\rb\n:PROC3\r\r\n", "echo a\rb\r\n:PROC3\r\r\n" + kProg + " Mill ^& co\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinLines(RewriteNodeBatch(SplitBatchLines(c.in), Entries(), kProg, NameCase::kIgnored)),
              c.out)
        << c.in;
  }
}

// The pass walks the bytes a run of plain lines at a time; whatever the
// lines and their ends, it must write what the line by line rewrite gives,
// and only where that differs from the file.
TEST(RewriteNodeBatchBytes, IsTheLineRewriteOverEveryMixOfLinesAndEnds) {
  const std::string lines[] = {
      "rem", "", ":PROC1", ":PROC3", ":PROC0", ":PROC9", ":PROCx", ":PROC", ":END", "C:\\x",
      "a\rb", kProg + " `0Pond", "c:\\v\\ventar.exe old", "UNIX /v/ventar.exe 'x'",
  };
  // The empty end joins a piece to whatever follows, so "rem" can run into ":PROC1" and hide the
  // label, or leaves the file's last line unterminated.
  const std::string ends[] = {"\r\n", "\n", "\r\r\n", ""};
  std::vector<std::string> pieces;
  for (const std::string& line : lines) {
    for (const std::string& end : ends) pieces.push_back(line + end);
  }
  // A long run of plain lines around the mix, as real files have it.
  const std::string plain = "rem plain\r\nrem :PROC1\r\n\r\nrem plain\r\n";
  // 14 lines with 4 ends give 56 pieces; every pair of them, with 3 fillers in 3 positions, makes
  // 56 * 56 * 9 = 28224 files. ASSERT ends the test at the first difference, so a single mistake
  // does not print thousands of failures.
  for (const std::string& a : pieces) {
    for (const std::string& b : pieces) {
      for (const std::string& c : {std::string(), plain, plain + ":PROC1\n"}) {
        for (const std::string& bytes : {a + b + c, c + a + b, a + c + b}) {
          const std::string want = JoinLines(
              RewriteNodeBatch(SplitBatchLines(bytes), Entries(), kProg, NameCase::kIgnored));
          const std::optional<std::string> got =
              RewriteNodeBatchBytes(bytes, Entries(), kProg, NameCase::kIgnored);
          // No value means that the file may stay as it is. Line ends alone can make a difference:
          // "rem\n" has no label but becomes "rem\r\n", so it must give a value.
          ASSERT_EQ(got.has_value(), want != bytes) << bytes;
          if (got) {
            ASSERT_EQ(*got, want) << bytes;
          }
        }
      }
    }
  }
}

TEST(RewriteNodeBatch, IsIdempotent) {
  std::vector<std::string> lines = {":PROC1", ":PROC1", "x", ":PROC3", ":PROC2", ":PROC1"};
  std::vector<std::string> once = RewriteNodeBatch(lines, Entries(), kProg, NameCase::kIgnored);
  // The three :PROC1 and the one :PROC3 each get a call line, even where a label follows a label
  // directly or repeats; :PROC2, the companion, gets none.
  EXPECT_EQ(once.size(), lines.size() + 4);
  EXPECT_EQ(RewriteNodeBatch(once, Entries(), kProg, NameCase::kIgnored), once);
}

TEST(RewriteNodeBatch, LargeFilesComeBackWhole) {
  std::vector<std::string> lines;
  // Every hundredth line is a label, so ten call lines are added to the 1000. The other lines have
  // 1000 characters each, far beyond the 255 at which a module list's lines are cut: a batch
  // file's lines must not be.
  for (int i = 0; i < 1000; ++i) {
    lines.push_back(i % 100 == 0 ? ":PROC1" : std::string(1000, static_cast<char>('a' + i % 26)));
  }
  std::string content = JoinLines(lines);
  std::vector<std::string> out =
      RewriteNodeBatch(SplitLines(content), Entries(), kProg, NameCase::kIgnored);
  ASSERT_EQ(out.size(), 1010u);
  // `j` walks the output while the loop walks the input, stepping once more after each label. The
  // size check before it keeps these indexes within `out`.
  size_t j = 0;
  for (const std::string& line : lines) {
    ASSERT_EQ(out[j++], line);
    if (line == ":PROC1") {
      EXPECT_EQ(out[j++], kProg + " `0Pond");
    }
  }
}

// Within single quotes sh takes everything literally except the quote itself, which is written by
// closing, adding an escaped quote and opening again: Tom's becomes 'Tom'\''s'. An empty word
// needs its two quotes, or it would vanish from the line.
TEST(ShellWord, PlainWordsStandQuotedOthersComeBackWhole) {
  struct Case {
    std::string word, written;
  } cases[] = {
      {"/opt/ventar/bin/ventar", "/opt/ventar/bin/ventar"},
      {"/srv/my bbs/ventar", "'/srv/my bbs/ventar'"},
      {"/srv/Tom's/ventar", "'/srv/Tom'\\''s/ventar'"},
      {"/srv/100%/v$x", "'/srv/100%/v$x'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellWord(c.word), c.written) << c.word;
    // The written word must read back unchanged with more text behind it; `rest` begins at the
    // blank that ended the word.
    const std::string line = c.written + " MAINT %1";
    std::string_view rest;
    EXPECT_EQ(ShellFirstWord(line, &rest), c.word) << c.word;
    EXPECT_EQ(rest, " MAINT %1");
  }
  // Leading blanks are skipped, the backslash keeps the blank after it, and quotes in the middle
  // of a word do not end it: the first word runs on until the bare blank before f.
  EXPECT_EQ(ShellFirstWord("  a\\ b'c d'e f"), "a bc de");
  EXPECT_EQ(PercentsDoubled("%1 100%%"), "%%1 100%%%%");
}

// The dosemu2 call line: only the module's name, which sh gets as one word
// and DOS passes as it stands (% doubled); none where DOS would redirect.
TEST(DosemuCallLine, TheNameAloneQuotedForShAndDoubledPercents) {
  // The name ends at the first blank, so the text after "`2The`0Pond" never reaches sh, and the >
  // in "Pond >nul" does no harm. Within the name, <, > or | means no call line at all. Other
  // special characters stay without carets, unlike in the command form, as the single quotes cover
  // them for sh.
  const std::string unix_prog = "UNIX /opt/v/ventar ";
  struct Case {
    std::string second_line, call;
  } cases[] = {
      {"`2The`0Pond and; the rest $(rm -rf /) `x`", unix_prog + "'`2The`0Pond'"},
      {"Tom's", unix_prog + "'Tom'\\''s'"},
      {"`%Gold 100%", unix_prog + "'`%%Gold'"},
      {"a&b^c;d$e!f\"g", unix_prog + "'a&b^c;d$e!f\"g'"},
      {"Caf\x82", unix_prog + "'Caf\x82'"},
      {"In>Out", ""},
      {"a<b", ""},
      {"a|b", ""},
      {"Pond >nul", unix_prog + "'Pond'"},  // only the name is written
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosemuCallLine("/opt/v/ventar", c.second_line), c.call) << c.second_line;
  }
  EXPECT_EQ(DosemuCallLine("/my bbs/100%/ventar", "Pond"), "UNIX '/my bbs/100%%/ventar' 'Pond'");
  // The name as far as its record keeps it; no line that DOS would cut,
  // which would leave sh an open quote.
  const std::string long_name(80, 'n');
  EXPECT_EQ(DosemuCallLine("/opt/v/ventar", long_name), unix_prog + "'" + long_name.substr(0, 59) + "'");
  // Here the line is 5 for "UNIX ", 60 for the path, a blank, two quotes and 59 of the name's 63
  // characters: 127, which is still written. With 59 single quotes as the name, each takes four
  // characters, so the line would need 5 + 60 + 1 + 2 + 236 = 304 and none is written.
  const std::string path_60 = "/" + std::string(59, 'p');
  EXPECT_EQ(DosemuCallLine(path_60, std::string(63, 'n')).size(), 5 + 60 + 1 + 2 + 59u);
  EXPECT_EQ(DosemuCallLine(path_60, std::string(59, '\'')), "");
}

// Either form's call lines are this program's: the form of the hook decides
// which one each label ends up with, and nothing stacks.
TEST(RewriteNodeBatch, CallLinesOfEitherFormGiveWayToTheFormAsked) {
  const std::string prog = "/opt/v/ventar";
  // The second entry can be called in the command form, as "In^>Out", but not in the dosemu2 form.
  // Changing to dosemu2 therefore removes its old call line and puts nothing in its place.
  const std::vector<ModuleEntry> entries = {{"Pond", "`0Pond & co"}, {"Out", "In>Out"}};
  // The command form passes the whole second line with its & escaped; the dosemu2 form below
  // passes only the first word, in single quotes.
  const std::string command = prog + " `0Pond ^& co";
  const std::string dosemu = "UNIX " + prog + " '`0Pond'";
  struct Case {
    const char* name;
    CallForm form;
    std::vector<std::string> in, out;
  } cases[] = {
      {"command form into dosemu2", CallForm::kDosemu,
       {":PROC1", command, "x", ":PROC2", prog + " In^>Out"},
       {":PROC1", dosemu, "x", ":PROC2"}},
      {"dosemu2 form back into the command form", CallForm::kCommand,
       {":PROC1", dosemu, "unix /old/ventar 'Pond'", "x"},
       {":PROC1", command, "x"}},
      {"stacked, quoted, in other case", CallForm::kDosemu,
       {":PROC1", "UNIX '/my bbs/ventar' 'x'", "  unix\t" + prog + " 'y'", dosemu},
       {":PROC1", dosemu}},
      {"other UNIX commands stay", CallForm::kDosemu,
       {":PROC1", "UNIX /usr/bin/other 'x'", "UNIXX " + prog},
       {":PROC1", dosemu, "UNIX /usr/bin/other 'x'", "UNIXX " + prog}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> once =
        RewriteNodeBatch(c.in, entries, prog, NameCase::kSignificant, c.form);
    EXPECT_EQ(once, c.out) << c.name;
    EXPECT_EQ(RewriteNodeBatch(once, entries, prog, NameCase::kSignificant, c.form), once)
        << c.name;
  }
  // For a UNIX line, the word after UNIX is unquoted and its file name compared, so another
  // directory still matches but VENTAR does not when case counts. UNIX with no word after it runs
  // nothing. The word UNIX itself may be in any case even then, as the lower-case lines above
  // show.
  EXPECT_TRUE(RunsProgram(dosemu, prog, NameCase::kSignificant));
  EXPECT_TRUE(RunsProgram("UNIX '/a b/100%%/ventar' 'x'", prog, NameCase::kSignificant));
  EXPECT_FALSE(RunsProgram("UNIX /a/VENTAR 'x'", prog, NameCase::kSignificant));
  EXPECT_FALSE(RunsProgram("UNIX", prog, NameCase::kSignificant));
}

}  // namespace
}  // namespace ventar
