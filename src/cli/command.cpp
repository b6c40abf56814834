/*
 * Implements the command tree and the typed flag values. Registration code grows the tree from
 * MakeRoot through Add, which derives names and paths, and the lookups then find commands and
 * flags by name. FlagValues starts out with the declared defaults and is updated through Set;
 * handlers read the results through the typed getters.
 */
#include "cli/command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/text.h"

namespace orvik::cli {

namespace {

// Static because FindFlag and FindShorthand return its address. It has no help text, as AllFlags
// writes one for each command into a copy.
const Flag& HelpFlag() {
  static const Flag kHelp{.name = "help", .shorthand = 'h', .type = FlagType::kBool};
  return kHelp;
}

// The spellings of true and false that users of this tool type in scripts (1/t/true, 0/f/false
// in three casings).
std::optional<bool> ParseBool(const std::string& text) {
  // The match is exact, so "tRUE" and "yes" are not accepted.
  static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* word : kTrue) {
    if (text == word) return true;
  }
  for (const char* word : kFalse) {
    if (text == word) return false;
  }
  return std::nullopt;
}

Result<std::int64_t> ParseInt(const std::string& text) {
  std::int64_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars does not accept a leading plus, so it is skipped here: "+5" gives 5.
  if (begin != end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc::result_out_of_range)
    return Fail("parsing " + text::QuoteEscaped(text) + ": value out of range");
  // ptr != end rejects trailing text such as "12x". The last test rejects "+-5", which would
  // otherwise pass as -5 once the plus is skipped.
  if (ec != std::errc() || ptr != end || text.empty() || (begin != text.data() && *begin == '-')) {
    return Fail("parsing " + text::QuoteEscaped(text) + ": invalid syntax");
  }
  return value;
}

// Gives "-f, --file" with a shorthand and "--name" without one.
std::string FlagDisplayName(const Flag& flag) {
  if (flag.shorthand == 0) return "--" + flag.name;
  return std::string("-") + flag.shorthand + ", --" + flag.name;
}

}  // namespace

FlagValues::FlagValues(const std::vector<Flag>& flags) {
  values_.reserve(flags.size());
  for (const Flag& flag : flags) {
    // The value list stays empty here, so for an omitted flag Strings returns nothing while String
    // returns the default.
    Value value{.flag = flag, .text = flag.default_value};
    if (flag.type == FlagType::kBool)
      value.bool_value = ParseBool(flag.default_value).value_or(false);
    if (flag.type == FlagType::kInt) value.int_value = ParseInt(flag.default_value).value_or(0);
    values_.push_back(std::move(value));
  }
}

const FlagValues::Value& FlagValues::Find(std::string_view name) const {
  for (const Value& value : values_) {
    if (value.flag.name == name) return value;
  }
  // Reading an undeclared flag is a wiring fault in a handler, never a user error.
  std::fprintf(stderr, "internal error: flag --%.*s is not declared\n",
               static_cast<int>(name.size()), name.data());
  std::abort();
}

FlagValues::Value& FlagValues::Find(std::string_view name) {
  // The cast is legal because this overload runs on a non-const object; it keeps the lookup and
  // the abort in one place.
  return const_cast<Value&>(static_cast<const FlagValues*>(this)->Find(name));
}

bool FlagValues::Bool(std::string_view name) const { return Find(name).bool_value; }
const std::string& FlagValues::String(std::string_view name) const { return Find(name).text; }
const std::vector<std::string>& FlagValues::Strings(std::string_view name) const {
  return Find(name).all;
}
std::int64_t FlagValues::Int(std::string_view name) const { return Find(name).int_value; }
bool FlagValues::Changed(std::string_view name) const { return Find(name).changed; }

Status FlagValues::Set(const Flag& flag, const std::string& text) {
  // The flag must be one of those given to the constructor, or Find aborts.
  Value& value = Find(flag.name);
  auto invalid = [&](const std::string& cause) {
    return Fail("invalid argument " + text::QuoteEscaped(text) + " for " +
                text::QuoteEscaped(FlagDisplayName(flag)) + " flag: " + cause);
  };
  // Parsing comes before any assignment, so a rejected text leaves the earlier value and the
  // changed mark as they were.
  if (flag.type == FlagType::kBool) {
    auto parsed = ParseBool(text);
    if (!parsed) return invalid("parsing " + text::QuoteEscaped(text) + ": invalid syntax");
    value.bool_value = *parsed;
  } else if (flag.type == FlagType::kInt) {
    auto parsed = ParseInt(text);
    if (!parsed) return invalid(parsed.error().Text());
    value.int_value = *parsed;
  }
  // The typed text is kept for numbers and bools too: after "+5", Int gives 5 and String gives
  // "+5".
  value.text = text;
  value.all.push_back(text);
  value.changed = true;
  return Ok();
}

Command& Command::Add(Command child) {
  // Cuts the usage at its first space: "logs [service...]" gives "logs". Without a space, find
  // returns npos and the whole usage is the name.
  child.name = child.usage.substr(0, child.usage.find(' '));
  // Uses the parent's path as it is now, so a group must be in the tree before its own subcommands
  // are added.
  child.path = path + " " + child.name;
  children.push_back(std::make_unique<Command>(std::move(child)));
  return *children.back();
}

// The root has no parent, so its path is just its name, and every other path starts with it.
std::unique_ptr<Command> MakeRoot(Command root) {
  root.name = root.usage.substr(0, root.usage.find(' '));
  root.path = root.name;
  return std::make_unique<Command>(std::move(root));
}

const Command* Command::Child(std::string_view word) const {
  for (const auto& child : children) {
    if (child->name == word) return child.get();
  }
  // Aliases are tried after all names, so an alias cannot hide a sibling's real name. Hidden
  // commands are found as well.
  for (const auto& child : children) {
    if (std::ranges::find(child->aliases, word) != child->aliases.end()) return child.get();
  }
  return nullptr;
}

// The pointers are not owning and include hidden children, so a caller that must leave those out
// has to filter them.
std::vector<const Command*> Command::SortedChildren() const {
  std::vector<const Command*> sorted;
  for (const auto& child : children) sorted.push_back(child.get());
  std::ranges::sort(sorted, {}, &Command::name);
  return sorted;
}

std::vector<Flag> Command::AllFlags() const {
  std::vector<Flag> all = flags;
  Flag help = HelpFlag();
  help.help = "help for " + name;
  all.push_back(std::move(help));
  std::ranges::sort(all, {}, &Flag::name);
  return all;
}

// Declared flags come first, so a command's own "help" flag would win over the implicit one. The
// pointer refers into the command's flags and is valid while that list is unchanged.
const Flag* Command::FindFlag(std::string_view flag_name) const {
  for (const Flag& flag : flags) {
    if (flag.name == flag_name) return &flag;
  }
  return flag_name == "help" ? &HelpFlag() : nullptr;
}

const Flag* Command::FindShorthand(char letter) const {
  for (const Flag& flag : flags) {
    // The zero test keeps flags without a shorthand from matching a letter of 0.
    if (flag.shorthand != 0 && flag.shorthand == letter) return &flag;
  }
  return letter == 'h' ? &HelpFlag() : nullptr;
}

}  // namespace orvik::cli
