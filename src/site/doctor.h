// `orvik doctor`: a diagnosis of the project in deps.project_dir, one verdict per check (docker,
// the configuration and the files written from it, the port, the stack's containers, the
// database, the site, HTTP through the frontend, and on request the stored GitHub token), each
// with what to do when it is not fine. Checks that do not wait for one another run at the same
// time; the report keeps a fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "routing/deps.h"

namespace orvik::site {

enum class Verdict { kOk, kWarning, kFailure, kSkipped };

struct Check {
  std::string id;  // a stable short word: "docker", "engine", "stack", ...
  Verdict verdict = Verdict::kSkipped;
  std::string message;  // one line; for a skipped check "skipped (<reason>)"
  std::string hint;     // what to do, for warnings and failures; "" otherwise
  bool operator==(const Check&) const = default;
};

struct DoctorReport {
  std::string project;        // the project folder's name
  std::vector<Check> checks;  // always every check, in the order of DoctorCheckIds()
  bool Failed() const;        // any failure (warnings alone are not)
  const Check* Find(const std::string& id) const;
};

// The ids in report order.
const std::vector<std::string>& DoctorCheckIds();

struct DoctorOptions {
  // Also check what needs the internet (the GitHub token).
  bool online = false;
  // Asks GitHub whether the stored token is accepted; empty when no token is stored. Given by
  // the caller, since the token store sits beside this folder, not below it.
  std::function<Status()> check_github_token;
  // Free space below this is a warning.
  std::uint64_t min_free_bytes = std::uint64_t{5} << 30;
  // A container restarted this many times by its policy is taken for one in a restart loop.
  int restart_loop = 5;
  // The time limit of each HTTP request to the frontend.
  long http_timeout_ms = 5000;
};

// Runs every check. Never fails: what cannot be found out is a verdict of its own.
DoctorReport Diagnose(const routing::Deps& deps, const DoctorOptions& options = {});

// One line per check ("✓ docker: ...", "! ...", "✗ ...", "· ...: skipped (...)"), a hint line
// under each warning and failure, then a summary line.
std::string DoctorText(const DoctorReport& report);
// {"project": NAME, "checks": [{"id", "status", "message", "hint"}]}, status one of "ok",
// "warning", "failure", "skipped".
std::string DoctorJSON(const DoctorReport& report);

// `orvik doctor [--json]`: the report printed; any failure ends the process with status 1 (an
// exit request, after the report is out).
Status RunDoctor(const routing::Deps& deps, bool json, const DoctorOptions& options = {});

}  // namespace orvik::site
