#include "corvane/app/rules/RuleExplanations.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>

#include "corvane/shared/evaluation/RuleEngine.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

namespace {

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale localeNamed(std::string_view locale) {
  return locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(std::string(locale).c_str());
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string appPhrase(const RuleDraft& draft, const std::vector<FlowEvent>& events, const DesktopEntryIndex* entries) {
  const std::string identifier(trimmedHorizontal(draft.signingIdentifier));
  switch (draft.appKind) {
    case RuleDraft::AppKind::signedBy:
      if (identifier.empty()) return "this app";
      return programName(events, AppMatcher::signedBy(identifier), entries);
    case RuleDraft::AppKind::signedPrefix:
      return "apps signed " + (identifier.empty() ? std::string("...") : identifier) + "*";
    case RuleDraft::AppKind::path: return draft.path.empty() ? std::string("this program") : draft.path;
    case RuleDraft::AppKind::any: return "any app";
  }
  return "any app";
}

std::string hostPhrase(const RuleDraft& draft) {
  const std::string value(trimmedHorizontal(draft.hostValue));
  switch (draft.hostKind) {
    case RuleDraft::HostKind::any: return "any host";
    case RuleDraft::HostKind::suffix:
      if (value.empty()) return "*...";
      return value.starts_with("*.") ? value : "*." + value;
    case RuleDraft::HostKind::exact:
    case RuleDraft::HostKind::address:
    case RuleDraft::HostKind::cidr: return value.empty() ? std::string("...") : value;
  }
  return "any host";
}

std::string hostText(const Rule& rule) { return rule.host ? rule.host->description() : std::string("any host"); }

}  // namespace

std::optional<AppIdentity> latestIdentity(const std::vector<FlowEvent>& events, const AppMatcher& matcher) {
  for (const FlowEvent& event : events) {
    if (matcher.matches(event.app)) return event.app;
  }
  return std::nullopt;
}

std::string programName(const std::vector<FlowEvent>& events, const AppMatcher& matcher,
                        const DesktopEntryIndex* entries) {
  // A rule for every program is not the program that happened to connect last.
  if (matcher.as<AppMatcher::Any>()) return displayName(matcher);
  if (auto identity = latestIdentity(events, matcher)) return displayNameFromPath(*identity, entries);
  return displayName(matcher);
}

std::string summarySentence(const RuleDraft& draft, const std::vector<FlowEvent>& events,
                            const std::function<std::string(Date)>& dateText, const DesktopEntryIndex* entries) {
  std::string sentence(verdictWord(draft.action));
  sentence += " " + appPhrase(draft, events, entries);
  sentence += " to " + hostPhrase(draft);
  if (draft.portEnabled) sentence += " on port " + std::to_string(draft.port);
  if (draft.transport != RuleDraft::TransportChoice::any) {
    sentence += " over " + upperAscii(rawValue(draft.transport));
  }
  if (draft.expires) sentence += ", until " + dateText(draft.expiresAt);
  return sentence + ".";
}

std::string abbreviatedDateTimeText(Date date, std::string_view locale, std::string_view timeZone) {
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, localeNamed(locale)));
  if (!format) return iso8601Text(date);
  std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                          ? icu::TimeZone::detectHostTimeZone()
                                          : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                timeZone.data(), static_cast<std::int32_t>(timeZone.size())))));
  if (zone) format->adoptTimeZone(zone.release());
  icu::UnicodeString text;
  format->format(date.unixTime() * 1000.0, text);
  return utf8(text);
}

std::string scoreText(const SpecificityPips& pips) { return std::to_string(pips.score()) + " of 7"; }

OverlapSection overlapSection(bool draftEnabled, const std::vector<RuleContest>& contests,
                              const std::vector<FlowEvent>& events, const DesktopEntryIndex* entries) {
  OverlapSection section;
  if (!draftEnabled) {
    section.state = OverlapSection::State::off;
    section.caption = "This rule is off, so it does not compete.";
    return section;
  }
  if (contests.empty()) {
    section.state = OverlapSection::State::empty;
    section.caption = "No other active rule can match the same connections.";
    return section;
  }
  section.state = OverlapSection::State::list;
  for (std::size_t i = 0; i < contests.size() && i < overlapRowLimit; ++i) {
    const RuleContest& contest = contests[i];
    OverlapRow row;
    row.key = contest.rule.id.text();
    row.action = contest.rule.action;
    row.hostText = hostText(contest.rule);
    row.programText = programName(events, contest.rule.app, entries);
    row.score = contest.rule.specificity();
    row.beats = contest.beats;
    row.tag = contest.beats ? "beats" : "loses";
    row.tooltip = contest.reason;
    row.accessibilityLabel = std::string(contest.beats ? "Beats" : "Loses to") + " " +
                             std::string(verdictWord(contest.rule.action)) + " " + row.hostText + ", " + contest.reason;
    section.rows.push_back(std::move(row));
  }
  if (contests.size() > overlapRowLimit) {
    section.moreText = std::to_string(contests.size() - overlapRowLimit) + " more overlap.";
  }
  section.note = "When both match the same connection. Ties go Deny, then Allow, then Ask, then the older rule.";
  return section;
}

std::string expiryText(const Rule& rule, Date now, std::string_view locale) {
  if (!rule.expiresAt) return "Never";
  const double delta = *rule.expiresAt - now;
  const double size = std::fabs(delta);
  // The largest unit of which at least one whole fits, as relative dates are usually written.
  struct Unit {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  static constexpr Unit units[] = {{31536000, UDAT_REL_UNIT_YEAR}, {2592000, UDAT_REL_UNIT_MONTH},
                                   {604800, UDAT_REL_UNIT_WEEK},   {86400, UDAT_REL_UNIT_DAY},
                                   {3600, UDAT_REL_UNIT_HOUR},     {60, UDAT_REL_UNIT_MINUTE}};
  double amount = std::trunc(delta);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Unit& candidate : units) {
    if (size >= candidate.seconds) {
      amount = std::trunc(delta / candidate.seconds);
      unit = candidate.unit;
      break;
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(localeNamed(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
                                           status);
  std::string relative;
  if (U_SUCCESS(status)) {
    icu::UnicodeString text;
    formatter.formatNumeric(amount, unit, text, status);
    if (U_SUCCESS(status)) relative = utf8(text);
  }
  if (relative.empty()) relative = abbreviatedDateTimeText(*rule.expiresAt, locale);
  return rule.isExpired(now) ? "expired " + relative : relative;
}

std::map<Uuid, std::int64_t> ruleHitCounts(const std::vector<Rule>& rules, const std::vector<FlowEvent>& events,
                                           Verdict defaultVerdict, bool preferExactHost) {
  std::map<Uuid, std::int64_t> hits;
  if (rules.empty() || events.empty()) return hits;
  // One compiled set for the whole log.
  const RuleEngine engine(rules, defaultVerdict, preferExactHost);
  for (const FlowEvent& event : events) {
    const RuleDecision decision = engine.decide(event.app, event.remote, event.transport, event.date);
    if (decision.rule) ++hits[decision.rule->id];
  }
  return hits;
}

}  // namespace corvane
