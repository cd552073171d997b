// The request editor's model over a real store: the save state, the curl paste rule, kinds and
// methods with the custom-method dialog and its recent list, the send controls and keys, and the
// tabs' titles and content.

#include <QCoreApplication>
#include <QSignalSpy>

#include "EditorFixture.hpp"
#include "QtTestSupport.hpp"

namespace corvane {
namespace {

using testing::EditorFixture;
using Send = ComposerRequestEditorModel::SendControl;
using Content = ComposerRequestEditorModel::Content;

TEST_F(EditorFixture, SaveStateFollowsTheDraft) {
  EXPECT_EQ(editor->saveBadge(), "Not saved");
  EXPECT_TRUE(editor->saveEnabled());
  EXPECT_FALSE(editor->hasBreadcrumb());
  editor->save();
  EXPECT_EQ(editor->saveBadge(), "");
  EXPECT_FALSE(editor->saveEnabled());
  EXPECT_TRUE(editor->hasBreadcrumb());
  EXPECT_EQ(editor->collectionName(), "My requests");

  editor->setUrl("https://api.test/x");
  EXPECT_EQ(editor->saveBadge(), "Edited");
  EXPECT_TRUE(editor->saveEnabled());
  editor->setUrl(QString::fromStdString(store->collections().front().requests.front().url));
  EXPECT_EQ(editor->saveBadge(), "");

  // The saved copy goes from under the draft (its collection replaced without it): "Edited", and
  // Save is there again. Deleting the request itself cuts the draft's link: "Not saved".
  ComposerCollection collection = store->collections().front();
  collection.requests.clear();
  store->updateCollection(collection);
  EXPECT_EQ(editor->saveBadge(), "Edited");
  EXPECT_TRUE(editor->saveEnabled());
  EXPECT_FALSE(editor->hasBreadcrumb());
  editor->save();
  store->deleteRequest(draft().id);
  EXPECT_EQ(editor->saveBadge(), "Not saved");
}

TEST_F(EditorFixture, BreadcrumbNamesTheFolderAndCaptureBadgeTheSequence) {
  store->addFolder("Auth", store->collections().front().id);
  ComposerRequest request;
  request.captureSequence = 1234567;
  store->setDraft(request, std::nullopt);
  store->saveDraft(store->collections().front().id, store->collections().front().folders.front().id);
  EXPECT_EQ(editor->collectionName(), "My requests");
  EXPECT_EQ(editor->folderName(), "Auth");
  EXPECT_EQ(editor->captureBadge(), "FROM CAPTURE #1234567");
}

TEST_F(EditorFixture, APastedCurlCommandBecomesTheDraft) {
  const struct {
    const char* typed;
    bool imported;
  } cases[] = {
      {"curl -X POST https://api.test/login -H 'Accept: application/json'", true},
      {"  \ncurl https://api.test/items", true},
      {"curl ", false},
      {"CURL https://api.test/items", false},
  };
  for (const auto& c : cases) {
    store->newRequest(ComposerRequestKind::http);
    const Uuid before = draft().id;
    editor->setUrl(c.typed);
    EXPECT_EQ(draft().id != before, c.imported) << c.typed;
    if (c.imported) {
      EXPECT_EQ(draft().url.find("curl"), std::string::npos) << c.typed;
      EXPECT_NE(draft().url.find("https://api.test/"), std::string::npos) << c.typed;
    } else {
      EXPECT_EQ(draft().url, c.typed);
    }
  }
  // A command the store cannot parse stays in the field, and nothing is said.
  store->newRequest(ComposerRequestKind::http);
  const Uuid before = draft().id;
  editor->setUrl("curl -X 'unclosed https://x");
  EXPECT_EQ(draft().id, before);
  EXPECT_EQ(editor->url(), "curl -X 'unclosed https://x");
  EXPECT_FALSE(store->lastError().has_value());
}

TEST_F(EditorFixture, TabsCountAndFollowTheKind) {
  store->editDraft([](ComposerRequest& r) {
    r.params = {ComposerPair{.name = "a"}, ComposerPair{.name = "b"}, ComposerPair{.name = "c", .enabled = false}};
  });
  EXPECT_EQ(tabTitles()[0], "Params 2");
  store->editDraft([](ComposerRequest& r) { r.params[0].enabled = r.params[1].enabled = false; });
  EXPECT_EQ(tabTitles()[0], "Params");

  // WebSocket with no session: no Body or Checks, its placeholder, "Connect".
  editor->chooseMethodItem(methodItem("WebSocket"));
  EXPECT_EQ(tabTitles(), (std::vector<QString>{"Params", "Headers", "Auth", "Settings"}));
  EXPECT_EQ(editor->urlPlaceholder(), "wss://host/path");
  EXPECT_EQ(editor->sendControl(), Send::Connect);
  EXPECT_EQ(editor->sendTitle(), "Connect");
  EXPECT_EQ(draft().method, "GET");

  // GraphQL on a JSON body: POST, a GraphQL body, "Query".
  store->editDraft([](ComposerRequest& r) { r.body.kind = ComposerBodyKind::json; });
  editor->chooseMethodItem(methodItem("GraphQL"));
  EXPECT_EQ(draft().method, "POST");
  EXPECT_EQ(draft().body.kind, ComposerBodyKind::graphql);
  EXPECT_EQ(tabTitles()[3], "Query");
  EXPECT_EQ(editor->methodBadge(), "GQL");

  // gRPC: Send is off and every tab shows the notice; the URL's Return still asks the store.
  editor->selectTab(static_cast<int>(EditorTab::headers));
  editor->chooseMethodItem(methodItem("gRPC (not supported yet)"));
  EXPECT_EQ(editor->content(), Content::Unsupported);
  EXPECT_FALSE(editor->sendEnabled());
  editor->sendKey();
  EXPECT_FALSE(store->isSending());
  editor->submitUrl();
  EXPECT_TRUE(testing::processEventsUntil([&] { return store->outcome().has_value(); }));
  EXPECT_FALSE(store->outcome()->error.value_or("").empty());

  editor->chooseMethodItem(methodItem("DELETE"));
  EXPECT_EQ(draft().kind, ComposerRequestKind::http);
  EXPECT_EQ(editor->methodBadge(), "DEL");
  EXPECT_EQ(editor->content(), Content::Headers);
}

TEST_F(EditorFixture, CustomMethodsAreCheckedAndRemembered) {
  const struct {
    const char* typed;
    std::optional<std::string> method;
  } cases[] = {
      {"purge", "purge"},          {"  PROPFIND\t", "PROPFIND"}, {"GET", "GET"},
      {"TWO WORDS", std::nullopt}, {"", std::nullopt},           {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG", std::nullopt},
  };
  for (const auto& c : cases) {
    editor->chooseMethodItem(methodItem("POST"));
    useCustom(c.typed);
    EXPECT_FALSE(editor->customMethodOpen());
    EXPECT_EQ(draft().method, c.method.value_or("POST")) << c.typed;
  }
  EXPECT_EQ(recent(), (std::vector<QString>{"PROPFIND", "purge"}));
  EXPECT_EQ(defaults->stringValue(ComposerRequestEditorModel::customMethodsKey), "PROPFIND purge");

  // The dialog opens with a custom method already chosen, empty for a standard one.
  editor->chooseMethodItem(methodItem("Custom..."));
  EXPECT_EQ(editor->customMethodText(), "");
  editor->cancelCustomMethod();
  editor->chooseMethodItem(methodItem("PROPFIND"));
  editor->chooseMethodItem(methodItem("Custom..."));
  EXPECT_TRUE(editor->customMethodOpen());
  EXPECT_EQ(editor->customMethodText(), "PROPFIND");
  editor->cancelCustomMethod();
  EXPECT_EQ(draft().method, "PROPFIND");

  for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6"}) useCustom(name);
  EXPECT_EQ(recent(), (std::vector<QString>{"A6", "A5", "A4", "A3", "A2"}));
  useCustom("A3");
  EXPECT_EQ(recent(), (std::vector<QString>{"A3", "A6", "A5", "A4", "A2"}));
  // Choosing a recent one from the menu leaves the order.
  editor->chooseMethodItem(methodItem("A4"));
  EXPECT_EQ(draft().method, "A4");
  EXPECT_EQ(recent(), (std::vector<QString>{"A3", "A6", "A5", "A4", "A2"}));
  EXPECT_EQ(editor->methodBadge(), "A4");
}

TEST_F(EditorFixture, KeysSendCancelAndSave) {
  editor->setUrl("http://127.0.0.1:9/");
  editor->sendKey();
  ASSERT_TRUE(store->isSending());
  EXPECT_EQ(editor->sendControl(), Send::Cancel);
  EXPECT_EQ(editor->sendTitle(), "Cancel");
  // Ctrl+Return does nothing while a send runs; Escape cancels it.
  QSignalSpy sending(store.get(), &ComposerStore::sendingChanged);
  editor->sendKey();
  EXPECT_EQ(sending.count(), 0);
  editor->cancelKey();
  EXPECT_FALSE(store->isSending());
  EXPECT_EQ(editor->sendControl(), Send::Send);
  ASSERT_TRUE(store->outcome().has_value());

  // Return in the URL field sends again, even over a running send.
  editor->submitUrl();
  EXPECT_TRUE(store->isSending());
  editor->submitUrl();
  EXPECT_TRUE(store->isSending());
  editor->cancelKey();

  editor->save();
  EXPECT_TRUE(store->isDraftSaved());
  const Uuid saved = draft().id;
  editor->newRequest();
  EXPECT_NE(draft().id, saved);
  EXPECT_EQ(editor->saveBadge(), "Not saved");
}

TEST_F(EditorFixture, OptionsRowAndVariablesFollowTheDraft) {
  editor->setFollowRedirects(false);
  editor->setShareCookies(true);
  editor->setTimeoutText("2.5");
  EXPECT_FALSE(draft().options.followRedirects);
  EXPECT_TRUE(draft().options.shareCookies);
  EXPECT_EQ(draft().options.timeout, 2.5);
  editor->setTimeoutText("soon");
  EXPECT_EQ(draft().options.timeout, 2.5);
  EXPECT_EQ(editor->timeoutText(), "2.5");

  // The variables the URL field resolves with change with the environment.
  EXPECT_EQ(editor->variables()->resolved("{{nowhere}}"), "{{nowhere}}");
  store->addEnvironment("Mine");
  ComposerEnvironment environment = store->environments().back();
  environment.variables = {ComposerPair{.name = "baseUrl", .value = "http://127.0.0.1:8080"}};
  store->updateEnvironment(environment);
  store->setEnvironmentID(environment.id);
  EXPECT_EQ(editor->variables()->resolved("{{baseUrl}}/x"), "http://127.0.0.1:8080/x");
}

TEST_F(EditorFixture, PairTablesWriteIntoTheDraft) {
  editor->params()->add();
  ASSERT_EQ(draft().params.size(), 1U);
  const QString key = QString::fromStdString(draft().params[0].id.text());
  editor->params()->setName(key, "page");
  editor->params()->setValue(key, "{{page}}");
  EXPECT_EQ(draft().params[0].name, "page");
  EXPECT_EQ(draft().params[0].value, "{{page}}");
  EXPECT_EQ(editor->params()->rowCount(), 1);
  // A new draft shows its own rows.
  store->newRequest(ComposerRequestKind::http);
  EXPECT_EQ(editor->params()->rowCount(), 0);
  editor->headers()->add();
  EXPECT_EQ(draft().headers.size(), 1U);
  EXPECT_EQ(tabTitles()[1], "Headers 1");
}

}  // namespace
}  // namespace corvane
