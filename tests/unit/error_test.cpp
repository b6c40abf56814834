/*
 * Checks that wrapping puts each new message in front of the old text, while the sentinel's
 * identity, the errno meaning and the exit code can still be asked of the outermost error.
 */
#include "platform/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvik {
namespace {

TEST(ErrorTest, WrapKeepsCauseInspectable) {
  static const Error kAborted = Error::Sentinel("wizard aborted");
  Error wrapped = kAborted.Wrap("failed to run wizard").Wrap("new");
  EXPECT_EQ(wrapped.Text(), "new: failed to run wizard: wizard aborted");
  EXPECT_TRUE(wrapped.Is(kAborted));
  // Equal text is not a match: a plain error and a second sentinel with the same words both differ
  // from kAborted.
  EXPECT_FALSE(Error("wizard aborted").Is(kAborted));
  EXPECT_FALSE(kAborted.Is(Error::Sentinel("wizard aborted")));
}

TEST(ErrorTest, OsAndExitCodesSurviveWrapping) {
  Error missing = Error::FromErrno(ENOENT).Wrap("failed to load configuration");
  EXPECT_EQ(missing.Text(), "failed to load configuration: file does not exist");
  EXPECT_TRUE(missing.IsNotExist());
  Error exited = Error::FromExit(3).Wrap("bench failed");
  EXPECT_EQ(exited.Text(), "bench failed: exit status 3");
  EXPECT_EQ(exited.ExitCode(), 3);
  // An error that holds no exit status answers -1.
  EXPECT_EQ(missing.ExitCode(), -1);
}

}  // namespace
}  // namespace orvik
