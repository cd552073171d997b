#pragma once
// The small values the Connections section narrows and lays out by: the geek table's columns and
// which optional ones are shown (stored as text), its verdict and protocol filter, and the simple
// list's filter of programs.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/shared/records/FlowEvent.hpp"

namespace corvane {

enum class ConnectionColumn { time, verdict, app, host, address, port, direction, rule, pid, team, signingID };

inline constexpr std::array<ConnectionColumn, 11> allConnectionColumns{
    ConnectionColumn::time,    ConnectionColumn::verdict, ConnectionColumn::app,       ConnectionColumn::host,
    ConnectionColumn::address, ConnectionColumn::port,    ConnectionColumn::direction, ConnectionColumn::rule,
    ConnectionColumn::pid,     ConnectionColumn::team,    ConnectionColumn::signingID};
inline constexpr std::array<ConnectionColumn, 3> optionalConnectionColumns{
    ConnectionColumn::pid, ConnectionColumn::team, ConnectionColumn::signingID};

std::string_view rawValue(ConnectionColumn column);
std::string_view title(ConnectionColumn column);
bool isOptional(ConnectionColumn column);
std::optional<ConnectionColumn> connectionColumn(std::string_view raw);

class ConnectionColumnVisibility {
 public:
  // The user defaults key the choice is stored under, as rawValue().
  static constexpr const char* defaultsKey = "corvane.connections.optionalColumns";

  ConnectionColumnVisibility() = default;
  // Keeps only the optional columns of `columns`.
  explicit ConnectionColumnVisibility(const std::set<ConnectionColumn>& columns);
  // Never fails: pieces that name no optional column are skipped.
  static ConnectionColumnVisibility fromRawValue(std::string_view text);

  const std::set<ConnectionColumn>& shown() const { return shown_; }
  bool isVisible(ConnectionColumn column) const;
  // Does nothing for a column that is not optional.
  void setVisible(ConnectionColumn column, bool visible);
  // The shown columns in the order of the optional ones, joined by ",": "pid,signingID".
  std::string rawValue() const;

  bool operator==(const ConnectionColumnVisibility& other) const { return shown_ == other.shown_; }

 private:
  std::set<ConnectionColumn> shown_;
};

struct ConnectionFilter {
  std::optional<Verdict> verdict;
  std::optional<TransportProtocol> transport;

  bool passesTransport(const FlowEvent& event) const { return !transport || *transport == event.transport; }
  bool passesVerdict(Verdict value) const { return !verdict || *verdict == value; }
  bool passes(const FlowEvent& event) const { return passesTransport(event) && passesVerdict(event.verdict); }
  bool isActive() const { return verdict || transport; }

  bool operator==(const ConnectionFilter&) const = default;
};

enum class ConnectionsAppFilter { all, withBlocked, asked };

inline constexpr std::array<ConnectionsAppFilter, 3> allConnectionsAppFilters{
    ConnectionsAppFilter::all, ConnectionsAppFilter::withBlocked, ConnectionsAppFilter::asked};

std::string_view rawValue(ConnectionsAppFilter filter);
std::string_view title(ConnectionsAppFilter filter);
std::optional<ConnectionsAppFilter> connectionsAppFilter(std::string_view raw);
// Whether a program with these denied and asked flow counts is listed.
bool qualifies(ConnectionsAppFilter filter, std::int64_t denied, std::int64_t asked);
// How many programs of (denied, asked) pairs qualify.
std::int64_t count(ConnectionsAppFilter filter, const std::vector<std::pair<std::int64_t, std::int64_t>>& programs);

// "TCP", "UDP", "Other" for a transport; "All protocols" for none.
std::string_view protocolFilterTitle(std::optional<TransportProtocol> transport);

}  // namespace corvane
