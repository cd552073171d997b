// Judges a handful of flows against a rules file and prints each verdict with the rule that decided.
//
//   corvane-rules-demo [rules.json]
//
// The rules file has the filter's stored form ({"version": 1, "rules": [...]}, ISO 8601 dates).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "corvane/platform/Log.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"

namespace {

using namespace corvane;

std::string describe(const AppMatcher& app) {
  if (const auto* s = app.as<AppMatcher::Signed>()) {
    return s->identifier + (s->teamIdentifier ? " (team " + *s->teamIdentifier + ")" : "");
  }
  if (const auto* p = app.as<AppMatcher::Path>()) return p->path;
  if (const auto* p = app.as<AppMatcher::SignedPrefix>()) return p->prefix + "*";
  return "any program";
}

std::string describe(const Rule& rule) {
  std::string out = std::string(text(rule.action)) + " " + describe(rule.app);
  out += " -> " + (rule.host ? rule.host->description() : std::string("any host"));
  if (rule.port) out += ":" + std::to_string(*rule.port);
  if (rule.transport) out += "/" + std::string(text(*rule.transport));
  if (rule.expiresAt) out += " until " + iso8601Text(*rule.expiresAt);
  return out;
}

std::string programName(const AppIdentity& app) {
  if (!app.signingIdentifier) return app.path;
  return *app.signingIdentifier + (app.teamIdentifier ? " [" + *app.teamIdentifier + "]" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : CORVANE_DEMO_RULES;
  std::ifstream in(path);
  if (!in) {
    std::cerr << "The rules file " << path << " could not be opened.\n";
    return 1;
  }
  std::stringstream content;
  content << in.rdbuf();
  json::Result<std::vector<Rule>> rules = RuleStore::decodeFile(content.str());
  if (!rules) {
    std::cerr << "The rules file " << path << " could not be read: " << rules.error().message << "\n";
    return 1;
  }

  // The user's default: ask, with the exact-host preference on.
  TieredRuleEngine engine = makeRuleEngine({}, *rules, RuleEngineSettings{Verdict::ask, false, false, true});
  const Date now = *parseIso8601("2026-12-19T12:00:00Z");

  // The packaged Firefox carries the identity dpkg vouches for; a copy elsewhere carries none.
  const AppIdentity firefox{"deb.firefox.firefox", std::nullopt, "/usr/lib/firefox/firefox", std::nullopt};
  const AppIdentity fakeFirefox{std::nullopt, std::nullopt, "/tmp/firefox", std::nullopt};
  const AppIdentity curl{std::nullopt, std::nullopt, "/usr/bin/curl", std::nullopt};
  const AppIdentity resolved{"deb.systemd.systemd-resolved", std::nullopt, "/usr/lib/systemd/systemd-resolved",
                             std::nullopt};
  const AppIdentity updater{"com.example.updater", "ABCDE12345", "/opt/example/updater", std::nullopt};
  const AppIdentity editor{"org.example.editor", "ZZZZZ11111", "/usr/bin/editor", std::nullopt};

  struct Flow {
    AppIdentity app;
    RemoteEndpoint remote;
    TransportProtocol transport;
  };
  const Flow flows[] = {
      {firefox, {"142.250.74.206", 443, "ad.doubleclick.net"}, TransportProtocol::tcp},
      {firefox, {"151.101.1.140", 443, "www.reddit.com"}, TransportProtocol::tcp},
      {fakeFirefox, {"151.101.1.140", 443, "www.reddit.com"}, TransportProtocol::tcp},
      {curl, {"151.101.2.132", 443, "deb.debian.org"}, TransportProtocol::tcp},
      {curl, {"151.101.2.132", 80, "deb.debian.org"}, TransportProtocol::tcp},
      {resolved, {"192.168.1.1", 53, std::nullopt}, TransportProtocol::udp},
      {updater, {"203.0.113.9", 443, "updates.example.com"}, TransportProtocol::tcp},
      {editor, {"2001:db8::10", 443, "plugins.example.org"}, TransportProtocol::tcp},
  };

  std::cout << "Corvane rules demo: " << rules->size() << " rules from " << path << "\n\n";
  for (const Flow& flow : flows) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = now;
    event.app = flow.app;
    event.remote = flow.remote;
    event.transport = flow.transport;
    RuleDecision decision = engine.evaluate(event);
    const std::string destination = escapedForLog(flow.remote.hostname.value_or(flow.remote.address)) + ":" +
                                    std::to_string(flow.remote.port) + "/" + std::string(text(flow.transport));
    std::printf("%-6s %-42s %-28s %s\n", std::string(text(decision.verdict)).c_str(),
                escapedForLog(programName(flow.app)).c_str(), destination.c_str(),
                decision.rule ? ("by rule: " + describe(*decision.rule)).c_str() : "no rule matched: default verdict");
  }
  return 0;
}
