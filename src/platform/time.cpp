/*
 * Reads the clock and converts between timestamps and calendar text without using the C library's
 * calendar functions for the date itself. A timestamp holds UTC seconds plus an offset: formatting
 * adds the offset and splits the sum into days and seconds of the day, and parsing goes the other
 * way and subtracts it. Parsing first reads the fixed layout through Reader, then checks the
 * ranges, and only then does the date arithmetic, which relies on a valid month.
 */
#include "platform/time.h"

#include <time.h>

#include <cstdio>

namespace orvik {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Howard Hinnant's days-from-civil conversions: exact for every proleptic Gregorian date and
// independent of the machine's time zone settings.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so a leap day comes last and one formula covers the month
  // lengths. January and February belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted first: -1 gives era -1 and yoe
  // 399, keeping yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01, era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

Civil CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365: doe 135080 gives (135080 - 92 +
  // 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts from March as 0, so 10 and 11 are January and February, for which the year moves up
  // by one again.
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Rounds down where plain division rounds toward zero: -1 by 86400 gives -1, so the second before
// 1970 falls on 1969-12-31 with 86399 seconds of the day gone.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  // The month must be 1 to 12 or the index leaves the table; RangeProblem tests it before calling.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string FormatOffset(int32_t offset) {
  if (offset == 0) return "Z";
  char sign = offset < 0 ? '-' : '+';
  // The sign is printed apart because -1800 has zero whole hours and must still read -00:30. 19800
  // gives +05:30.
  int32_t magnitude = offset < 0 ? -offset : offset;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, magnitude / 3600, magnitude / 60 % 60);
  return buf;
}

// A fixed-layout reader: each step consumes exactly the characters it expects.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Digits(size_t count, int64_t& value) {
    if (pos_ + count > text_.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
      char c = text_[pos_ + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return true;
  }
  bool Literal(char c) {
    // A mismatch consumes nothing, so a caller can try one character after another, as ReadOffset
    // does.
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool Peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool AtEnd() const { return pos_ == text_.size(); }
  // Digits after the decimal point, scaled to nanoseconds; extra digits are dropped.
  bool Fraction(int32_t& nanos) {
    size_t start = pos_;
    int64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // At most nine digits enter value, so it fits int32_t. For .25 it is 25, and the seven zeros
      // added below make 250000000.
      if (pos_ - start < 9) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    size_t count = pos_ - start;
    for (size_t i = count; i < 9; ++i) value *= 10;
    nanos = static_cast<int32_t>(value);
    return count > 0;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

struct Fields {
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t nanos = 0;
  int32_t offset = 0;
};

bool ReadOffset(Reader& r, int32_t& offset) {
  // Z leaves offset untouched, which is the 0 that Fields starts with.
  if (r.Literal('Z')) return true;
  int sign = r.Literal('+') ? 1 : (r.Literal('-') ? -1 : 0);
  int64_t hours = 0, minutes = 0;
  if (sign == 0 || !r.Digits(2, hours) || !r.Literal(':') || !r.Digits(2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  offset = static_cast<int32_t>(sign * (hours * 3600 + minutes * 60));
  return true;
}

bool ReadFields(Reader& r, Fields& f) {
  bool ok = r.Digits(4, f.year) && r.Literal('-') && r.Digits(2, f.month) && r.Literal('-') &&
            r.Digits(2, f.day) && r.Literal('T') && r.Digits(2, f.hour) && r.Literal(':') &&
            r.Digits(2, f.minute) && r.Literal(':') && r.Digits(2, f.second);
  if (ok && r.Literal('.')) ok = r.Fraction(f.nanos);
  // Text left over after the offset makes the whole read fail.
  return ok && ReadOffset(r, f.offset) && r.AtEnd();
}

const char* RangeProblem(const Fields& f) {
  if (f.month < 1 || f.month > 12) return "month out of range";
  if (f.day < 1 || f.day > DaysInMonth(f.year, static_cast<unsigned>(f.month))) {
    return "day out of range";
  }
  // Digits yields no negative values, so only upper bounds are needed from here on.
  if (f.hour > 23) return "hour out of range";
  if (f.minute > 59) return "minute out of range";
  if (f.second > 59) return "second out of range";
  return nullptr;
}

std::string QuoteTime(std::string_view text) {
  std::string out = "parsing time \"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\": ";
}

}  // namespace

Timestamp Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local {};
  time_t seconds = ts.tv_sec;
  ::localtime_r(&seconds, &local);
  // The offset is the one in force at this very moment, daylight saving included.
  return Timestamp{.unix_seconds = static_cast<int64_t>(ts.tv_sec),
                   .nanos = static_cast<int32_t>(ts.tv_nsec),
                   .offset_seconds = static_cast<int32_t>(local.tm_gmtoff)};
}

namespace {

// The date and the time of day in the time's own offset, to the second, joined by `between`.
std::string DateAndTime(const Timestamp& t, char between) {
  // Adding the offset before the split makes both the date and the time of day local, even when
  // the offset crosses midnight.
  int64_t local = t.unix_seconds + t.offset_seconds;
  int64_t days = FloorDiv(local, kSecondsPerDay);
  int64_t secs = local - days * kSecondsPerDay;
  Civil date = CivilFromDays(days);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u%c%02lld:%02lld:%02lld",
                static_cast<long long>(date.year), date.month, date.day, between,
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  return buf;
}

}  // namespace

std::string FormatDateTime(const Timestamp& t) { return DateAndTime(t, ' '); }

std::string FormatRFC3339Nano(const Timestamp& t) {
  std::string out = DateAndTime(t, 'T');
  // A value above 0 has a non-zero digit, so the trimming stops before the point: 250000000
  // becomes .25.
  if (t.nanos > 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
    std::string fraction = buf;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  return out + FormatOffset(t.offset_seconds);
}

Result<Timestamp> ParseRFC3339(std::string_view text) {
  Reader reader(text);
  Fields f;
  if (!ReadFields(reader, f)) {
    return Fail(QuoteTime(text) + "not in the form 2006-01-02T15:04:05Z07:00");
  }
  if (const char* problem = RangeProblem(f)) return Fail(QuoteTime(text) + problem);
  int64_t days =
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day));
  int64_t local = days * kSecondsPerDay + f.hour * 3600 + f.minute * 60 + f.second;
  // Local time less the offset is UTC: 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
  return Timestamp{.unix_seconds = local - f.offset, .nanos = f.nanos, .offset_seconds = f.offset};
}

}  // namespace orvik
