/*
 * Builds error nodes and answers questions about them by walking the cause chain. A factory fills
 * a fresh node while it is still mutable, then hands it over as pointer to const, so copies of an
 * Error share one node that no longer changes. The queries start at the outermost layer and stop
 * at the first node that holds an answer.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace orvik {

Error::Error(std::string text) : node_(MakeNode(std::move(text))) {}

Error Error::Sentinel(std::string text) {
  auto node = MakeNode(std::move(text));
  // The node's own address serves as identity: copies share it, but a second Sentinel call with
  // the same text gets a different one.
  node->identity = node.get();
  return Error(std::shared_ptr<const Node>(std::move(node)));
}

namespace {
// Our wording for the common cases, which our users and messages rely on.
std::string ErrnoText(int code) {
  switch (code) {
    case ENOENT:
      return "file does not exist";
    case EEXIST:
      return "file already exists";
    case EACCES:
    case EPERM:
      return "permission denied";
    default: {
      std::string text = std::strerror(code);
      if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
}
}  // namespace

Error Error::FromErrno(int code, std::string text) {
  auto node = MakeNode(text.empty() ? ErrnoText(code) : std::move(text));
  node->os_code = code;
  return Error(std::shared_ptr<const Node>(std::move(node)));
}

Error PathError(std::string_view op, const std::string& path, int code) {
  Error os = Error::FromErrno(code);
  return Error::Wrapped(std::string(op) + " " + path + ": " + os.Text(), os);
}

Error Error::FromExit(int exit_code) {
  auto node = MakeNode("exit status " + std::to_string(exit_code));
  node->exit_code = exit_code;
  return Error(std::shared_ptr<const Node>(std::move(node)));
}

Error Error::Wrap(std::string_view context) const {
  return Wrapped(std::string(context) + ": " + Text(), *this);
}

Error Error::Wrapped(std::string text, const Error& cause) {
  auto node = MakeNode(std::move(text));
  node->cause = std::make_shared<const Error>(cause);
  return Error(std::shared_ptr<const Node>(std::move(node)));
}

bool Error::Is(const Error& sentinel) const {
  const void* id = sentinel.node_->identity;
  // Ordinary errors have a null identity too, so without this return two unrelated ones would
  // match.
  if (id == nullptr) return false;
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->node_->identity == id) return true;
  }
  return false;
}

int Error::Code() const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->node_->os_code != 0) return e->node_->os_code;
  }
  return 0;
}

bool Error::IsNotExist() const { return Code() == ENOENT; }

int Error::ExitCode() const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    // Zero counts as a status here, since -1 marks a node without one.
    if (e->node_->exit_code >= 0) return e->node_->exit_code;
  }
  return -1;
}

}  // namespace orvik
