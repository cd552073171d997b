#include "corvane/shared/inspector/InspectorPausedItem.hpp"

#include "InspectorJson.hpp"

namespace corvane {
namespace {

struct BodyCopy {
  std::vector<std::uint8_t> body;
  std::int64_t size = 0;
  bool editable = true;
};

BodyCopy copyOf(const std::vector<std::uint8_t>& body) {
  const auto size = static_cast<std::int64_t>(body.size());
  if (size <= editableBodyLimit) return {body, size, true};
  return {std::vector<std::uint8_t>(body.begin(), body.begin() + bodyPreviewLength), size, false};
}

}  // namespace

EditableRequest EditableRequest::of(const RuleRequest& request, const RequestURL& url) {
  BodyCopy copy = copyOf(request.body);
  return EditableRequest{request.method,       url.absoluteText(), request.headers,
                         std::move(copy.body), copy.size,          copy.editable};
}

EditableResponse EditableResponse::of(const RuleResponse& response) {
  BodyCopy copy = copyOf(response.body);
  return EditableResponse{response.status, response.headers, std::move(copy.body), copy.size, copy.editable};
}

InspectorPausedItem InspectorPausedItem::held(const InspectorRulePlan::Pause& pause, Phase phase, AppIdentity app,
                                              Date now, EditableRequest request,
                                              std::optional<EditableResponse> response) {
  const double hold = std::chrono::duration<double>(holdTime).count();
  return InspectorPausedItem{Uuid::random(), pause.ruleID,       pause.title,        phase, std::move(app), now,
                             now + hold,     std::move(request), std::move(response)};
}

std::string_view text(InspectorPausedItem::Phase phase) {
  return phase == InspectorPausedItem::Phase::response ? "response" : "request";
}

std::optional<InspectorPausedItem::Phase> parsePausedItemPhase(std::string_view t) {
  if (t == "request") return InspectorPausedItem::Phase::request;
  if (t == "response") return InspectorPausedItem::Phase::response;
  return std::nullopt;
}

std::string_view text(InspectorPauseDecision::Action action) {
  using A = InspectorPauseDecision::Action;
  switch (action) {
    case A::continueUnchanged: return "continueUnchanged";
    case A::execute: return "execute";
    case A::mock: return "mock";
    case A::drop: return "drop";
    case A::delay: return "delay";
  }
  return "continueUnchanged";
}

std::optional<InspectorPauseDecision::Action> parsePauseAction(std::string_view t) {
  using A = InspectorPauseDecision::Action;
  for (A action : {A::continueUnchanged, A::execute, A::mock, A::drop, A::delay}) {
    if (t == text(action)) return action;
  }
  return std::nullopt;
}

}  // namespace corvane

namespace corvane::json {

Value Codec<EditableRequest>::write(const EditableRequest& request, DateForm form) {
  return {{"method", request.method},
          {"url", request.url},
          {"headers", writeRecords(request.headers, form)},
          {"body", inspectorjson::bytes(request.body)},
          {"bodySize", request.bodySize},
          {"bodyEditable", request.bodyEditable}};
}

EditableRequest Codec<EditableRequest>::read(const Reader& r, DateForm form) {
  return EditableRequest{r.string("method"),
                         r.string("url"),
                         readRecords<HTTPHeader>(r.array("headers"), r.describe("headers"), form),
                         inspectorjson::bytes(r, "body"),
                         r.integer<std::int64_t>("bodySize"),
                         r.boolean("bodyEditable")};
}

Value Codec<EditableResponse>::write(const EditableResponse& response, DateForm form) {
  return {{"status", response.status},
          {"headers", writeRecords(response.headers, form)},
          {"body", inspectorjson::bytes(response.body)},
          {"bodySize", response.bodySize},
          {"bodyEditable", response.bodyEditable}};
}

EditableResponse Codec<EditableResponse>::read(const Reader& r, DateForm form) {
  return EditableResponse{
      r.integer<std::int64_t>("status"), readRecords<HTTPHeader>(r.array("headers"), r.describe("headers"), form),
      inspectorjson::bytes(r, "body"), r.integer<std::int64_t>("bodySize"), r.boolean("bodyEditable")};
}

Value Codec<InspectorPausedItem>::write(const InspectorPausedItem& item, DateForm form) {
  Value v = Value::object();
  v["id"] = item.id.text();
  v["ruleID"] = item.ruleID.text();
  v["ruleTitle"] = item.ruleTitle;
  v["phase"] = std::string(text(item.phase));
  v["app"] = to(item.app, form);
  v["pausedAt"] = date(item.pausedAt, form);
  v["deadline"] = date(item.deadline, form);
  v["request"] = to(item.request, form);
  if (item.response) v["response"] = to(*item.response, form);
  return v;
}

InspectorPausedItem Codec<InspectorPausedItem>::read(const Reader& r, DateForm form) {
  InspectorPausedItem item;
  item.id = r.uuid("id");
  item.ruleID = r.uuid("ruleID");
  item.ruleTitle = r.string("ruleTitle");
  item.phase = r.enumeration<InspectorPausedItem::Phase>("phase", parsePausedItemPhase);
  item.app = Codec<AppIdentity>::read(r.object("app"), form);
  item.pausedAt = r.date("pausedAt", form);
  item.deadline = r.date("deadline", form);
  item.request = Codec<EditableRequest>::read(r.object("request"), form);
  if (auto response = r.optionalObject("response")) item.response = Codec<EditableResponse>::read(*response, form);
  return item;
}

Value Codec<InspectorPauseDecision>::write(const InspectorPauseDecision& decision, DateForm form) {
  Value v = Value::object();
  v["action"] = std::string(text(decision.action));
  if (decision.request) v["request"] = to(*decision.request, form);
  if (decision.response) v["response"] = to(*decision.response, form);
  v["delaySeconds"] = number(decision.delaySeconds);
  v["pauseResponse"] = decision.pauseResponse;
  return v;
}

InspectorPauseDecision Codec<InspectorPauseDecision>::read(const Reader& r, DateForm form) {
  InspectorPauseDecision decision;
  decision.action = r.enumeration<InspectorPauseDecision::Action>("action", parsePauseAction);
  if (auto request = r.optionalObject("request")) decision.request = Codec<EditableRequest>::read(*request, form);
  if (auto response = r.optionalObject("response")) decision.response = Codec<EditableResponse>::read(*response, form);
  decision.delaySeconds = r.number("delaySeconds");
  decision.pauseResponse = r.boolean("pauseResponse");
  return decision;
}

Value Codec<InspectorRuleState>::write(const InspectorRuleState& state, DateForm form) {
  Value hits = Value::object();
  for (const auto& [rule, count] : state.hits) hits[rule] = count;
  return {{"paused", writeRecords(state.paused, form)}, {"hits", std::move(hits)}};
}

InspectorRuleState Codec<InspectorRuleState>::read(const Reader& r, DateForm form) {
  InspectorRuleState state;
  state.paused = readRecords<InspectorPausedItem>(r.array("paused"), r.describe("paused"), form);
  const Reader hits = r.object("hits");
  for (const auto& [rule, count] : hits.value().items()) {
    state.hits[rule] = Reader::integerValue<std::int64_t>(count, hits.describe(rule));
  }
  return state;
}

}  // namespace corvane::json
