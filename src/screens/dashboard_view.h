// The dashboard's screen: the title, the projects table, the selected project's details, the
// status bar and the key line on the left; the banner and a help box on the right, or below
// when the terminal is too narrow. Drawn with the model's colour profile; with
// ColorProfile::kNone the text holds no escape sequence, which is how tests compare it.
//
// It fits the terminal: no line is wider than it, one project is one line (cells cut with "…"),
// and when it is short the table scrolls, with "↑ N more" / "↓ N more" lines in place of rows.
#pragma once

#include <string>

#include "screens/dashboard_model.h"

namespace orvik::screens {

// The whole screen; reads the model and changes nothing.
std::string View(const DashboardModel& m);

// The first project the table shows for `m` in its terminal: m.top, moved just enough to keep
// the selected project in view. Update keeps the model's top at this, so the table's window
// moves only when the selection leaves it.
int TableTop(const DashboardModel& m);

}  // namespace orvik::screens
