/*
 * Builds the command values a model returns: each factory fills only the fields its kind uses, and
 * the program loop later reads the kind to decide what to carry out.
 */
#include "tui/message.h"

#include <algorithm>

namespace orvik::tui {

bool Cmd::IsQuit() const {
  if (kind_ == Kind::kQuit) return true;
  return std::ranges::any_of(children_, [](const Cmd& c) { return c.IsQuit(); });
}

Cmd Quit() {
  Cmd cmd;
  cmd.kind_ = Cmd::Kind::kQuit;
  return cmd;
}

Cmd Batch(std::vector<Cmd> cmds) {
  // Dropping the "none" entries first means a batch of nothing else becomes "none" too, so a
  // kBatch made here holds at least two commands.
  std::erase_if(cmds, [](const Cmd& c) { return !c; });
  if (cmds.empty()) return Cmd();
  if (cmds.size() == 1) return std::move(cmds.front());
  Cmd cmd;
  cmd.kind_ = Cmd::Kind::kBatch;
  cmd.children_ = std::move(cmds);
  return cmd;
}

Cmd Tick(std::chrono::milliseconds delay, Msg msg) {
  Cmd cmd;
  cmd.kind_ = Cmd::Kind::kTick;
  cmd.delay_ = delay;
  cmd.msg_ = std::make_shared<const Msg>(std::move(msg));
  return cmd;
}

Cmd Background(Cmd::Function work) {
  if (!work) return Cmd();
  Cmd cmd;
  cmd.kind_ = Cmd::Kind::kBackground;
  cmd.work_ = std::move(work);
  return cmd;
}

}  // namespace orvik::tui
