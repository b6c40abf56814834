// The user's console: where messages, warnings and questions go, and where typed answers come
// from. Code that talks to the user receives a Console& instead of reaching for the process's
// streams, so tests script the answers and read back what was written
// (tests/support/fake_console.h).
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace orvik {

enum class Echo { kShow, kHide };

// The two ends of the console that may or may not be a terminal.
enum class ConsoleStream { kInput, kOutput };

// One line of input as it was read: the text without its line end, and whether the line end
// came (false when input ended first; the text may then be empty or a last unfinished line).
struct InputLine {
  std::string text;
  bool ended = false;
};

// The answer to a yes/no question.
enum class Answer {
  kNoInput,  // input had ended: nothing at all was read
  kNo,       // anything that does not begin with "y" after trimming and lower-casing
  kYes,
};

// A yes/no answer is read up to its line end but never beyond this many bytes: a longer line is
// left for whoever reads next.
inline constexpr std::size_t kAnswerLimit = 128;

class Console {
 public:
  virtual ~Console() = default;

  virtual std::ostream& Out() = 0;
  virtual std::ostream& Err() = 0;
  virtual bool IsTerminal(ConsoleStream stream) const = 0;

  // Writes `prompt` to Out (flushed, no line end added) and reads one line. With Echo::kHide and
  // input a terminal, what is typed is not shown; echo comes back afterwards, also when the
  // process is ended by a signal while it waits.
  InputLine PromptLine(std::string_view prompt, Echo echo = Echo::kShow);
  // Writes `question` to Out (flushed) and reads one answer (at most kAnswerLimit bytes, up to
  // and including a line end). Lines that an earlier prompt read ahead come first, so a
  // scripted answer is never skipped.
  Answer AskYesNo(std::string_view question);
  // "Warning: <message>" and a line end on Err. A warning never stops the work.
  void Warn(std::string_view message);

 protected:
  // One line of input; with Echo::kHide the terminal does not echo it.
  virtual InputLine ReadLine(Echo echo) = 0;
  // At most `limit` bytes of input, stopping after a line end; empty when input had ended.
  virtual std::string ReadAnswer(std::size_t limit) = 0;
};

// The process's console: standard output, standard error, and one buffered reader of standard
// input shared by every prompt. Process-wide, like the real process runner.
Console& StandardConsole();

}  // namespace orvik
