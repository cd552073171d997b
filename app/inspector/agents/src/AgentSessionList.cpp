#include "corvane/app/inspector/agents/AgentSessionList.hpp"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>

#include "corvane/app/inspector/agents/AgentWording.hpp"
#include "corvane/app/kit/TimeTexts.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {

namespace {

constexpr double recentSeconds = 120;
constexpr double largestAmount = 1'000'000;

QDateTime local(Date date, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime() * 1000.0)), zone);
}

std::string lastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

AgentSessionRow rowOf(const AgentSession& session, const std::string& selectedID, Date now, const QTimeZone& zone,
                      const QLocale& locale) {
  return {session.id,
          session.app.name,
          session.app.path,
          costText(session.totalCost().value_or(0.0)),
          sessionRowSubtitle(session, now, zone, locale),
          session.id == selectedID};
}

}  // namespace

bool endsOnDayOf(const AgentSession& session, Date now, const QTimeZone& zone) {
  if (session.calls.empty()) return false;
  return local(session.lastActivity(), zone).date() == local(now, zone).date();
}

std::string sessionRowSubtitle(const AgentSession& session, Date now, const QTimeZone& zone, const QLocale& locale) {
  std::vector<std::string> parts;
  if (const auto folder = session.workingDirectory()) {
    std::string name = lastComponent(*folder);
    if (!name.empty() && name != "/") parts.push_back(std::move(name));
  }
  const std::size_t count = session.calls.size();
  parts.push_back(std::to_string(count) + (count == 1 ? " call" : " calls"));
  if (session.calls.empty() || now - session.lastActivity() < recentSeconds) {
    parts.push_back("now");
  } else {
    parts.push_back(
        locale.toString(local(session.calls.front().started, zone).time(), hourMinuteFormat(locale)).toStdString());
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  }
  return out;
}

std::string limitPercentText(double monthCost, double monthlyLimit) {
  const double percent = std::round(monthCost / monthlyLimit * 100.0);
  // 2^63 is the first double past the largest 64-bit integer.
  constexpr double beyond = 9'223'372'036'854'775'808.0;
  if (std::isnan(percent)) return "0";
  if (percent >= beyond) return "more than " + std::to_string(std::numeric_limits<std::int64_t>::max());
  if (percent < -beyond) return "less than " + std::to_string(std::numeric_limits<std::int64_t>::min());
  return std::to_string(static_cast<std::int64_t>(percent));
}

Tone agentLimitTone(double fraction) {
  if (fraction >= 1) return Tone::Red;
  return fraction >= 0.8 ? Tone::AmberMark : Tone::Accent;
}

AgentLimitState limitState(double monthCost, double monthlyLimit) {
  AgentLimitState out;
  if (!(monthlyLimit > 0)) {
    out.line = "No monthly limit set";
    out.button = "Set limit";
    return out;
  }
  const double fraction = monthCost / monthlyLimit;
  const std::string percent = limitPercentText(monthCost, monthlyLimit);
  out.hasLimit = true;
  out.fill = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  out.tone = agentLimitTone(fraction);
  out.barLabel = percent + " percent of the monthly limit";
  out.line = percent + "% of the " + formatLimit(monthlyLimit) + " USD monthly limit you set";
  out.button = "Change";
  return out;
}

std::string formatLimit(double limit) {
  if (limit == std::round(limit)) return fixedText(limit, 0);
  return fixedText(limit, 2);
}

std::optional<double> parseLimitAmount(std::string_view text) {
  std::string amount(text);
  for (char& c : amount) {
    if (c == ',') c = '.';
  }
  const std::optional<double> value = plainDecimal(trimmed(amount, asciiSpacesAndTabs));
  if (!value) return std::nullopt;
  if (!(*value > 0 && *value < largestAmount)) return std::nullopt;
  return value;
}

AgentSessionListContent sessionListContent(std::span<const AgentSession> sessions, const std::string& selectedID,
                                           double monthCost, double monthlyLimit, Date now, const QTimeZone& zone,
                                           const QLocale& locale) {
  AgentSessionListContent out;
  double today = 0;
  for (const AgentSession& session : sessions) {
    if (endsOnDayOf(session, now, zone)) {
      today += session.totalCost().value_or(0.0);
      out.today.push_back(rowOf(session, selectedID, now, zone, locale));
    } else {
      out.earlier.push_back(rowOf(session, selectedID, now, zone, locale));
    }
  }
  out.todayCost = costText(today);
  out.monthCost = costText(monthCost);
  out.limit = limitState(monthCost, monthlyLimit);
  return out;
}

}  // namespace corvane
