#include "cli/banner.h"

#include <cstdio>

namespace orvik::cli {

void PrintVersion() { std::printf("Version \"1.3.1\"\n"); }

}  // namespace orvik::cli
