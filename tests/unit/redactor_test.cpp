#include "platform/redactor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {
namespace {

// Feeds the pieces in order and returns everything written, the final flush included.
std::string Redacted(StreamRedactor& redactor, const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& piece : pieces) out += redactor.Feed(piece);
  return out + redactor.Flush();
}

TEST(StreamRedactorTest, MasksSecretsWhereverThePiecesSplitThem) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{"a TOKEN b"}, "a *** b"},
      {{"a TO", "KEN b"}, "a *** b"},
      {{"a T", "O", "K", "E", "N"}, "a ***"},
      {{"TOKENTOKEN"}, "******"},
      {{"TOK"}, "TOK"},                    // a start that never completes is written as it is
      {{"TOK", "EX TOKEN"}, "TOKEX ***"},  // the held start turns out to be plain text
      {{"xTTOKEN"}, "xT***"},
      {{""}, ""},
  };
  for (const Case& c : cases) {
    StreamRedactor redactor({"TOKEN"});
    EXPECT_EQ(Redacted(redactor, c.pieces), c.want) << c.pieces.front();
  }
}

TEST(StreamRedactorTest, HoldsBackOnlyWhatCouldStartASecret) {
  StreamRedactor redactor({"ghp_abc"});
  EXPECT_EQ(redactor.Feed("Continue? [y/N] "), "Continue? [y/N] ");
  EXPECT_FALSE(redactor.Holding());
  EXPECT_EQ(redactor.Feed("url ghp_a"), "url ");
  EXPECT_TRUE(redactor.Holding());
  EXPECT_EQ(redactor.Flush(), "ghp_a");
  EXPECT_FALSE(redactor.Holding());
}

TEST(StreamRedactorTest, LongerSecretWinsAndEmptySecretsAreIgnored) {
  StreamRedactor redactor({"", "abc", "abcdef"});
  EXPECT_EQ(Redacted(redactor, {"abcdef abc"}), "*** ***");
  StreamRedactor none({""});
  EXPECT_FALSE(none.Active());
  EXPECT_EQ(none.Feed("anything"), "anything");
}

}  // namespace
}  // namespace orvik
