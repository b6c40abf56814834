#include <gtest/gtest.h>

#include "platform/text.h"

namespace orvik::text {
namespace {

TEST(QuoteEscapedTest, EscapesEveryByteVisibly) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\tc\r\a\b\f\v", R"("a\nb\tc\r\a\b\f\v")"},
      {std::string("nul\0x", 5), R"("nul\x00x")"},
      {"\x1b[31m\x7f", R"("\x1b[31m\x7f")"},
      {"Tiếng Việt 日本 🙂", "\"Tiếng Việt 日本 🙂\""},
      {"\xff\xfe ok", R"("\xff\xfe ok")"},              // invalid UTF-8 bytes
      {"\xc2\xa0|\xe2\x80\x8b", R"("\u00a0|\u200b")"},  // no-break space, zero-width space
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteEscaped(text), quoted);
}

TEST(EditDistanceTest, CountsEditsIgnoringAsciiCase) {
  EXPECT_EQ(EditDistance("version", "version"), 0);
  EXPECT_EQ(EditDistance("VERSION", "version"), 0);
  EXPECT_EQ(EditDistance("verison", "version"), 2);
  EXPECT_EQ(EditDistance("", "run"), 3);
  EXPECT_EQ(EditDistance("stpo", "stop"), 2);
  EXPECT_EQ(EditDistance("abc", "xbyc"), 2);
}

}  // namespace
}  // namespace orvik::text
