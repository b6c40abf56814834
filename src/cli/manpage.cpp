/*
 * Turns the command tree into a roff manual page. ManPage writes the sections in order and hands
 * each visible child of the root to WriteCommand, which appends its entry and then calls itself
 * for its own children. Text passes through Escape, Literal or Paragraphs on the way, depending on
 * whether it is prose, something typed, or a longer help text. All of it goes into one string, and
 * since roff requests count only at the start of a line, each piece must leave the output at a
 * line start.
 */
#include "cli/manpage.h"

#include <string_view>
#include <utility>
#include <vector>

namespace orvik::cli {

namespace {

// What each variable does; the README's environment table says the same.
constexpr std::pair<std::string_view, std::string_view> kEnvironment[] = {
    {"ORVIK_DEFAULT_IMAGE", "The project image (default ghcr.io/corvane/orvik-erpnext)."},
    {"ORVIK_GITHUB_HOST", "The host of the default app repositories (default github.com)."},
    {"ORVIK_GITHUB_API_BASE", "The GitHub API base (default https://api.github.com)."},
    {"ORVIK_UPDATE_SERVER_BASE",
     "The release server of upgrade (default https://releases.corvane.dev/orvik)."},
    {"ORVIK_RELEASE_PUBLIC_KEY",
     "A PEM Ed25519 public key file that upgrade checks the releases' signed SHA256SUMS with, "
     "instead of the built-in release key."},
    {"ORVIK_UPGRADE_TIMEOUT_SECONDS",
     "The overall time limit of each upgrade transfer in seconds (default 600)."},
    {"ORVIK_SWARM_READY_SECONDS",
     "How long swarm deploy and swarm scale wait for the services' replicas, in seconds "
     "(default 600; --timeout wins)."},
    {"ORVIK_SWARM_PROVISION_SECONDS",
     "How long swarm deploy waits for the provisioning job, in seconds (default 3600)."},
    {"ORVIK_DEFAULT_PASSWORD",
     "The default Administrator password offered by the wizard and provisioning."},
    {"ORVIK_FALLBACK_PASSWORD", "The password used when the random source fails."},
    {"ORVIK_TOKEN_KEY",
     "The key that scrambles the stored GitHub token when no machine key can be derived."},
    {"ORVIK_SKIP_AUTO_CHECK_STEP", "The wizard skips its version-check step."},
    {"ORVIK_DRY_RUN",
     "Exactly 1: commands that change a site print [Dry-Run] lines instead of running."},
    {"MOCK_LOG_PATH",
     "Not empty: simulation mode (bench and site tools run on this machine, no waiting, no "
     "restarts, scripted screens)."},
    {"MOCK_UPGRADE_VERSIONS", "Simulation mode: the release list of upgrade."},
    {"XDG_CONFIG_HOME", "Where the projects registry lives (orvik-manager/projects.json)."},
};

// Text for roff: backslashes printed as such, and no line read as a request.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else {
      out += c;
    }
  }
  // Only the first character is checked, so the text should be a single line. ".env file" becomes
  // "\&.env file"; the added mark has no width, so it also does no harm in the middle of a line.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// Command names and flags, where "-" is the minus sign typed on the command line.
std::string Literal(std::string_view text) {
  std::string out;
  // Escape has to run first: it would otherwise turn the backslash of each "\-" into "\e" and
  // print it. "--all" becomes "\-\-all".
  for (char c : Escape(text)) {
    if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// A help text: its lines kept as lines, blank lines as paragraph breaks, tab-led lines (commands
// to type) indented.
std::string Paragraphs(std::string_view text) {
  std::string out;
  // Blank lines before any text add no space. The flag also lets the loop run once for an empty
  // text.
  bool first = true;
  while (!text.empty() || first) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A text that ends in a line break is used up here, so the break does not count as one more
    // blank line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) {
      if (!first) out += ".sp\n";
    } else if (line.front() == '\t') {
      // Indented from the paragraph's own margin (.RS would start from the section's).
      out += ".in +4\n" + Literal(line.substr(1)) + "\n.in -4\n";
    } else {
      // Roff joins plain lines into one paragraph, so "a" and "b" on two lines need ".br" between
      // them. After ".sp" or ".in" the line is already broken.
      if (!first && !out.empty() && !out.ends_with(".sp\n") && !out.ends_with(".in -4\n")) {
        out += ".br\n";
      }
      out += Escape(line) + "\n";
    }
    first = false;
    if (end == std::string_view::npos) break;
  }
  return out;
}

// ".TP" takes the next line as the tag and what follows as the indented text, so the flag and its
// help must be on separate lines.
std::string FlagLine(const Flag& flag) {
  std::string line = ".TP\n.B ";
  if (flag.shorthand != 0) line += "\\-" + std::string(1, flag.shorthand) + ", ";
  line += "\\-\\-" + Literal(flag.name);
  if (flag.type == FlagType::kString) line += " \\fIstring\\fP";
  if (flag.type == FlagType::kInt) line += " \\fIint\\fP";
  line += "\n" + Escape(flag.help);
  // Hides the same kind of defaults as the built-in help: empty, "false", and "0" for a number. A
  // string flag with "0" still shows it.
  bool shown_default = !flag.default_value.empty() && flag.default_value != "false" &&
                       !(flag.type == FlagType::kInt && flag.default_value == "0");
  if (shown_default) line += " (default " + Escape(flag.default_value) + ")";
  return line + "\n";
}

// Writes the entry with its full path, such as "orvik swarm deploy", because parents and children
// stand in one flat list.
void WriteCommand(const Command& command, std::string& out) {
  std::string parent = command.path.substr(0, command.path.size() - command.name.size());
  out += ".TP\n.B " + Literal(parent + command.usage) + "\n";
  out += Paragraphs(command.long_help.empty() ? command.short_help : command.long_help);
  if (!command.aliases.empty()) {
    std::string aliases;
    for (const auto& alias : command.aliases) {
      aliases += (aliases.empty() ? "" : ", ") + Literal(alias);
    }
    out += ".br\nAliases: " + aliases + "\n";
  }
  std::vector<const Flag*> flags;
  // Only the command's own flags, not the inherited ones, so a flag shared by many commands is not
  // repeated under each.
  for (const Flag& flag : command.flags) flags.push_back(&flag);
  if (!flags.empty()) {
    // ".RS" and ".RE" must stay paired. They set the flags in under their command, and a missing
    // ".RE" would push every later entry further in.
    out += ".RS\n";
    for (const Flag* flag : flags) out += FlagLine(*flag);
    out += ".RE\n";
  }
  // Comes after ".RE", so the children are back at the level of their parent. Skipping a hidden
  // command skips everything below it as well.
  for (const Command* child : command.SortedChildren()) {
    if (!child->hidden) WriteCommand(*child, out);
  }
}

}  // namespace

std::string ManPage(const Command& root, const std::string& version) {
  std::string name = root.path;
  std::string out;
  // The empty third field is the date. Leaving it out makes the page depend only on the tree and
  // the version.
  out += ".TH " + Literal(name == "orvik" ? "ORVIK" : name) + " 1 \"\" \"" + Literal(name) + " " +
         Escape(version) + "\" \"User Commands\"\n";
  // The "name \- description" form on one line is what the manual index tools look for.
  out += ".SH NAME\n" + Literal(name) + " \\- " + Escape(root.short_help) + "\n";
  out += ".SH SYNOPSIS\n.B " + Literal(name) + "\n.I command\n.RI [ arguments ]\n.RI [ flags ]\n";
  out += ".SH DESCRIPTION\n";
  out += Paragraphs(root.long_help.empty() ? root.short_help : root.long_help);
  out += ".PP\nEvery command also takes \\fB\\-h\\fP, \\fB\\-\\-help\\fP, which prints its help.\n";
  if (!root.flags.empty()) {
    out += ".SH OPTIONS\n";
    for (const Flag& flag : root.flags) out += FlagLine(flag);
  }
  out += ".SH COMMANDS\n";
  // Starts at the children, since the root's own text and flags are already written above.
  for (const Command* child : root.SortedChildren()) {
    if (!child->hidden) WriteCommand(*child, out);
  }
  out += ".SH ENVIRONMENT\n";
  for (const auto& [variable, meaning] : kEnvironment) {
    out += ".TP\n.B " + Literal(variable) + "\n" + Escape(meaning) + "\n";
  }
  out +=
      ".SH FILES\n.TP\n.I $XDG_CONFIG_HOME/orvik\\-manager/projects.json\n"
      "The registry of projects (XDG_CONFIG_HOME defaults to ~/.config).\n";
  out += ".SH SEE ALSO\n.BR docker (1)\n";
  return out;
}

}  // namespace orvik::cli
