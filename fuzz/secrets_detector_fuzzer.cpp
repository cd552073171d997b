// Feeds arbitrary bytes to the secrets scan, as one text and as header values and a request
// target, and masks what it finds. Traps when a reported value is not in the text it came from,
// fails the plausibility filter, or when a mask drops its bullets or masking breaks UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace {

namespace S = corvane::SecretsDetector;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check(const std::string& text, const std::vector<corvane::SecretFinding>& findings) {
  const bool wellFormed = corvane::isWellFormedUtf8(text);
  for (const corvane::SecretFinding& finding : findings) {
    require(!finding.value.empty());
    require(S::isPlausible(finding.value, finding.kind));
    if (wellFormed) require(text.find(finding.value) != std::string::npos);
    require(S::mask(finding.value, finding.kind).find(corvane::secretMask) != std::string::npos);
  }
  std::string masked = text;
  S::maskText(masked, findings);
  if (wellFormed) require(corvane::isWellFormedUtf8(masked));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(text, S::scan(text, corvane::SecretLocation::responseBody()));

  // The first line as a request target, the rest as header lines.
  const std::size_t lineEnd = text.find('\n');
  const std::string target = text.substr(0, lineEnd);
  const std::string query = S::queryText(target);
  check(query, S::scan(query, corvane::SecretLocation::query()));
  std::vector<corvane::HTTPHeader> headers;
  if (lineEnd != std::string::npos) {
    std::string_view rest = std::string_view(text).substr(lineEnd + 1);
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos)
        headers.push_back({std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  const auto found = S::scanHeaders(headers, true);
  for (const auto& header : headers)
    check(header.value, S::scan(header.value, corvane::SecretLocation::requestHeader(header.name)));
  std::string joined;
  for (const auto& header : headers) joined += header.value + "\n";
  check(joined, found);
  return 0;
}
