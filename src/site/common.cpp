/*
 * Builds the container form of a bench command and renders it as text, running nothing.
 */
#include "site/common.h"

#include "routing/routing.h"

namespace orvik::site {

std::string DryRunBenchLine(const std::vector<std::string>& args) {
  return routing::DryRunLine(
      routing::BenchCommand(routing::Route::kContainer, routing::Terminal::kNone, "", args));
}

}  // namespace orvik::site
