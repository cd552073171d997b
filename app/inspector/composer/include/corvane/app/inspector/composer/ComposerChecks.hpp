#pragma once
// Checks and extractions on a received response, and the one-line syntax the editors read them
// from ("status == 201", "time < 200 ms", "body.token exists", "orderId = body.order").

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {

// The outcome of one check: its summary, whether it held and the value found ("missing" when the
// path found nothing). The expected text is resolved, trimmed and unquoted first.
CheckOutcome evaluateCheck(const ComposerCheck& check, const ComposerResponse& response,
                           const VariableResolver& variables);

// The values the enabled, named extractions find, in order, each an enabled row with a new id.
std::vector<ComposerPair> evaluateExtractions(std::span<const ComposerExtraction> extractions,
                                              const ComposerResponse& response);

// A new enabled check from a typed line, or none when the line is not one.
std::optional<ComposerCheck> parseCheck(std::string_view line);
// A new enabled extraction from "name = path", or none.
std::optional<ComposerExtraction> parseExtraction(std::string_view line);

}  // namespace corvane
