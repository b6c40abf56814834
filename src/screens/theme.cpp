/*
 * Turns the palette constants into one fixed set of named styles that the screens draw with.
 */
#include "screens/theme.h"

namespace orvik::screens {

const Theme& GetTheme() {
  // Filling the styles inside a lambda lets the object itself be const. A local static is
  // initialised once even if several threads make the first call, and its reference stays valid
  // until the program exits.
  static const Theme theme = [] {
    using tui::Style;
    Theme t;
    t.title = Style()
                  .Foreground(kColorAccent)
                  .Bold()
                  .Border()
                  .BorderForeground(kColorAccent)
                  .Padding(1, 4)
                  .AlignHorizontal(tui::Align::kCenter);
    t.prompt = Style().Foreground(kColorPrimary).Bold();
    t.subtle = Style().Foreground(kColorSubtle);
    t.value = Style().Foreground(kColorText);
    t.error = Style().Foreground(kColorError).Bold();
    t.marker = Style().Foreground(kColorPrimary).Bold();
    t.panel = Style().Border().BorderForeground(kColorSubtle).Padding(1, 2);
    t.progress = Style().Foreground(kColorPrimary).Bold();
    t.logo = Style().Foreground(kColorAccent).Bold();
    t.frame = Style().Border().BorderForeground(kColorAccent).Padding(1, 2);
    return t;
  }();
  return theme;
}

}  // namespace orvik::screens
