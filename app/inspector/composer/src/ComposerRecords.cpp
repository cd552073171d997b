#include "corvane/app/inspector/composer/ComposerRecords.hpp"

#include <algorithm>
#include <array>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane {
namespace {

template <class T>
std::vector<T> listAt(const json::Reader& reader, std::string_view key, json::DateForm form) {
  return reader.records<T>(key, form);
}

template <class E>
E readCase(const json::Reader& reader, std::string_view key) {
  return reader.enumeration<E>(key, [](std::string_view text) { return caseWithRawValue<E>(text); });
}

void putOptional(json::Value& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

void putOptional(json::Value& out, const char* key, const std::optional<Uuid>& value) {
  if (value) out[key] = value->text();
}

void putOptional(json::Value& out, const char* key, const std::optional<int>& value) {
  if (value) out[key] = *value;
}

void putOptional(json::Value& out, const char* key, const std::optional<double>& value) {
  if (value) out[key] = json::number(*value);
}

}  // namespace

std::vector<ComposerEnvironment> ComposerEnvironment::defaults() {
  const auto one = [](std::string name, std::string baseUrl) {
    return ComposerEnvironment{
        Uuid::random(), std::move(name), {{Uuid::random(), "baseUrl", std::move(baseUrl), true}}};
  };
  return {one("local", "http://localhost:3000"), one("staging", "https://staging.example.com"),
          one("production", "https://api.example.com")};
}

std::vector<ComposerRequest> ComposerCollection::allRequests() const {
  std::vector<ComposerRequest> out = requests;
  for (const ComposerFolder& folder : folders) out.insert(out.end(), folder.requests.begin(), folder.requests.end());
  return out;
}

bool ComposerCollection::replace(const ComposerRequest& request) {
  const auto overwrite = [&](std::vector<ComposerRequest>& list) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.id == request.id; });
    if (found == list.end()) return false;
    *found = request;
    return true;
  };
  if (overwrite(requests)) return true;
  return std::any_of(folders.begin(), folders.end(),
                     [&](ComposerFolder& folder) { return overwrite(folder.requests); });
}

void ComposerCollection::removeRequest(const Uuid& id) {
  const auto remove = [&](std::vector<ComposerRequest>& list) {
    std::erase_if(list, [&](const ComposerRequest& r) { return r.id == id; });
  };
  remove(requests);
  for (ComposerFolder& folder : folders) remove(folder.requests);
}

std::optional<std::string> ComposerCollection::folderName(const Uuid& id) const {
  for (const ComposerFolder& folder : folders) {
    if (std::any_of(folder.requests.begin(), folder.requests.end(), [&](const auto& r) { return r.id == id; })) {
      return folder.name;
    }
  }
  return std::nullopt;
}

std::string_view rawValue(FlowStepState state) {
  switch (state) {
    case FlowStepState::passed: return "passed";
    case FlowStepState::failed: return "failed";
    case FlowStepState::error: return "error";
    case FlowStepState::skipped: return "skipped";
  }
  return "skipped";
}

template <>
std::span<const FlowStepState> allCases<FlowStepState>() {
  static constexpr std::array cases = {FlowStepState::passed, FlowStepState::failed, FlowStepState::error,
                                       FlowStepState::skipped};
  return cases;
}

bool FlowRunRecord::passed() const {
  return std::all_of(steps.begin(), steps.end(), [](const auto& s) { return s.state == FlowStepState::passed; });
}

std::size_t FlowRunRecord::passedCount() const {
  return static_cast<std::size_t>(
      std::count_if(steps.begin(), steps.end(), [](const auto& s) { return s.state == FlowStepState::passed; }));
}

double FlowRunRecord::totalDuration() const {
  double total = 0;
  for (const FlowStepRecord& step : steps) total += step.duration.value_or(0);
  return total;
}

json::Value json::Codec<ComposerEnvironment>::write(const ComposerEnvironment& environment, DateForm form) {
  return {{"id", environment.id.text()},
          {"name", environment.name},
          {"variables", writeRecords(environment.variables, form)}};
}

ComposerEnvironment json::Codec<ComposerEnvironment>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.string("name"), listAt<ComposerPair>(reader, "variables", form)};
}

json::Value json::Codec<ComposerFolder>::write(const ComposerFolder& folder, DateForm form) {
  return {{"id", folder.id.text()}, {"name", folder.name}, {"requests", writeRecords(folder.requests, form)}};
}

ComposerFolder json::Codec<ComposerFolder>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.string("name"), listAt<ComposerRequest>(reader, "requests", form)};
}

json::Value json::Codec<ComposerCollection>::write(const ComposerCollection& collection, DateForm form) {
  return {{"id", collection.id.text()},
          {"name", collection.name},
          {"variables", writeRecords(collection.variables, form)},
          {"requests", writeRecords(collection.requests, form)},
          {"folders", writeRecords(collection.folders, form)}};
}

ComposerCollection json::Codec<ComposerCollection>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.string("name"), listAt<ComposerPair>(reader, "variables", form),
          listAt<ComposerRequest>(reader, "requests", form), listAt<ComposerFolder>(reader, "folders", form)};
}

json::Value json::Codec<ComposerHistoryEntry>::write(const ComposerHistoryEntry& entry, DateForm form) {
  Value out = {{"id", entry.id.text()},
               {"date", json::date(entry.date, form)},
               {"request", Codec<ComposerRequest>::write(entry.request, form)},
               {"resolvedURL", entry.resolvedURL}};
  putOptional(out, "status", entry.status);
  putOptional(out, "duration", entry.duration);
  putOptional(out, "error", entry.error);
  return out;
}

ComposerHistoryEntry json::Codec<ComposerHistoryEntry>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"),
          reader.date("date", form),
          Codec<ComposerRequest>::read(reader.object("request"), form),
          reader.string("resolvedURL"),
          reader.optionalInteger<int>("status"),
          reader.optionalNumber("duration"),
          reader.optionalString("error")};
}

json::Value json::Codec<FlowStep>::write(const FlowStep& step, DateForm form) {
  Value out = {{"id", step.id.text()},
               {"checks", writeRecords(step.checks, form)},
               {"extractions", writeRecords(step.extractions, form)}};
  putOptional(out, "requestRef", step.requestRef);
  if (step.inlineRequest) out["inline"] = Codec<ComposerRequest>::write(*step.inlineRequest, form);
  return out;
}

FlowStep json::Codec<FlowStep>::read(const Reader& reader, DateForm form) {
  FlowStep step;
  step.id = reader.uuid("id");
  step.requestRef = reader.optionalUuid("requestRef");
  if (const auto inlined = reader.optionalObject("inline"))
    step.inlineRequest = Codec<ComposerRequest>::read(*inlined, form);
  step.checks = listAt<ComposerCheck>(reader, "checks", form);
  step.extractions = listAt<ComposerExtraction>(reader, "extractions", form);
  return step;
}

json::Value json::Codec<CheckOutcome>::write(const CheckOutcome& outcome, DateForm) {
  Value out = {{"summary", outcome.summary}, {"passed", outcome.passed}};
  putOptional(out, "actual", outcome.actual);
  return out;
}

CheckOutcome json::Codec<CheckOutcome>::read(const Reader& reader, DateForm) {
  return {reader.string("summary"), reader.boolean("passed"), reader.optionalString("actual")};
}

json::Value json::Codec<FlowStepRecord>::write(const FlowStepRecord& record, DateForm form) {
  Value out = {{"id", record.id.text()},
               {"stepID", record.stepID.text()},
               {"name", record.name},
               {"method", record.method},
               {"url", record.url},
               {"state", rawValue(record.state)},
               {"checks", writeRecords(record.checks, form)},
               {"saved", writeRecords(record.saved, form)},
               {"responseHeaders", writeRecords(record.responseHeaders, form)}};
  putOptional(out, "status", record.status);
  putOptional(out, "duration", record.duration);
  putOptional(out, "error", record.error);
  putOptional(out, "responsePreview", record.responsePreview);
  return out;
}

FlowStepRecord json::Codec<FlowStepRecord>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"),
          reader.uuid("stepID"),
          reader.string("name"),
          reader.string("method"),
          reader.string("url"),
          readCase<FlowStepState>(reader, "state"),
          reader.optionalInteger<int>("status"),
          reader.optionalNumber("duration"),
          listAt<CheckOutcome>(reader, "checks", form),
          listAt<ComposerPair>(reader, "saved", form),
          reader.optionalString("error"),
          reader.optionalString("responsePreview"),
          listAt<HTTPHeader>(reader, "responseHeaders", form)};
}

json::Value json::Codec<FlowRunRecord>::write(const FlowRunRecord& run, DateForm form) {
  Value out = {{"id", run.id.text()}, {"date", json::date(run.date, form)}, {"steps", writeRecords(run.steps, form)}};
  putOptional(out, "environment", run.environment);
  return out;
}

FlowRunRecord json::Codec<FlowRunRecord>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"), reader.date("date", form), reader.optionalString("environment"),
          listAt<FlowStepRecord>(reader, "steps", form)};
}

json::Value json::Codec<ComposerFlow>::write(const ComposerFlow& flow, DateForm form) {
  Value out = {{"id", flow.id.text()},
               {"name", flow.name},
               {"continueOnFailure", flow.continueOnFailure},
               {"steps", writeRecords(flow.steps, form)},
               {"runs", writeRecords(flow.runs, form)}};
  putOptional(out, "collectionID", flow.collectionID);
  putOptional(out, "environmentID", flow.environmentID);
  return out;
}

ComposerFlow json::Codec<ComposerFlow>::read(const Reader& reader, DateForm form) {
  return {reader.uuid("id"),
          reader.string("name"),
          reader.optionalUuid("collectionID"),
          reader.optionalUuid("environmentID"),
          reader.boolean("continueOnFailure"),
          listAt<FlowStep>(reader, "steps", form),
          listAt<FlowRunRecord>(reader, "runs", form)};
}

json::Value json::Codec<ComposerState>::write(const ComposerState& state, DateForm form) {
  Value out = {{"saved", writeRecords(state.saved, form)}};
  putOptional(out, "environmentID", state.environmentID);
  return out;
}

ComposerState json::Codec<ComposerState>::read(const Reader& reader, DateForm form) {
  return {reader.optionalUuid("environmentID"), listAt<ComposerPair>(reader, "saved", form)};
}

}  // namespace corvane
