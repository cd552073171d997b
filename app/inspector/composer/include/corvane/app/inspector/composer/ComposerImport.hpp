#pragma once
// What the curl, Postman and capture importers share: their errors, and the helpers that take
// credentials out of header rows, read a URL-encoded form body and name an imported request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"

namespace corvane {

enum class ComposerImportError { notCurl, unterminatedQuote, noURL, unknownFormat, invalidJSON };

// "The text does not start with curl.", "A quote in the command is not closed.", ...
std::string_view description(ComposerImportError error);

// Takes a "Bearer" or decodable "Basic" Authorization header into `auth` and `secret`; false,
// and nothing changed, for any other header.
bool parseAuthorization(const ComposerPair& header, ComposerAuth& auth, std::optional<std::string>& secret);

// Removes every Authorization header `parseAuthorization` takes, applying each in order; the
// secret of the last one taken, or none.
std::optional<std::string> headersToPairs(std::vector<ComposerPair>& headers, ComposerAuth& auth);

// The rows of a URL-encoded form body; none for an empty text or a piece without "=".
std::optional<std::vector<ComposerPair>> formBodyToPairs(std::string_view body);

// The host of a URL that parses (RFC 3986) and has one.
std::optional<std::string> urlHost(std::string_view url);

// Removes every Content-Type row whose lower-cased value begins with `lowerPrefix` ("" for all).
void removeContentTypes(std::vector<ComposerPair>& headers, std::string_view lowerPrefix);

// "GET example.com/users": the method, the host and the decoded path ("/" when empty); the
// whole URL text after the method when it has no host.
std::string requestName(std::string_view method, std::string_view url);

}  // namespace corvane
