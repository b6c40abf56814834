// One environment variable set (or unset, for a null value) for a scope, restored afterwards.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvik::fakes {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Another value for the rest of the scope; the original still comes back at the end.
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(name_.c_str(), value, 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Several variables for a fixture's lifetime. They come back in reverse order, so a name set twice
// ends with the value it had before the first.
class EnvScope {
 public:
  // A name mapped to a value or to std::nullopt (unset).
  using Values = std::map<std::string, std::optional<std::string>>;

  EnvScope() = default;
  explicit EnvScope(const Values& values) { Apply(values); }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  ~EnvScope() { Restore(); }

  void Set(const char* name, const std::string& value) {
    vars_.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
  }
  void Unset(const char* name) { vars_.push_back(std::make_unique<ScopedEnv>(name, nullptr)); }
  void Apply(const Values& values) {
    for (const auto& [name, value] : values) {
      vars_.push_back(std::make_unique<ScopedEnv>(name.c_str(), value ? value->c_str() : nullptr));
    }
  }
  void Restore() {
    while (!vars_.empty()) vars_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

}  // namespace orvik::fakes
