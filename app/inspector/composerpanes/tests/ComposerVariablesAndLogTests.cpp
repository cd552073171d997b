#include <gtest/gtest.h>

#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

#include "ComposerPanesTestSupport.hpp"
#include "ModelChangeLog.hpp"
#include "QtTestSupport.hpp"
#include "corvane/app/inspector/composerpanes/ComposerVariablesPanelModel.hpp"
#include "corvane/app/inspector/composerpanes/ComposerWebSocketLogModel.hpp"

namespace corvane {
namespace {

class ComposerVariablesPanelTest : public ::testing::Test {
 protected:
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  ComposerVariablesPanelModel panel{&parts.store};

  QStringList column(const KeyedListModel* rows, const char* key) const {
    QStringList out;
    for (int row = 0; row < rows->count(); ++row) out.append(rows->get(row)[QString::fromUtf8(key)].toString());
    return out;
  }
};

TEST_F(ComposerVariablesPanelTest, AnActiveEnvironmentNamesItsValuesAndSavedOnesWin) {
  // A fresh store's first environment is "local", with its baseUrl.
  ASSERT_FALSE(store.environments().empty());
  const ComposerEnvironment local = store.environments().front();
  store.setEnvironmentID(local.id);
  ComposerRequest draft;
  draft.url = "{{baseUrl}}/users/{{userId}}";
  draft.headers = {{Uuid::random(), "X-Trace", "{{ userId }}", false}};
  store.setDraft(draft, std::nullopt);

  EXPECT_FALSE(panel.helpShown());
  EXPECT_EQ(column(panel.rows(), "name"), (QStringList{"baseUrl", "userId"}));
  EXPECT_EQ(column(panel.rows(), "source")[0].toStdString(), "environment " + local.name);
  EXPECT_EQ(column(panel.rows(), "source")[1].toStdString(), "not defined in environment " + local.name);
  EXPECT_TRUE(panel.rows()->get(1)["undefined"].toBool());

  // A keystroke that leaves the variables as they were changes no row; a value saved for one
  // changes that row alone.
  testing::ModelChangeLog log(*panel.rows());
  draft.url += "?page=2";
  store.setDraft(draft, std::nullopt);
  EXPECT_TRUE(log.take().empty());
  store.mergeSaved({{Uuid::random(), "userId", "42", true}});
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 1-1"}));
  EXPECT_EQ(column(panel.rows(), "value")[1], "42");
  EXPECT_EQ(column(panel.rows(), "source")[1], "saved from a response");
  EXPECT_TRUE(panel.savedShown());
}

TEST_F(ComposerVariablesPanelTest, NoVariablesShowTheHelpAndTheCredentialRow) {
  ComposerRequest draft;
  draft.url = "https://api.example/";
  draft.auth.kind = ComposerAuthKind::basic;
  parts.secrets->setSecret(std::string("hunter2"), draft.auth.secretRef);
  store.setDraft(draft, std::nullopt);
  // The keyring answers after the draft is shown; the row follows.
  ASSERT_TRUE(testing::processEventsUntil(
      [&] { return panel.rows()->count() == 1 && panel.rows()->get(0)["value"].toString() != "empty"; }));
  EXPECT_TRUE(panel.helpShown());
  EXPECT_EQ(panel.helpText(),
            "Write {{name}} in the URL, headers or body. Dynamic: {{$uuid}}, {{$timestamp}}, "
            "{{$isoTimestamp}}, {{$randomInt}}.");
  ASSERT_EQ(panel.rows()->count(), 1);
  const QVariantMap credential = panel.rows()->get(0);
  EXPECT_EQ(credential["name"].toString(), "password");
  EXPECT_EQ(credential["value"].toString(), QString::fromUtf8("\u2022\u2022\u2022\u2022\u2022\u2022"));
  EXPECT_FALSE(credential["undefined"].toBool());

  draft.auth.kind = ComposerAuthKind::none;
  store.setDraft(draft, std::nullopt);
  EXPECT_EQ(panel.rows()->count(), 0);
}

TEST(ComposerVariablesPanelSavedTest, RemovingOneNameRemovesEveryPairOfItAndClearEmptiesAll) {
  testing::TempFolder temp;
  const auto clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  ComposerStorage storage(temp.path() / "composer", clock);
  // Two pairs of one name, as an older state file may hold them.
  ComposerState state;
  state.saved = {
      {Uuid::random(), "token", "a", true}, {Uuid::random(), "other", "b", true}, {Uuid::random(), "token", "c", true}};
  ASSERT_TRUE(
      storage.save(ComposerStorage::File::state, json::Codec<ComposerState>::write(state, json::DateForm::iso8601)));
  ComposerStore store(storage, std::make_shared<MemorySecretStore>());
  store.loadIfNeeded();
  ComposerVariablesPanelModel panel(&store);
  const auto names = [&] {
    QStringList out;
    for (int row = 0; row < panel.savedRows()->count(); ++row)
      out.append(panel.savedRows()->get(row)["name"].toString());
    return out;
  };
  EXPECT_EQ(names(), (QStringList{"token", "other", "token"}));
  panel.removeSaved(2);
  EXPECT_EQ(names(), (QStringList{"other"}));
  panel.clearSaved();
  EXPECT_FALSE(panel.savedShown());
  EXPECT_TRUE(store.saved().empty());
  // What was cleared stays cleared for the next launch.
  ComposerStore again(ComposerStorage(temp.path() / "composer", clock), std::make_shared<MemorySecretStore>());
  again.loadIfNeeded();
  EXPECT_TRUE(again.saved().empty());

  std::vector<std::pair<ComposerPaneSheet, std::optional<Uuid>>> asked;
  panel.setSheetRequest([&](ComposerPaneSheet sheet, std::optional<Uuid> id) { asked.emplace_back(sheet, id); });
  panel.edit();
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(asked[0].first, ComposerPaneSheet::environments);
}

TEST_F(ComposerVariablesPanelTest, TheCollectionHoldingTheSourceIsNamed) {
  ComposerCollection collection = store.collections().front();
  collection.variables = {{Uuid::random(), "region", "eu", true}};
  ComposerRequest request;
  request.url = "https://{{region}}.api.example/";
  collection.requests.push_back(request);
  store.updateCollection(collection);
  store.setEnvironmentID(std::nullopt);
  store.openRequest(request.id);
  ASSERT_EQ(panel.rows()->count(), 1);
  EXPECT_EQ(panel.rows()->get(0)["source"].toString().toStdString(), "collection " + collection.name);
  EXPECT_EQ(panel.rows()->get(0)["value"].toString(), "eu");
}

// Answers every text message with what the test queues, and records what it received.
struct ChatServer {
  QWebSocketServer server{QStringLiteral("chat"), QWebSocketServer::NonSecureMode};
  std::vector<std::unique_ptr<QWebSocket>> clients;
  QStringList received;

  ChatServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* client = server.nextPendingConnection()) {
        clients.emplace_back(client);
        QObject::connect(client, &QWebSocket::textMessageReceived, [this, client](const QString& text) {
          received.append(text);
          client->sendTextMessage(QStringLiteral(R"({"a":[1,2]})"));
        });
      }
    });
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.serverPort()) + "/chat"; }
};

TEST(ComposerWebSocketLogTest, SendsResolvedTextOnlyWhileOpen) {
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  ComposerWebSocketLogModel log(&store);
  ChatServer chat;
  EXPECT_EQ(log.chipText(), "Not connected");
  EXPECT_FALSE(log.clearEnabled());
  log.setMessage(QStringLiteral("{{room}}"));
  EXPECT_FALSE(log.sendEnabled());
  log.send();
  EXPECT_EQ(log.message(), "{{room}}");

  store.newRequest(ComposerRequestKind::websocket);
  ComposerRequest draft = store.draft();
  draft.url = chat.url();
  store.setDraft(draft, std::nullopt);
  store.mergeSaved({{Uuid::random(), "room", "lobby", true}});
  store.send();
  ASSERT_TRUE(testing::processEventsUntil([&] { return log.chipText() == "Open"; }));
  EXPECT_EQ(log.chipTone(), Tone::Success);
  EXPECT_TRUE(log.sendEnabled());
  log.setMessage(QString());
  EXPECT_FALSE(log.sendEnabled());
  log.setMessage(QStringLiteral("{{room}}"));
  log.send();
  EXPECT_EQ(log.message(), "");
  ASSERT_TRUE(testing::processEventsUntil([&] { return !chat.received.isEmpty(); }));
  EXPECT_EQ(chat.received.front(), "lobby");
  ASSERT_TRUE(testing::processEventsUntil([&] { return log.messageRows().rows().back().symbol == "arrow.down"; }));

  const auto& rows = log.messageRows().rows();
  const auto sent = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.symbol == "arrow.up"; });
  ASSERT_NE(sent, rows.end());
  EXPECT_EQ(sent->text, "lobby");
  EXPECT_EQ(rows.back().text, "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
  EXPECT_EQ(rows.back().symbolTone, Tone::Success);
  EXPECT_EQ(rows.front().symbol, "info.circle");
  EXPECT_EQ(rows.front().textTone, Tone::Secondary);

  // Disconnecting: the chip shows why, which is also the last row.
  store.send();
  EXPECT_EQ(log.chipText(), "Closed");
  EXPECT_EQ(log.messageRows().rows().back().text, "Closed");
  log.clear();
  EXPECT_EQ(log.messageRows().rowCount(), 0);
  EXPECT_FALSE(log.clearEnabled());
}

TEST(ComposerWebSocketLogTest, AnUnpreparableDraftShowsTheErrorUntilMessagesCome) {
  testing::ComposerParts parts;
  ComposerStore& store = parts.store;
  ComposerWebSocketLogModel log(&store);
  store.newRequest(ComposerRequestKind::websocket);
  ComposerRequest draft = store.draft();
  draft.url = "{{nowhere}}/chat";
  store.setDraft(draft, std::nullopt);
  store.send();
  EXPECT_TRUE(log.errorShown());
  EXPECT_EQ(log.errorText(), "Not defined: {{nowhere}}");
  store.webSocket().appendMessage(ComposerWebSocket::Message::Direction::info, "note", false);
  EXPECT_FALSE(log.errorShown());
  log.clear();
  EXPECT_TRUE(log.errorShown());
}

}  // namespace
}  // namespace corvane
