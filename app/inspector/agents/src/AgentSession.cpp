#include "corvane/app/inspector/agents/AgentSession.hpp"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <unordered_set>

#include "corvane/app/inspector/agents/AgentCallsTable.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"

namespace corvane {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string dayText(Date date, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000.0), zone)
      .toString(QStringLiteral("yyyy-MM-dd"))
      .toStdString();
}

}  // namespace

std::string clockText(Date date, const QTimeZone& zone) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.unixTime() * 1000.0), zone)
      .toString(QStringLiteral("HH:mm"))
      .toStdString();
}

AgentApp AgentApp::of(const AppIdentity& app, const std::optional<std::string>& script) {
  // An interpreter's script stands for the program: its own identity is the interpreter's.
  const bool scripted = script && !script->empty();
  const std::string& path = scripted ? *script : app.path;
  const std::string identifier = scripted ? std::string() : lower(app.signingIdentifier.value_or(""));
  const std::string lowerPath = lower(path);
  const std::string last = baseName(lowerPath);
  const auto has = [](const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; };

  // In this order: the first that holds names the agent.
  const char* known = nullptr;
  if (has(identifier, "claude-code") || identifier == "claude" || last == "claude" ||
      has(lowerPath, "/claude/versions/") || has(lowerPath, "@anthropic-ai/claude-code")) {
    known = "Claude Code";
  } else if (identifier.starts_with("deb.cursor.") || lowerPath.ends_with("/cursor/cursor") ||
             has(identifier, "cursor")) {
    // Its Debian package, or the executable cursor in its folder cursor (the package's, an
    // AppImage's mount).
    known = "Cursor";
  } else if (has(identifier, "codex") || last == "codex" || has(lowerPath, "@openai/codex")) {
    known = "Codex CLI";
  }
  if (known) return AgentApp{known, known, path};
  if (scripted) return AgentApp{path, baseName(path), path};
  const std::string key = app.signingIdentifier && !app.signingIdentifier->empty() ? *app.signingIdentifier : app.path;
  return AgentApp{key, InspectorFormat::appName(app), app.path};
}

Date AgentSession::endOf(const AgentCall& call) {
  const double latency = call.latency && std::isfinite(*call.latency) ? *call.latency : 0.0;
  return call.started + latency;
}

Date AgentSession::lastActivity() const { return calls.empty() ? Date::distantPast() : endOf(calls.back()); }

std::optional<double> AgentSession::totalCost() const {
  if (costs.empty()) return std::nullopt;
  double total = 0;
  for (const auto& [id, cost] : costs) total += cost;
  return total;
}

std::vector<AgentSession> AgentSession::sessions(std::span<const AgentCall> calls, const agents::AgentPrices& prices,
                                                 double idleGap) {
  return sessions(std::vector<AgentCall>(calls.begin(), calls.end()), prices, idleGap);
}

std::vector<AgentCall> AgentSession::takeCalls(std::vector<AgentSession>& sessions) {
  std::size_t count = 0;
  for (const AgentSession& session : sessions) count += session.calls.size();
  std::vector<AgentCall> out;
  out.reserve(count);
  for (AgentSession& session : sessions) {
    std::ranges::move(session.calls, std::back_inserter(out));
    session.calls.clear();
  }
  return out;
}

std::vector<AgentSession> AgentSession::sessions(std::vector<AgentCall>&& calls, const agents::AgentPrices& prices,
                                                 double idleGap) {
  // Calls come from a handful of programs: each is recognised once.
  std::unordered_map<AppIdentity, std::vector<std::pair<std::optional<std::string>, std::string>>> keys;
  const auto keyOf = [&keys](const AgentCall& call) -> const std::string& {
    auto& known = keys[call.app];
    for (const auto& [script, key] : known) {
      if (script == call.script) return key;
    }
    return known.emplace_back(call.script, AgentApp::of(call).key).second;
  };
  std::map<std::string, std::vector<AgentCall*>> groups;
  for (AgentCall& call : calls) groups[keyOf(call)].push_back(&call);

  std::vector<AgentSession> out;
  for (auto& [key, group] : groups) {
    std::stable_sort(group.begin(), group.end(), [](const AgentCall* a, const AgentCall* b) {
      if (a->started != b->started) return a->started < b->started;
      return a->sequence < b->sequence;
    });
    // Where each session starts: a call more than the gap after the latest end of the calls
    // before it. The calls move into a session sized for them: copying them was most of the cost.
    std::vector<std::size_t> starts;
    Date latestEnd{};
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Date end = endOf(*group[i]);
      if (i == 0 || group[i]->started - latestEnd > idleGap) {
        starts.push_back(i);
        latestEnd = end;
      }
      if (end > latestEnd) latestEnd = end;
    }
    starts.push_back(group.size());
    for (std::size_t s = 0; s + 1 < starts.size(); ++s) {
      const AgentCall& first = *group[starts[s]];
      AgentSession session;
      session.id = key + "|" + first.id.text();
      session.app = AgentApp::of(first);
      session.calls.reserve(starts[s + 1] - starts[s]);
      for (std::size_t i = starts[s]; i < starts[s + 1]; ++i) session.calls.push_back(std::move(*group[i]));
      out.push_back(std::move(session));
    }
  }

  // Whether a finding is a key sent where it belongs, decided once per kind, place and host: an
  // agent sends the same key the same way in every call.
  struct Decided {
    SecretKind kind;
    SecretLocation::Case location;
    std::string header;
    std::string host;
    bool expected;
  };
  std::vector<Decided> decided;
  const auto expected = [&decided](const SecretFinding& finding, const std::string& host) {
    for (const Decided& one : decided) {
      if (one.kind == finding.kind && one.location == finding.location.kind && one.header == finding.location.header &&
          one.host == host) {
        return one.expected;
      }
    }
    const bool answer = SecretsDetector::isExpected(finding, host);
    // A few programs send a few kinds of key: the memory stays small.
    if (decided.size() < 64)
      decided.push_back({finding.kind, finding.location.kind, finding.location.header, host, answer});
    return answer;
  };
  // The price of each model named, looked up once.
  std::unordered_map<std::string, std::optional<agents::ModelPrice>> priced;
  for (AgentSession& session : out) {
    // A value is one secret whatever kinds the detector found it under.
    std::unordered_set<std::string> seen;
    for (const AgentCall& call : session.calls) {
      if (call.endpoint != AgentEndpoint::countTokens) {
        // A call that names no model is priced as "unknown".
        const std::string model = agentModelName(call);
        auto found = priced.find(model);
        if (found == priced.end()) found = priced.emplace(model, prices.list.price(model)).first;
        if (const std::optional<agents::ModelPrice>& price = found->second) {
          session.costs[call.id] = agents::callCost(call.response.usage, *price);
          if (!price->verified) session.estimated.insert(call.id);
        }
      } else {
        session.costs[call.id] = 0;
      }
      for (const SecretFinding& finding : call.secrets) {
        if (expected(finding, call.host)) {
          // Hosts and header names that differ in case only are the same place.
          const bool known = std::ranges::any_of(session.expectedKeys, [&](const AgentExpectedKey& held) {
            return held.finding.value == finding.value && equalsIgnoringASCIICase(held.host, call.host) &&
                   equalsIgnoringASCIICase(held.header, finding.location.header);
          });
          if (!known) session.expectedKeys.push_back({call.host, finding.location.header, finding});
          continue;
        }
        if (!seen.insert(finding.value).second) continue;
        session.newSecrets[call.id].push_back(finding);
      }
    }
  }

  std::stable_sort(out.begin(), out.end(), [](const AgentSession& a, const AgentSession& b) {
    if (a.lastActivity() != b.lastActivity()) return a.lastActivity() > b.lastActivity();
    return a.id < b.id;
  });
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> AgentSession::filesSent() const {
  std::vector<std::pair<std::string, std::int64_t>> out;
  std::unordered_map<std::string, std::size_t> index;
  for (const AgentCall& call : calls) {
    for (const auto& file : call.request.files) {
      const auto [at, added] = index.try_emplace(file.path, out.size());
      if (added) {
        out.emplace_back(file.path, file.bytes);
      } else {
        out[at->second].second = std::max(out[at->second].second, static_cast<std::int64_t>(file.bytes));
      }
    }
  }
  return out;
}

std::optional<std::string> AgentSession::workingDirectory() const {
  std::vector<std::pair<std::string, int>> counts;
  for (const AgentCall& call : calls) {
    if (!call.request.workingDirectory) continue;
    auto it = std::ranges::find_if(counts, [&](const auto& c) { return c.first == *call.request.workingDirectory; });
    if (it == counts.end()) {
      counts.emplace_back(*call.request.workingDirectory, 1);
    } else {
      ++it->second;
    }
  }
  if (counts.empty()) return std::nullopt;
  // The smallest text wins a tie, whatever order the calls came in.
  auto best = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it) {
    if (it->second > best->second || (it->second == best->second && it->first < best->first)) best = it;
  }
  return best->first;
}

std::vector<std::pair<const AgentCall*, SecretFinding>> AgentSession::secretFindings() const {
  std::vector<std::pair<const AgentCall*, SecretFinding>> out;
  for (const AgentCall& call : calls) {
    const auto found = newSecrets.find(call.id);
    if (found == newSecrets.end()) continue;
    for (const SecretFinding& finding : found->second) out.emplace_back(&call, finding);
  }
  return out;
}

std::set<std::int32_t> AgentSession::processIDs() const {
  std::set<std::int32_t> out;
  for (const AgentCall& call : calls) {
    if (call.pid) out.insert(static_cast<std::int32_t>(*call.pid));
  }
  return out;
}

AgentTimeRange AgentSession::window(double margin) const {
  if (calls.empty()) return {Date::distantPast(), Date::distantPast()};
  const Date first = calls.front().started;
  return {first - margin, std::max(first, endOf(calls.back())) + margin};
}

std::vector<AgentDomain> AgentSession::domains(const std::string& appKey, const std::set<std::int32_t>& processIDs,
                                               AgentTimeRange range, std::span<const FlowEvent> events,
                                               std::span<const InspectorSession> rows, std::size_t limit) {
  struct Seen {
    std::int64_t count = 0;
    std::optional<Verdict> verdict;
    Date latest = Date::distantPast();
  };
  std::map<std::string, Seen> hosts;
  const auto matches = [&](std::int32_t pid, std::optional<std::int32_t> parent, const AppIdentity& app) {
    if (!processIDs.empty()) return processIDs.contains(pid) || (parent && processIDs.contains(*parent));
    return AgentApp::of(app).key == appKey;
  };
  for (const FlowEvent& event : events) {
    if (!range.contains(event.date) || !matches(event.pid, event.parentPID, event.app)) continue;
    const std::string host = event.remote.hostname.value_or(event.remote.address);
    if (host.empty()) continue;
    Seen& seen = hosts[host];
    ++seen.count;
    // The newest decision is the one that holds now.
    if (!seen.verdict || event.date >= seen.latest) {
      seen.verdict = event.verdict;
      seen.latest = event.date;
    }
  }
  // The Inspector's sessions add the hosts the log no longer holds; the same connection is not
  // counted twice.
  std::map<std::string, std::int64_t> inspected;
  for (const InspectorSession& row : rows) {
    if (!range.contains(row.started) || !matches(row.pid, std::nullopt, row.app)) continue;
    const std::string host = row.serverName.value_or(row.remote.hostname.value_or(row.remote.address));
    if (!host.empty() && !hosts.contains(host)) ++inspected[host];
  }
  std::vector<AgentDomain> out;
  for (const auto& [host, seen] : hosts) out.push_back({host, seen.verdict, seen.count});
  for (const auto& [host, count] : inspected) out.push_back({host, std::nullopt, count});
  std::ranges::sort(out, [](const AgentDomain& a, const AgentDomain& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.host < b.host;
  });
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::string AgentSession::domainScopeText(const QTimeZone& zone) const {
  const AgentTimeRange span = window(0);
  std::string when;
  if (calls.empty()) {
    when = "no calls";
  } else if (dayText(span.from, zone) == dayText(span.to, zone)) {
    when = "from " + clockText(span.from, zone) + " to " + clockText(span.to, zone) + " on " + dayText(span.from, zone);
  } else {
    when = "from " + dayText(span.from, zone) + " " + clockText(span.from, zone) + " to " + dayText(span.to, zone) +
           " " + clockText(span.to, zone);
  }
  if (!processIDs().empty()) {
    return "Connections of the processes that made these calls and of the processes they started, " + when +
           ", a minute either side.";
  }
  return "Connections of " + app.name + ", " + when + ", a minute either side.";
}

std::string AgentSession::secretText(const AgentCall& call, const SecretFinding& finding, const QTimeZone& zone) const {
  std::string subject;
  if (finding.name && !finding.name->empty()) {
    subject = *finding.name;
  } else {
    subject = std::string(label(finding.kind));
    if (subject.empty()) subject = "A secret";
  }
  std::string where;
  switch (finding.location.kind) {
    case SecretLocation::Case::requestHeader:
      where = " was sent in the " + finding.location.header + " header to " + call.host;
      break;
    case SecretLocation::Case::query: where = " was sent in the query string to " + call.host; break;
    default: {
      where = " was sent in the request body";
      // The tool results the request carried back; a file a tool read is the likeliest source.
      std::vector<std::string> tools;
      for (const auto& result : call.request.toolResults) {
        if (std::ranges::find(tools, result.name) == tools.end()) tools.push_back(result.name);
      }
      if (tools.size() == 1) {
        where += ", in a result of " + tools.front();
      } else if (!tools.empty()) {
        where += ", in the tool results";
      }
      where += " to " + call.host;
      break;
    }
  }
  return subject + where + " at " + clockText(call.started, zone) + ".";
}

}  // namespace corvane
