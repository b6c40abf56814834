// The parser on a small tree of its own, so each flag and dispatch rule shows in isolation.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/parser.h"
#include "support/fake_console.h"

namespace orvik::cli {
namespace {

// What the handler saw, copied out so a test can check it after Dispatch has returned. An empty
// command means that no handler ran.
struct Seen {
  std::string command;
  std::vector<std::string> args;
  std::string file;
  std::int64_t port = 0;
  bool force = false;
  bool quiet = false;
  bool file_changed = false;
  bool force_changed = false;
};

class ParserTest : public ::testing::Test {
 protected:
  ParserTest() {
    root_ = MakeRoot({.usage = "prog", .short_help = "Test program"});
    // One handler serves all three runnable commands. It captures the fixture, which owns the
    // tree, so the pointer stays valid as long as the handler does.
    auto record = [this](Context& context) {
      seen_ = Seen{.command = context.command.path, .args = context.args};
      // Only cmd declares these flags. They are declared together, so finding "file" is enough to
      // know that the other three can be read too.
      if (context.command.FindFlag("file") != nullptr) {
        seen_.file = context.flags.String("file");
        seen_.port = context.flags.Int("port");
        seen_.force = context.flags.Bool("force");
        seen_.quiet = context.flags.Bool("quiet");
        seen_.file_changed = context.flags.Changed("file");
        seen_.force_changed = context.flags.Changed("force");
      }
      return Ok();
    };
    // port has a shorthand and force has none, which shows in the errors: a bad value is reported
    // for "-p, --port" in one case and for "--force" in the other.
    root_->Add({
        .usage = "cmd [args]",
        .short_help = "Records what it got",
        .flags = {{.name = "file", .shorthand = 'f'},
                  {.name = "port", .shorthand = 'p', .type = FlagType::kInt, .default_value = "0"},
                  {.name = "force", .type = FlagType::kBool},
                  {.name = "quiet", .shorthand = 'q', .type = FlagType::kBool}},
        .handler = record,
    });
    // A group has no handler of its own, so reaching it without a known subcommand prints its
    // help.
    Command& group = root_->Add({.usage = "grp", .short_help = "A group"});
    group.Add(
        {.usage = "sub", .short_help = "A subcommand", .aliases = {"alias"}, .handler = record});
    // zeta is declared before alpha on purpose for the check in FlagErrors, where the message
    // lists them sorted as "alpha", "zeta".
    root_->Add({.usage = "need",
                .short_help = "Two required flags",
                .flags = {{.name = "zeta", .required = true}, {.name = "alpha", .required = true}},
                .handler = record});
  }

  // Both the record and the captured output are reset first, so one test can call this many times.
  // The handler uses none of the dependencies passed here.
  Status Run(std::vector<std::string> words) {
    seen_ = Seen{};
    // Without this, help left over from an earlier run would satisfy the starts_with checks of a
    // later one.
    out_.str("");
    routing::Deps deps{.runner = RealRunner(),
                       .console = console_,
                       .http = http::NetworkClient(),
                       .clock = SystemClock()};
    return Dispatch(*root_, words, deps);
  }

  std::unique_ptr<Command> root_;
  Seen seen_;
  fakes::FakeConsole console_;
  // Refers into console_ and must stay declared after it, because members are initialised in the
  // order of their declaration.
  std::ostringstream& out_ = console_.Out();
};

TEST_F(ParserTest, FlagSyntaxesAndPositionals) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> args;
    std::string file;
    std::int64_t port;
    bool quiet;
  };
  // In "-qfv -p9", q is a bool and takes nothing, f takes the rest of its word as "v", and p takes
  // "9". After the first "--" every word is positional, including a second "--".
  const Case cases[] = {
      {{"cmd", "--file=a", "x"}, {"x"}, "a", 0, false},
      {{"cmd", "x", "--file", "a", "y"}, {"x", "y"}, "a", 0, false},
      {{"cmd", "x", "-fval"}, {"x"}, "val", 0, false},
      {{"cmd", "-f=val"}, {}, "val", 0, false},
      {{"cmd", "-f", "val"}, {}, "val", 0, false},
      {{"cmd", "--file", "a", "-f", "b"}, {}, "b", 0, false},  // the last one wins
      {{"cmd", "-qf", "v"}, {}, "v", 0, true},                 // bundled shorthands
      {{"cmd", "-qfv", "-p9"}, {}, "v", 9, true},
      {{"cmd", "-", "--port=-5"}, {"-"}, "", -5, false},
      {{"cmd", "--", "--file", "-q", "--"}, {"--file", "-q", "--"}, "", 0, false},
      {{"cmd", "--file", "--port"}, {}, "--port", 0, false},  // a value may look like a flag
      {{"--file", "a", "cmd", "b"}, {"b"}, "a", 0, false},    // flags may precede the name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The streamed part is evaluated only when the assertion fails, so the second Run happens only
    // to fetch the error text.
    ASSERT_TRUE(Run(c.words)) << Run(c.words).error().Text();
    EXPECT_EQ(seen_.command, "prog cmd");
    EXPECT_EQ(seen_.args, c.args);
    EXPECT_EQ(seen_.file, c.file);
    EXPECT_EQ(seen_.port, c.port);
    EXPECT_EQ(seen_.quiet, c.quiet);
  }
}

// Changed reports whether a flag was given, not whether its value differs from the default:
// "--force=false" and "--file=" both repeat the default and still count as changed.
TEST_F(ParserTest, ChangedTellsGivenFromDefault) {
  ASSERT_TRUE(Run({"cmd", "--force=false", "--file="}));
  EXPECT_FALSE(seen_.force);
  EXPECT_TRUE(seen_.force_changed);
  EXPECT_EQ(seen_.file, "");
  EXPECT_TRUE(seen_.file_changed);
  // A second run without flags shows that the marks don't carry over from one parse to the next on
  // the same tree.
  ASSERT_TRUE(Run({"cmd"}));
  EXPECT_FALSE(seen_.force_changed);
  EXPECT_FALSE(seen_.file_changed);
}

TEST_F(ParserTest, BooleanForms) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    ASSERT_TRUE(Run({"cmd", std::string("--force=") + yes}));
    EXPECT_TRUE(seen_.force) << yes;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    // The leading --force sets the flag to true first. Without it the default of false would pass
    // even if the spelling under test were ignored.
    ASSERT_TRUE(Run({"cmd", "--force", "--force=" + std::string(no)}));
    EXPECT_FALSE(seen_.force) << no;
  }
  // A bool flag never takes the next word.
  ASSERT_TRUE(Run({"cmd", "--force", "false"}));
  EXPECT_TRUE(seen_.force);
  EXPECT_EQ(seen_.args, std::vector<std::string>{"false"});
}

TEST_F(ParserTest, FlagErrors) {
  // In "-qz" the q is consumed first, so the message names only the rest, "-z". The port
  // 9223372036854775808 is one above the largest 64-bit signed value: its digits are valid, so it
  // is reported as out of range and not as a syntax error.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"cmd", "--bogus"}, "unknown flag: --bogus"},
      {{"cmd", "--bogus=1"}, "unknown flag: --bogus"},
      {{"cmd", "-z"}, "unknown shorthand flag: 'z' in -z"},
      {{"cmd", "-qz"}, "unknown shorthand flag: 'z' in -z"},
      {{"cmd", "--file"}, "flag needs an argument: --file"},
      {{"cmd", "-f"}, "flag needs an argument: 'f' in -f"},
      {{"cmd", "---x"}, "bad flag syntax: ---x"},
      {{"cmd", "--=x"}, "bad flag syntax: --=x"},
      {{"cmd", "--force=yes"},
       "invalid argument \"yes\" for \"--force\" flag: parsing \"yes\": invalid syntax"},
      {{"cmd", "-p", "8o"},
       "invalid argument \"8o\" for \"-p, --port\" flag: parsing \"8o\": invalid syntax"},
      {{"cmd", "--port="},
       "invalid argument \"\" for \"-p, --port\" flag: parsing \"\": invalid syntax"},
      {{"cmd", "--port=9223372036854775808"},
       "invalid argument \"9223372036854775808\" for \"-p, --port\" flag: parsing "
       "\"9223372036854775808\": value out of range"},
      {{"need"}, "required flag(s) \"alpha\", \"zeta\" not set"},
      {{"need", "--alpha", "a"}, "required flag(s) \"zeta\" not set"},
  };
  for (const auto& [words, message] : cases) {
    auto status = Run(words);
    ASSERT_FALSE(status) << ::testing::PrintToString(words);
    EXPECT_EQ(status.error().Text(), message);
    // Run cleared the record, so a command name here would mean the handler ran in spite of the
    // error.
    EXPECT_EQ(seen_.command, "") << "handler ran for " << ::testing::PrintToString(words);
  }
}

TEST_F(ParserTest, GroupsAliasesAndHelp) {
  // The recorded path holds the command's real name, sub, even when it was reached through its
  // alias.
  ASSERT_TRUE(Run({"grp", "alias", "x"}));
  EXPECT_EQ(seen_.command, "prog grp sub");
  EXPECT_EQ(seen_.args, std::vector<std::string>{"x"});

  for (std::vector<std::string> words : {std::vector<std::string>{"grp"}, {"grp", "nothing"}}) {
    ASSERT_TRUE(Run(words));
    EXPECT_EQ(seen_.command, "");
    EXPECT_TRUE(out_.str().starts_with("A group\n\nUsage:\n  prog grp [command]\n")) << out_.str();
  }
  // Help comes before the required flags and the argument rule, but after flag errors.
  ASSERT_TRUE(Run({"need", "-h"}));
  EXPECT_TRUE(out_.str().starts_with("Two required flags\n\nUsage:\n  prog need [flags]\n"));
  EXPECT_EQ(Run({"need", "-h", "--bogus"}).error().Text(), "unknown flag: --bogus");
}

// Names within two edits are suggested, ignoring case. "cmp" is one edit from cmd and two from
// grp, so both appear, while "cm" is three edits from grp and brings up cmd alone. "GRP" matches
// grp although all three letters differ in case.
TEST_F(ParserTest, UnknownCommandSuggestsSimilarNames) {
  EXPECT_EQ(Run({"cm"}).error().Text(),
            "unknown command \"cm\" for \"prog\"\n\nDid you mean this?\n\tcmd\n");
  EXPECT_EQ(Run({"GRP", "sub"}).error().Text(),
            "unknown command \"GRP\" for \"prog\"\n\nDid you mean this?\n\tgrp\n");
  EXPECT_EQ(Run({"cmp"}).error().Text(),
            "unknown command \"cmp\" for \"prog\"\n\nDid you mean this?\n\tcmd\n\tgrp\n");
  EXPECT_EQ(Run({"n"}).error().Text(),  // a prefix, however far
            "unknown command \"n\" for \"prog\"\n\nDid you mean this?\n\tneed\n");
  EXPECT_EQ(Run({"zzzzz"}).error().Text(), "unknown command \"zzzzz\" for \"prog\"");
  // The value after --file is skipped in the search for the command name, so the error names
  // "zzzzz" and not "x".
  EXPECT_EQ(Run({"--file", "x", "zzzzz"}).error().Text(), "unknown command \"zzzzz\" for \"prog\"");
}

}  // namespace
}  // namespace orvik::cli
