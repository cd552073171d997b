#include "corvane/app/inspector/data/InspectorSetupLogic.hpp"

#include <unicode/utf8.h>

#include <unordered_set>

#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane::InspectorSetupLogic {
namespace {

bool standsFor(const AppMatcher& matcher, const AppIdentity& program) {
  if (const auto* s = matcher.as<AppMatcher::Signed>()) {
    return program.signingIdentifier == s->identifier &&
           (!s->teamIdentifier || program.teamIdentifier == s->teamIdentifier);
  }
  if (const auto* p = matcher.as<AppMatcher::Path>()) return program.path == p->path;
  if (const auto* prefix = matcher.as<AppMatcher::SignedPrefix>()) {
    return program.signingIdentifier && program.signingIdentifier->starts_with(prefix->prefix);
  }
  return true;
}

std::optional<std::uint16_t> port(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<Candidate> candidates(std::span<const AppMatcher> selection, std::span<const AppIdentity> observed) {
  std::vector<Candidate> result;
  std::unordered_set<AppMatcher> seen;
  for (const AppMatcher& matcher : selection) {
    if (!seen.insert(matcher).second) continue;
    Candidate candidate{matcher, std::nullopt};
    for (const AppIdentity& program : observed) {
      if (standsFor(matcher, program)) {
        candidate.identity = program;
        break;
      }
    }
    result.push_back(std::move(candidate));
  }
  for (const AppIdentity& program : observed) {
    AppMatcher matcher = programMatcher(program);
    if (!seen.insert(matcher).second) continue;
    result.push_back({std::move(matcher), program});
  }
  return result;
}

std::string subtitle(const AppMatcher& matcher) {
  if (const auto* s = matcher.as<AppMatcher::Signed>()) {
    return s->teamIdentifier ? s->identifier + ", team " + *s->teamIdentifier : s->identifier;
  }
  if (const auto* p = matcher.as<AppMatcher::Path>()) return p->path;
  if (const auto* prefix = matcher.as<AppMatcher::SignedPrefix>()) return prefix->prefix + "*";
  return "any app";
}

std::vector<std::uint16_t> ports(std::string_view text) {
  std::vector<std::uint16_t> found;
  const auto take = [&](std::string_view piece) {
    const std::optional<std::uint16_t> number = port(piece);
    if (!number || *number == 0) return;
    if (std::find(found.begin(), found.end(), *number) == found.end()) found.push_back(*number);
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t pieceStart = 0;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c == ',' || (c >= 0 && isUnicodeWhitespace(static_cast<char32_t>(c)))) {
      take(text.substr(static_cast<std::size_t>(pieceStart), static_cast<std::size_t>(start - pieceStart)));
      pieceStart = i;
    }
  }
  take(text.substr(static_cast<std::size_t>(pieceStart), static_cast<std::size_t>(length - pieceStart)));
  return found;
}

std::string portsText(std::span<const std::uint16_t> ports) {
  std::string text;
  for (const std::uint16_t number : ports) {
    if (!text.empty()) text += ", ";
    text += std::to_string(number);
  }
  return text;
}

}  // namespace corvane::InspectorSetupLogic
