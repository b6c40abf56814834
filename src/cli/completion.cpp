/*
 * Answers a shell's completion request from the command tree alone, without running any command.
 * Complete splits off the last word, and Walk replays the words before it to find the command
 * reached, the arguments given and any flag still owed a value. That position decides between
 * three answers: a flag's value, flag names, or subcommands and arguments. WriteCompletions prints
 * the answer in the line format that the shell scripts read back.
 */
#include "cli/completion.h"

namespace orvik::cli {

namespace {

// Where the words before the one being completed leave us.
struct Position {
  // The deepest command reached so far; Walk starts it at the root, so it is not null afterwards.
  const Command* command = nullptr;
  // Words that are neither flags, flag values nor commands. Once one is here, later words no
  // longer select a subcommand.
  std::vector<std::string> positionals;
  const Flag* pending = nullptr;  // a flag whose value is the word being completed
  bool after_dashes = false;
};

// For "--file=x" the "=" is at 6, so substr(2, 4) gives "file"; with no "=" the count is huge and
// substr stops at the end of the word. A short word is looked up by its first letter only, so
// "-fx" finds the flag "f".
const Flag* FlagOfWord(const Command& command, const std::string& word) {
  if (word.starts_with("--")) return command.FindFlag(word.substr(2, word.find('=') - 2));
  return word.size() >= 2 ? command.FindShorthand(word[1]) : nullptr;
}

// A flag word that leaves its value to the next word ("--file", "-f"; not "--file=x", "-fx").
bool WaitsForValue(const Flag* flag, const std::string& word) {
  // An unknown flag is taken to need no value, so the word after it is read as a command or an
  // argument.
  if (flag == nullptr || flag->type == FlagType::kBool) return false;
  return word.starts_with("--") ? word.find('=') == std::string::npos : word.size() == 2;
}

// The order of the tests matters. A pending flag takes the next word whatever it looks like, so in
// "--file -- x" the "--" is the value of "--file" and "x" is still read normally.
Position Walk(const Command& root, const std::vector<std::string>& words) {
  Position at{.command = &root};
  for (const std::string& word : words) {
    if (at.pending != nullptr) {
      at.pending = nullptr;
    } else if (at.after_dashes) {
      at.positionals.push_back(word);
    } else if (word == "--") {
      // From here on every word is an argument, even one that starts with "-".
      at.after_dashes = true;
    } else if (word.size() > 1 && word[0] == '-') {
      const Flag* flag = FlagOfWord(*at.command, word);
      if (WaitsForValue(flag, word)) at.pending = flag;
    } else if (const Command* child = at.command->Child(word);
               at.positionals.empty() && child != nullptr && !child->hidden) {
      at.command = child;
    } else {
      // A lone "-", an unknown word and the name of a hidden command all end up here as arguments.
      at.positionals.push_back(word);
    }
  }
  return at;
}

void AddIfPrefix(Completions& result, const std::string& word, const std::string& description,
                 const std::string& current) {
  if (!word.starts_with(current)) return;
  result.candidates.push_back(description.empty() ? word : word + "\t" + description);
}

// A typed "-" offers both forms of each flag, while "--" offers long names only. With "-v" the
// long names drop out by themselves, because "--verbose" does not start with "-v".
Completions FlagNames(const Command& command, const std::string& current) {
  Completions result;
  for (const Flag& flag : command.AllFlags()) {
    AddIfPrefix(result, "--" + flag.name, flag.help, current);
    if (flag.shorthand != 0 && !current.starts_with("--")) {
      AddIfPrefix(result, std::string("-") + flag.shorthand, flag.help, current);
    }
  }
  return result;
}

Completions CommandNames(const Command& command, const std::string& current) {
  Completions result;
  for (const Command* child : command.SortedChildren()) {
    if (child->hidden) continue;
    AddIfPrefix(result, child->name, child->short_help, current);
    // An alias only once typed, so a plain listing shows each command once.
    for (const auto& alias : child->aliases) {
      if (!current.empty()) AddIfPrefix(result, alias, child->short_help, current);
    }
  }
  return result;
}

// `given` counts the arguments before the word being completed. With a maximum of 2, one given
// argument leaves room for another, and two do not.
bool TakesMoreArgs(const Command& command, std::size_t given) {
  const ArgRule& rule = command.args;
  switch (rule.kind) {
    case ArgRule::Kind::kAny:  // such commands ignore their arguments
    case ArgRule::Kind::kNone:
      return false;
    case ArgRule::Kind::kAtLeast:
      return true;
    default:
      return given < static_cast<std::size_t>(rule.max);
  }
}

Completions Positional(const Command& root, const Position& at, const std::string& current) {
  const Command& command = *at.command;
  // The arguments of help name a path from the root, so "help swarm" followed by a blank lists the
  // children of swarm. An unknown word turns the target null, and it stays null for the rest of
  // the path, which gives no candidates.
  if (root.Child("help") == &command) {
    const Command* target = &root;
    for (const auto& word : at.positionals) {
      target = target ? target->Child(word) : nullptr;
    }
    return target ? CommandNames(*target, current) : Completions{};
  }
  // Subcommands win over arguments for the first word, even where the command also accepts
  // arguments of its own.
  if (at.positionals.empty() && !command.children.empty()) return CommandNames(command, current);
  Completions result;
  if (!TakesMoreArgs(command, at.positionals.size())) return result;
  if (!command.valid_args.empty()) {
    // The fixed words apply to the first argument only. Later ones get nothing, and no file names
    // either, since the command has declared what it accepts.
    if (at.positionals.empty()) {
      for (const auto& word : command.valid_args) AddIfPrefix(result, word, "", current);
    }
    return result;
  }
  result.fallback = Fallback::kFileNames;
  return result;
}

}  // namespace

Completions Complete(const Command& root, const std::vector<std::string>& words) {
  std::string current = words.empty() ? "" : words.back();
  // An empty `words` must not reach end() - 1, so the range is then begin() to end(), and the
  // current word is empty.
  std::vector<std::string> before(words.begin(), words.empty() ? words.end() : words.end() - 1);
  Position at = Walk(root, before);
  Completions result;
  // The word is a flag's value, so neither flags nor commands may be offered, even if it starts
  // with "-".
  if (at.pending != nullptr) {
    if (at.pending->path_value) result.fallback = Fallback::kFileNames;
    return result;
  }
  if (!at.after_dashes && current.size() > 0 && current[0] == '-') {
    if (current.starts_with("--") && current.find('=') != std::string::npos) {
      const Flag* flag = FlagOfWord(*at.command, current);
      if (flag != nullptr && flag->path_value) result.fallback = Fallback::kFileNames;
      return result;
    }
    return FlagNames(*at.command, current);
  }
  return Positional(root, at, current);
}

// The directive line is written last, and also when there are no candidates. The fish and
// PowerShell scripts take the last line as the directive, and the bash one matches ":" and a
// single digit, so Fallback values must stay between 0 and 9.
void WriteCompletions(const Command& root, const std::vector<std::string>& words,
                      std::ostream& out) {
  Completions result = Complete(root, words);
  for (const auto& candidate : result.candidates) out << candidate << "\n";
  out << ":" << static_cast<int>(result.fallback) << "\n";
}

}  // namespace orvik::cli
