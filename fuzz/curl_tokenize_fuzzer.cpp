// Feeds arbitrary text to the curl word reader, as a pasted command. Traps when it fails with any
// error but an open quote, when the words it reads do not come back the same once each is quoted
// again (as the Inspector's "Copy as curl" quotes them) and read a second time, or when a line
// continuation, or a CR before a line feed, changes the words of a command that ends in one.
// The reader drops every CR before a line feed first, quoted or not (a command pasted with
// Windows line ends), so a word that holds CR LF itself (from "\r\r\n", $'\r\n' or two quoted
// pieces) comes back with the LF alone; the round trip is checked for the other words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "composer_properties.hpp"
#include "corvane/app/inspector/composer/CurlImport.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

using corvane::ComposerImportError;
using corvane::fuzz::require;
namespace CurlImport = corvane::CurlImport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto words = CurlImport::tokenize(text);
  if (!words) {
    require(words.error() == ComposerImportError::unterminatedQuote, "the word reader fails only on an open quote");
    return 0;
  }
  std::string again;
  std::vector<std::string> kept;
  for (const std::string& word : *words) {
    if (word.find("\r\n") != std::string::npos) continue;
    again += corvane::InspectorFormat::shellQuoted(word) + " ";
    kept.push_back(word);
  }
  const auto reread = CurlImport::tokenize(again);
  require(reread.has_value() && *reread == kept, "quoted again, the words read back the same");

  // A word boundary at the end: a continuation there, with or without a CR, joins nothing.
  if (text.empty() || text.back() == ' ' || text.back() == '\t' || text.back() == '\n') {
    for (const std::string_view ending : {"\\\n", " \\\r\n", "\r\n"}) {
      const auto longer = CurlImport::tokenize(std::string(text) + std::string(ending));
      require(longer.has_value() && *longer == *words, "a trailing line continuation adds no word");
    }
  }
  return 0;
}
