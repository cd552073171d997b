#include "corvane/app/inspector/agents/AgentSessionTexts.hpp"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "corvane/app/inspector/agents/AgentWording.hpp"
#include "corvane/app/kit/TimeTexts.hpp"

namespace corvane {

namespace {

constexpr double recentSeconds = 120;

QDateTime local(Date date, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(date.unixTime() * 1000.0)), zone);
}

std::string shortTime(Date date, const QTimeZone& zone, const QLocale& locale) {
  return locale.toString(local(date, zone).time(), hourMinuteFormat(locale)).toStdString();
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool isModelCall(const AgentCall& call) { return call.endpoint != AgentEndpoint::countTokens; }

bool hasUsage(const AgentUsage& usage) {
  return usage.input != 0 || usage.output != 0 || usage.cacheRead != 0 || usage.cacheWrite != 0;
}

std::string modelsText(const AgentSession& session, const agents::AgentPriceList& prices) {
  std::vector<std::string> models;
  bool unpriced = false;
  for (const AgentCall& call : session.calls) {
    if (!isModelCall(call)) continue;
    if (!session.costs.contains(call.id) && hasUsage(call.response.usage)) unpriced = true;
    std::string model = agentModelName(call);
    if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(std::move(model));
  }
  if (models.empty()) return {};
  if (unpriced) return "some models have no price";
  std::vector<std::string> names;
  bool estimate = false;
  for (const std::string& model : models) {
    const auto price = prices.price(model);
    names.push_back(price ? price->name : model);
    if (price && !price->verified) estimate = true;
  }
  std::string out = names[0];
  if (names.size() > 1) out += " and " + names[1];
  if (names.size() > 2) out += " and " + std::to_string(names.size() - 2) + " more";
  if (estimate) out += ", estimate";
  return out;
}

}  // namespace

Tone agentTagInk(AgentOutcome::Case outcome) {
  switch (outcome) {
    case AgentOutcome::Case::tools: return Tone::Accent;
    case AgentOutcome::Case::error: return Tone::Red;
    case AgentOutcome::Case::running:
    case AgentOutcome::Case::stop:
    case AgentOutcome::Case::none: break;
  }
  return Tone::Secondary;
}

Tone agentTagTint(AgentOutcome::Case outcome) {
  switch (outcome) {
    case AgentOutcome::Case::tools: return Tone::AccentTint;
    case AgentOutcome::Case::error: return Tone::RedTint;
    case AgentOutcome::Case::running:
    case AgentOutcome::Case::stop:
    case AgentOutcome::Case::none: break;
  }
  return Tone::Raised;
}

Tone agentDomainTone(std::optional<Verdict> verdict) {
  if (!verdict) return Tone::Secondary;
  switch (*verdict) {
    case Verdict::allow: return Tone::Accent;
    case Verdict::deny: return Tone::Red;
    case Verdict::ask: return Tone::AmberMark;
  }
  return Tone::Secondary;
}

Tone agentDomainWordTone(std::optional<Verdict> verdict) {
  if (verdict == Verdict::deny) return Tone::Red;
  if (verdict == Verdict::ask) return Tone::Amber;
  return Tone::Accent;
}

std::string agentClockText(Date date, const QTimeZone& zone) {
  const QTime time = local(date, zone).time();
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.isValid() ? time.hour() : 0,
                time.isValid() ? time.minute() : 0, time.isValid() ? time.second() : 0);
  return buffer;
}

std::string sessionTitle(const AgentSession& session, const std::string& home) {
  std::string out = session.app.name;
  const auto folder = session.workingDirectory();
  if (!folder || folder->empty()) return out;
  std::string shown = *folder;
  if (!home.empty() && home != "/") {
    if (shown == home) {
      shown = "~";
    } else if (shown.size() > home.size() && shown.starts_with(home) && shown[home.size()] == '/') {
      shown = "~" + shown.substr(home.size());
    }
  }
  return out + ", " + shown;
}

std::string sessionSubtitle(const AgentSession& session, Date now, const QTimeZone& zone, const QLocale& locale) {
  if (session.calls.empty()) return {};
  const Date end = session.lastActivity();
  const std::string endText = now - end < recentSeconds ? std::string("now") : shortTime(end, zone, locale);
  std::size_t modelCalls = 0;
  std::size_t toolCalls = 0;
  for (const AgentCall& call : session.calls) {
    if (isModelCall(call)) ++modelCalls;
    toolCalls += call.response.toolCalls.size();
  }
  return shortTime(session.calls.front().started, zone, locale) + " to " + endText + " \u00B7 " +
         counted(modelCalls, "API call", "API calls") + " \u00B7 " + counted(toolCalls, "tool call", "tool calls");
}

std::vector<AgentTile> sessionTiles(const AgentSession& session, const agents::AgentPriceList& prices,
                                    const QTimeZone& zone) {
  AgentUsage sums;
  std::int64_t countedCalls = 0;
  const AgentCall* lastCounted = nullptr;
  const AgentCall* lastFailed = nullptr;
  std::size_t failed = 0;
  for (const AgentCall& call : session.calls) {
    if (call.response.error) {
      ++failed;
      lastFailed = &call;
    }
    if (!isModelCall(call)) continue;
    const AgentUsage& usage = call.response.usage;
    sums.input += usage.input;
    sums.output += usage.output;
    sums.cacheRead += usage.cacheRead;
    sums.cacheWrite += usage.cacheWrite;
    if (hasUsage(usage)) {
      ++countedCalls;
      lastCounted = &call;
    }
  }
  std::vector<AgentTile> out;
  const std::string models = modelsText(session, prices);
  out.push_back({"Cost", costText(session.totalCost().value_or(0.0)), models.empty() ? "no priced calls yet" : models});

  const std::int64_t input = sums.input + sums.cacheRead + sums.cacheWrite;
  const double share =
      input < 1 ? 0.0 : std::round(static_cast<double>(sums.cacheRead) / static_cast<double>(input) * 100.0);
  out.push_back({"Input tokens", tokenCountText(input), fixedText(share, 0) + "% read from cache"});

  const std::int64_t average = countedCalls == 0 ? 0 : sums.output / countedCalls;
  out.push_back({"Output tokens", tokenCountText(sums.output), "avg " + tokenCountText(average) + " per call"});

  std::int64_t context = 0;
  std::string window = "window unknown";
  if (lastCounted) {
    const AgentUsage& usage = lastCounted->response.usage;
    context = usage.input + usage.cacheRead + usage.cacheWrite;
    const auto price = prices.price(agentModelName(*lastCounted));
    if (price && price->contextWindow) window = "of " + tokenCountText(*price->contextWindow) + " window";
  }
  out.push_back({"Context now", tokenCountText(context), window});

  const std::string errorNote =
      lastFailed ? errorSummary(*lastFailed->response.error) + " at " + agentClockText(lastFailed->started, zone)
                 : std::string("none");
  out.push_back({"Errors", std::to_string(failed), errorNote});
  return out;
}

AgentSessionMainContent sessionMainContent(const AgentSession& session, const agents::AgentPrices& prices,
                                           bool secretsOnly, const AgentMainInputs& inputs) {
  const QTimeZone& zone = inputs.zone;
  AgentSessionMainContent out;
  out.title = sessionTitle(session, inputs.home);
  out.subtitle = sessionSubtitle(session, inputs.now, zone, inputs.locale);
  out.pricesLine = prices.sourceText();
  out.pricesTip = prices.sourceHelp();
  out.tiles = sessionTiles(session, prices.list, zone);
  out.bars = sessionBars(session);

  out.hasSecrets = !session.newSecrets.empty();
  out.secretsSwitch = "Only calls with secrets";
  out.rows = AgentCallsTable::rows(session, secretsOnly, zone, inputs.locale);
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
    std::size_t ofCall = 0;
    for (std::size_t i = 0; i < findings.size() && i < AgentPanelContent::secretRows; ++i) {
      const auto& [call, finding] = findings[i];
      ofCall = i > 0 && findings[i - 1].first == call ? ofCall + 1 : 0;
      out.secrets.push_back({call->id.text() + "/" + std::to_string(ofCall), session.secretText(*call, finding, zone),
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
    const auto earlier = std::count_if(
        session.expectedKeys.begin(), session.expectedKeys.begin() + static_cast<std::ptrdiff_t>(i),
        [&](const AgentExpectedKey& other) { return other.host == key.host && other.header == key.header; });
    out.keys.push_back({key.host + "/" + key.header + "/" + std::to_string(earlier),
                        "API key for " + key.host + ", in the " + key.header + " header, expected",
                        SecretsDetector::mask(key.finding.value, key.finding.kind)});
  }

  out.domainScope = session.domainScopeText(zone);
  const auto domains =
      AgentSession::domains(session.app.key, session.processIDs(), session.window(AgentPanelContent::domainMargin),
                            events, rows, AgentPanelContent::domainLimit);
  for (const AgentDomain& domain : domains) {
    AgentPanelDomain row{domain.host, "seen"};
    if (domain.verdict) {
      switch (*domain.verdict) {
        case Verdict::allow: row.word = "allowed"; break;
        case Verdict::deny: row.word = "blocked"; break;
        case Verdict::ask: row.word = "ask"; break;
      }
    }
    row.tone = agentDomainTone(domain.verdict);
    row.wordTone = agentDomainWordTone(domain.verdict);
    out.domains.push_back(std::move(row));
  }
  if (out.domains.empty()) out.noDomains = "No connections from this agent in the log for this session.";
  return out;
}

}  // namespace corvane
