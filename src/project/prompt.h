// The prompts of `orvik new`: the Administrator password and the overwrite question.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace orvik::project {

// The console of the command. `in_fd` is the descriptor behind `in` (-1 when it is not a file,
// as in tests): the password prompt turns terminal echo off on it.
struct NewConsole {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  int in_fd = -1;
};

// Prints "label [default]: " (or the label alone when there is no default), reads one line and
// returns it trimmed, or the default when the line is blank or input ended. With Echo::kHide
// and a terminal behind the console, the typed text is not shown (echo comes back afterwards,
// also when the process is interrupted).
std::string PromptLine(std::string_view label, std::string_view default_value, NewConsole& console,
                       Echo echo = Echo::kShow);

// The overwrite question's answer: one line of at most 128 bytes; yes when it begins with "y"
// after trimming and lower-casing.
bool ReadYes(NewConsole& console);

}  // namespace orvik::project
