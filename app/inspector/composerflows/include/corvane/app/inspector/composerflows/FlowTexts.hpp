#pragma once
// What the flow views say and how they colour it, computed from the Composer's records alone, so
// every rule is a table test: the flow list's subtitle and result square, the editor's summary,
// checks line, step tiles, state chips and run rows, and the export's proposed file name.

#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane::flowtexts {

// "3 steps" (the word is "steps" for every count), then ", last 14:05:09.123" after a run.
std::string listSubtitle(const ComposerFlow& flow);

// The colour of the square for the newest run: none when the flow never ran.
enum class RunResult { none, passed, failed };
RunResult newestResult(const ComposerFlow& flow);

// The step's short method label: "?" without a request, "GQL", "WS", "GRPC", "DEL", else the method.
std::string badge(const ComposerRequest* request);
// The numbered tile's colour by the step's record.
enum class TileLook { waiting, passed, failed, skipped };
TileLook tileLook(const FlowStepRecord* record);

// The state at the right of a step's title: the spinner while it is the step being sent, else a
// chip with its text and tone, else nothing.
struct StateIndicator {
  bool progress = false;
  std::optional<std::string> chip;
  Tone tone = Tone::Secondary;
};
StateIndicator stateIndicator(const FlowStepRecord* record, bool isCurrentStep);

// After "Checks: ": "2 of 3 passed: status == 200", else the configured checks, else "status < 400".
std::string checksText(const FlowStep& step, const ComposerRequest* request, const FlowStepRecord* record);
// "token = body.token, id = body.id" of the enabled extractions of the request, then the step's.
std::string extractionText(const FlowStep& step, const ComposerRequest* request);

// The header's summary parts, joined by "  ·  ": the first collection a step names, "environment
// <name>" (or "none"), then "running" or the newest run's "last run 14:05:09.123, 2 of 3 passed in
// 1.20 s".
std::string summary(const std::optional<std::string>& collectionName, const std::optional<std::string>& environmentName,
                    bool running, const ComposerFlow& flow);

// A run row's detail: "2 of 3 passed, 1.20 s" and ", <environment>" when the run had one.
std::string runDetail(const FlowRunRecord& run);

// The flow's name safe for a file name (each of / : \ ? % * | " < > becomes a space; empty:
// "export"), followed by ".flow.json".
std::string proposedFileName(const std::string& flowName);

}  // namespace corvane::flowtexts
