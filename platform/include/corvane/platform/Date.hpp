#pragma once
// A moment in time as the wire and the files carry it: seconds since 2001-01-01 00:00:00 UTC.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct Date {
  // Seconds between the Unix epoch and the reference date 2001-01-01 00:00:00 UTC.
  static constexpr double unixEpochOffset = 978307200.0;

  double sinceReference = 0;

  static constexpr Date fromUnix(double seconds) { return Date{seconds - unixEpochOffset}; }
  // The wall clock. Logic takes its time from a Clock or its caller; this is for the edges.
  static Date now();
  constexpr double unixTime() const { return sinceReference + unixEpochOffset; }

  // The earliest and latest dates the system represents (0001-01-01 and 4001-01-01 UTC).
  static constexpr Date distantPast() { return Date{-63114076800.0}; }
  static constexpr Date distantFuture() { return Date{63113904000.0}; }

  constexpr Date operator+(double seconds) const { return Date{sinceReference + seconds}; }
  constexpr Date operator-(double seconds) const { return Date{sinceReference - seconds}; }
  constexpr double operator-(Date other) const { return sinceReference - other.sinceReference; }
  constexpr auto operator<=>(const Date&) const = default;
};

// ISO 8601 internet date-time in UTC with whole seconds, e.g. "2024-05-01T12:00:00Z".
// The fraction of a second is dropped (the moment is rounded down to its second).
std::string iso8601Text(Date date);

// Reads the form written above; also accepts a numeric zone offset ("+02:00", "+0200").
// A fraction of a second, a missing zone or any other form is refused.
std::optional<Date> parseIso8601(std::string_view text);

}  // namespace corvane
