#pragma once
// One prepared request written as a short program that sends it: a curl command, JavaScript with
// fetch, Python with requests, Swift with URLSession or Go with net/http. The secret is never in
// the code: where the export input holds the secret placeholder the code reads an environment
// variable, and a Basic marker makes the code compute the Authorization value itself. Every text
// of the request is written as an escaped literal of the target language, so no captured or typed
// text can end a quote, a line or a command early.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane::CodeExport {

enum class Language { curl, javascript, python, swift, go };

std::string_view rawValue(Language language);
std::optional<Language> languageNamed(std::string_view text);
std::span<const Language> allLanguages();

// U+E000 "secret" U+E000: where the secret stands in an export input.
inline constexpr std::string_view secretPlaceholder = "\xEE\x80\x80secret\xEE\x80\x80";
// U+E000 "basic" U+E000 at the start of a header value, followed by the user name.
inline constexpr std::string_view basicAuthMarker =
    "\xEE\x80\x80"
    "basic\xEE\x80\x80";

struct Input {
  PreparedRequest request;
  // The environment variable holding the secret; "SECRET" when none is named.
  std::optional<std::string> secretVariable;
  bool operator==(const Input&) const = default;
};

struct BodyForm {
  enum class Kind { none, text, binary, multipart };
  Kind kind = Kind::none;
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::vector<PreparedPart> parts;
};

// What the code export sheet renders for a draft, or none when the draft cannot be prepared (a
// gRPC request). With keepVariables every reference, "$" ones too, comes out as "{{name}}" and is
// not missing, and the secret becomes "{{token}}", "{{password}}" or "{{apiKey}}" (missing unless
// the request uses that name itself); with includeSecret (or without authentication) both
// are resolved for real; otherwise the secret is the placeholder, a Basic header becomes the
// marker and the user name, and the variable is named after the kind ("TOKEN", "PASSWORD",
// "API_KEY") when a header holds either.
std::optional<Input> exportInput(const ComposerRequest& draft, const VariableResolver& variables,
                                 const ComposerSecrets& secrets, bool keepVariables, bool includeSecret);

BodyForm bodyForm(const PreparedRequest& request);
// The headers written: all but Content-Length, Host and Connection, and Content-Type for multipart.
std::vector<HTTPHeader> exportHeaders(const PreparedRequest& request);

// The code, lines separated by line feeds, no line break at the end.
std::string render(const Input& input, Language language, bool followRedirects);

// "The secret is not in this code. Set TOKEN in the environment; the code reads $TOKEN."
std::string secretNote(std::string_view variable, Language language);
// The expression that reads an environment variable in the language.
std::string environmentRead(std::string_view variable, Language language);
// "{{name}}": what a kept variable resolves to.
std::string keptVariable(std::string_view name);

// The literal of a text in the language.
std::string literal(std::string_view text, Language language);

// Later ":=" of Go lines that declare no new name become "=".
std::vector<std::string> fixShortDeclarations(std::vector<std::string> lines);

}  // namespace corvane::CodeExport
