#include "corvane/shared/inspector/TimingWaterfall.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {

namespace {

std::string printed(const char* format, double value) {
  char text[64];
  formatWithDecimalPoint(text, sizeof text, format, value);
  return text;
}

// Rounded half away from zero, in decimal.
std::string whole(double value) { return printed("%.0f", std::round(value)); }

}  // namespace

TimingAxis TimingAxis::forTotal(double total) {
  if (!std::isfinite(total) || total < 0.001) total = 0.001;
  const double raw = total * 0.25;
  const double base = std::pow(10.0, std::floor(std::log10(raw)));
  const double wanted = raw * 0.999999999;
  double step = 10 * base;
  if (base >= wanted) {
    step = base;
  } else if (2 * base >= wanted) {
    step = 2 * base;
  } else if (5 * base >= wanted) {
    step = 5 * base;
  }
  const double count = std::max(1.0, std::ceil(total / step - 1e-9));
  TimingAxis axis;
  axis.step = step;
  for (int k = 0; k <= static_cast<int>(count); ++k) axis.ticks.push_back(k * step);
  return axis;
}

std::string TimingAxis::label(std::size_t index) const {
  if (index >= ticks.size()) return {};
  const double value = ticks[index];
  std::string text;
  const char* unit = "ms";
  if (step >= 1) {
    text = whole(value);
    unit = "s";
  } else if (step >= 0.001) {
    text = whole(value * 1000);
  } else {
    text = value == 0 ? "0" : printed("%.1f", value * 1000);
  }
  if (index + 1 == ticks.size()) text.append(" ").append(unit);
  return text;
}

TimingWaterfall TimingWaterfall::of(const SessionTiming& t) {
  const auto minus = [](std::optional<double> end, std::optional<double> start) -> std::optional<double> {
    if (!end || !start) return std::nullopt;
    return *end - *start;
  };
  const double sendMark = t.connected && t.tlsEstablished ? *t.tlsEstablished
                          : t.connected                   ? *t.connected
                                                          : t.tlsEstablished.value_or(0);
  const double waitMark = t.requestSent.value_or(sendMark);
  std::vector<Entry> entries{
      {Phase::connect, 0.0, t.connected},
      {Phase::tls, t.connected, minus(t.tlsEstablished, t.connected)},
      {Phase::send, sendMark, minus(t.requestSent, sendMark)},
      {Phase::wait, waitMark, minus(t.firstResponseByte, waitMark)},
      {Phase::download, t.firstResponseByte, minus(t.completed, t.firstResponseByte)},
  };
  double total = 0;
  if (t.completed) {
    total = *t.completed;
  } else {
    for (const std::optional<double>& moment : {t.connected, t.tlsEstablished, t.requestSent, t.firstResponseByte}) {
      if (moment) total = std::max(total, *moment);
    }
  }
  return placing(entries, total);
}

TimingWaterfall TimingWaterfall::of(const ComposerTiming& t) {
  const auto start = [&](std::optional<double> ComposerTiming::Starts::*member) -> std::optional<double> {
    if (!t.starts) return std::nullopt;
    return (*t.starts).*member;
  };
  using S = ComposerTiming::Starts;
  return placing({{Phase::dns, start(&S::dns), t.dns},
                  {Phase::connect, start(&S::connect), t.connect},
                  {Phase::tls, start(&S::tls), t.tls},
                  {Phase::wait, start(&S::wait), t.wait},
                  {Phase::download, start(&S::download), t.download}},
                 t.total);
}

TimingWaterfall TimingWaterfall::placing(const std::vector<Entry>& entries, double total) {
  std::vector<Segment> segments;
  double cursor = 0;
  for (const Entry& entry : entries) {
    std::optional<double> duration;
    if (entry.duration && std::isfinite(*entry.duration) && *entry.duration > 0) duration = entry.duration;
    if (!duration) {
      segments.push_back({entry.phase, cursor, std::nullopt});
      continue;
    }
    const double start = entry.start && std::isfinite(*entry.start) && *entry.start >= 0 ? *entry.start : cursor;
    segments.push_back({entry.phase, start, duration});
    cursor = std::max(cursor, start + *duration);
  }
  return finishing(std::move(segments), total);
}

TimingWaterfall TimingWaterfall::finishing(std::vector<Segment> segments, double total) {
  TimingWaterfall waterfall;
  waterfall.total = total > 0 ? total : 0;
  double latest = 0;
  for (const Segment& segment : segments) {
    if (segment.duration && *segment.duration > 0) latest = std::max(latest, segment.start + *segment.duration);
  }
  waterfall.segments = std::move(segments);
  waterfall.axis = TimingAxis::forTotal(std::max(waterfall.total, latest));
  return waterfall;
}

std::string TimingWaterfall::durationText(std::optional<double> seconds) {
  if (!seconds || !(*seconds > 0)) return "-";
  if (*seconds < 0.001) return printed("%.1f ms", *seconds * 1000);
  if (*seconds < 1) return whole(*seconds * 1000) + " ms";
  return printed("%.2f s", *seconds);
}

std::string_view rawValue(TimingWaterfall::Phase phase) {
  switch (phase) {
    case TimingWaterfall::Phase::dns: return "dns";
    case TimingWaterfall::Phase::connect: return "connect";
    case TimingWaterfall::Phase::tls: return "tls";
    case TimingWaterfall::Phase::send: return "send";
    case TimingWaterfall::Phase::wait: return "wait";
    case TimingWaterfall::Phase::download: return "download";
  }
  return "dns";
}

std::string_view rowLabel(TimingWaterfall::Phase phase) {
  switch (phase) {
    case TimingWaterfall::Phase::dns: return "DNS";
    case TimingWaterfall::Phase::connect: return "Connect";
    case TimingWaterfall::Phase::tls: return "TLS";
    case TimingWaterfall::Phase::send: return "Send";
    case TimingWaterfall::Phase::wait: return "Wait";
    case TimingWaterfall::Phase::download: return "Download";
  }
  return "DNS";
}

}  // namespace corvane
