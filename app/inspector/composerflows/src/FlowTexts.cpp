#include "corvane/app/inspector/composerflows/FlowTexts.hpp"

#include <algorithm>

#include "corvane/app/inspector/composer/FlowRunner.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane::flowtexts {
namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

std::string listSubtitle(const ComposerFlow& flow) {
  std::string text = std::to_string(flow.steps.size()) + " steps";
  if (!flow.runs.empty()) text += ", last " + InspectorFormat::clockTime(flow.runs.front().date);
  return text;
}

RunResult newestResult(const ComposerFlow& flow) {
  if (flow.runs.empty()) return RunResult::none;
  return flow.runs.front().passed() ? RunResult::passed : RunResult::failed;
}

std::string badge(const ComposerRequest* request) { return request ? FlowRunner::methodLabel(*request) : "?"; }

TileLook tileLook(const FlowStepRecord* record) {
  if (!record) return TileLook::waiting;
  switch (record->state) {
    case FlowStepState::passed: return TileLook::passed;
    case FlowStepState::failed:
    case FlowStepState::error: return TileLook::failed;
    case FlowStepState::skipped: return TileLook::skipped;
  }
  return TileLook::waiting;
}

StateIndicator stateIndicator(const FlowStepRecord* record, bool isCurrentStep) {
  if (!record) return {.progress = isCurrentStep};
  const std::string status = record->status ? std::to_string(*record->status) : "-";
  switch (record->state) {
    case FlowStepState::passed: return {.chip = status, .tone = Tone::Success};
    case FlowStepState::failed: return {.chip = status, .tone = Tone::Red};
    case FlowStepState::error: return {.chip = "error", .tone = Tone::Red};
    case FlowStepState::skipped: return {.chip = "skipped", .tone = Tone::Secondary};
  }
  return {};
}

std::string checksText(const FlowStep& step, const ComposerRequest* request, const FlowStepRecord* record) {
  if (record && !record->checks.empty()) {
    const auto passed = std::count_if(record->checks.begin(), record->checks.end(),
                                      [](const CheckOutcome& outcome) { return outcome.passed; });
    std::string text = std::to_string(passed) + " of " + std::to_string(record->checks.size()) + " passed";
    std::vector<std::string> failed;
    for (const CheckOutcome& outcome : record->checks) {
      if (!outcome.passed) failed.push_back(outcome.summary);
    }
    if (!failed.empty()) text += ": " + joined(failed, ", ");
    return text;
  }
  std::vector<std::string> configured;
  if (request) {
    for (const ComposerCheck& check : request->checks) {
      if (check.enabled) configured.push_back(check.summary());
    }
  }
  for (const ComposerCheck& check : step.checks) {
    if (check.enabled) configured.push_back(check.summary());
  }
  return configured.empty() ? std::string("status < 400") : joined(configured, ", ");
}

std::string extractionText(const FlowStep& step, const ComposerRequest* request) {
  std::vector<std::string> parts;
  const auto add = [&](const std::vector<ComposerExtraction>& extractions) {
    for (const ComposerExtraction& extraction : extractions) {
      if (extraction.enabled) parts.push_back(extraction.name + " = " + extraction.source);
    }
  };
  if (request) add(request->extractions);
  add(step.extractions);
  return joined(parts, ", ");
}

std::string summary(const std::optional<std::string>& collectionName, const std::optional<std::string>& environmentName,
                    bool running, const ComposerFlow& flow) {
  std::vector<std::string> parts;
  if (collectionName) parts.push_back(*collectionName);
  parts.push_back("environment " + environmentName.value_or("none"));
  if (running) {
    parts.emplace_back("running");
  } else if (!flow.runs.empty()) {
    const FlowRunRecord& run = flow.runs.front();
    parts.push_back("last run " + InspectorFormat::clockTime(run.date) + ", " + std::to_string(run.passedCount()) +
                    " of " + std::to_string(run.steps.size()) + " passed in " +
                    InspectorFormat::duration(run.totalDuration()));
  }
  return joined(parts, "  \u00B7  ");
}

std::string runDetail(const FlowRunRecord& run) {
  std::string text = std::to_string(run.passedCount()) + " of " + std::to_string(run.steps.size()) + " passed, " +
                     InspectorFormat::duration(run.totalDuration());
  if (run.environment) text += ", " + *run.environment;
  return text;
}

std::string proposedFileName(const std::string& flowName) {
  constexpr std::string_view unsafe = "/:\\?%*|\"<>";
  std::vector<std::string> pieces(1);
  for (const char c : flowName) {
    if (unsafe.find(c) != std::string_view::npos)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  // Empty pieces go, so "a//b" is "a b" and a name of only such marks is "export".
  std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
  std::string name = joined(pieces, " ");
  if (name.empty()) name = "export";
  return name + ".flow.json";
}

}  // namespace corvane::flowtexts
