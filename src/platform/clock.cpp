/*
 * Implements Clock on the machine's own time sources and a real sleep, handed out as one
 * process-wide object.
 */
#include "platform/clock.h"

#include <thread>

namespace orvik {
namespace {

class MachineClock : public Clock {
 public:
  Timestamp Now() override { return orvik::Now(); }
  std::chrono::steady_clock::time_point Steady() override {
    return std::chrono::steady_clock::now();
  }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& SystemClock() {
  // Built on first use, which C++ guarantees happens once even with several threads.
  static MachineClock clock;
  return clock;
}

}  // namespace orvik
