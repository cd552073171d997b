#pragma once
// What the three columns of the Agents tab show of the sessions, computed without Qt's views: the
// session list's rows, the chosen session's tiles and calls table (all calls, or only those that
// carried a new secret), and the "What left this computer" panel's sections. Pure.

#include <QTimeZone>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/agentviews/AgentSession.hpp"

namespace corvane {

struct AgentSessionRow {
  std::string id;
  std::string title;
  std::string span;
  std::string calls;
  std::string cost;
  bool secrets = false;
  bool selected = false;
  bool operator==(const AgentSessionRow&) const = default;
};

std::vector<AgentSessionRow> sessionRows(std::span<const AgentSession> sessions, const std::string& selectedID,
                                         const QTimeZone& zone);
// "2026-12-29, 14:02 to 14:40"; the second day too when the session crosses midnight.
std::string sessionSpanText(const AgentSession& session, const QTimeZone& zone);

enum class AgentTagTone : std::uint8_t { none, tools, stop, error, running };

struct AgentCallRow {
  std::string id;
  std::string time;
  std::string model;
  std::string tokens;
  std::string cost;
  // The exact cost, for a priced call.
  std::string costTip;
  std::string status;
  std::string tag;
  AgentTagTone tone = AgentTagTone::none;
  std::string headline;
  bool secret = false;
  bool operator==(const AgentCallRow&) const = default;
};

struct AgentTile {
  std::string title;
  std::string value;
  std::string note;
  bool operator==(const AgentTile&) const = default;
};

struct AgentSessionMainContent {
  std::string title;
  std::string subtitle;
  std::vector<AgentTile> tiles;
  std::vector<AgentCallRow> rows;
  bool hasSecrets = false;
  std::string secretsSwitch;
  std::string pricesLine;
  std::string emptyRows;
};

AgentSessionMainContent sessionMainContent(const AgentSession& session, const agents::AgentPrices& prices,
                                           bool secretsOnly, const QTimeZone& zone);

struct AgentPanelFile {
  std::string shown;
  std::string path;
  std::string size;
  bool operator==(const AgentPanelFile&) const = default;
};
struct AgentPanelSecret {
  std::string text;
  std::string value;
  bool operator==(const AgentPanelSecret&) const = default;
};
struct AgentPanelKey {
  std::string text;
  std::string masked;
  bool operator==(const AgentPanelKey&) const = default;
};
enum class AgentDomainTone : std::uint8_t { allowed, blocked, ask, seen };
struct AgentPanelDomain {
  std::string host;
  std::string word;
  AgentDomainTone tone = AgentDomainTone::seen;
  bool operator==(const AgentPanelDomain&) const = default;
};

struct AgentPanelContent {
  static constexpr std::size_t fileRows = 10;
  static constexpr std::size_t secretRows = 6;
  static constexpr std::size_t keyRows = 4;
  static constexpr std::size_t domainLimit = 12;
  static constexpr double domainMargin = 60;

  std::string filesCount;
  std::vector<AgentPanelFile> files;
  std::string moreFiles;
  std::string filesHint;

  std::string secretChip;
  std::vector<AgentPanelSecret> secrets;
  std::string moreSecrets;
  std::string revealTitle;
  std::string revealTip;
  std::string showCallsTitle;
  std::string noSecrets;
  std::vector<AgentPanelKey> keys;

  std::string domainScope;
  std::vector<AgentPanelDomain> domains;
  std::string noDomains;
  bool operator==(const AgentPanelContent&) const = default;
};

// `home`: the user's home folder, written as "~" in paths outside the working directory.
AgentPanelContent panelContent(const AgentSession& session, std::span<const FlowEvent> events,
                               std::span<const InspectorSession> rows, bool revealed, bool secretsOnly,
                               const QTimeZone& zone, const std::string& home);
std::string shownPath(const std::string& path, const std::optional<std::string>& workingDirectory,
                      const std::string& home);

}  // namespace corvane
