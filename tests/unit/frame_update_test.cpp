// One typed character redraws only what it changed: the real wizard at 160x50, rendered inline,
// rewrites the company field's line and leaves the rest of its frame alone.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screens/wizard_model.h"
#include "screens/wizard_update.h"
#include "screens/wizard_view.h"
#include "tui/renderer.h"

namespace orvik::screens {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 50;
constexpr std::string_view kEraseLine = "\x1b[2K";

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

TEST(FrameUpdateTest, TypingAtTheCompanyStepRewritesOnlyTheFieldsLine) {
  struct Case {
    const char* name;
    tui::ColorProfile profile;
    bool terminal;
  };
  for (const Case& c : {Case{"plain text", tui::ColorProfile::kNone, false},
                        Case{"true colour terminal", tui::ColorProfile::kTrueColor, true}}) {
    SCOPED_TRACE(c.name);
    Model m = NewModel("shop", std::nullopt, WizardFlags{.simulation = true});
    SetProfile(m, c.profile, c.terminal);
    ASSERT_EQ(m.step, wizard::Step::kCompany);
    (void)Update(m, tui::WindowSizeMsg{.width = kWidth, .height = kHeight});
    tui::InlineRenderer renderer;
    renderer.SetSize(kWidth, kHeight);
    const std::string first_view = View(m);
    (void)renderer.Render(first_view);

    (void)Update(m, tui::RuneKey("x"));
    ASSERT_TRUE(m.company_input.Value().ends_with("x"));
    const std::string second_view = View(m);
    const std::string bytes = renderer.Render(second_view);

    // The line that differs: the field's; the panel keeps its width while the text grows.
    const std::vector<std::string> before = tui::FrameLines(first_view, kWidth, kHeight);
    const std::vector<std::string> after = tui::FrameLines(second_view, kWidth, kHeight);
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (before[i] != after[i]) changed.push_back(i);
    }
    ASSERT_EQ(changed.size(), 1u) << second_view;
    EXPECT_NE(after[changed.front()].find("x"), std::string::npos);

    // The bytes: up to the first changed line, each changed line erased and rewritten one below
    // the other, back down to the last line. No erasing below, no line feed: no repaint.
    const int up = static_cast<int>(after.size() - 1 - changed.front());
    const int down = static_cast<int>(after.size() - 1 - changed.back());
    std::string want = "\r\x1b[" + std::to_string(up) + "A";
    for (std::size_t i = 0; i < changed.size(); ++i) {
      if (i > 0) want += "\r\x1b[1B";
      want += std::string(kEraseLine) + after[changed[i]];
    }
    if (down > 0) want += "\r\x1b[" + std::to_string(down) + "B";
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(Count(bytes, kEraseLine), changed.size());
    EXPECT_EQ(Count(bytes, "\x1b[J"), 0u);
    EXPECT_EQ(Count(bytes, "\n"), 0u);
  }
}

}  // namespace
}  // namespace orvik::screens
