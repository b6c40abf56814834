// A tiny program on the terminal UI platform for end-to-end tests: one text input, the name of
// the last key, the window size and the process id on screen. Enter prints "value: <text>",
// ctrl+c prints "aborted", the end of piped input prints "eof: <text>". With standard input
// not a terminal, keys come through an EofTrackingReader. "--password" masks the input.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "tui/eof_reader.h"
#include "tui/program.h"
#include "tui/text_input.h"

namespace {

using orvik::tui::Cmd;
using orvik::tui::KeyMsg;
using orvik::tui::KeyType;
using orvik::tui::Msg;
using orvik::tui::MsgAs;

class ProbeModel : public orvik::tui::Model {
 public:
  explicit ProbeModel(bool password) {
    input_.SetPlaceholder("your name");
    if (password) input_.SetEchoMode(orvik::tui::EchoMode::kPassword);
    input_.Focus();
  }

  Cmd Init() override { return orvik::tui::TextInput::Blink(); }

  Cmd Update(const Msg& msg) override {
    if (const auto* size = MsgAs<orvik::tui::WindowSizeMsg>(msg)) {
      size_ = std::to_string(size->width) + "x" + std::to_string(size->height);
    }
    if (MsgAs<orvik::tui::EofMsg>(msg)) return Finish("eof");
    if (MsgAs<orvik::tui::PasteMsg>(msg)) last_key_ = "paste";
    if (const auto* key = MsgAs<KeyMsg>(msg)) {
      last_key_ = key->String();
      if (key->type == KeyType::kEnter) return Finish("value");
      if (key->type == KeyType::kCtrlC) return Finish("aborted");
    }
    return input_.Update(msg);
  }

  std::string View() const override {
    return "Probe: type a name\n" + input_.View() + "\nkey: " + last_key_ + "\nsize: " + size_ +
           "\npid: " + std::to_string(::getpid());
  }

  std::string Outcome() const {
    if (outcome_ == "aborted") return outcome_;
    return outcome_.empty() ? "unfinished" : outcome_ + ": " + input_.Value();
  }

 private:
  Cmd Finish(std::string outcome) {
    outcome_ = std::move(outcome);
    return orvik::tui::Quit();
  }

  orvik::tui::TextInput input_;
  std::string last_key_ = "none";
  std::string size_ = "unknown";
  std::string outcome_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool password = argc > 1 && std::string_view(argv[1]) == "--password";
  ProbeModel model(password);
  orvik::tui::FdReader standard_input(STDIN_FILENO);
  orvik::tui::EofTrackingReader eof_reader(standard_input);
  orvik::tui::ProgramOptions options;
  if (!orvik::tui::IsTerminal(STDIN_FILENO)) options.input = &eof_reader;
  orvik::tui::Program program(model, options);
  eof_reader.SetProgram(&program);
  const orvik::Status status = program.Run();
  if (!status) {
    std::printf("error: %s\n", status.error().Text().c_str());
    return 1;
  }
  std::printf("%s\n", model.Outcome().c_str());
  return 0;
}
