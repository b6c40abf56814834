// The command tree as data: every command is a value with its texts, argument rule, flags and
// handler; the parser (parser.h) walks it, help and completion are generated from it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"

namespace orvik::cli {

enum class FlagType { kBool, kString, kInt };

struct Flag {
  std::string name;    // long name, without "--"
  char shorthand = 0;  // one letter, or 0 for none
  FlagType type = FlagType::kString;
  std::string default_value;  // as it would be typed ("" = false / 0 / empty)
  bool required = false;
  std::string help;
  bool path_value = false;  // completion offers file names for the value
};

// How many positional arguments a command accepts.
struct ArgRule {
  enum class Kind { kAny, kExactly, kAtMost, kAtLeast, kRange, kNone };
  Kind kind = Kind::kAny;
  int min = 0;
  int max = 0;

  static ArgRule Any() { return {}; }
  static ArgRule Exactly(int n) { return {Kind::kExactly, n, n}; }
  static ArgRule AtMost(int n) { return {Kind::kAtMost, 0, n}; }
  static ArgRule AtLeast(int n) { return {Kind::kAtLeast, n, 0}; }
  static ArgRule Between(int lo, int hi) { return {Kind::kRange, lo, hi}; }
  // No positional argument at all; one given reads as an unknown subcommand.
  static ArgRule None() { return {Kind::kNone, 0, 0}; }
};

// The parsed flag values of the command being run: each declared flag has its default unless the
// command line gave it (the last occurrence wins). Asking for a flag the command does not declare
// is a wiring fault in the handler and aborts the process.
class FlagValues {
 public:
  explicit FlagValues(const std::vector<Flag>& flags);

  bool Bool(std::string_view name) const;
  const std::string& String(std::string_view name) const;
  // Every value the command line gave the flag, in order (for flags that may be repeated).
  const std::vector<std::string>& Strings(std::string_view name) const;
  std::int64_t Int(std::string_view name) const;
  // True when the command line gave the flag, even with its default value.
  bool Changed(std::string_view name) const;

  // Sets a flag from its typed text and marks it changed. Error: the text does not parse for the
  // flag's type ("invalid argument ...").
  Status Set(const Flag& flag, const std::string& text);

 private:
  struct Value {
    Flag flag;
    std::string text;
    bool bool_value = false;
    std::int64_t int_value = 0;
    bool changed = false;
    std::vector<std::string> all;
  };
  const Value& Find(std::string_view name) const;
  Value& Find(std::string_view name);
  std::vector<Value> values_;
};

struct Command;

// What a handler gets: the command that runs, its positional arguments and flag values, the
// console and the process runner.
struct Context {
  const Command& root;
  const Command& command;
  std::vector<std::string> args;
  const FlagValues& flags;
  // Built once for the whole command line: the project folder, the console, the process runner,
  // HTTP, the clock and the run modes.
  const routing::Deps& deps;
};

using Handler = std::function<Status(Context&)>;

struct Command {
  std::string usage;  // first word is the command's name: "install <app_name_or_url> [repo_url]"
  std::string short_help;
  std::string long_help;  // shown instead of the short help when not empty
  std::vector<std::string> aliases;
  ArgRule args;
  std::vector<Flag> flags;
  Handler handler;                      // empty for a group that only shows its help
  std::vector<std::string> valid_args;  // fixed words completion offers for the first argument
  bool hidden = false;                  // left out of help, suggestions and completion

  std::string name;  // filled by Add (and for the root by MakeRoot)
  std::string path;  // "orvik app install"
  std::vector<std::unique_ptr<Command>> children;

  // Adds a subcommand and returns it, so groups can be filled in place.
  Command& Add(Command child);
  // The subcommand named `word` (by name or alias), or nullptr.
  const Command* Child(std::string_view word) const;
  // The children sorted by name.
  std::vector<const Command*> SortedChildren() const;
  // The command's flags plus the implicit -h/--help.
  std::vector<Flag> AllFlags() const;
  const Flag* FindFlag(std::string_view name) const;
  const Flag* FindShorthand(char letter) const;
};

std::unique_ptr<Command> MakeRoot(Command root);

}  // namespace orvik::cli
