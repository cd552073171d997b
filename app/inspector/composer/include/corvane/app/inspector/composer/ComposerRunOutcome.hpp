#pragma once
// What one send came to, as the store shows it and the history folder keeps it: the request as it
// went out, the response when there was one, else the sentence of the failure, with the checks'
// results and the values the extractions took.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"

namespace corvane {

struct ComposerRunOutcome {
  // Absent when preparation failed or the send was cancelled.
  std::optional<PreparedRequest> prepared;
  // Present only when the send succeeded.
  std::optional<ComposerResponse> response;
  // "Cancelled" for a cancelled send.
  std::optional<std::string> error;
  std::vector<CheckOutcome> checks;
  std::vector<ComposerPair> saved;
  bool operator==(const ComposerRunOutcome&) const = default;
};

template <>
struct json::Codec<ComposerRunOutcome> {
  static Value write(const ComposerRunOutcome& outcome, DateForm form);
  static ComposerRunOutcome read(const Reader& reader, DateForm form);
};

}  // namespace corvane
