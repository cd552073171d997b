#include "corvane/app/shell/TrayFigures.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {

std::string signatureKey(const AppIdentity& app) {
  if (app.signingIdentifier) return "signed:" + *app.signingIdentifier + "|" + app.teamIdentifier.value_or("");
  return "path:" + app.path;
}

std::string serverKey(const RemoteEndpoint& remote) {
  if (remote.hostname && !remote.hostname->empty()) return *remote.hostname;
  return remote.address;
}

TrayFigures::TrayFigures() : TrayFigures(signatureKey, serverKey) {}

TrayFigures::TrayFigures(AppKey appKey, ServerKey serverKey)
    : appKey_(std::move(appKey)), serverKey_(std::move(serverKey)) {}

TrayFigureCounts TrayFigures::counts(const std::vector<FlowEvent>& events, Date now) {
  Signature candidate{events.size(), events.empty() ? std::nullopt : std::optional<Uuid>(events.front().id)};
  if (!signature_ || *signature_ != candidate) {
    cached_ = tally(events);
    signature_ = candidate;
    ++rebuilds_;
  }
  TrayFigureCounts result = cached_;
  std::unordered_set<std::string> live;
  for (const FlowEvent& event : events) {
    if (now - event.date < 60) {
      ++result.lastMinute;
      live.insert(appKey_(event.app));
    }
  }
  result.liveApps = static_cast<std::int64_t>(live.size());
  return result;
}

std::optional<std::string> TrayFigures::domainKey(const std::optional<std::string>& hostname) {
  if (!hostname || hostname->empty()) return std::nullopt;
  const std::string_view name = *hostname;
  if (name.find(':') != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> labels;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t dot = std::min(name.find('.', start), name.size());
    if (dot > start) labels.push_back(name.substr(start, dot - start));
    start = dot + 1;
  }
  if (labels.size() < 2) return std::nullopt;
  const bool allDigits = std::all_of(labels.begin(), labels.end(), [](std::string_view label) {
    return std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
  if (allDigits) return std::nullopt;
  return std::string(labels[labels.size() - 2]) + "." + std::string(labels.back());
}

TrayFigureCounts TrayFigures::tally(const std::vector<FlowEvent>& events) const {
  TrayFigureCounts counts;
  counts.total = static_cast<std::int64_t>(events.size());
  std::unordered_set<std::string> apps, servers, domains;
  for (const FlowEvent& event : events) {
    if (event.verdict == Verdict::deny) ++counts.denied;
    apps.insert(appKey_(event.app));
    servers.insert(serverKey_(event.remote));
    if (std::optional<std::string> domain = domainKey(event.remote.hostname)) domains.insert(std::move(*domain));
  }
  counts.apps = static_cast<std::int64_t>(apps.size());
  counts.servers = static_cast<std::int64_t>(servers.size());
  counts.domains = static_cast<std::int64_t>(domains.size());
  return counts;
}

std::string TrayFigureCell::accessibilityLabel() const { return label + " " + value + " " + delta; }

std::string blockedShareText(std::int64_t denied, std::int64_t total) {
  if (total == 0) return "0%";
  char text[32];
  formatWithDecimalPoint(text, sizeof text, "%.1f%%", static_cast<double>(denied) * 100.0 / static_cast<double>(total));
  return text;
}

std::vector<TrayFigureCell> trayFigureCells(const TrayFigureCounts& counts, std::int64_t waiting) {
  using Swatch = TrayFigureCell::Swatch;
  using Ink = TrayFigureCell::Ink;
  return {
      {"Connections", groupedNumber(counts.total), "+" + std::to_string(counts.lastMinute) + "/min", Swatch::accent,
       Ink::primary},
      {"Blocked", groupedNumber(counts.denied), blockedShareText(counts.denied, counts.total), Swatch::red, Ink::red},
      {"Apps", groupedNumber(counts.apps), std::to_string(counts.liveApps) + " live", Swatch::none, Ink::primary},
      {"Servers", groupedNumber(counts.servers), std::to_string(counts.domains) + " domains", Swatch::none,
       Ink::primary},
      {"Waiting", groupedNumber(waiting), "prompts", Swatch::amber, Ink::amber},
  };
}

}  // namespace corvane
