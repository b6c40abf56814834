#include <cstdio>

#include "cli/root.h"

int main(int argc, char** argv) {
  auto status = orvik::cli::Execute(argc, argv);
  if (!status) {
    std::fprintf(stderr, "Error: %s\n", status.error().Text().c_str());
    return 1;
  }
  return 0;
}
