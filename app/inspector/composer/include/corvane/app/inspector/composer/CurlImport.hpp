#pragma once
// A pasted curl command turned into one Composer request, with the credential it carried kept
// apart: the words are read as a POSIX shell would quote them ('…', "…", $'…', backslashes and
// line continuations), the options curl knows are applied, and the rest ignored. It reads no
// file and runs nothing: "@file" arguments stay texts, and a "-F" path is only recorded.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerImport.hpp"
#include "corvane/app/inspector/composer/ComposerRequest.hpp"

namespace corvane::CurlImport {

struct Result {
  ComposerRequest request;
  // To keep under `request.auth.secretRef`; none when the command carried no credential.
  std::optional<std::string> secret;
  bool operator==(const Result&) const = default;
};

std::expected<Result, ComposerImportError> parse(std::string_view text);

std::expected<std::vector<std::string>, ComposerImportError> tokenize(std::string_view text);

// One "-F" ("name=@path;type=…", "name=<path", "name=value") or, literal, "--form-string" argument.
ComposerPart formPart(std::string_view argument, bool literal);

// One "--data-urlencode" argument: the text after the first "=" (all of it without one) encoded.
std::string encodeDataArgument(std::string_view argument);

}  // namespace corvane::CurlImport
