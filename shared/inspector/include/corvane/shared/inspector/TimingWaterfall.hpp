#pragma once
// How long each phase of an exchange took, as bars on one time axis: the segments, the total, the
// axis with its ticks, and the texts of durations and ticks. Plain values, for the Inspector's
// captured exchanges and the Composer's sends alike.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/shared/inspector/ComposerTiming.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {

// Seconds between ticks and the ticks themselves (0, step, 2 x step, ...; at least two). The last
// tick is the end of the axis.
struct TimingAxis {
  double step = 0;
  std::vector<double> ticks;

  // The axis whose end is the first multiple of its step that reaches `total`.
  static TimingAxis forTotal(double total);
  // The label of tick `index`, the unit only on the last; empty outside the ticks.
  std::string label(std::size_t index) const;
  double end() const { return ticks.empty() ? 0 : ticks.back(); }
  bool operator==(const TimingAxis&) const = default;
};

struct TimingWaterfall {
  enum class Phase { dns, connect, tls, send, wait, download };
  static constexpr std::array<Phase, 6> allPhases{Phase::dns,  Phase::connect, Phase::tls,
                                                  Phase::send, Phase::wait,    Phase::download};

  struct Segment {
    Phase phase = Phase::dns;
    // Seconds from the beginning of the exchange.
    double start = 0;
    // Absent when the phase did not happen or has no positive, finite length.
    std::optional<double> duration;
    bool operator==(const Segment&) const = default;
  };

  // What a source knows of one phase, before placing.
  struct Entry {
    Phase phase = Phase::dns;
    std::optional<double> start;
    std::optional<double> duration;
  };

  // One per phase the source knows, in phase order, those without a duration included.
  std::vector<Segment> segments;
  double total = 0;
  TimingAxis axis;

  static TimingWaterfall of(const SessionTiming& timing);
  static TimingWaterfall of(const ComposerTiming& timing);
  // Phases without a usable start follow the one before; a given start places a phase where it happened.
  static TimingWaterfall placing(const std::vector<Entry>& entries, double total);
  // The axis reaches past every bar and the total.
  static TimingWaterfall finishing(std::vector<Segment> segments, double total);

  static std::string durationText(std::optional<double> seconds);
  bool operator==(const TimingWaterfall&) const = default;
};

std::string_view rawValue(TimingWaterfall::Phase phase);
// "DNS", "Connect", "TLS", "Send", "Wait", "Download".
std::string_view rowLabel(TimingWaterfall::Phase phase);

}  // namespace corvane
