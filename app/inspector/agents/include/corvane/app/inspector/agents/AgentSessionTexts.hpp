#pragma once
// What the Agents tab shows of the chosen session and its panel, computed without Qt's views: the
// chosen session's header, tiles, chart and calls table (all calls, or only those that
// carried a new secret), and the "What left this computer" panel's sections. Pure.

#include <QLocale>
#include <QTimeZone>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentCallsTable.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/inspector/agents/AgentTokenChart.hpp"
#include "corvane/app/inspector/agents/AgentWording.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// "14:03:12" in the zone.
std::string agentClockText(Date date, const QTimeZone& zone);

// A call's outcome pill: the accent when it asks for tools, red for an error; a stop, a call still
// running or no outcome stays quiet (secondary text on the raised surface).
Tone agentTagInk(AgentOutcome::Case outcome);
Tone agentTagTint(AgentOutcome::Case outcome);

struct AgentTile {
  std::string label;
  std::string value;
  std::string note;
  bool operator==(const AgentTile&) const = default;
};

struct AgentSessionMainContent {
  std::string title;
  std::string subtitle;
  std::string pricesLine;
  std::string pricesTip;
  std::vector<AgentTile> tiles;
  std::vector<AgentBar> bars;
  // The calls table's rows, newest first.
  std::vector<AgentCallsRow> rows;
  bool hasSecrets = false;
  std::string secretsSwitch;
  std::string emptyRows;
  bool operator==(const AgentSessionMainContent&) const = default;
};

// "Claude Code, ~/src/shop": the program, and its working folder with the home folder as "~".
std::string sessionTitle(const AgentSession& session, const std::string& home);
// "14:02 to now · 12 API calls · 1 tool call"; times in the locale's short style.
std::string sessionSubtitle(const AgentSession& session, Date now, const QTimeZone& zone, const QLocale& locale);
// Cost, input tokens, output tokens, context now and errors, costed with `prices`.
std::vector<AgentTile> sessionTiles(const AgentSession& session, const agents::AgentPriceList& prices,
                                    const QTimeZone& zone);

struct AgentMainInputs {
  Date now;
  QTimeZone zone;
  QLocale locale;
  std::string home;
};

AgentSessionMainContent sessionMainContent(const AgentSession& session, const agents::AgentPrices& prices,
                                           bool secretsOnly, const AgentMainInputs& inputs);

// The panel's rows are known by what they stand for, so a view updates them where they are: a file
// by its path and a domain by its host (each is listed once), a secret and a key by their `id`.
struct AgentPanelFile {
  std::string shown;
  std::string path;
  std::string size;
  bool operator==(const AgentPanelFile&) const = default;
};
struct AgentPanelSecret {
  // The call that sent it and its place among that call's new secrets ("<call id>/0"): two
  // secrets can read alike, and a value never goes into an id.
  std::string id;
  std::string text;
  std::string value;
  bool operator==(const AgentPanelSecret&) const = default;
};
struct AgentPanelKey {
  // Its host, header and place among the keys sent there ("api.anthropic.com/x-api-key/0").
  std::string id;
  std::string text;
  std::string masked;
  bool operator==(const AgentPanelKey&) const = default;
};
// A domain the agent reached, by its verdict (none: only seen): the dot red for blocked, the amber
// mark for ask, the accent for allowed, secondary for seen; the verdict word likewise, in the amber
// of text for ask and the accent for seen.
Tone agentDomainTone(std::optional<Verdict> verdict);
Tone agentDomainWordTone(std::optional<Verdict> verdict);

struct AgentPanelDomain {
  std::string host;
  std::string word;
  // The host's dot and the verdict word (agentDomainTone, agentDomainWordTone).
  Tone tone = Tone::Secondary;
  Tone wordTone = Tone::Accent;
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
