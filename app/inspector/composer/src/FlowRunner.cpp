#include "corvane/app/inspector/composer/FlowRunner.hpp"

#include <span>

#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ComposerStorage.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

constexpr std::size_t previewLimit = 32'768;

std::optional<std::string> previewOf(const std::vector<std::uint8_t>& body) {
  if (body.empty()) return std::nullopt;
  const std::span<const std::uint8_t> head(body.data(), std::min(body.size(), previewLimit));
  // The Inspector's own pretty form, so the step shows the body as the response views do.
  if (auto pretty = InspectorFormat::prettyBody(head, "  ")) return pretty;
  return utf8Repaired(std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
}

}  // namespace

std::string FlowRunner::methodLabel(const ComposerRequest& request) {
  switch (request.kind) {
    case ComposerRequestKind::graphql: return "GQL";
    case ComposerRequestKind::websocket: return "WS";
    case ComposerRequestKind::grpc: return "GRPC";
    case ComposerRequestKind::http: break;
  }
  return request.method == "DELETE" ? "DEL" : request.method;
}

FlowRunner::Result FlowRunner::run(const ComposerFlow& flow, std::optional<std::string> environmentName,
                                   const Values& environment, const Values& collection, const Values& saved,
                                   const std::map<Uuid, ComposerRequest>& requests,
                                   const std::function<void(const FlowStepRecord&)>& onStep, ComposerCancel* cancel,
                                   std::function<Date()> now) const {
  Result result;
  result.carried = saved;
  result.run.environment = std::move(environmentName);
  const FixedSecrets none;
  bool stopping = false;
  for (const FlowStep& step : flow.steps) {
    const ComposerRequest* request = nullptr;
    if (step.requestRef) {
      if (const auto found = requests.find(*step.requestRef); found != requests.end()) request = &found->second;
    }
    if (!request && step.inlineRequest) request = &*step.inlineRequest;
    FlowStepRecord record;
    record.stepID = step.id;
    if (stopping || (cancel && cancel->isCancelled())) {
      record.name = request ? request->name : "Missing request";
      record.method = request ? methodLabel(*request) : "";
      record.url = request ? request->url : "";
      record.state = FlowStepState::skipped;
    } else if (!request) {
      record.name = "Missing request";
      record.state = FlowStepState::error;
      record.error = "The request was deleted from the collection.";
    } else {
      record.name = request->name;
      record.method = methodLabel(*request);
      record.url = request->url;
      VariableResolver resolver{{result.carried, environment, collection}, dynamic};
      const auto prepared = PreparedRequest::prepare(*request, resolver, secrets ? *secrets : none, true);
      if (!prepared) {
        record.error = prepared.error().description();
      } else {
        // The run is kept in the flows file and shown: a key sent in the query is masked there,
        // as the history keeps it.
        ComposerRunOutcome sent;
        sent.prepared = *prepared;
        const std::optional<std::string> secret = (secrets ? *secrets : none).secret(request->auth.secretRef);
        record.url = ComposerStorage::redactedOutcome(std::move(sent), *request, secret).prepared->url;
        const auto response = transport->send(
            *prepared, request->options, [](const StreamEvent&) {}, cancel);
        if (!response) {
          record.error = response.error().kind == ComposerTransportError::Kind::cancelled
                             ? std::string("Cancelled")
                             : response.error().description;
        } else {
          for (const ComposerCheck& check : request->checks) {
            if (check.enabled) record.checks.push_back(evaluateCheck(check, *response, resolver));
          }
          for (const ComposerCheck& check : step.checks) {
            if (check.enabled) record.checks.push_back(evaluateCheck(check, *response, resolver));
          }
          if (record.checks.empty()) {
            record.checks.push_back(
                {"status < 400 (no checks set)", response->status < 400, std::to_string(response->status)});
          }
          record.saved = evaluateExtractions(request->extractions, *response);
          for (ComposerPair& pair : evaluateExtractions(step.extractions, *response)) {
            record.saved.push_back(std::move(pair));
          }
          for (const ComposerPair& pair : record.saved) result.carried.insert_or_assign(pair.name, pair.value);
          record.status = response->status;
          record.duration = response->timing.total;
          record.responsePreview = previewOf(response->body);
          record.responseHeaders = response->headers;
        }
      }
      const bool failed = std::any_of(record.checks.begin(), record.checks.end(),
                                      [](const CheckOutcome& outcome) { return !outcome.passed; });
      record.state = record.error ? FlowStepState::error : failed ? FlowStepState::failed : FlowStepState::passed;
      if (record.state != FlowStepState::passed && !flow.continueOnFailure) stopping = true;
    }
    if (onStep) onStep(record);
    result.run.steps.push_back(std::move(record));
  }
  result.run.date = now ? now() : Date::now();
  return result;
}

FlowExport FlowExport::of(const ComposerFlow& flow, const std::map<Uuid, ComposerRequest>& requests) {
  FlowExport out{flow};
  out.flow.runs.clear();
  for (FlowStep& step : out.flow.steps) {
    if (!step.requestRef) continue;
    if (const auto found = requests.find(*step.requestRef); found != requests.end()) step.inlineRequest = found->second;
  }
  return out;
}

std::string FlowExport::encoded() const {
  const json::Value file = {{"format", "corvane.flow"},
                            {"version", 1},
                            {"flow", json::Codec<ComposerFlow>::write(flow, json::DateForm::iso8601)}};
  return json::writePretty(file, false);
}

std::expected<FlowExport, std::string> FlowExport::decode(std::string_view text) {
  const auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error().message);
  auto read = json::decode([&] {
    const json::Reader file(*parsed);
    (void)file.string("format");
    (void)file.integer<int>("version");
    return FlowExport{json::Codec<ComposerFlow>::read(file.object("flow"), json::DateForm::iso8601)};
  });
  if (!read) return std::unexpected(read.error().message);
  return std::move(*read);
}

}  // namespace corvane
