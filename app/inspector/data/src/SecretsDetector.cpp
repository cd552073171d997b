#include "corvane/app/inspector/data/SecretsDetector.hpp"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "corvane/app/inspector/data/PercentDecoding.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

struct KindTexts {
  SecretKind kind;
  std::string_view name;
  std::string_view label;
  std::string_view phrase;
};

constexpr std::array<KindTexts, 10> kindTexts{{
    {SecretKind::anthropicKey, "anthropicKey", "Anthropic key", "an Anthropic key"},
    {SecretKind::openAIKey, "openAIKey", "OpenAI key", "an OpenAI key"},
    {SecretKind::githubToken, "githubToken", "GitHub token", "a GitHub token"},
    {SecretKind::awsAccessKey, "awsAccessKey", "AWS access key", "an AWS access key"},
    {SecretKind::stripeKey, "stripeKey", "Stripe key", "a Stripe secret key"},
    {SecretKind::slackToken, "slackToken", "Slack token", "a Slack token"},
    {SecretKind::privateKey, "privateKey", "Private key", "a private key"},
    {SecretKind::jwt, "jwt", "JWT", "a JWT"},
    {SecretKind::bearerToken, "bearerToken", "Bearer token", "a bearer token"},
    {SecretKind::envSecret, "envSecret", ".env secret", "a secret in .env style"},
}};

const KindTexts& textsOf(SecretKind kind) { return kindTexts[static_cast<std::size_t>(kind)]; }

// A match may start only after a character that cannot belong to a word, or right after an
// escaped line break or tab, as keys sit inside JSON strings and logs.
constexpr std::string_view startRule = R"((?:(?<=\\[nrt])|(?<![A-Za-z0-9_])))";

struct PatternSource {
  SecretKind kind;
  bool startRuled;
  std::string_view body;
  int group;
  int nameGroup;  // 0: none
};

// Evaluated in this order; an earlier pattern wins where matches overlap.
constexpr std::array<PatternSource, 10> patternSources{{
    {SecretKind::privateKey, false,
     R"(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----[\s\S]{16,}?-----END (?:[A-Z0-9]+ )*PRIVATE KEY(?: BLOCK)?-----)",
     0, 0},
    {SecretKind::anthropicKey, true, R"(sk-ant-[a-z0-9]{2,8}-[A-Za-z0-9_\-]{20,})", 0, 0},
    {SecretKind::openAIKey, true, R"(sk-(?:proj-|svcacct-|admin-)?[A-Za-z0-9_\-]{20,})", 0, 0},
    {SecretKind::githubToken, true, R"((?:gh[pousr]_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{50,}))", 0, 0},
    {SecretKind::awsAccessKey, true, R"((?:AKIA|ASIA|ABIA|ACCA)[A-Z0-9]{16}\b)", 0, 0},
    {SecretKind::stripeKey, true, R"((?:sk_live_|rk_live_)[A-Za-z0-9]{20,})", 0, 0},
    {SecretKind::slackToken, true, R"(xox[bpaers]-(?:[A-Za-z0-9]+-){1,4}[A-Za-z0-9]{8,})", 0, 0},
    {SecretKind::jwt, true, R"(eyJ[A-Za-z0-9_\-]{8,}\.eyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})", 0, 0},
    {SecretKind::bearerToken, false, R"((?i)\bbearer\s+([A-Za-z0-9_\-\.~\+/=]{16,}))", 1, 0},
    {SecretKind::envSecret, true,
     R"(([A-Z][A-Z0-9_]*(?:SECRET|TOKEN|PASSWORD|PASSWD|KEY)[A-Z0-9_]*)[ \t]*=[ \t]*\\?["']?([^\s"'#\\,;]{8,}))", 2, 1},
}};

// Literals of which every match of a pattern holds at least one, so a text without any of them
// skips that pattern's pass (and, holding none at all, its conversion for the engine).
struct Anchors {
  std::array<std::string_view, 6> any;
  bool caseBlind = false;
  // A further literal every match holds.
  std::string_view also;
};

constexpr std::array<Anchors, 10> patternAnchors{{
    {{"PRIVATE KEY"}, false, "-----BEGIN "},
    {{"sk-ant-"}, false, {}},
    {{"sk-"}, false, {}},
    {{"ghp_", "gho_", "ghu_", "ghs_", "ghr_", "github_pat_"}, false, {}},
    {{"AKIA", "ASIA", "ABIA", "ACCA"}, false, {}},
    {{"sk_live_", "rk_live_"}, false, {}},
    {{"xox"}, false, {}},
    {{"eyJ"}, false, {}},
    {{"bearer"}, true, {}},
    {{"SECRET", "TOKEN", "PASSWORD", "PASSWD", "KEY"}, false, "="},
}};

// Which patterns' anchors a text holds, in one pass over it: each byte is looked up among the
// literals' first bytes, and only those literals are compared there, so a long body costs one
// read, not one search per literal.
std::array<bool, patternAnchors.size()> anchoredPatterns(std::string_view text) {
  struct Literal {
    std::string_view text;
    bool caseBlind;
  };
  struct Index {
    std::vector<Literal> literals;
    std::array<std::uint32_t, 256> byFirst{};
  };
  static const Index index = [] {
    Index made;
    for (const Anchors& anchors : patternAnchors) {
      for (const std::string_view literal : anchors.any) {
        if (!literal.empty()) made.literals.push_back({literal, anchors.caseBlind});
      }
      if (!anchors.also.empty()) made.literals.push_back({anchors.also, false});
    }
    for (std::size_t i = 0; i < made.literals.size(); ++i) {
      const auto first = static_cast<unsigned char>(made.literals[i].text.front());
      made.byFirst[first] |= 1U << i;
      if (made.literals[i].caseBlind) made.byFirst[static_cast<unsigned char>(first - 'a' + 'A')] |= 1U << i;
    }
    return made;
  }();
  static_assert(sizeof(std::uint32_t) * 8 >= 26);
  const std::uint32_t all = index.literals.size() >= 32 ? ~0U : (1U << index.literals.size()) - 1;
  std::uint32_t found = 0;
  for (std::size_t at = 0; at < text.size() && found != all; ++at) {
    std::uint32_t maybe = index.byFirst[static_cast<unsigned char>(text[at])] & ~found;
    while (maybe != 0) {
      const int i = std::countr_zero(maybe);
      maybe &= maybe - 1;
      const Literal& literal = index.literals[static_cast<std::size_t>(i)];
      if (text.size() - at < literal.text.size()) continue;
      std::size_t k = 1;
      if (literal.caseBlind) {
        while (k < literal.text.size() && asciiLower(text[at + k]) == literal.text[k]) ++k;
      } else {
        while (k < literal.text.size() && text[at + k] == literal.text[k]) ++k;
      }
      if (k == literal.text.size()) found |= 1U << i;
    }
  }
  std::array<bool, patternAnchors.size()> candidates{};
  std::size_t next = 0;
  for (std::size_t p = 0; p < patternAnchors.size(); ++p) {
    const Anchors& anchors = patternAnchors[p];
    bool any = false;
    for (const std::string_view literal : anchors.any) {
      if (literal.empty()) continue;
      any = any || (found >> next & 1U) != 0;
      ++next;
    }
    bool also = true;
    if (!anchors.also.empty()) {
      also = (found >> next & 1U) != 0;
      ++next;
    }
    candidates[p] = any && also;
  }
  return candidates;
}

struct Pattern {
  SecretKind kind;
  std::unique_ptr<icu::RegexPattern> regex;
  int group;
  int nameGroup;
};

// Compiled once; RegexPattern is immutable after compiling and shared by every scan.
const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> table = [] {
    std::vector<Pattern> out;
    for (const PatternSource& source : patternSources) {
      std::string text = source.startRuled ? std::string(startRule) : std::string();
      text += source.body;
      UErrorCode status = U_ZERO_ERROR;
      UParseError parseError{};
      std::unique_ptr<icu::RegexPattern> regex(
          icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(text), 0, parseError, status));
      // The patterns are constants: one that does not compile is a bug, never outside input.
      if (U_FAILURE(status) || !regex) std::abort();
      out.push_back({source.kind, std::move(regex), source.group, source.nameGroup});
    }
    return out;
  }();
  return table;
}

constexpr std::array<std::string_view, 8> skipped{"content-type", "content-length",  "date",       "etag",
                                                  "accept",       "accept-encoding", "user-agent", "host"};
constexpr std::array<std::string_view, 9> credential{"x-api-key",      "api-key",       "x-auth-token",
                                                     "x-access-token", "private-token", "x-goog-api-key",
                                                     "authorization",  "cookie",        "set-cookie"};
constexpr std::array<std::string_view, 3> authorization{"authorization", "x-api-key", "api-key"};

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return false;
  std::string out;
  std::size_t from = 0;
  bool changed = false;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out += with;
    from = at + what.size();
    changed = true;
  }
  if (!changed) return false;
  out.append(text, from);
  text = std::move(out);
  return true;
}

// Longest value first, so that a value containing another is masked whole.
std::vector<const SecretFinding*> longestFirst(std::span<const SecretFinding> findings) {
  std::vector<const SecretFinding*> ordered;
  ordered.reserve(findings.size());
  for (const SecretFinding& finding : findings) ordered.push_back(&finding);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const SecretFinding* a, const SecretFinding* b) { return a->value.size() > b->value.size(); });
  return ordered;
}

bool maskOrdered(std::string& text, std::span<const SecretFinding* const> ordered) {
  bool changed = false;
  for (const SecretFinding* finding : ordered)
    changed = replaceAll(text, finding->value, SecretsDetector::mask(finding->value, finding->kind)) || changed;
  return changed;
}

}  // namespace

std::string_view text(SecretKind kind) { return textsOf(kind).name; }

std::optional<SecretKind> parseSecretKind(std::string_view text) {
  for (const KindTexts& texts : kindTexts) {
    if (texts.name == text) return texts.kind;
  }
  return std::nullopt;
}

std::string_view label(SecretKind kind) { return textsOf(kind).label; }
std::string_view phrase(SecretKind kind) { return textsOf(kind).phrase; }

bool SecretLocation::isRequestSide() const {
  return kind == Case::requestHeader || kind == Case::requestBody || kind == Case::query;
}

std::string SecretFinding::summary() const {
  std::string out;
  switch (location.kind) {
    case SecretLocation::Case::requestHeader: out = location.header; break;
    case SecretLocation::Case::requestBody: out = "The request body"; break;
    case SecretLocation::Case::responseHeader: out = "response header " + location.header; break;
    case SecretLocation::Case::responseBody: out = "The response body"; break;
    case SecretLocation::Case::query: out = "The query string"; break;
  }
  out += " carries ";
  if (kind == SecretKind::envSecret && name) {
    out += *name;
  } else {
    out += phrase(kind);
  }
  out += '.';
  return out;
}

namespace SecretsDetector {

std::span<const std::string_view> skippedHeaders() { return skipped; }
std::span<const std::string_view> credentialHeaders() { return credential; }
std::span<const std::string_view> authorizationHeaders() { return authorization; }

namespace {

// The host names of `setting` in lower case, else the provider's own.
std::vector<std::string> hostsSetting(const char* setting, std::string_view fallback) {
  std::vector<std::string> out;
  if (const char* text = std::getenv(setting)) {
    std::string_view rest(text);
    while (!rest.empty()) {
      const std::size_t start = rest.find_first_not_of(" \t\n");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const std::size_t end = rest.find_first_of(" \t\n");
      out.push_back(asciiLowercased(rest.substr(0, end)));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
  }
  if (out.empty()) out.emplace_back(fallback);
  return out;
}

}  // namespace

std::vector<std::string> providerHosts(SecretKind kind) {
  if (kind == SecretKind::anthropicKey) return hostsSetting("CORVANE_AGENT_ANTHROPIC_HOSTS", "api.anthropic.com");
  if (kind == SecretKind::openAIKey) return hostsSetting("CORVANE_AGENT_OPENAI_HOSTS", "api.openai.com");
  return {};
}

bool isPlausible(std::string_view value, SecretKind kind) {
  const std::string lower = asciiLowercased(value);
  static constexpr std::array<std::string_view, 10> markers{"xxxx",     "your", "example", "placeholder", "redacted",
                                                            "changeme", "<",    "${",      "****",        "\u2022"};
  for (std::string_view marker : markers) {
    if (lower.find(marker) != std::string::npos) return false;
  }
  const icu::UnicodeString wide =
      icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
  std::unordered_set<UChar32> distinct;
  bool digit = false;
  bool letter = false;
  int32_t length = 0;
  for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1)) {
    const UChar32 c = wide.char32At(i);
    distinct.insert(c);
    digit = digit || u_isdigit(c);
    letter = letter || u_isalpha(c);
    ++length;
  }
  if (distinct.size() < 6) return false;
  if (kind == SecretKind::bearerToken || kind == SecretKind::envSecret) return (digit && letter) || length >= 24;
  return true;
}

std::vector<SecretFinding> scan(std::string_view text, const SecretLocation& location) {
  std::vector<SecretFinding> out;
  if (text.empty()) return out;
  const std::array<bool, patternAnchors.size()> candidates = anchoredPatterns(text);
  if (std::none_of(candidates.begin(), candidates.end(), [](bool candidate) { return candidate; })) return out;
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(std::min<std::size_t>(text.size(), 0x7fffffff))));
  if (text.size() > scanLimit) {
    // The first scanLimit characters, never half of a surrogate pair.
    const int32_t end = wide.moveIndex32(0, static_cast<int32_t>(scanLimit));
    wide.truncate(end);
  }
  std::vector<std::pair<int32_t, int32_t>> taken;
  const std::vector<Pattern>& table = patterns();
  for (std::size_t index = 0; index < table.size(); ++index) {
    if (!candidates[index]) continue;
    const Pattern& pattern = table[index];
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.regex->matcher(wide, status));
    if (U_FAILURE(status) || !matcher) continue;
    while (matcher->find(status) && U_SUCCESS(status)) {
      const int32_t start = matcher->start(pattern.group, status);
      const int32_t end = matcher->end(pattern.group, status);
      if (U_FAILURE(status) || start < 0 || end < start) {
        status = U_ZERO_ERROR;
        continue;
      }
      const bool overlaps = std::any_of(taken.begin(), taken.end(),
                                        [&](const auto& range) { return start < range.second && range.first < end; });
      if (overlaps) continue;
      const std::string value = utf8(wide.tempSubStringBetween(start, end));
      if (!isPlausible(value, pattern.kind)) continue;
      std::optional<std::string> name;
      if (pattern.nameGroup > 0) {
        const int32_t nameStart = matcher->start(pattern.nameGroup, status);
        const int32_t nameEnd = matcher->end(pattern.nameGroup, status);
        if (U_SUCCESS(status) && nameStart >= 0 && nameEnd >= nameStart) {
          name = utf8(wide.tempSubStringBetween(nameStart, nameEnd));
        }
        status = U_ZERO_ERROR;
      }
      taken.emplace_back(start, end);
      out.push_back({pattern.kind, location, value, std::move(name)});
    }
  }
  std::unordered_set<std::string> seen;
  std::vector<SecretFinding> unique;
  unique.reserve(out.size());
  for (SecretFinding& finding : out) {
    if (seen.insert(finding.value).second) unique.push_back(std::move(finding));
  }
  return unique;
}

std::vector<SecretFinding> scanHeaders(std::span<const HTTPHeader> headers, bool request) {
  std::vector<SecretFinding> out;
  for (const HTTPHeader& header : headers) {
    const std::string lower = asciiLowercased(header.name);
    if (listed(skipped, lower)) continue;
    const SecretLocation location =
        request ? SecretLocation::requestHeader(header.name) : SecretLocation::responseHeader(header.name);
    std::vector<SecretFinding> found = scan(header.value, location);
    if (found.empty() && listed(credential, lower)) {
      const std::string_view value = trimmed(header.value);
      const icu::UnicodeString wide =
          icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
      if (wide.countChar32() >= 16 && isPlausible(value, SecretKind::envSecret)) {
        found.push_back({SecretKind::bearerToken, location, std::string(value), std::nullopt});
      }
    }
    for (SecretFinding& finding : found) out.push_back(std::move(finding));
  }
  return out;
}

std::string queryText(std::string_view target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return {};
  std::string query = percentDecoded(target.substr(mark + 1)).value_or(std::string());
  std::replace(query.begin(), query.end(), '&', '\n');
  return query;
}

bool maskText(std::string& text, std::span<const SecretFinding> findings) {
  return maskOrdered(text, longestFirst(findings));
}

std::string mask(std::string_view value, SecretKind kind) {
  const std::string bullets(secretMask);
  if (kind == SecretKind::privateKey) {
    const std::size_t beginEnd = value.size() > 5 ? value.find("-----", 5) : std::string_view::npos;
    const std::size_t endLine = value.rfind("-----END");
    if (beginEnd != std::string_view::npos && endLine != std::string_view::npos && endLine >= beginEnd + 5) {
      return std::string(value.substr(0, beginEnd + 5)) + bullets + std::string(value.substr(endLine));
    }
    return bullets;
  }
  if (kind == SecretKind::jwt) return "eyJ" + bullets;
  static constexpr std::array<std::string_view, 24> prefixes{"sk-ant-api03-", "sk-ant-oat01-", "sk-ant-admin01-",
                                                             "sk-proj-",      "sk-svcacct-",   "sk-admin-",
                                                             "github_pat_",   "ghp_",          "gho_",
                                                             "ghu_",          "ghs_",          "ghr_",
                                                             "sk_live_",      "rk_live_",      "xoxb-",
                                                             "xoxp-",         "xoxa-",         "xoxe-",
                                                             "xoxr-",         "xoxs-",         "AKIA",
                                                             "ASIA",          "ABIA",          "ACCA"};
  for (std::string_view prefix : prefixes) {
    if (value.starts_with(prefix)) return std::string(prefix) + bullets;
  }
  if (value.starts_with("sk-ant-")) {
    if (const std::size_t hyphen = value.find('-', 7); hyphen != std::string_view::npos) {
      return std::string(value.substr(0, hyphen + 1)) + bullets;
    }
  }
  if (value.starts_with("sk-")) return "sk-" + bullets;
  return bullets;
}

bool isExpected(const SecretFinding& finding, std::string_view host) {
  if (finding.location.kind != SecretLocation::Case::requestHeader) return false;
  if (!listed(authorization, asciiLowercased(finding.location.header))) return false;
  const std::string lowerHost = asciiLowercased(host);
  const auto among = [&](SecretKind provider) {
    const std::vector<std::string> hosts = providerHosts(provider);
    return std::ranges::find(hosts, lowerHost) != hosts.end();
  };
  if (finding.kind == SecretKind::bearerToken) return among(SecretKind::anthropicKey) || among(SecretKind::openAIKey);
  return among(finding.kind);
}

}  // namespace SecretsDetector

}  // namespace corvane
