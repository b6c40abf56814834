// Errors as values. An Error is an immutable chain: each layer adds short lower-case context in
// front of its cause ("failed to save config: permission denied") while the cause stays
// reachable, so callers can still ask whether a particular sentinel or OS error is inside.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orvik {

class Error {
 public:
  // A leaf error with the given text.
  explicit Error(std::string text);

  // A distinguished error that callers recognise by identity with Is(); create it once
  // (a function-local static) and return copies of it.
  static Error Sentinel(std::string text);
  // An operating-system error: the text is the errno's description in our wording
  // ("file does not exist" for ENOENT) unless a text is given.
  static Error FromErrno(int code, std::string text = "");
  // A child that exited with a non-zero status ("exit status N").
  static Error FromExit(int exit_code);

  // "context: cause".
  Error Wrap(std::string_view context) const;
  // A fully formatted text that already contains the cause's text somewhere; keeps the cause.
  static Error Wrapped(std::string text, const Error& cause);

  const std::string& Text() const { return node_->text; }
  // True when this error or any cause is the sentinel.
  bool Is(const Error& sentinel) const;
  // errno of the innermost OS error in the chain, or 0.
  int Code() const;
  bool IsNotExist() const;
  // Exit status of a failed child anywhere in the chain, or -1.
  int ExitCode() const;
  const Error* Cause() const { return node_->cause ? &*node_->cause : nullptr; }

 private:
  struct Node {
    std::string text;
    std::shared_ptr<const Error> cause;
    int os_code = 0;
    int exit_code = -1;
    const void* identity = nullptr;
  };
  static std::shared_ptr<Node> MakeNode(std::string text) {
    auto node = std::make_shared<Node>();
    node->text = std::move(text);
    return node;
  }
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// An operating-system error on a path, as "operation path: cause": "open /x: permission denied".
// The errno error stays the cause, so Code() and IsNotExist() see through it.
Error PathError(std::string_view op, const std::string& path, int code);

template <typename T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected(Error(std::move(text)));
}
inline std::unexpected<Error> Fail(Error e) { return std::unexpected(std::move(e)); }
inline Status Ok() { return {}; }

}  // namespace orvik

// Early return on failure, adding context ("failed to save config: cause").
#define ORVIK_TRY_WRAP(expr, context)                                                      \
  do {                                                                                     \
    auto orvik_try_status_ = (expr);                                                       \
    if (!orvik_try_status_) return ::orvik::Fail(orvik_try_status_.error().Wrap(context)); \
  } while (0)

#define ORVIK_TRY(expr)                                                      \
  do {                                                                       \
    auto orvik_try_status_ = (expr);                                         \
    if (!orvik_try_status_) return ::orvik::Fail(orvik_try_status_.error()); \
  } while (0)
