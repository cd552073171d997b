// Feeds arbitrary bytes to the Postman Collection v2.1 importer, as an opened file. Traps when it
// fails otherwise than the document says (not JSON or no object: invalid JSON; an object without
// "info" or a list of "item" objects: unknown format), or when a collection it reads breaks its
// promises: it reads back equal from its JSON form, keeps no empty folder, gives every request a
// secret reference of its own and keys every credential by the reference of a request with
// authentication, and every request keeps an importer's promises (it prepares, with and without
// the collection's variables, and hands its credential back unchanged in the header preparation
// writes).

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "composer_properties.hpp"
#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/PostmanImport.hpp"

using corvane::ComposerAuthKind;
using corvane::ComposerCollection;
using corvane::ComposerImportError;
using corvane::ComposerRequest;
using corvane::fuzz::require;
namespace json = corvane::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto result = corvane::PostmanImport::parse(bytes);
  if (!result) {
    const auto document = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool object = document && document->is_object();
    require(result.error() == (object ? ComposerImportError::unknownFormat : ComposerImportError::invalidJSON),
            "a document fails as invalid JSON exactly when it is no JSON object");
    return 0;
  }
  const ComposerCollection& collection = result->collection;
  const auto read =
      json::from<ComposerCollection>(json::to(collection, json::DateForm::iso8601), json::DateForm::iso8601);
  require(read.has_value() && *read == collection, "the collection reads back equal from its JSON form");

  std::vector<const ComposerRequest*> requests;
  for (const ComposerRequest& request : collection.requests) requests.push_back(&request);
  for (const corvane::ComposerFolder& folder : collection.folders) {
    require(!folder.requests.empty(), "no folder is empty");
    for (const ComposerRequest& request : folder.requests) requests.push_back(&request);
  }

  std::map<std::string, const ComposerRequest*> byReference;
  for (const ComposerRequest* request : requests) {
    require(byReference.emplace(request->auth.secretRef, request).second, "no two requests share a secret reference");
  }
  for (const auto& [reference, secret] : result->secrets) {
    const auto owner = byReference.find(reference);
    require(owner != byReference.end() && owner->second->auth.kind != ComposerAuthKind::none,
            "every credential belongs to a request with authentication");
  }

  const corvane::VariableResolver variables{{corvane::VariableResolver::layer(collection.variables)}, {}};
  for (const ComposerRequest* request : requests) {
    const auto secret = result->secrets.find(request->auth.secretRef);
    corvane::fuzz::requirePrepares(*request,
                                   secret == result->secrets.end() ? std::nullopt : std::optional(secret->second));
    const auto prepared = corvane::PreparedRequest::prepare(*request, variables, corvane::FixedSecrets{}, false);
    require(prepared.has_value(), "a request prepares for showing with the collection's variables");
  }
  return 0;
}
