// Shell completion: the scripts for bash, zsh, fish and PowerShell all call back
// "orvik __complete WORDS..." and the program answers from its own command tree, so the
// completions always match the installed version.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"

namespace orvik::cli {

// The hidden command the scripts call; not part of the tree, so never suggested or listed.
inline constexpr const char* kCompleteCommand = "__complete";

// What the shell may add when there is no candidate.
enum class Fallback { kNothing = 0, kFileNames = 1 };

struct Completions {
  std::vector<std::string> candidates;  // "word" or "word\tdescription"
  Fallback fallback = Fallback::kNothing;
};

// `words` are the words after the program name; the last one is the word being completed (empty
// after a blank). Candidates start with that word.
Completions Complete(const Command& root, const std::vector<std::string>& words);
// One candidate per line, then ":<fallback>".
void WriteCompletions(const Command& root, const std::vector<std::string>& words,
                      std::ostream& out);

// The scripts for `program` ("orvik").
std::string BashScript(const std::string& program);
std::string ZshScript(const std::string& program);
std::string FishScript(const std::string& program);
std::string PowerShellScript(const std::string& program);

}  // namespace orvik::cli
