#include "corvane/app/connections/ConnectionColumns.hpp"

#include <algorithm>

#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {

std::string_view rawValue(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::time: return "time";
    case ConnectionColumn::verdict: return "verdict";
    case ConnectionColumn::app: return "app";
    case ConnectionColumn::host: return "host";
    case ConnectionColumn::address: return "address";
    case ConnectionColumn::port: return "port";
    case ConnectionColumn::direction: return "direction";
    case ConnectionColumn::rule: return "rule";
    case ConnectionColumn::pid: return "pid";
    case ConnectionColumn::team: return "team";
    case ConnectionColumn::signingID: return "signingID";
  }
  return "time";
}

std::string_view title(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::time: return "Time";
    case ConnectionColumn::verdict: return "Verdict";
    case ConnectionColumn::app: return "App";
    case ConnectionColumn::host: return "Host";
    case ConnectionColumn::address: return "Address";
    case ConnectionColumn::port: return "Port";
    case ConnectionColumn::direction: return "Dir";
    case ConnectionColumn::rule: return "Rule";
    case ConnectionColumn::pid: return "PID";
    case ConnectionColumn::team: return "Team";
    case ConnectionColumn::signingID: return "Signing ID";
  }
  return "Time";
}

bool isOptional(ConnectionColumn column) {
  return std::ranges::find(optionalConnectionColumns, column) != optionalConnectionColumns.end();
}

std::optional<ConnectionColumn> connectionColumn(std::string_view raw) {
  for (ConnectionColumn column : allConnectionColumns) {
    if (rawValue(column) == raw) return column;
  }
  return std::nullopt;
}

ConnectionColumnVisibility::ConnectionColumnVisibility(const std::set<ConnectionColumn>& columns) {
  for (ConnectionColumn column : columns) {
    if (isOptional(column)) shown_.insert(column);
  }
}

ConnectionColumnVisibility ConnectionColumnVisibility::fromRawValue(std::string_view text) {
  std::set<ConnectionColumn> columns;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trimmed(text.substr(0, comma));
    if (auto column = connectionColumn(piece)) columns.insert(*column);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ConnectionColumnVisibility(columns);
}

bool ConnectionColumnVisibility::isVisible(ConnectionColumn column) const {
  return !isOptional(column) || shown_.contains(column);
}

void ConnectionColumnVisibility::setVisible(ConnectionColumn column, bool visible) {
  if (!isOptional(column)) return;
  if (visible) {
    shown_.insert(column);
  } else {
    shown_.erase(column);
  }
}

std::string ConnectionColumnVisibility::rawValue() const {
  std::string text;
  for (ConnectionColumn column : optionalConnectionColumns) {
    if (!shown_.contains(column)) continue;
    if (!text.empty()) text += ',';
    text += corvane::rawValue(column);
  }
  return text;
}

std::string_view rawValue(ConnectionsAppFilter filter) {
  switch (filter) {
    case ConnectionsAppFilter::all: return "all";
    case ConnectionsAppFilter::withBlocked: return "withBlocked";
    case ConnectionsAppFilter::asked: return "asked";
  }
  return "all";
}

std::string_view title(ConnectionsAppFilter filter) {
  switch (filter) {
    case ConnectionsAppFilter::all: return "All apps";
    case ConnectionsAppFilter::withBlocked: return "With blocked";
    case ConnectionsAppFilter::asked: return "Asked";
  }
  return "All apps";
}

std::optional<ConnectionsAppFilter> connectionsAppFilter(std::string_view raw) {
  for (ConnectionsAppFilter filter : allConnectionsAppFilters) {
    if (rawValue(filter) == raw) return filter;
  }
  return std::nullopt;
}

bool qualifies(ConnectionsAppFilter filter, std::int64_t denied, std::int64_t asked) {
  switch (filter) {
    case ConnectionsAppFilter::all: return true;
    case ConnectionsAppFilter::withBlocked: return denied > 0;
    case ConnectionsAppFilter::asked: return asked > 0;
  }
  return true;
}

std::int64_t count(ConnectionsAppFilter filter, const std::vector<std::pair<std::int64_t, std::int64_t>>& programs) {
  return std::ranges::count_if(programs, [&](const auto& pair) { return qualifies(filter, pair.first, pair.second); });
}

std::string_view protocolFilterTitle(std::optional<TransportProtocol> transport) {
  if (!transport) return "All protocols";
  switch (*transport) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: return "Other";
  }
  return "Other";
}

}  // namespace corvane
