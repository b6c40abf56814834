// A ProcessRunner for unit tests: records every Command it is given and answers from scripted
// replies, so a test can compare the exact command lines a handler ran and drive its error
// paths without real programs. (Namespace orvik::fakes, not orvik::testing, so that gtest's
// `testing::` stays unambiguous inside namespace orvik.)
//
//   FakeRunner runner;
//   runner.Respond("docker compose version", FakeRunner::Exit(1));
//   runner.Respond("bench --site frontend backup", FakeRunner::Output("done\n"));
//   ... code under test runs commands through `runner` ...
//   EXPECT_EQ(runner.Lines(), (std::vector<std::string>{"docker compose version", ...}));
//
// A test that only cares about the order of answers gives them up front instead:
//   FakeRunner runner({FakeRunner::Exit(128), FakeRunner::Output("main\n")});
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/process.h"

namespace orvik::fakes {

class FakeRunner : public ProcessRunner {
 public:
  // What a matched command does. Output reaches the Outcome only for captured or teed streams
  // (as with the real runner); for inherited or teed streams it is also appended to
  // console_out / console_err.
  struct Reply {
    int exit_code = 0;
    std::string out;
    std::string err;
    std::optional<Error> error;  // a start failure (e.g. program not found); wins over exit_code
    std::function<void(const Command&)> effect;  // e.g. create the file a tool would write
  };

  static Reply Output(std::string out, std::string err = "") {
    return Reply{.out = std::move(out), .err = std::move(err)};
  }
  static Reply Exit(int code, std::string out = "", std::string err = "") {
    return Reply{.exit_code = code, .out = std::move(out), .err = std::move(err)};
  }
  // The real runner's error for a program missing from PATH.
  static Reply NotFound(const std::string& program) {
    return Reply{.error = Error::Wrapped("exec: \"" + program + "\": " + ErrNotFound().Text(),
                                         ErrNotFound())};
  }
  static Reply Effect(std::function<void(const Command&)> effect) {
    return Reply{.effect = std::move(effect)};
  }

  FakeRunner() = default;
  // The first commands get these replies in order, one each, whatever they are.
  explicit FakeRunner(std::vector<Reply> in_order) {
    for (Reply& reply : in_order) Next(std::move(reply));
  }

  // Answers commands whose Line() equals `line` or starts with `line` followed by a space.
  // Rules are tried in the order they were added; `times` < 0 means for every match, otherwise
  // the rule is used up after that many matches. Unmatched commands succeed with no output.
  FakeRunner& Respond(std::string line, Reply reply, int times = -1) {
    return RespondIf(
        [line = std::move(line)](const Command& command) {
          std::string actual = command.Line();
          return actual == line || actual.starts_with(line + " ");
        },
        std::move(reply), times);
  }
  FakeRunner& RespondIf(std::function<bool(const Command&)> match, Reply reply, int times = -1) {
    return AnswerIf(
        std::move(match), [reply = std::move(reply)](const Command&) { return reply; }, times);
  }
  // One reply for the next command that no earlier rule answers.
  FakeRunner& Next(Reply reply) {
    return RespondIf([](const Command&) { return true; }, std::move(reply), 1);
  }
  // A reply worked out from the command itself, for a fake that keeps state between commands
  // (files a container holds, say). It runs without the runner's lock held.
  FakeRunner& AnswerIf(std::function<bool(const Command&)> match,
                       std::function<Reply(const Command&)> answer, int times = -1) {
    std::lock_guard lock(mutex_);
    rules_.push_back(Rule{std::move(match), std::move(answer), times});
    return *this;
  }

  Status Run(const Command& command, Outcome* outcome = nullptr) override {
    Reply reply = Record(command);
    if (reply.effect) reply.effect(command);
    Outcome local;
    Outcome& sink = outcome != nullptr ? *outcome : local;
    sink = Outcome{};
    if (reply.error) return Fail(*reply.error);
    {
      // Commands may run on several threads at once; the console texts are shared.
      std::lock_guard lock(mutex_);
      Deliver(command.out, reply.out, sink.out, console_out);
      Deliver(command.err, reply.err, sink.err, console_err);
    }
    if (reply.exit_code != 0) return Fail(Error::FromExit(reply.exit_code));
    return Ok();
  }

  const std::vector<Command>& Commands() const { return commands_; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const auto& command : commands_) lines.push_back(command.Line());
    return lines;
  }
  void Clear() { commands_.clear(); }

  std::string console_out;  // what inherited or teed standard output would have shown
  std::string console_err;

 private:
  struct Rule {
    std::function<bool(const Command&)> match;
    std::function<Reply(const Command&)> answer;
    int times;
  };

  Reply Record(const Command& command) {
    std::function<Reply(const Command&)> answer;
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(command);
      for (auto& rule : rules_) {
        if (rule.times == 0 || !rule.match(command)) continue;
        if (rule.times > 0) --rule.times;
        answer = rule.answer;
        break;
      }
    }
    return answer ? answer(command) : Reply{};
  }

  static void Deliver(Stream mode, const std::string& text, std::string& captured,
                      std::string& console) {
    if (mode == Stream::kCapture || mode == Stream::kTee) captured += text;
    if (mode == Stream::kInherit || mode == Stream::kTee) console += text;
  }

  std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<Command> commands_;
};

}  // namespace orvik::fakes
