// orvik-manpage [VERSION]: writes the manual page of this build's command tree to standard output,
// naming VERSION (default: this build's own) in its header. The packaging step runs it; it is no
// command of the tool itself.
#include <iostream>

#include "cli/manpage.h"
#include "cli/root.h"
#include "config/settings.h"

int main(int argc, char** argv) {
  auto root = orvik::cli::BuildTree();
  std::cout << orvik::cli::ManPage(*root, argc > 1 ? argv[1] : orvik::config::kVersion);
  return std::cout.good() ? 0 : 1;
}
