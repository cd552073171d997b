#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"

namespace corvane {

json::Value json::Codec<ComposerRunOutcome>::write(const ComposerRunOutcome& outcome, DateForm form) {
  Value out = {{"checks", writeRecords(outcome.checks, form)}, {"saved", writeRecords(outcome.saved, form)}};
  if (outcome.prepared) out["prepared"] = Codec<PreparedRequest>::write(*outcome.prepared, form);
  if (outcome.response) out["response"] = Codec<ComposerResponse>::write(*outcome.response, form);
  if (outcome.error) out["error"] = *outcome.error;
  return out;
}

ComposerRunOutcome json::Codec<ComposerRunOutcome>::read(const Reader& reader, DateForm form) {
  ComposerRunOutcome outcome;
  if (const auto prepared = reader.optionalObject("prepared")) {
    outcome.prepared = Codec<PreparedRequest>::read(*prepared, form);
  }
  if (const auto response = reader.optionalObject("response")) {
    outcome.response = Codec<ComposerResponse>::read(*response, form);
  }
  outcome.error = reader.optionalString("error");
  outcome.checks = reader.records<CheckOutcome>("checks", form);
  outcome.saved = reader.records<ComposerPair>("saved", form);
  return outcome;
}

}  // namespace corvane
