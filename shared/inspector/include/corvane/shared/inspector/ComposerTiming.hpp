#pragma once
// How long each phase of one Composer send took, in seconds, and when each began.

#include <optional>
#include <string>

#include "corvane/platform/Json.hpp"

namespace corvane {

struct ComposerTiming {
  struct Starts {
    std::optional<double> dns;
    std::optional<double> connect;
    std::optional<double> tls;
    std::optional<double> wait;
    std::optional<double> download;
    bool operator==(const Starts&) const = default;
  };

  double total = 0;
  std::optional<double> dns;
  // Connection set-up without the TLS handshake.
  std::optional<double> connect;
  std::optional<double> tls;
  // From the request sent to the first response byte.
  std::optional<double> wait;
  // From the first to the last response byte.
  std::optional<double> download;
  std::optional<std::string> protocolName;
  bool reusedConnection = false;
  std::optional<Starts> starts;
  // A NaN equals nothing, as the comparison of doubles has it.
  bool operator==(const ComposerTiming&) const = default;
};

// The moments a transfer reports, in seconds on one clock; absent when not reported. The
// transport fills it from its HTTP library (for libcurl, its CURLINFO_*_TIME_T offsets).
struct TransferMetrics {
  // The whole task's interval.
  double taskStart = 0;
  double taskEnd = 0;
  // The last transaction, the one that gave the final response (after any redirects).
  std::optional<double> domainLookupStart, domainLookupEnd;
  // Includes the TLS handshake.
  std::optional<double> connectStart, connectEnd;
  std::optional<double> secureConnectionStart, secureConnectionEnd;
  std::optional<double> requestStart, requestEnd;
  std::optional<double> responseStart, responseEnd;
  std::optional<std::string> protocolName;
  bool reusedConnection = false;
};

// The timing of one send from its metrics, or from the measured wall time alone when the transport
// reported none. Every difference is of two known moments, a negative or NaN one taken as 0.
ComposerTiming composerTiming(const std::optional<TransferMetrics>& metrics, double measuredTotal);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::ComposerTiming::Starts> {
  static Value write(const ComposerTiming::Starts& starts, DateForm form);
  static ComposerTiming::Starts read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::ComposerTiming> {
  static Value write(const ComposerTiming& timing, DateForm form);
  static ComposerTiming read(const Reader& reader, DateForm form);
};
