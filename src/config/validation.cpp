/*
 * Checks configuration values one at a time and, through Config::Validate, a whole configuration.
 * Each check answers with success or an error text and changes nothing: trimming and lower-casing
 * work on copies, so the caller's value keeps its blanks and case.
 */
#include "config/validation.h"

#include <algorithm>

#include "config/config.h"
#include "platform/text.h"

namespace orvik::config {
namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 65535;
constexpr size_t kMinPasswordLength = 4;

// Shared by the typed text of ValidatePort and the stored number of Config::Validate, so both keep
// the same bounds: 1 and 65535 pass, 0 and 65536 fail.
Status PortInRange(int port) {
  if (port < kMinPort || port > kMaxPort) return Fail("port out of range");
  return Ok();
}

}  // namespace

Status ValidateEnvironment(std::string_view environment) {
  if (environment.empty()) return Ok();
  // Only case is levelled: "Staging" passes, " local" with its blank does not.
  std::string lower = text::AsciiLower(environment);
  if (lower == "local" || lower == "staging" || lower == "production") return Ok();
  return Fail("invalid environment");
}

Status ValidateCompany(std::string_view company) {
  if (text::TrimSpace(company).empty()) return Fail("company name cannot be empty");
  return Ok();
}

Status ValidatePort(std::string_view port) {
  int value = 0;
  auto parsed = text::ParseInt(port, value);
  if (parsed == text::IntParse::kSyntax) return Fail("port must be a number");
  // A number too large for int gets the same message as 70000, which parses and then fails in
  // PortInRange.
  if (parsed == text::IntParse::kRange) return Fail("port out of range");
  return PortInRange(value);
}

Status ValidateAdminPassword(std::string_view password) {
  if (password.empty()) return Fail("admin password cannot be empty");
  if (password.size() < kMinPasswordLength) {
    return Fail("admin password must be at least 4 characters");
  }
  return Ok();
}

Status ValidateDockerImage(std::string_view image) {
  if (text::TrimSpace(image).empty()) return Fail("docker image cannot be empty");
  return Ok();
}

Status ValidateDockerVersion(std::string_view version) {
  if (text::TrimSpace(version).empty()) return Fail("docker version cannot be empty");
  return Ok();
}

Status ValidateAppName(std::string_view name) {
  // Spelled-out ASCII ranges keep the answer independent of the locale, unlike isalpha.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The empty test must come first, since front() on an empty view is undefined. "my_app2" passes;
  // "2app" and "my-app" fail.
  bool valid = !name.empty() && letter(name.front()) &&
               std::ranges::all_of(name, [&](char c) { return letter(c) || digit(c); });
  if (valid) return Ok();
  return Fail("invalid app name " + text::Quote(name) +
              ": use letters, digits and \"_\", not starting with a digit");
}

Status ValidateAppNames(const AppsList& apps) {
  for (const App& app : apps) ORVIK_TRY(ValidateAppName(app.name));
  return Ok();
}

// Stops at the first failure, so this order decides which message is shown when several values are
// bad.
Status Config::Validate() const {
  ORVIK_TRY(ValidateCompany(company));
  ORVIK_TRY(PortInRange(port));
  ORVIK_TRY(ValidateEnvironment(environment));
  ORVIK_TRY(ValidateAdminPassword(admin_password));
  ORVIK_TRY(ValidateDockerImage(image));
  ORVIK_TRY(ValidateDockerVersion(version));
  ORVIK_TRY(ValidateAppNames(apps));
  return Ok();
}

}  // namespace orvik::config
