#pragma once
// The Composer records around the request: collections with their folders, environments, the
// history of sends, flows with their steps and run records, and the store's state, with their
// JSON form in the Composer files (UUIDs as upper-case texts, dates ISO 8601 in UTC with whole
// seconds, absent optional fields left out). Every one of them reads strictly: a missing required
// key or a value of the wrong form fails the record and the file that holds it; the requests and
// rows inside them read by their own, lenient rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRequest.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

// One folder of a collection; folders hold requests only, never other folders.
struct ComposerFolder {
  Uuid id = Uuid::random();
  std::string name;
  std::vector<ComposerRequest> requests;
  bool operator==(const ComposerFolder&) const = default;
};

struct ComposerCollection {
  Uuid id = Uuid::random();
  std::string name;
  // The last layer of variable resolution for the collection's requests.
  std::vector<ComposerPair> variables;
  std::vector<ComposerRequest> requests;
  std::vector<ComposerFolder> folders;
  bool operator==(const ComposerCollection&) const = default;

  // The top-level requests, then each folder's, in folder order.
  std::vector<ComposerRequest> allRequests() const;
  // Overwrites the first request with the same id (top level first, then the folders in order),
  // in its place; false, and nothing changed, when there is none.
  bool replace(const ComposerRequest& request);
  // Removes every request with the id, at the top level and in every folder; folders stay.
  void removeRequest(const Uuid& id);
  // The first folder holding the id; none for a top-level request or one that is nowhere.
  std::optional<std::string> folderName(const Uuid& id) const;
};

struct ComposerEnvironment {
  Uuid id;
  std::string name;
  std::vector<ComposerPair> variables;
  bool operator==(const ComposerEnvironment&) const = default;

  // "local", "staging" and "production", each with one enabled "baseUrl", made afresh (new ids)
  // at each call: what a user with no environments file starts with.
  static std::vector<ComposerEnvironment> defaults();
};

// One request sent from the editor, as it stood, with the outcome in brief.
struct ComposerHistoryEntry {
  Uuid id = Uuid::random();
  Date date;
  // Variables unresolved.
  ComposerRequest request;
  // The URL sent, or the request's own when it could not be prepared.
  std::string resolvedURL;
  std::optional<int> status;
  std::optional<double> duration;
  std::optional<std::string> error;
  bool operator==(const ComposerHistoryEntry&) const = default;
};

// One step of a flow: a saved request by id, else the request it carries, with checks and
// extractions of its own evaluated after the request's.
struct FlowStep {
  Uuid id = Uuid::random();
  std::optional<Uuid> requestRef;
  // Stored under the key "inline".
  std::optional<ComposerRequest> inlineRequest;
  std::vector<ComposerCheck> checks;
  std::vector<ComposerExtraction> extractions;
  bool operator==(const FlowStep&) const = default;
};

enum class FlowStepState { passed, failed, error, skipped };

std::string_view rawValue(FlowStepState state);
template <>
std::span<const FlowStepState> allCases<FlowStepState>();

struct CheckOutcome {
  std::string summary;
  bool passed = false;
  // "missing" when the path found nothing.
  std::optional<std::string> actual;
  bool operator==(const CheckOutcome&) const = default;
};

struct FlowStepRecord {
  Uuid id = Uuid::random();
  Uuid stepID;
  std::string name;
  // The short label: the method, "DEL", "GQL", "WS" or "GRPC".
  std::string method;
  std::string url;
  FlowStepState state = FlowStepState::skipped;
  std::optional<int> status;
  std::optional<double> duration;
  std::vector<CheckOutcome> checks;
  std::vector<ComposerPair> saved;
  std::optional<std::string> error;
  std::optional<std::string> responsePreview;
  std::vector<HTTPHeader> responseHeaders;
  bool operator==(const FlowStepRecord&) const = default;
};

struct FlowRunRecord {
  Uuid id = Uuid::random();
  // When the run ended.
  Date date;
  std::optional<std::string> environment;
  std::vector<FlowStepRecord> steps;
  bool operator==(const FlowRunRecord&) const = default;

  // Every step passed (a run of no steps too); skipped and error steps do not pass.
  bool passed() const;
  std::size_t passedCount() const;
  // The durations present, summed in step order; 0 when none has one.
  double totalDuration() const;
};

struct ComposerFlow {
  Uuid id = Uuid::random();
  std::string name;
  std::optional<Uuid> collectionID;
  std::optional<Uuid> environmentID;
  bool continueOnFailure = false;
  std::vector<FlowStep> steps;
  // Newest first.
  std::vector<FlowRunRecord> runs;
  bool operator==(const ComposerFlow&) const = default;
};

// What the store remembers between launches besides its lists.
struct ComposerState {
  std::optional<Uuid> environmentID;
  std::vector<ComposerPair> saved;
  bool operator==(const ComposerState&) const = default;
};

template <>
struct json::Codec<ComposerFolder> {
  static Value write(const ComposerFolder& folder, DateForm form);
  static ComposerFolder read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerCollection> {
  static Value write(const ComposerCollection& collection, DateForm form);
  static ComposerCollection read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerHistoryEntry> {
  static Value write(const ComposerHistoryEntry& entry, DateForm form);
  static ComposerHistoryEntry read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<FlowStep> {
  static Value write(const FlowStep& step, DateForm form);
  static FlowStep read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<CheckOutcome> {
  static Value write(const CheckOutcome& outcome, DateForm form);
  static CheckOutcome read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<FlowStepRecord> {
  static Value write(const FlowStepRecord& record, DateForm form);
  static FlowStepRecord read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<FlowRunRecord> {
  static Value write(const FlowRunRecord& run, DateForm form);
  static FlowRunRecord read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerEnvironment> {
  static Value write(const ComposerEnvironment& environment, DateForm form);
  static ComposerEnvironment read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerFlow> {
  static Value write(const ComposerFlow& flow, DateForm form);
  static ComposerFlow read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerState> {
  static Value write(const ComposerState& state, DateForm form);
  static ComposerState read(const Reader& reader, DateForm form);
};

}  // namespace corvane
