#pragma once
// A Postman Collection v2.1 file read into one Composer collection: folders at any depth become a
// flat list of folders named by their path ("Users / Admin"), requests keep their URL, query,
// headers, body and authentication, and every credential the auth blocks hold (bearer tokens,
// Basic passwords, API keys) comes back apart, keyed by each request's secret reference. Only a
// document without "info" or "item" is refused; everything below reads leniently.

#include <expected>
#include <map>
#include <span>
#include <string>

#include "corvane/app/inspector/composer/ComposerImport.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"

namespace corvane::PostmanImport {

struct Result {
  ComposerCollection collection;
  // Secret reference to credential.
  std::map<std::string, std::string> secrets;
  bool operator==(const Result&) const = default;
};

// Fails with invalidJSON or unknownFormat.
std::expected<Result, ComposerImportError> parse(std::span<const std::uint8_t> bytes);

}  // namespace corvane::PostmanImport
