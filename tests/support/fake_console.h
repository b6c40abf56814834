// A Console for tests: answers come from a scripted input, output and errors are kept for the
// test to read, and whether input and output are terminals is set by the test. Drive it as the
// fake runner is driven:
//
//   FakeConsole console("y\n");
//   ... code under test prompts and writes through `console` ...
//   EXPECT_EQ(console.Output(), "Go on? (y/n): done\n");
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>

#include "platform/console.h"

namespace orvik::fakes {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::string input = "") : input_(std::move(input)) {}

  // Replaces what is left of the scripted input.
  void SetInput(std::string input) {
    input_ = std::move(input);
    read_ = 0;
  }
  void SetTerminal(ConsoleStream stream, bool terminal) {
    (stream == ConsoleStream::kInput ? input_terminal_ : output_terminal_) = terminal;
  }

  // The streams themselves, so a test can also clear them (`console.Out().str("")`).
  std::ostringstream& Out() override { return out_; }
  std::ostringstream& Err() override { return err_; }
  bool IsTerminal(ConsoleStream stream) const override {
    return stream == ConsoleStream::kInput ? input_terminal_ : output_terminal_;
  }

  std::string Output() const { return out_.str(); }
  std::string Errors() const { return err_.str(); }
  // The scripted input not read yet.
  std::string Unread() const { return input_.substr(read_); }
  // How many lines were read with echo off.
  int HiddenReads() const { return hidden_reads_; }

 protected:
  InputLine ReadLine(Echo echo) override {
    if (echo == Echo::kHide) ++hidden_reads_;
    const std::size_t end = input_.find('\n', read_);
    if (end == std::string::npos) {
      InputLine last{.text = input_.substr(read_), .ended = false};
      read_ = input_.size();
      return last;
    }
    InputLine line{.text = input_.substr(read_, end - read_), .ended = true};
    read_ = end + 1;
    return line;
  }
  std::string ReadAnswer(std::size_t limit) override {
    std::size_t take = std::min(limit, input_.size() - read_);
    const std::size_t end = input_.find('\n', read_);
    if (end != std::string::npos && end - read_ < take) take = end - read_ + 1;
    std::string answer = input_.substr(read_, take);
    read_ += take;
    return answer;
  }

 private:
  std::string input_;
  std::size_t read_ = 0;
  std::ostringstream out_;
  std::ostringstream err_;
  bool input_terminal_ = false;
  bool output_terminal_ = false;
  int hidden_reads_ = 0;
};

}  // namespace orvik::fakes
