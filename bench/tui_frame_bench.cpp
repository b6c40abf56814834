// Keypress to frame: one key through a screen's Update, its View, and the inline renderer's
// bytes, as the program loop does for every key. Both screens at 160x50 with colours on, the
// way a real terminal shows them; "bytes_per_frame" is what reaches the terminal per key.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "config/registry.h"
#include "screens/dashboard_model.h"
#include "screens/dashboard_update.h"
#include "screens/dashboard_view.h"
#include "screens/wizard_model.h"
#include "screens/wizard_update.h"
#include "screens/wizard_view.h"
#include "tui/message.h"
#include "tui/renderer.h"

namespace {

using namespace orvik;

constexpr int kWidth = 160;
constexpr int kHeight = 50;
constexpr tui::WindowSizeMsg kSize{.width = kWidth, .height = kHeight};

// Types characters into the company name. Every 32 keys the model goes back to its start (not
// timed), so the value's length, and the work per key, stays steady however long the run.
void BM_WizardKeyToFrame(benchmark::State& state) {
  screens::Model start = screens::NewModel("shop", std::nullopt, {.simulation = true});
  screens::SetProfile(start, tui::ColorProfile::kTrueColor, true);
  (void)screens::Update(start, kSize);
  screens::Model model = start;
  tui::InlineRenderer renderer;
  renderer.SetSize(kWidth, kHeight);
  (void)renderer.Render(screens::View(model));
  const tui::Msg typed = tui::RuneKey("x");
  std::size_t bytes = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    if (++keys % 32 == 0) {
      state.PauseTiming();
      model = start;
      state.ResumeTiming();
    }
    (void)screens::Update(model, typed);
    const std::string frame = renderer.Render(screens::View(model));
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WizardKeyToFrame);

config::Registry TwelveProjects() {
  config::Registry registry;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "project" + std::to_string(i + 1);
    registry.projects.push_back({.name = name,
                                 .path = "/srv/erp/" + name,
                                 .host_name = name + ".localhost",
                                 .port = 8080 + i,
                                 .apps = {"hrms", "crm"},
                                 .created = {.unix_seconds = 1735689600 + i * 86400}});
  }
  return registry;
}

// Moves the selection down and up again: j, k, j, k...
void BM_DashboardKeyToFrame(benchmark::State& state) {
  screens::DashboardModel model = screens::NewDashboardModel(TwelveProjects(), "1.0.0");
  model.profile = tui::ColorProfile::kTrueColor;
  (void)screens::Update(model, kSize);
  tui::InlineRenderer renderer;
  renderer.SetSize(kWidth, kHeight);
  (void)renderer.Render(screens::View(model));
  const tui::Msg down = tui::RuneKey("j");
  const tui::Msg up = tui::RuneKey("k");
  std::size_t bytes = 0;
  bool going_down = true;
  for (auto _ : state) {
    (void)screens::Update(model, going_down ? down : up);
    going_down = !going_down;
    const std::string frame = renderer.Render(screens::View(model));
    bytes += frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DashboardKeyToFrame);

}  // namespace

BENCHMARK_MAIN();
