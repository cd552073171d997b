#include "corvane/app/inspector/agents/AgentCallsTable.hpp"

#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"
#include "corvane/app/inspector/agents/AgentWording.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {

namespace {

std::string integerText(std::int64_t value, const QLocale& locale) {
  return locale.toString(static_cast<qlonglong>(value)).toStdString();
}

}  // namespace

std::string agentModelName(const AgentCall& call) {
  if (call.response.model && !call.response.model->empty()) return *call.response.model;
  if (call.request.model && !call.request.model->empty()) return *call.request.model;
  return "unknown";
}

std::vector<AgentCallsColumn> AgentCallsTable::columns() {
  return {{"Time", 64, 70, 84},         {"Model", 90, 130, 200},    {"In", 56, 76, 100, true},
          {"Out", 48, 64, 90, true},    {"Cost", 44, 56, 80, true}, {"What happened", 160, 360, 0},
          {"Latency", 56, 66, 90, true}};
}

std::string AgentCallsTable::inputTokensHelp(std::int64_t fresh, std::int64_t cacheRead, std::int64_t cacheWrite,
                                             const QLocale& locale) {
  return "fresh " + integerText(fresh, locale) + ", cache read " + integerText(cacheRead, locale) + ", cache write " +
         integerText(cacheWrite, locale);
}

std::string AgentCallsTable::shownModel(const AgentCall& call) {
  const std::string model = agentModelName(call);
  return model.starts_with("claude-") ? model.substr(7) : model;
}

std::vector<AgentCallsRow> AgentCallsTable::rows(const AgentSession& session, bool secretsOnly, const QTimeZone& zone,
                                                 const QLocale& locale) {
  std::vector<AgentCallsRow> out;
  for (auto call = session.calls.rbegin(); call != session.calls.rend(); ++call) {
    const auto secrets = session.newSecrets.find(call->id);
    const bool secret = secrets != session.newSecrets.end() && !secrets->second.empty();
    if (secretsOnly && !secret) continue;
    AgentCallsRow row;
    row.id = call->id.text();
    // Hours and minutes: the seconds crowd the column and the row's order already tells them apart.
    row.time = clockText(call->started, zone);
    row.model = shownModel(*call);
    row.modelHelp = agentModelName(*call);
    const AgentUsage& usage = call->response.usage;
    const std::int64_t input = usage.input + usage.cacheRead + usage.cacheWrite;
    row.input = input >= 1 ? integerText(input, locale) : std::string("-");
    row.inputHelp = inputTokensHelp(usage.input, usage.cacheRead, usage.cacheWrite, locale);
    row.output = call->endpoint != AgentEndpoint::countTokens && usage.output >= 1 ? integerText(usage.output, locale)
                                                                                   : std::string("-");
    if (const auto cost = session.costs.find(call->id); cost != session.costs.end()) {
      row.cost = fixedText(cost->second, 2);
      row.costHelp = costText(cost->second);
      if (session.estimated.contains(call->id)) row.costHelp += ", estimated";
      row.costTone = Tone::Primary;
    } else {
      row.cost = "-";
      row.costHelp = noPriceHelp;
      row.costTone = Tone::Secondary;
    }
    row.secret = secret;
    const AgentOutcome result = outcome(*call);
    row.pill = result.tagText().value_or("");
    row.pillInk = agentTagInk(result.kind);
    row.pillTint = agentTagTint(result.kind);
    row.whatHappened = headline(*call);
    if (call->latency) {
      row.latency = InspectorFormat::duration(call->latency);
    } else {
      row.latency = call->isComplete ? "-" : "running";
    }
    if (row.latency.empty()) row.latency = "-";
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace corvane
