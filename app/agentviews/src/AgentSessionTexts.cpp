#include "corvane/app/agentviews/AgentSessionTexts.hpp"

#include <QDateTime>

#include "corvane/app/agentviews/AgentWording.hpp"

namespace corvane {

namespace {

std::string day(Date date, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000.0), zone)
      .toString(QStringLiteral("yyyy-MM-dd"))
      .toStdString();
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string modelOf(const AgentCall& call) {
  if (call.response.model && !call.response.model->empty()) return *call.response.model;
  if (call.request.model && !call.request.model->empty()) return *call.request.model;
  return "-";
}

std::string sessionCost(const AgentSession& session) {
  std::string out = costText(session.totalCost());
  if (!session.estimated.empty()) out += " (estimate)";
  return out;
}

}  // namespace

std::string sessionSpanText(const AgentSession& session, const QTimeZone& zone) {
  if (session.calls.empty()) return {};
  const AgentTimeRange span = session.window(0);
  const std::string from = day(span.from, zone);
  const std::string to = day(span.to, zone);
  if (from == to) return from + ", " + clockText(span.from, zone) + " to " + clockText(span.to, zone);
  return from + " " + clockText(span.from, zone) + " to " + to + " " + clockText(span.to, zone);
}

std::vector<AgentSessionRow> sessionRows(std::span<const AgentSession> sessions, const std::string& selectedID,
                                         const QTimeZone& zone) {
  std::vector<AgentSessionRow> out;
  out.reserve(sessions.size());
  for (const AgentSession& session : sessions) {
    out.push_back({session.id, session.app.name, sessionSpanText(session, zone),
                   counted(session.calls.size(), "call", "calls"), sessionCost(session), !session.newSecrets.empty(),
                   session.id == selectedID});
  }
  return out;
}

AgentSessionMainContent sessionMainContent(const AgentSession& session, const agents::AgentPrices& prices,
                                           bool secretsOnly, const QTimeZone& zone) {
  AgentSessionMainContent out;
  out.title = session.app.name;
  out.subtitle = sessionSpanText(session, zone);
  if (!session.app.path.empty()) out.subtitle = session.app.path + "  ·  " + out.subtitle;

  std::int64_t input = 0;
  std::int64_t output = 0;
  std::int64_t cached = 0;
  std::size_t running = 0;
  std::size_t errors = 0;
  const AgentCall* lastFailed = nullptr;
  for (const AgentCall& call : session.calls) {
    const AgentUsage& usage = call.response.usage;
    input += usage.input;
    output += usage.output;
    cached += usage.cacheRead + usage.cacheWrite;
    if (!call.isComplete) ++running;
    if (call.response.error) {
      ++errors;
      lastFailed = &call;
    }
  }
  out.tiles.push_back({"Calls", std::to_string(session.calls.size()),
                       running > 0 ? std::to_string(running) + " running" : std::string("all finished")});
  out.tiles.push_back({"Tokens", tokenCountText(input + output + cached),
                       tokenCountText(input + cached) + " in, " + tokenCountText(output) + " out"});
  out.tiles.push_back({"Cost", costText(session.totalCost()),
                       session.estimated.empty() ? std::string("list prices") : std::string("estimate")});
  std::string errorNote = "none";
  if (lastFailed) {
    errorNote = errorSummary(*lastFailed->response.error) + ", at " + clockText(lastFailed->started, zone);
  }
  out.tiles.push_back({"Errors", std::to_string(errors), errorNote});

  out.hasSecrets = !session.newSecrets.empty();
  out.secretsSwitch = "Only calls with secrets";
  out.pricesLine = prices.sourceText();
  for (const AgentCall& call : session.calls) {
    const bool secret = session.newSecrets.contains(call.id);
    if (secretsOnly && !secret) continue;
    AgentCallRow row;
    row.id = call.id.text();
    row.time = clockText(call.started, zone);
    row.model = modelOf(call);
    const AgentUsage& usage = call.response.usage;
    row.tokens =
        tokenCountText(usage.input + usage.cacheRead + usage.cacheWrite) + " / " + tokenCountText(usage.output);
    if (const auto cost = session.costs.find(call.id); cost != session.costs.end()) {
      row.cost = costText(cost->second);
      row.costTip = fixedText(cost->second, 6) + " USD" +
                    (session.estimated.contains(call.id) ? std::string(", estimated") : std::string());
    } else {
      row.cost = costText(std::nullopt);
    }
    row.status = call.status ? std::to_string(static_cast<long long>(*call.status)) : std::string("-");
    const AgentOutcome result = outcome(call);
    row.tag = result.tagText().value_or("");
    switch (result.kind) {
      case AgentOutcome::Case::tools: row.tone = AgentTagTone::tools; break;
      case AgentOutcome::Case::stop: row.tone = AgentTagTone::stop; break;
      case AgentOutcome::Case::error: row.tone = AgentTagTone::error; break;
      case AgentOutcome::Case::running: row.tone = AgentTagTone::running; break;
      case AgentOutcome::Case::none: row.tone = AgentTagTone::none; break;
    }
    row.headline = headline(call);
    row.secret = secret;
    out.rows.push_back(std::move(row));
  }
  out.emptyRows = secretsOnly ? "No call of this session carried a secret." : "This session has no calls.";
  return out;
}

std::string shownPath(const std::string& path, const std::optional<std::string>& workingDirectory,
                      const std::string& home) {
  if (workingDirectory && !workingDirectory->empty()) {
    std::string folder = *workingDirectory;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/') {
      return path.substr(folder.size() + 1);
    }
  }
  if (!home.empty() && home != "/") {
    if (path == home) return "~";
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/') {
      return "~" + path.substr(home.size());
    }
  }
  return path;
}

AgentPanelContent panelContent(const AgentSession& session, std::span<const FlowEvent> events,
                               std::span<const InspectorSession> rows, bool revealed, bool secretsOnly,
                               const QTimeZone& zone, const std::string& home) {
  AgentPanelContent out;
  const auto files = session.filesSent();
  const auto directory = session.workingDirectory();
  if (files.empty()) {
    out.filesCount = "none seen";
    out.filesHint = "Files appear here when the agent sends a file it read, as a tool result.";
  } else {
    std::int64_t total = 0;
    for (const auto& [path, bytes] : files) total += bytes;
    out.filesCount = counted(files.size(), "file", "files") + ", " + byteSizeText(total);
    for (std::size_t i = 0; i < files.size() && i < AgentPanelContent::fileRows; ++i) {
      out.files.push_back({shownPath(files[i].first, directory, home), files[i].first, byteSizeText(files[i].second)});
    }
    if (files.size() > AgentPanelContent::fileRows) {
      out.moreFiles = "and " + std::to_string(files.size() - AgentPanelContent::fileRows) + " more";
    }
  }

  const auto findings = session.secretFindings();
  if (!findings.empty()) {
    out.secretChip = std::to_string(findings.size()) + (findings.size() == 1 ? " SECRET" : " SECRETS");
    for (std::size_t i = 0; i < findings.size() && i < AgentPanelContent::secretRows; ++i) {
      const auto& [call, finding] = findings[i];
      out.secrets.push_back({session.secretText(*call, finding, zone),
                             revealed ? finding.value : SecretsDetector::mask(finding.value, finding.kind)});
    }
    if (findings.size() > AgentPanelContent::secretRows) {
      out.moreSecrets = "and " + std::to_string(findings.size() - AgentPanelContent::secretRows) + " more";
    }
    out.revealTitle = revealed ? "Mask again" : "Reveal once";
    out.revealTip = revealed ? "Mask the values again" : "Show the values until another session is selected";
    out.showCallsTitle = secretsOnly ? "Show all calls" : "Show calls";
  } else {
    out.noSecrets = session.expectedKeys.empty() ? "No secrets found in outgoing requests."
                                                 : "No unexpected secrets in outgoing requests.";
  }
  for (std::size_t i = 0; i < session.expectedKeys.size() && i < AgentPanelContent::keyRows; ++i) {
    const AgentExpectedKey& key = session.expectedKeys[i];
    out.keys.push_back({"API key for " + key.host + ", in the " + key.header + " header, expected",
                        SecretsDetector::mask(key.finding.value, key.finding.kind)});
  }

  out.domainScope = session.domainScopeText(zone);
  const auto domains =
      AgentSession::domains(session.app.key, session.processIDs(), session.window(AgentPanelContent::domainMargin),
                            events, rows, AgentPanelContent::domainLimit);
  for (const AgentDomain& domain : domains) {
    AgentPanelDomain row{domain.host, "seen", AgentDomainTone::seen};
    if (domain.verdict) {
      switch (*domain.verdict) {
        case Verdict::allow: row = {domain.host, "allowed", AgentDomainTone::allowed}; break;
        case Verdict::deny: row = {domain.host, "blocked", AgentDomainTone::blocked}; break;
        case Verdict::ask: row = {domain.host, "ask", AgentDomainTone::ask}; break;
      }
    }
    out.domains.push_back(std::move(row));
  }
  if (out.domains.empty()) out.noDomains = "No connections from this agent in the log for this session.";
  return out;
}

}  // namespace corvane
