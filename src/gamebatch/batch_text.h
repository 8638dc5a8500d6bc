// Text that goes into a batch file run by the command interpreter, written
// so that the interpreter hands it on exactly as it stands, and batch files
// read as the interpreter reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ventar {

// `text` as an argument tail: % doubled everywhere, and outside double
// quotes a caret before & | < > ^, so nothing can redirect, pipe, chain
// commands or expand a variable.
std::string EscapeBatchText(std::string_view text);

// A path or program name as one word of a command: % doubled, and the whole
// in double quotes when it holds a blank or a character that would split or
// redirect the command.
std::string BatchWord(std::string_view word);

// The text as the interpreter reads it, which takes %% for %.
std::string PercentsUndoubled(std::string_view text);

// The lines of a batch file as cmd.exe and DOS read them: a line ends at LF
// or CR LF, and a CR anywhere else is a byte of its line. A last line
// without an end counts; an empty file is one empty line.
class BatchLineCursor {
 public:
  explicit BatchLineCursor(std::string_view content) : content_(content) {}
  // The next line, and its end ("\r\n", "\n", or "" for the last line);
  // false when there is none left.
  bool Next(std::string_view& line);
  bool Next(std::string_view& line, std::string_view& end);
  // Instead of a line, the run of whole lines from here up to the next line
  // that begins with `prefix` (not empty), ends and all, where every one of
  // them ends in CR LF; false where the next line begins with `prefix` or
  // the run holds another end: that stretch is then walked with Next.
  bool NextRun(std::string_view& run, std::string_view prefix);

 private:
  std::string_view content_;
  size_t start_ = 0;
  size_t by_lines_ = 0;  // NextRun gives nothing before this
  bool first_ = true;
};
std::vector<std::string> SplitBatchLines(std::string_view content);
// The same lines with each one's end beside it.
std::vector<std::string> SplitBatchLines(std::string_view content,
                                         std::vector<std::string>& ends);

// A word for sh: as it stands when it holds only letters, digits and
// "/._-", else in single quotes with a quote written '\''.
std::string ShellWord(std::string_view word);
// A word for sh, always in single quotes.
std::string ShellQuoted(std::string_view word);
// The first word of sh text, its quotes and backslashes taken away; `rest`
// gets what follows it. Enough for the words ShellWord writes and the
// plain ones a sysop writes.
std::string ShellFirstWord(std::string_view text, std::string_view* rest = nullptr);

// The most of a command line that DOS hands a program (its command tail,
// the blank after the command's name included); the rest is cut off.
inline constexpr size_t kDosTailLength = 126;

// `text` with every % doubled, for the DOS layer in front of sh.
std::string PercentsDoubled(std::string_view text);

}  // namespace ventar
