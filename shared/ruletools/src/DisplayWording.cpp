#include "corvane/shared/ruletools/DisplayWording.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {

namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

std::string_view lastComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return path;
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return path;
}

// The component without its extension; a dot in front names a hidden file and stays.
std::string_view withoutExtension(std::string_view component) {
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return component;
  return component.substr(0, dot);
}

std::string_view actionWord(Verdict action) {
  switch (action) {
    case Verdict::allow: return "Allow";
    case Verdict::deny: return "Deny";
    case Verdict::ask: return "Ask";
  }
  return "Ask";
}

}  // namespace

std::optional<std::string> desktopEntryPath(std::string_view path, const DesktopEntryIndex* entries) {
  if (entries) {
    if (const DesktopEntry* entry = entries->entryFor(path)) return entry->file.string();
  }
  return std::nullopt;
}

std::string nameWithoutExtension(std::string_view path) { return std::string(withoutExtension(lastComponent(path))); }

std::string displayNameFromPath(const AppIdentity& app, const DesktopEntryIndex* entries) {
  if (entries) {
    if (const DesktopEntry* entry = entries->entryFor(app.path)) return escapedForDisplay(entry->name);
  }
  return escapedForDisplay(nameWithoutExtension(app.path));
}

std::string displayPath(std::string_view path) { return escapedForDisplay(path); }

std::string displayName(const AppMatcher& matcher) {
  if (const auto* signedBy = matcher.as<AppMatcher::Signed>()) {
    std::string_view rest = signedBy->identifier;
    while (rest.ends_with('.')) rest.remove_suffix(1);
    if (rest.empty()) return escapedForDisplay(signedBy->identifier);
    if (const std::size_t dot = rest.rfind('.'); dot != std::string_view::npos) rest.remove_prefix(dot + 1);
    return escapedForDisplay(rest);
  }
  if (const auto* path = matcher.as<AppMatcher::Path>()) return escapedForDisplay(nameWithoutExtension(path->path));
  if (const auto* prefix = matcher.as<AppMatcher::SignedPrefix>()) return escapedForDisplay(prefix->prefix + "*");
  return "Any app";
}

std::string detailText(const AppMatcher& matcher) {
  if (const auto* signedBy = matcher.as<AppMatcher::Signed>()) {
    if (!signedBy->teamIdentifier) return escapedForDisplay(signedBy->identifier);
    return escapedForDisplay(signedBy->identifier + ", team " + *signedBy->teamIdentifier);
  }
  if (const auto* path = matcher.as<AppMatcher::Path>()) return escapedForDisplay(path->path);
  if (const auto* prefix = matcher.as<AppMatcher::SignedPrefix>()) {
    return "Signed identifier starts with " + escapedForDisplay(prefix->prefix);
  }
  return "Any application, signed or not";
}

std::string_view transportWord(TransportProtocol transport) {
  switch (transport) {
    case TransportProtocol::tcp: return "TCP";
    case TransportProtocol::udp: return "UDP";
    case TransportProtocol::other: return "Other";
  }
  return "Other";
}

std::string summaryLine(const Rule& rule) {
  std::string line(actionWord(rule.action));
  line += ' ';
  line += displayName(rule.app);
  if (rule.host) line += ' ' + rule.host->description();
  if (rule.port) line += " port " + std::to_string(*rule.port);
  if (rule.transport) {
    line += ' ';
    line += transportWord(*rule.transport);
  }
  return line;
}

std::string relativeAgeText(Date date, Date now) {
  const double elapsed = now - date;
  // Written so that a NaN age also reads "now".
  if (!(elapsed >= 5)) return "now";
  const auto whole = [](double value) { return std::to_string(static_cast<long long>(std::trunc(value))); };
  if (elapsed < 60) return whole(elapsed) + "s ago";
  if (elapsed < 3600) return whole(elapsed / 60) + "m ago";
  if (elapsed < 86400) return whole(elapsed / 3600) + "h ago";
  return abbreviatedDateText(date);
}

std::string abbreviatedDateText(Date date, std::string_view locale, std::string_view timeZone) {
  const icu::Locale chosen =
      locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(std::string(locale).c_str());
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, chosen));
  if (!format) return iso8601Text(date).substr(0, 10);
  std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                          ? icu::TimeZone::detectHostTimeZone()
                                          : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                                timeZone.data(), static_cast<std::int32_t>(timeZone.size())))));
  if (zone) format->adoptTimeZone(zone.release());
  icu::UnicodeString text;
  format->format(date.unixTime() * 1000.0, text);
  std::string result;
  text.toUTF8String(result);
  return result;
}

}  // namespace corvane
