// Feeds arbitrary text to the curl importer, as a pasted command. Traps when it fails otherwise
// than the word reader says (an open quote exactly when the words cannot be read; not curl exactly
// when the first word is not curl), or when a request it makes breaks an importer's promises: it
// reads back equal from its JSON form, keeps no Authorization row it could take, prepares, and
// hands its credential back unchanged in the header preparation writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "composer_properties.hpp"
#include "corvane/app/inspector/composer/CurlImport.hpp"

using Error = corvane::ComposerImportError;
using corvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto imported = corvane::CurlImport::parse(text);
  const auto words = corvane::CurlImport::tokenize(text);
  if (!words) {
    require(!imported && imported.error() == Error::unterminatedQuote,
            "a command whose words cannot be read fails on its open quote");
    return 0;
  }
  const bool isCurl = !words->empty() && ((*words)[0] == "curl" || (*words)[0].ends_with("/curl"));
  if (!imported) {
    require(imported.error() == (isCurl ? Error::noURL : Error::notCurl),
            "a readable command fails only for not being curl or having no URL");
    return 0;
  }
  require(isCurl, "only a curl command imports");

  const corvane::ComposerRequest& request = imported->request;
  require(!imported->secret || request.auth.kind != corvane::ComposerAuthKind::none,
          "a credential handed back apart belongs to the request's authentication");
  corvane::fuzz::requireSurvivesJSON(request);
  corvane::fuzz::requireNoCredentialRows(request);
  corvane::fuzz::requirePrepares(request, imported->secret);
  return 0;
}
