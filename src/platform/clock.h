// Time as the features see it: the wall clock for what is recorded, a steady clock for how long
// something took, and pauses. Behind an interface so that tests can let waits pass at once.
#pragma once

#include <chrono>

#include "platform/time.h"

namespace orvik {

class Clock {
 public:
  virtual ~Clock() = default;
  // The wall clock, with this machine's current UTC offset.
  virtual Timestamp Now() = 0;
  // For measuring durations; never goes back.
  virtual std::chrono::steady_clock::time_point Steady() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The machine's clocks and a real pause.
Clock& SystemClock();

}  // namespace orvik
