#include "corvane/app/inspector/views/InspectorStatusTexts.hpp"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "corvane/shared/records/ExclusionEntry.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane::InspectorStatusTexts {
namespace {

bool usable(const CAStatus& status) {
  return status.state == CAStatus::State::ready || status.state == CAStatus::State::renewSoon;
}

std::string plainJoin(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (index > 0) joined += index + 1 == names.size() ? (names.size() > 2 ? ", and " : " and ") : ", ";
    joined += names[index];
  }
  return joined;
}

}  // namespace

std::string headline(bool active, std::size_t appCount) {
  if (!active) return "Off";
  return "Capturing " + std::to_string(appCount) + (appCount == 1 ? " app" : " apps");
}

std::string joinedNames(const std::vector<std::string>& names, const std::string& locale) {
  if (names.empty()) return {};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(where, status));
  if (U_FAILURE(status) || !formatter) return plainJoin(names);
  std::vector<icu::UnicodeString> items;
  items.reserve(names.size());
  for (const std::string& name : names) items.push_back(icu::UnicodeString::fromUTF8(name));
  icu::UnicodeString joined;
  formatter->format(items.data(), static_cast<int32_t>(items.size()), joined, status);
  if (U_FAILURE(status)) return plainJoin(names);
  std::string text;
  joined.toUTF8String(text);
  return text;
}

std::string summary(const std::vector<std::string>& names, bool active, const std::string& locale) {
  if (names.empty()) return "Pick the apps to watch to start.";
  const std::string joined = joinedNames(names, locale);
  if (active) return joined;
  return "Set up for " + joined + ". Nothing is captured.";
}

std::string httpsFact(bool decryptTLS) {
  return decryptTLS ? "Decrypted with the Corvane CA" : "Sealed, only server name and size";
}

std::string certificateFact(const std::optional<CAStatus>& ca) {
  if (!ca) return "Corvane CA state unknown";
  switch (ca->state) {
    case CAStatus::State::missing:
    case CAStatus::State::keyMissing: return "Corvane CA missing";
    case CAStatus::State::expired: return "Corvane CA expired";
    case CAStatus::State::ready:
    case CAStatus::State::renewSoon: break;
  }
  return ca->isTrusted == true ? "Corvane CA trusted" : "Corvane CA not trusted, HTTPS stays sealed";
}

std::string neverOpenedFact(const InspectorSettings& settings) {
  const std::size_t added = settings.userExclusions.size();
  if (settings.unsecure) return "UNSECURE, built in exclusions off; " + std::to_string(added) + " added by you";
  const std::size_t servers =
      ExclusionEntry::withUserPatterns(settings.userExclusions, ExclusionEntry::builtIn()).size();
  return std::to_string(servers) + " servers, " + std::to_string(added) + " added by you";
}

bool isTrusted(const std::optional<CAStatus>& ca) { return ca && ca->isTrusted == true; }

std::string statusLine(const std::optional<CAStatus>& ca, const std::string& locale, const std::string& timeZone) {
  if (!ca) return "Asking the filter...";
  if (!usable(*ca)) return certificateFact(ca);
  std::string line = certificateFact(ca);
  if (ca->notAfter) line += ", valid until " + abbreviatedDateText(*ca->notAfter, locale, timeZone);
  return line;
}

std::string certificateName(const std::optional<CAStatus>& ca) {
  if (ca && ca->commonName && !ca->commonName->empty()) return *ca->commonName;
  return "Corvane Inspector CA";
}

std::string decryptHint(bool decrypt, bool trusted) {
  if (!decrypt) return "Off: HTTPS passes through sealed and the table shows only the server name and size.";
  if (trusted) return "HTTPS from the watched apps is decrypted and shown in full.";
  return "The certificate is not trusted yet, so apps will refuse decrypted connections until it is.";
}

std::string pemText(std::span<const std::uint8_t> der) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  base64.reserve((der.size() + 2) / 3 * 4);
  for (std::size_t index = 0; index < der.size(); index += 3) {
    const std::uint32_t a = der[index];
    const std::uint32_t b = index + 1 < der.size() ? der[index + 1] : 0;
    const std::uint32_t c = index + 2 < der.size() ? der[index + 2] : 0;
    const std::uint32_t triple = (a << 16) | (b << 8) | c;
    base64 += alphabet[(triple >> 18) & 63];
    base64 += alphabet[(triple >> 12) & 63];
    base64 += index + 1 < der.size() ? alphabet[(triple >> 6) & 63] : '=';
    base64 += index + 2 < der.size() ? alphabet[triple & 63] : '=';
  }
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t start = 0; start < base64.size(); start += 64) {
    pem += base64.substr(start, 64);
    pem += '\n';
  }
  pem += "-----END CERTIFICATE-----\n";
  return pem;
}

}  // namespace corvane::InspectorStatusTexts
