#include <cstdio>
#include <iostream>

#include "cli/root.h"
#include "platform/exit.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  auto status = orvik::cli::Execute(argc, argv);
  std::cout.flush();
  // Work cut short by SIGINT/SIGTERM: cleanups, then the signal's own way out.
  orvik::interrupt::FinishIfInterrupted();
  if (status) return 0;
  if (auto code = orvik::RequestedExit(status.error())) return *code;
  std::fprintf(stderr, "Error: %s\n", status.error().Text().c_str());
  return 1;
}
