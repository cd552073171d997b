// The connection views' texts name nothing of another system, and a program without a team, a
// packaged one as much as an unsigned one, reads "no team".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConnectionFixtures.hpp"
#include "DesktopWords.hpp"
#include "FakeConnectionsEnvironment.hpp"
#include "corvane/app/connections/ConnectionInspectorModel.hpp"
#include "corvane/app/connections/ConnectionTexts.hpp"
#include "corvane/app/connections/ConnectionsTexts.hpp"
#include "corvane/app/connections/GeekConnectionsModel.hpp"
#include "corvane/app/connections/SimpleConnectionsModel.hpp"

namespace corvane {
namespace {

using testing::FakeConnectionsEnvironment;
using testing::flow;

std::vector<std::string> valuesOf(const QVariantMap& table) {
  std::vector<std::string> values;
  for (auto it = table.begin(); it != table.end(); ++it) values.push_back(it.value().toString().toStdString());
  return values;
}

TEST(ConnectionWords, NoTextNamesAnotherSystem) {
  FakeConnectionsEnvironment environment;
  const FlowEvent packaged =
      flow("/usr/bin/curl", "deb.debian.org", "151.101.194.132", 443, Verdict::allow, "deb.curl.curl");
  environment.log.append(packaged);
  ConnectionInspectorModel inspector(environment, ConnectionRowModel(packaged, std::nullopt, nullptr));

  std::vector<std::string> texts;
  const std::vector<std::string> fixed = valuesOf(ConnectionsTexts::texts());
  texts.insert(texts.end(), fixed.begin(), fixed.end());
  for (const QVariant& row : inspector.processRows()) texts.push_back(row.toMap()["value"].toString().toStdString());
  for (auto verdict : {Verdict::allow, Verdict::deny}) {
    texts.emplace_back(quickDecisionTitle(verdict));
    texts.push_back(quickDecisionCaption(verdict));
    for (auto granularity : {RuleGranularity::app, RuleGranularity::appAndHost, RuleGranularity::appHostAndPort}) {
      texts.emplace_back(granularityLabel(granularity));
      for (auto scope : {RuleScope::once, RuleScope::untilQuit, RuleScope::forever}) {
        texts.emplace_back(scopeLabel(scope));
        texts.push_back(quickDecisionSummary(packaged, verdict, granularity, scope, nullptr));
      }
    }
  }
  for (const RuleToolSettings& settings :
       {RuleToolSettings{}, RuleToolSettings{.networkLock = true}, RuleToolSettings{.travelMode = true}}) {
    texts.push_back(defaultVerdictSentence(settings));
  }
  ASSERT_GT(texts.size(), 30u);
  for (const std::string& text : texts) EXPECT_FALSE(testing::namesAnotherSystem(text)) << text;
}

TEST(ConnectionWords, AProgramWithoutATeamReadsNoTeam) {
  struct Case {
    const char* what;
    FlowEvent event;
    QString team;
  };
  const Case cases[] = {
      {"packaged", flow("/usr/bin/curl", "deb.debian.org", "151.101.194.132", 443, Verdict::allow, "deb.curl.curl"),
       "no team"},
      {"unsigned", flow("/home/alex/Downloads/updater-helper", std::nullopt, "203.0.113.47", 8080), "no team"},
      {"with a team",
       flow("/usr/bin/corvanectl", "localhost", "127.0.0.1", 443, Verdict::allow, "corvanectl", "QJ2HV6TW3Z"),
       "QJ2HV6TW3Z"},
  };
  for (const Case& c : cases) {
    FakeConnectionsEnvironment environment;
    environment.log.append(c.event);
    GeekConnectionsModel geek(environment);
    EXPECT_EQ(geek.data(geek.index(0), GeekConnectionsModel::TeamRole).toString(), c.team) << c.what;
    ConnectionInspectorModel inspector(environment, ConnectionRowModel(c.event, std::nullopt, nullptr));
    EXPECT_EQ(inspector.processRows()[1].toMap()["value"].toString(), c.team) << c.what;
  }
}

}  // namespace
}  // namespace corvane
