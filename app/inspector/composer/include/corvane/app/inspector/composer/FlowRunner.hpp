#pragma once
// Runs one flow's steps in order on the caller's (worker) thread, each finished before the next:
// a step's request is prepared with the values carried so far over the environment's and the
// collection's variables, sent, judged by its checks, and what its extractions take is carried
// to the steps after it, so a login step's token is what the next step sends. It never touches
// the store: everything comes in as a snapshot. A stop (a step that did not pass, unless the flow
// goes on after failures, or a cancel) skips the steps left; every step gets a record.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerSecrets.hpp"
#include "corvane/app/inspector/composer/ComposerTransport.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"

namespace corvane {

struct FlowRunner {
  using Values = VariableResolver::Layer;

  struct Result {
    FlowRunRecord run;
    // The saved values the run started with, with every value its steps took.
    Values carried;
  };

  ComposerTransport* transport = nullptr;
  const ComposerSecrets* secrets = nullptr;
  std::function<std::optional<std::string>(std::string_view)> dynamic;

  // `requests`: the saved requests the steps may name, by id; `onStep` hears each record as made.
  Result run(const ComposerFlow& flow, std::optional<std::string> environmentName, const Values& environment,
             const Values& collection, const Values& saved, const std::map<Uuid, ComposerRequest>& requests,
             const std::function<void(const FlowStepRecord&)>& onStep, ComposerCancel* cancel = nullptr,
             std::function<Date()> now = {}) const;

  // The short label of a request: its method ("DEL" for DELETE), "GQL", "WS" or "GRPC".
  static std::string methodLabel(const ComposerRequest& request);
};

// The flow file: {"format": "corvane.flow", "version": 1, "flow"}, each step that names a saved
// request carrying that request's current copy, the runs left out.
struct FlowExport {
  ComposerFlow flow;

  static FlowExport of(const ComposerFlow& flow, const std::map<Uuid, ComposerRequest>& requests);
  std::string encoded() const;
  // Reads the three keys ("format" a text, "version" an integer, "flow" a whole flow) and tests
  // neither value; else the sentence saying what is wrong.
  static std::expected<FlowExport, std::string> decode(std::string_view text);
};

}  // namespace corvane
