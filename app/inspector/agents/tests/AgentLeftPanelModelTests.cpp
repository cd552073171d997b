// The "What left this computer" panel's lists: a call that arrives in the shown session tells its
// new or changed rows alone, rows that read alike but stand for different things stay apart,
// another session starts the lists again, and the panel's other rows keep their delegates.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>

#include "AgentCallBuilder.hpp"
#include "ModelChangeLog.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/agents/AgentLeftPanelModel.hpp"

namespace corvane {
namespace {

using testing::callAt;
using testing::ModelChangeLog;

using Log = std::vector<std::string>;

const QTimeZone utc = QTimeZone::utc();

agents::AgentPrices prices() {
  return testing::pricesOf({{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, {}, true}});
}

AgentSession sessionOf(const std::vector<AgentCall>& calls) { return AgentSession::sessions(calls, prices()).front(); }

SecretFinding token(char fill) {
  return {SecretKind::githubToken, SecretLocation::requestBody(), "ghp_" + std::string(36, fill), {}};
}

SecretFinding anthropicKey(char fill) {
  return {SecretKind::anthropicKey,
          SecretLocation::requestHeader("x-api-key"),
          "sk-ant-api03-" + std::string(40, fill),
          {}};
}

FlowEvent connection(const AgentCall& call, std::string host) {
  FlowEvent out;
  out.id = Uuid::random();
  out.date = call.started + 1;
  out.pid = 41;
  out.remote = {"192.0.2.1", 443, std::move(host)};
  out.verdict = Verdict::allow;
  return out;
}

// A running session of one agent: two files, a secret, a key sent where it belongs and a domain.
struct RunningSession : ::testing::Test {
  std::vector<AgentCall> calls;
  std::vector<FlowEvent> events;
  AgentLeftPanelModel panel;

  RunningSession() {
    AgentCall first = callAt(0, "/usr/bin/claude", 4.0);
    first.pid = 41;
    first.request.workingDirectory = "/home/u/proj";
    first.request.files = {{"/home/u/proj/a.cpp", 1000}, {"/home/u/proj/b.cpp", 2000}};
    first.secrets = {token('a'), anthropicKey('k')};
    events.push_back(connection(first, "api.anthropic.com"));
    calls.push_back(std::move(first));
    show();
  }
  void show() { panel.show(sessionOf(calls), events, {}, false, utc, "/home/u"); }
  AgentCall& next(double at) {
    AgentCall call = callAt(at, "/usr/bin/claude", 4.0);
    call.pid = 41;
    call.request.workingDirectory = "/home/u/proj";
    calls.push_back(std::move(call));
    return calls.back();
  }
  static QString role(KeyedListModel* list, int row, const char* name) {
    return list->get(row).value(QString::fromUtf8(name)).toString();
  }
};

TEST_F(RunningSession, ANewFileIsOneInsertedRowAndALargerResendChangesItsRowAlone) {
  ASSERT_EQ(panel.files()->count(), 2);
  ModelChangeLog files(*panel.files());
  ModelChangeLog secrets(*panel.secrets());
  ModelChangeLog keys(*panel.keys());
  ModelChangeLog domains(*panel.domains());

  next(30).request.files = {{"/home/u/proj/c.cpp", 500}};
  show();
  EXPECT_EQ(files.take(), (Log{"insert 2-2"})) << "the new file alone";
  EXPECT_EQ(secrets.take(), Log{});
  EXPECT_EQ(keys.take(), Log{});
  EXPECT_EQ(domains.take(), Log{});
  ASSERT_EQ(panel.files()->count(), 3);
  EXPECT_EQ(role(panel.files(), 2, "shown"), "c.cpp");
  EXPECT_EQ(role(panel.files(), 2, "path"), "/home/u/proj/c.cpp");
  EXPECT_EQ(role(panel.files(), 2, "size"), "500 B");
  EXPECT_EQ(panel.filesCount(), "3 files, 3.5 kB");

  // Sent again, larger: the file's row shows the larger size where it is.
  next(60).request.files = {{"/home/u/proj/a.cpp", 4000}};
  show();
  EXPECT_EQ(files.take(), (Log{"change 0-0"}));
  EXPECT_EQ(role(panel.files(), 0, "size"), "4.0 kB");
  EXPECT_EQ(role(panel.files(), 1, "shown"), "b.cpp");

  // A new secret and a new host come in below the rows shown.
  AgentCall& leaking = next(90);
  leaking.secrets = {token('b')};
  events.push_back(connection(leaking, "registry.npmjs.org"));
  show();
  EXPECT_EQ(secrets.take(), (Log{"insert 1-1"}));
  EXPECT_EQ(domains.take(), (Log{"insert 1-1"}));
  EXPECT_EQ(files.take(), Log{});
  EXPECT_EQ(keys.take(), Log{});

  // The reveal changes the secrets' values in place and nothing else.
  panel.toggleReveal();
  EXPECT_EQ(secrets.take(), (Log{"change 0-1"}));
  EXPECT_EQ(role(panel.secrets(), 1, "value").toStdString(), token('b').value);
  EXPECT_EQ(files.take(), Log{});
  EXPECT_EQ(domains.take(), Log{});
}

TEST_F(RunningSession, AnotherSessionStartsEveryListAgain) {
  ModelChangeLog files(*panel.files());
  ModelChangeLog domains(*panel.domains());
  AgentCall other = callAt(9000, "/usr/bin/codex", 4.0);
  other.request.files = {{"/home/u/proj/a.cpp", 1000}};
  panel.show(sessionOf({other}), {}, {}, false, utc, "/home/u");
  EXPECT_EQ(files.take(), (Log{"reset"})) << "the same path in another session is another list's row";
  EXPECT_EQ(domains.take(), (Log{"reset"}));
  EXPECT_EQ(panel.files()->count(), 1);
  EXPECT_EQ(panel.domains()->count(), 0);
}

// Two secrets of one kind sent the same way within one minute read alike, masked alike; so do two
// keys sent in one header: each stays a row of its own, and keeps its key as calls arrive.
TEST_F(RunningSession, RowsThatReadAlikeFromDifferentCallsStayApart) {
  next(10).secrets = {token('c'), anthropicKey('l')};
  show();
  ASSERT_EQ(panel.secrets()->count(), 2);
  EXPECT_EQ(role(panel.secrets(), 0, "text"), role(panel.secrets(), 1, "text"));
  EXPECT_EQ(role(panel.secrets(), 0, "value"), role(panel.secrets(), 1, "value"));
  EXPECT_NE(role(panel.secrets(), 0, "key"), role(panel.secrets(), 1, "key"));
  EXPECT_EQ(panel.secretChip(), "2 SECRETS");
  ASSERT_EQ(panel.keys()->count(), 2);
  EXPECT_EQ(role(panel.keys(), 0, "text"), role(panel.keys(), 1, "text"));
  EXPECT_EQ(role(panel.keys(), 0, "masked"), role(panel.keys(), 1, "masked"));
  EXPECT_NE(role(panel.keys(), 0, "key"), role(panel.keys(), 1, "key"));
  for (int row = 0; row < 2; ++row) {
    // A key never carries the secret it stands for.
    for (const char fill : {'a', 'c'})
      EXPECT_FALSE(role(panel.secrets(), row, "key").contains(QString::fromStdString(token(fill).value)));
    for (const char fill : {'k', 'l'})
      EXPECT_FALSE(role(panel.keys(), row, "key").contains(QString::fromStdString(anthropicKey(fill).value)));
  }

  // Two more of each from one call: told as new rows after the ones shown.
  ModelChangeLog secrets(*panel.secrets());
  ModelChangeLog keys(*panel.keys());
  next(20).secrets = {token('d'), token('e'), anthropicKey('m'), anthropicKey('n')};
  show();
  EXPECT_EQ(secrets.take(), (Log{"insert 2-3"}));
  EXPECT_EQ(keys.take(), (Log{"insert 2-3"}));
  ASSERT_EQ(panel.secrets()->count(), 4);
  EXPECT_EQ(role(panel.secrets(), 2, "text"), role(panel.secrets(), 3, "text"));
  EXPECT_NE(role(panel.secrets(), 2, "key"), role(panel.secrets(), 3, "key"));
  ASSERT_EQ(panel.keys()->count(), 4);
  EXPECT_NE(role(panel.keys(), 2, "key"), role(panel.keys(), 3, "key"));
}

TEST_F(RunningSession, TheOtherRowsKeepTheirDelegatesWhenAFileArrives) {
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Inspector.Agents", "AgentLeftComputerPanel", testing::ViewHarness::withModel(&panel)));
  view.resize(320, 900);
  view.settleFrame();
  const QPointer<QQuickItem> a = view.find("fileRow0");
  const QPointer<QQuickItem> b = view.find("fileRow1");
  const QPointer<QQuickItem> secret = view.find("secretEntry0");
  const QPointer<QQuickItem> domain = view.find("domainRow0");
  ASSERT_TRUE(a && b && secret && domain);
  EXPECT_EQ(view.find("fileRow2"), nullptr);

  next(30).request.files = {{"/home/u/proj/c.cpp", 500}};
  show();
  view.settleFrame();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(a && b && secret && domain) << "no row was made anew";
  EXPECT_EQ(view.find("fileRow0"), a.data());
  EXPECT_EQ(view.find("fileRow1"), b.data());
  EXPECT_EQ(view.find("secretEntry0"), secret.data());
  EXPECT_EQ(view.find("domainRow0"), domain.data());
  QQuickItem* added = view.find("fileRow2");
  ASSERT_NE(added, nullptr);
  EXPECT_GT(added->mapToScene({0, 0}).y(), b->mapToScene({0, 0}).y());
  EXPECT_TRUE(view.warnings().isEmpty()) << view.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace corvane
