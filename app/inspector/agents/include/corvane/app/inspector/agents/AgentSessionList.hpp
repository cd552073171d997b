#pragma once
// What the Agents tab's session list shows: today's sessions apart from the earlier ones, each row's
// program, cost and one-line subtitle, what the agents cost today and this month, and how much of
// the user's monthly limit the month has used. Also the limit editor's amount reading and the way
// a limit is written. The limit only informs: nothing is stopped when it is reached. Pure.

#include <QLocale>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/agents/AgentSession.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

struct AgentSessionRow {
  std::string id;
  std::string name;
  // The program's path, for its icon.
  std::string iconPath;
  std::string cost;
  std::string subtitle;
  bool selected = false;
  bool operator==(const AgentSessionRow&) const = default;
};

// The limit bar: the accent under 80 % of the limit, the amber mark from there, red once reached.
Tone agentLimitTone(double fraction);

struct AgentLimitState {
  bool hasLimit = false;
  // The share of the bar filled, 0 to 1.
  double fill = 0;
  Tone tone = Tone::Accent;
  // The bar's accessible name; empty without a limit.
  std::string barLabel;
  std::string line;
  std::string button;
  bool operator==(const AgentLimitState&) const = default;
};

struct AgentSessionListContent {
  std::vector<AgentSessionRow> today;
  std::vector<AgentSessionRow> earlier;
  std::string todayCost;
  std::string monthCost;
  AgentLimitState limit;
  bool operator==(const AgentSessionListContent&) const = default;
};

// Whether the session's end (its last call's start plus latency) lies on the day of `now` in `zone`.
bool endsOnDayOf(const AgentSession& session, Date now, const QTimeZone& zone);
// "shop · 7 calls · now", or the start as the locale's short time once two minutes have passed.
std::string sessionRowSubtitle(const AgentSession& session, Date now, const QTimeZone& zone, const QLocale& locale);
// The percent of the limit used, rounded with halves away from zero, as text; a percent beyond
// what a 64-bit integer holds (a tiny limit typed with an exponent) reads "more than" that maximum.
std::string limitPercentText(double monthCost, double monthlyLimit);
AgentLimitState limitState(double monthCost, double monthlyLimit);
// 200 for a whole amount, else two decimals: 12.50.
std::string formatLimit(double limit);
// The amount typed in the limit editor: a comma reads as a decimal point, blanks and tabs around
// it are ignored; valid strictly between 0 and 1,000,000.
std::optional<double> parseLimitAmount(std::string_view text);

AgentSessionListContent sessionListContent(std::span<const AgentSession> sessions, const std::string& selectedID,
                                           double monthCost, double monthlyLimit, Date now, const QTimeZone& zone,
                                           const QLocale& locale);

}  // namespace corvane
