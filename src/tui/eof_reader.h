// A reader that notices the end of its input and tells the running program once, so a screen fed
// from a pipe (simulation mode) can finish by itself when the scripted keys run out.
#pragma once

#include <atomic>
#include <span>

#include "tui/program.h"
#include "tui/terminal.h"

namespace orvik::tui {

class EofTrackingReader : public ByteReader {
 public:
  // `r` (standard input, usually) must outlive this reader.
  explicit EofTrackingReader(ByteReader& r) : r_(r) {}

  // Set right after the program is created; EofMsg goes there.
  void SetProgram(Program* p) { p_ = p; }

  // Reads from the wrapped reader and returns its count and error unchanged. On the first error
  // (the end of input or any other) it sets WasEOF and, when a program is set, sends it EofMsg;
  // later reads pass straight through.
  ReadResult Read(std::span<char> buffer) override;
  int PollFd() const override { return r_.PollFd(); }

  // Set on the input thread before EofMsg is sent; read it after the program has stopped.
  bool WasEOF() const { return was_eof_; }

 private:
  ByteReader& r_;
  std::atomic<bool> was_eof_{false};
  std::atomic<Program*> p_{nullptr};
};

}  // namespace orvik::tui
