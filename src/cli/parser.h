// Turns the words of a command line into a command of the tree, its flag values and positional
// arguments, and runs its handler. Every parser message is produced here.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/process.h"
#include "routing/deps.h"

namespace orvik::cli {

struct Found {
  const Command* command;
  std::vector<std::string> rest;  // the words after removing the command names
};

// The deepest command named by the leading words (flags may stand before them). Error: a first
// word that names no command of the root: "unknown command \"x\" for \"orvik\"" with suggestions.
Result<Found> FindCommand(const Command& root, std::vector<std::string> words);

struct ParsedLine {
  FlagValues flags;
  std::vector<std::string> args;
};

// Flags anywhere among the words ("--x=v", "--x v", "-fv", "-f=v", "-f v", bundled booleans, last
// occurrence wins); everything after a lone "--" and a lone "-" are positional.
Result<ParsedLine> ParseFlags(const Command& command, const std::vector<std::string>& words);

// The argument rule's message when the count does not fit.
Status CheckArgs(const Command& command, const std::vector<std::string>& args);
// "required flag(s) \"token\" not set".
Status CheckRequired(const Command& command, const FlagValues& flags);

// Finds, parses, answers -h/--help and groups with their help on the console, checks, runs the
// handler.
Status Dispatch(const Command& root, const std::vector<std::string>& words,
                const routing::Deps& deps);

// Names of the visible subcommands of `command` close to `typed` (edit distance at most 2 or a
// prefix), sorted.
std::vector<std::string> SuggestCommands(const Command& command, const std::string& typed);

}  // namespace orvik::cli
