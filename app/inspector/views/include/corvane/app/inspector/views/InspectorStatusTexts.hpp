#pragma once
// The words the Inspector's status panel and the set-up sheet's certificate step show for the
// Inspector settings and the root authority's state. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/shared/inspector/CAStatus.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane::InspectorStatusTexts {

// "Capturing 1 app", "Capturing 2 apps", "Off".
std::string headline(bool active, std::size_t appCount);
// The names joined by the locale's list form ("curl, Firefox, and wget" in English); an empty
// locale means the user's.
std::string joinedNames(const std::vector<std::string>& names, const std::string& locale = {});
// The headline's second line from the watched programs' names.
std::string summary(const std::vector<std::string>& names, bool active, const std::string& locale = {});
std::string httpsFact(bool decryptTLS);
// The "Certificate" fact of the panel.
std::string certificateFact(const std::optional<CAStatus>& ca);
// The "Never opened" fact.
std::string neverOpenedFact(const InspectorSettings& settings);

// The authority counts as trusted only when a status says so.
bool isTrusted(const std::optional<CAStatus>& ca);
// The certificate step's status line, with ", valid until <date>" for a usable authority that
// has an end date (`locale` and `timeZone` empty: the user's).
std::string statusLine(const std::optional<CAStatus>& ca, const std::string& locale = {},
                       const std::string& timeZone = {});
// "Corvane Inspector CA" without a name.
std::string certificateName(const std::optional<CAStatus>& ca);
// The hint below the "Decrypt HTTPS" switch.
std::string decryptHint(bool decrypt, bool trusted);
// The PEM text of a DER certificate: 64 Base64 characters a line, every line ended by a line feed.
std::string pemText(std::span<const std::uint8_t> der);

}  // namespace corvane::InspectorStatusTexts
