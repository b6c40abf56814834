// Messages a model receives and commands it returns, both plain data: the program loop delivers
// the messages and carries out the commands, so a model's Update can be driven and checked
// without a terminal.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tui/key.h"

namespace orvik::tui {

// Text pasted while the terminal's bracketed paste mode was on; it arrives whole, never as keys.
struct PasteMsg {
  std::string text;
  bool operator==(const PasteMsg&) const = default;
};

// The terminal's size in cells; sent once at start (when the output is a terminal) and on resize.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSizeMsg&) const = default;
};

// Input read through an EofTrackingReader has ended (sent at most once).
struct EofMsg {
  bool operator==(const EofMsg&) const = default;
};

// Any other message: a screen's own types travel in here (see MakeMsg and MsgAs).
struct CustomMsg {
  std::any value;
};

using Msg = std::variant<KeyMsg, PasteMsg, WindowSizeMsg, EofMsg, CustomMsg>;

// Wraps a value as a message: the built-in kinds stay themselves, anything else becomes a
// CustomMsg (the type must be copyable).
template <typename T>
Msg MakeMsg(T value) {
  using V = std::decay_t<T>;
  if constexpr (std::is_same_v<V, KeyMsg> || std::is_same_v<V, PasteMsg> ||
                std::is_same_v<V, WindowSizeMsg> || std::is_same_v<V, EofMsg> ||
                std::is_same_v<V, CustomMsg>) {
    return Msg(std::move(value));
  } else {
    return Msg(CustomMsg{std::any(std::move(value))});
  }
}

// The message as a T, or nullptr when it is something else; works for built-in and custom types.
template <typename T>
const T* MsgAs(const Msg& msg) {
  if constexpr (std::is_same_v<T, KeyMsg> || std::is_same_v<T, PasteMsg> ||
                std::is_same_v<T, WindowSizeMsg> || std::is_same_v<T, EofMsg> ||
                std::is_same_v<T, CustomMsg>) {
    return std::get_if<T>(&msg);
  } else {
    const auto* custom = std::get_if<CustomMsg>(&msg);
    return custom == nullptr ? nullptr : std::any_cast<T>(&custom->value);
  }
}

// Work for the program loop. A default-constructed Cmd is "none".
class Cmd {
 public:
  enum class Kind { kNone, kQuit, kBatch, kTick, kBackground };
  using Function = std::function<std::optional<Msg>()>;

  Cmd() = default;

  Kind GetKind() const { return kind_; }
  explicit operator bool() const { return kind_ != Kind::kNone; }
  // True for the quit command and for a batch that holds it at any depth.
  bool IsQuit() const;

  const std::vector<Cmd>& Children() const { return children_; }  // kBatch
  std::chrono::milliseconds Delay() const { return delay_; }      // kTick
  const Msg& TickMsg() const { return *msg_; }                    // kTick
  const Function& Work() const { return work_; }                  // kBackground

 private:
  friend Cmd Quit();
  friend Cmd Batch(std::vector<Cmd> cmds);
  friend Cmd Tick(std::chrono::milliseconds delay, Msg msg);
  friend Cmd Background(Function work);

  Kind kind_ = Kind::kNone;
  std::vector<Cmd> children_;
  std::chrono::milliseconds delay_{0};
  std::shared_ptr<const Msg> msg_;
  Function work_;
};

// Ends the program: no further message reaches the model, the final view stays on screen.
Cmd Quit();
// Runs every command; "none" entries are dropped, and a batch of one is that command.
Cmd Batch(std::vector<Cmd> cmds);
// Delivers `msg` after `delay` (timers run on the loop; a quitting program drops them).
Cmd Tick(std::chrono::milliseconds delay, Msg msg);
// Runs `work` on a thread of its own and delivers the message it returns, if any. The program
// waits for running work before Run returns, so `work` may keep references to the caller's data
// that outlive Run.
Cmd Background(Cmd::Function work);

}  // namespace orvik::tui
