/*
 * Resolves a command line in stages, with Dispatch as the driver: FindCommand walks down the
 * command tree and takes the command names out of the words, ParseFlags sorts the rest into flag
 * values and positional arguments, and two checks run before the handler. FindCommand must tell
 * flag values from command names before anything is parsed, so TakesNextWord has to agree with
 * ParseLong and ParseShort on when a flag uses the next word. The first failure ends the run and
 * is returned.
 */
#include "cli/parser.h"

#include <algorithm>
#include <optional>

#include "cli/help.h"
#include "platform/text.h"

namespace orvik::cli {

namespace {

// Null counts as not boolean, which is how TakesNextWord comes to assume a value for unknown
// flags.
bool IsBool(const Flag* flag) { return flag != nullptr && flag->type == FlagType::kBool; }

// Whether a flag word without "=" consumes the next word as its value; unknown flags are assumed
// to, as the parser will reject them anyway.
bool TakesNextWord(const Command& command, const std::string& word) {
  if (word.starts_with("--")) return !IsBool(command.FindFlag(word.substr(2)));
  if (word.size() == 2) return !IsBool(command.FindShorthand(word[1]));
  return false;
}

// Index of the first word that is neither a flag nor a flag's value; none after "--".
std::optional<std::size_t> FirstCommandWord(const Command& command,
                                            const std::vector<std::string>& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") return std::nullopt;
    // An empty word and a lone "-" are positional, so they are passed over instead of being looked
    // up as command names.
    if (word.empty() || word == "-") continue;
    if (word[0] != '-') return i;
    // Skips the value too: in "--name x start", with a text flag, the result is index 2, not 1.
    if (word.find('=') == std::string::npos && TakesNextWord(command, word)) ++i;
  }
  return std::nullopt;
}

// `i` is shared with the loop in ParseFlags: it moves forward when the value is the next word, so
// that word is not parsed again.
Status ParseLong(const Command& command, const std::vector<std::string>& words, std::size_t& i,
                 FlagValues& values) {
  const std::string& word = words[i];
  std::string name = word.substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + word);
  std::optional<std::string> value;
  // Splits at the first "=": "--x=a=b" gives "a=b", and "--x=" gives an empty value, which still
  // counts as given.
  if (auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
  }
  const Flag* flag = command.FindFlag(name);
  if (flag == nullptr) return Fail("unknown flag: --" + name);
  // A boolean without "=" leaves the next word alone, so "--run false" sets the flag and keeps
  // "false" as a positional argument.
  if (!value && flag->type == FlagType::kBool) value = "true";
  if (!value) {
    if (i + 1 >= words.size()) return Fail("flag needs an argument: " + word);
    value = words[++i];
  }
  return values.Set(*flag, *value);
}

// Consumes the bundle from the left. With a boolean r and a text flag f, "-rf5" sets r to "true",
// leaves "f5", then gives f the value "5".
Status ParseShort(const Command& command, const std::vector<std::string>& words, std::size_t& i,
                  FlagValues& values) {
  std::string letters = words[i].substr(1);
  while (!letters.empty()) {
    const Flag* flag = command.FindShorthand(letters[0]);
    std::string quoted = std::string("'") + letters[0] + "'";
    if (flag == nullptr) return Fail("unknown shorthand flag: " + quoted + " in -" + letters);
    std::string value;
    std::string remaining = letters.substr(1);
    if (letters.size() > 2 && letters[1] == '=') {
      value = letters.substr(2);
      remaining.clear();
    } else if (flag->type == FlagType::kBool) {
      value = "true";
    } else if (letters.size() > 1) {
      value = letters.substr(1);
      remaining.clear();
    } else if (i + 1 < words.size()) {
      value = words[++i];
    } else {
      return Fail("flag needs an argument: " + quoted + " in -" + letters);
    }
    ORVIK_TRY(values.Set(*flag, value));
    letters = std::move(remaining);
  }
  return Ok();
}

std::string Count(int n) { return std::to_string(n); }

}  // namespace

std::vector<std::string> SuggestCommands(const Command& command, const std::string& typed) {
  std::vector<std::string> names;
  for (const Command* child : command.SortedChildren()) {
    if (child->hidden) continue;
    // The prefix test catches abbreviations too far away for the edit distance, such as four
    // letters of a nine-letter name.
    if (text::EditDistance(typed, child->name) <= 2 ||
        text::AsciiLower(child->name).starts_with(text::AsciiLower(typed))) {
      names.push_back(child->name);
    }
  }
  return names;
}

Result<Found> FindCommand(const Command& root, std::vector<std::string> words) {
  const Command* command = &root;
  // Each round searches again from the first word, now with the deeper command's flags deciding
  // which words are values.
  while (auto index = FirstCommandWord(*command, words)) {
    const Command* child = command->Child(words[*index]);
    if (child == nullptr || child->hidden) {
      // Below the root, or when the root has a handler, an unmatched word is left in place as a
      // positional argument for CheckArgs to judge. Hidden commands are treated as unmatched too.
      if (command != &root || root.handler) break;
      std::string message = "unknown command " + text::QuoteEscaped(words[*index]) + " for " +
                            text::QuoteEscaped(root.path);
      auto suggestions = SuggestCommands(root, words[*index]);
      if (!suggestions.empty()) {
        message += "\n\nDid you mean this?\n";
        for (const auto& name : suggestions) message += "\t" + name + "\n";
      }
      return Fail(message);
    }
    // Removes the name alone; flags written before it stay in the list for ParseFlags.
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(*index));
    command = child;
  }
  return Found{command, std::move(words)};
}

Result<ParsedLine> ParseFlags(const Command& command, const std::vector<std::string>& words) {
  ParsedLine line{FlagValues(command.AllFlags()), {}};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      line.args.insert(line.args.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       words.end());
      break;
    }
    if (word.size() < 2 || word[0] != '-') {
      line.args.push_back(word);
      continue;
    }
    auto status = word[1] == '-' ? ParseLong(command, words, i, line.flags)
                                 : ParseShort(command, words, i, line.flags);
    if (!status) return std::unexpected(status.error());
  }
  return line;
}

Status CheckArgs(const Command& command, const std::vector<std::string>& args) {
  const ArgRule& rule = command.args;
  int n = static_cast<int>(args.size());
  switch (rule.kind) {
    case ArgRule::Kind::kAny:
      return Ok();
    case ArgRule::Kind::kNone:
      if (n == 0) return Ok();
      return Fail("unknown command " + text::QuoteEscaped(args[0]) + " for " +
                  text::QuoteEscaped(command.path));
    case ArgRule::Kind::kExactly:
      if (n == rule.min) return Ok();
      return Fail("accepts " + Count(rule.min) + " arg(s), received " + Count(n));
    case ArgRule::Kind::kAtMost:
      if (n <= rule.max) return Ok();
      return Fail("accepts at most " + Count(rule.max) + " arg(s), received " + Count(n));
    case ArgRule::Kind::kAtLeast:
      if (n >= rule.min) return Ok();
      return Fail("requires at least " + Count(rule.min) + " arg(s), only received " + Count(n));
    case ArgRule::Kind::kRange:
      if (n >= rule.min && n <= rule.max) return Ok();
      return Fail("accepts between " + Count(rule.min) + " and " + Count(rule.max) +
                  " arg(s), received " + Count(n));
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return Ok();
}

Status CheckRequired(const Command& command, const FlagValues& flags) {
  std::vector<std::string> missing;
  for (const Flag& flag : command.AllFlags()) {
    // Goes by whether the flag was changed, not by what value it holds.
    if (flag.required && !flags.Changed(flag.name)) missing.push_back("\"" + flag.name + "\"");
  }
  if (missing.empty()) return Ok();
  std::string names = missing[0];
  for (std::size_t i = 1; i < missing.size(); ++i) names += ", " + missing[i];
  return Fail("required flag(s) " + names + " not set");
}

Status Dispatch(const Command& root, const std::vector<std::string>& words,
                const routing::Deps& deps) {
  auto found = FindCommand(root, words);
  if (!found) return std::unexpected(found.error());
  const Command& command = *found->command;
  auto line = ParseFlags(command, found->rest);
  if (!line) return std::unexpected(line.error());
  // Help comes before both checks, so "-h" works without the required arguments and flags.
  // Malformed or unknown flags have already failed by then.
  if (line->flags.Bool("help") || !command.handler) {
    WriteHelp(command, deps.console.Out());
    return Ok();
  }
  ORVIK_TRY(CheckArgs(command, line->args));
  ORVIK_TRY(CheckRequired(command, line->flags));
  // Moves the arguments out of `line`, so CheckArgs has to run before this.
  Context context{root, command, std::move(line->args), line->flags, deps};
  return command.handler(context);
}

}  // namespace orvik::cli
