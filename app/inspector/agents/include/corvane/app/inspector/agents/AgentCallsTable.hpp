#pragma once
// The calls table of the chosen session: one row per call, newest first (in secrets-only mode only
// the calls that first sent a secret, under the amber banner with "Show all"), its columns with
// their widths, and each cell's text, help text and tone. Pure.

#include <QLocale>
#include <QTimeZone>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

// The model a call names: the response's, else the request's, else "unknown".
std::string agentModelName(const AgentCall& call);

struct AgentCallsColumn {
  std::string title;
  // Points; a maximum of 0 means none: that column takes the room the others leave.
  double minimum = 0;
  double ideal = 0;
  double maximum = 0;
  // Numbers line up on the right, under a title on the right.
  bool trailing = false;
  bool operator==(const AgentCallsColumn&) const = default;
};

struct AgentCallsRow {
  // The call's id.
  std::string id;
  std::string time;
  std::string model;
  // The full model name.
  std::string modelHelp;
  std::string input;
  std::string inputHelp;
  std::string output;
  std::string cost;
  std::string costHelp;
  // Primary with a cost, secondary for "-".
  Tone costTone = Tone::Primary;
  // The call was the first in the session to send a secret: its row shows the "secret" chip.
  bool secret = false;
  // The outcome's pill, none when empty: its text in `pillInk` on `pillTint` (agentTagInk,
  // agentTagTint).
  std::string pill;
  Tone pillInk = Tone::Secondary;
  Tone pillTint = Tone::Raised;
  std::string whatHappened;
  std::string latency;
  bool operator==(const AgentCallsRow&) const = default;
};

struct AgentCallsTable {
  static constexpr const char* bannerText = "Showing the calls that first sent a secret.";
  static constexpr const char* showAllTitle = "Show all";
  static constexpr const char* secretChipText = "secret";
  static constexpr const char* noPriceHelp = "No price for this model in the Corvane price list";

  // Time, Model, In, Out, Cost, What happened, Latency.
  static std::vector<AgentCallsColumn> columns();
  // The rows, newest first; only the calls that first sent a secret when `secretsOnly`.
  static std::vector<AgentCallsRow> rows(const AgentSession& session, bool secretsOnly, const QTimeZone& zone,
                                         const QLocale& locale);
  // "fresh 1,200, cache read 35,000, cache write 0" in the locale's integer format.
  static std::string inputTokensHelp(std::int64_t fresh, std::int64_t cacheRead, std::int64_t cacheWrite,
                                     const QLocale& locale);
  // The name a call reports, without Anthropic's "claude-" prefix; "unknown" when it names none.
  static std::string shownModel(const AgentCall& call);
};

}  // namespace corvane
