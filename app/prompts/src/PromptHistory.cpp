#include "corvane/app/prompts/PromptHistory.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "corvane/shared/dns/DNSAttribution.hpp"

namespace corvane {

PromptHistory PromptHistory::collect(const AppIdentity& program, const std::vector<FlowEvent>& events,
                                     const Uuid& excluded) {
  const std::string key = appKey(program);
  PromptHistory history;
  std::set<std::string> hosts;
  for (const FlowEvent& event : events) {
    if (event.id == excluded || appKey(event.app) != key) continue;
    ++history.connections;
    const auto& hostname = event.remote.hostname;
    hosts.insert(hostname && !hostname->empty() ? *hostname : event.remote.address);
    if (event.verdict == Verdict::deny) ++history.denied;
  }
  history.servers = static_cast<int>(hosts.size());
  return history;
}

std::string PromptHistory::summaryText(bool simple) const {
  if (connections == 0) {
    return simple ? "First time this app connects since Corvane started watching."
                  : "First connection from this app in the current log.";
  }
  std::string text = "Seen before: " + std::to_string(connections) + " connection";
  if (connections != 1) text += "s";
  text += " to " + std::to_string(servers) + " " + (simple ? "server" : "host");
  if (servers != 1) text += "s";
  text += denied > 0 ? ", " + std::to_string(denied) + " " : std::string(", none ");
  text += simple ? "blocked" : "denied";
  text += ".";
  return text;
}

double countdownFraction(Date start, Date deadline, Date now) {
  const double remaining = std::max(0.0, deadline - now);
  const double total = std::max(1.0, deadline - start);
  return std::min(1.0, remaining / total);
}

long long countdownSecondsLeft(Date deadline, Date now) {
  return static_cast<long long>(std::ceil(std::max(0.0, deadline - now)));
}

}  // namespace corvane
