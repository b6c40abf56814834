/*
 * Lays out the help text of one command from its entry in the tree. HelpText adds the sections
 * from top to bottom and leaves out those with nothing to show, except the usage and flag
 * headings. Columns are aligned in two passes, one to find the widest entry and one to pad.
 * Sections begin with their own line breaks, so the text before them must not end in one.
 * WriteHelp only sends the result to a stream.
 */
#include "cli/help.h"

#include <algorithm>

#include "platform/text.h"

namespace orvik::cli {

namespace {

// The least width of the name column, so short lists line up alike; CommandList widens it for
// names of ten letters or more.
constexpr std::size_t kMinNamePadding = 11;

std::string TrimRight(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// Text that is already wide enough comes back whole, not cut.
std::string PadRight(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::vector<const Command*> VisibleChildren(const Command& command) {
  std::vector<const Command*> visible;
  for (const Command* child : command.SortedChildren()) {
    if (!child->hidden) visible.push_back(child);
  }
  return visible;
}

// The path ends with the command's name, so cutting off that many characters leaves the parents
// and a blank: "orvik swarm deploy" gives "orvik swarm ", and the usage text follows it.
std::string UseLine(const Command& command) {
  std::string parent_path = command.path.substr(0, command.path.size() - command.name.size());
  return parent_path + command.usage + " [flags]";
}

// The six blanks take the place of "  -f, ", so long names start in the same column with or
// without a short form.
std::string FlagPrefix(const Flag& flag) {
  std::string prefix = flag.shorthand != 0
                           ? std::string("  -") + flag.shorthand + ", --" + flag.name
                           : "      --" + flag.name;
  if (flag.type == FlagType::kString) prefix += " string";
  if (flag.type == FlagType::kInt) prefix += " int";
  return prefix;
}

// Defaults that equal the type's zero value are not worth a note. A string "0" is still shown,
// because for strings only the empty one is left out.
std::string DefaultNote(const Flag& flag) {
  switch (flag.type) {
    case FlagType::kBool:
      return flag.default_value.empty() || flag.default_value == "false"
                 ? ""
                 : " (default " + flag.default_value + ")";
    case FlagType::kInt:
      return flag.default_value.empty() || flag.default_value == "0"
                 ? ""
                 : " (default " + flag.default_value + ")";
    case FlagType::kString:
      return flag.default_value.empty()
                 ? ""
                 : " (default " + text::QuoteEscaped(flag.default_value) + ")";
  }
  return "";
}

// With "  -f, --file string" (19 characters) as the widest prefix, "      --all" (11) gets 8
// blanks, then 3 more separate every prefix from its help.
std::string FlagUsages(const Command& command) {
  std::vector<Flag> flags = command.AllFlags();
  std::size_t width = 0;
  for (const Flag& flag : flags) width = std::max(width, FlagPrefix(flag).size());
  std::string text;
  for (const Flag& flag : flags) {
    text += PadRight(FlagPrefix(flag), width) + "   " + flag.help + DefaultNote(flag) + "\n";
  }
  return text;
}

// Each entry starts with a line break instead of ending in one, so it follows the heading directly
// and leaves no blank line at the end.
std::string CommandList(const std::vector<const Command*>& children) {
  std::size_t width = kMinNamePadding;
  for (const Command* child : children) width = std::max(width, child->name.size() + 2);
  std::string text;
  for (const Command* child : children) {
    text += "\n  " + PadRight(child->name, width) + " " + child->short_help;
  }
  return text;
}

}  // namespace

std::string HelpText(const Command& command) {
  std::string text;
  std::string description =
      TrimRight(command.long_help.empty() ? command.short_help : command.long_help);
  if (!description.empty()) text += description + "\n\n";
  auto children = VisibleChildren(command);
  text += "Usage:";
  // A command that only groups others has no handler and shows just the "[command]" form; one with
  // both gets two usage lines.
  if (command.handler) text += "\n  " + UseLine(command);
  if (!children.empty()) text += "\n  " + command.path + " [command]";
  if (!command.aliases.empty()) {
    text += "\n\nAliases:\n  " + command.name;
    for (const auto& alias : command.aliases) text += ", " + alias;
  }
  if (!children.empty()) text += "\n\nAvailable Commands:" + CommandList(children);
  text += "\n\nFlags:\n" + TrimRight(FlagUsages(command));
  if (!children.empty()) {
    text +=
        "\n\nUse \"" + command.path + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

void WriteHelp(const Command& command, std::ostream& out) { out << HelpText(command); }

}  // namespace orvik::cli
