// Points in time as the registry stores them: RFC 3339 with nanoseconds and the UTC offset the
// time was observed in, which is kept through a read and a write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace orvik {

// Seconds from 1970-01-01T00:00:00Z to 0001-01-01T00:00:00Z: the zero time, as a record
// without a time says "0001-01-01T00:00:00Z".
inline constexpr int64_t kZeroTimeUnixSeconds = -62135596800;

struct Timestamp {
  int64_t unix_seconds = kZeroTimeUnixSeconds;
  int32_t nanos = 0;           // 0..999999999
  int32_t offset_seconds = 0;  // east of UTC, the zone the time is shown in

  bool operator==(const Timestamp&) const = default;
};

// The wall clock now, with this machine's current UTC offset.
Timestamp Now();

// "2006-01-02T15:04:05.999999999+07:00": the fraction without trailing zeros (absent when
// zero), "Z" for a zero offset.
std::string FormatRFC3339Nano(const Timestamp& t);

// "2006-01-02 15:04:05": the date and time of day in the time's own offset, to the second, as
// people read it in a table.
std::string FormatDateTime(const Timestamp& t);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)"; more than nine fraction digits are
// truncated. Error: "parsing time \"TEXT\": REASON".
Result<Timestamp> ParseRFC3339(std::string_view text);

}  // namespace orvik
