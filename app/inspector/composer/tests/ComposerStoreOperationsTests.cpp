// The store's operations on saved material over real files: collections, folders and requests
// (new, duplicate, rename, delete, open), environments, history entries opened again, the
// collection file out and back in, Postman imports with their secrets, a pasted curl command and
// a captured exchange made the draft, and the draft's variables layered as the send sees them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/CollectionExport.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using File = ComposerStorage::File;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct ComposerOperationsTest : ::testing::Test {
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));
  std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
  std::unique_ptr<ComposerStore> store = std::make_unique<ComposerStore>(ComposerStorage(folder, clock), keyring);

  void SetUp() override { store->loadIfNeeded(); }

  // Every keyring call the store asked for has been answered on the main thread.
  void settle() {
    ASSERT_TRUE(testing::processEventsUntil([&] { return !store->isKeyringBusy(); }));
  }

  json::Value data(File file) {
    const auto parsed = json::parse(contents(folder / ComposerStorage::fileName(file)));
    EXPECT_TRUE(parsed.has_value());
    return parsed ? parsed->at("data") : json::Value();
  }
  // Saves a new request named `name` into the collection (and folder) and gives it.
  ComposerRequest saveNew(const std::string& name, std::optional<Uuid> collection = std::nullopt,
                          std::optional<Uuid> folderID = std::nullopt) {
    ComposerRequest request;
    request.name = name;
    request.auth.kind = ComposerAuthKind::bearer;
    store->setDraft(request, std::nullopt);
    store->saveDraft(collection, folderID);
    return request;
  }
};

TEST_F(ComposerOperationsTest, DeletingCollectionsLeavesMyRequestsAndCutsTheDraftsLinkToItsSavedCopy) {
  const Uuid first = store->collections().front().id;
  const ComposerRequest saved = saveNew("Login");
  EXPECT_TRUE(store->isDraftSaved());
  store->deleteCollection(first);
  ASSERT_EQ(store->collections().size(), 1u);
  EXPECT_EQ(store->collections().front().name, "My requests");
  EXPECT_NE(store->collections().front().id, first);
  EXPECT_TRUE(store->collections().front().requests.empty());
  EXPECT_EQ(data(File::collections).size(), 1u);
  // The draft stays in the editor, unsaved; saving it makes a new saved request.
  EXPECT_EQ(store->draft(), saved);
  EXPECT_EQ(store->draftSourceID(), std::nullopt);
  EXPECT_FALSE(store->isDraftSaved());
  store->saveDraft();
  EXPECT_EQ(store->collections().front().requests.size(), 1u);

  // An id that names nothing still writes the unchanged list.
  fs::remove(folder / "collections.json");
  store->deleteCollection(Uuid::random());
  EXPECT_EQ(data(File::collections).size(), 1u);
}

TEST_F(ComposerOperationsTest, ADuplicateLandsAtTheEndOfItsFolderWithASecretOfItsOwn) {
  store->newCollection("Shop");
  const Uuid shop = store->collections().back().id;
  store->addFolder("Users", shop);
  const Uuid users = store->collections().back().folders.front().id;
  const ComposerRequest login = saveNew("Login", shop, users);
  saveNew("Logout", shop, users);
  store->setSecret("tok-login", login.auth.secretRef);
  const ComposerRequest bare = saveNew("Bare", shop);

  store->duplicateRequest(login.id);
  const ComposerFolder& folderNow = store->collections().back().folders.front();
  ASSERT_EQ(folderNow.requests.size(), 3u);
  const ComposerRequest copy = folderNow.requests.back();
  EXPECT_EQ(copy.name, "Login copy");
  EXPECT_NE(copy.id, login.id);
  EXPECT_NE(copy.auth.secretRef, login.auth.secretRef);
  settle();
  EXPECT_EQ(keyring->secret(copy.auth.secretRef), "tok-login");
  store->setSecret("tok-copy", copy.auth.secretRef);
  EXPECT_EQ(store->secret(login.auth.secretRef), "tok-login");
  EXPECT_EQ(data(File::collections).back().at("folders").at(0).at("requests").size(), 3u);

  // A request without a secret gives its copy none; a top-level one's copy stays top level.
  store->duplicateRequest(bare.id);
  const ComposerRequest bareCopy = store->collections().back().requests.back();
  EXPECT_EQ(bareCopy.name, "Bare copy");
  settle();
  EXPECT_EQ(keyring->secret(bareCopy.auth.secretRef), std::nullopt);
}

TEST_F(ComposerOperationsTest, RenamingTheDraftsSavedRequestRenamesTheDraftAndKeepsItsEdits) {
  const ComposerRequest saved = saveNew("Old");
  ComposerRequest edited = store->draft();
  edited.url = "https://edited.example/";
  store->setDraft(edited, saved.id);
  store->renameRequest(saved.id, "New");
  EXPECT_EQ(store->draft().name, "New");
  EXPECT_EQ(store->draft().url, "https://edited.example/");
  EXPECT_EQ(store->collections().front().requests.front().name, "New");
  EXPECT_EQ(store->collections().front().requests.front().url, saved.url);
  EXPECT_EQ(data(File::collections).at(0).at("requests").at(0).at("name"), "New");
}

TEST_F(ComposerOperationsTest, DeletingARequestTakesItsSecretUnlessTheHistoryStillSendsIt) {
  const ComposerRequest kept = saveNew("Kept");
  const ComposerRequest gone = saveNew("Gone");
  store->setSecret("s-kept", kept.auth.secretRef);
  store->setSecret("s-gone", gone.auth.secretRef);
  store->addHistory(kept, ComposerRunOutcome{}, std::nullopt);
  // The draft is "Gone": deleting its saved copy leaves it in the editor, unsaved, with its secret.
  store->deleteRequest(gone.id);
  EXPECT_EQ(store->draft().id, gone.id);
  EXPECT_EQ(store->draftSourceID(), std::nullopt);
  settle();
  EXPECT_EQ(keyring->secret(gone.auth.secretRef), "s-gone");

  const ComposerRequest other = saveNew("Other");
  const ComposerRequest again = saveNew("Again");
  store->setSecret("s-again", again.auth.secretRef);
  store->setDraft(ComposerRequest{}, std::nullopt);
  store->deleteRequest(kept.id);
  store->deleteRequest(again.id);
  settle();
  EXPECT_EQ(keyring->secret(kept.auth.secretRef), "s-kept");
  EXPECT_EQ(keyring->secret(again.auth.secretRef), std::nullopt);
  // Forgotten with its item: the keyring is asked again, and holds nothing.
  EXPECT_EQ(store->secret(again.auth.secretRef), std::nullopt);
  settle();
  EXPECT_EQ(store->secret(again.auth.secretRef), "");
  ASSERT_EQ(store->collections().front().requests.size(), 1u);
  EXPECT_EQ(store->collections().front().requests.front().id, other.id);
}

TEST_F(ComposerOperationsTest, AFlowStepsOwnCopyOfARequestKeepsItsSecretWhenTheRequestGoes) {
  const ComposerRequest copied = saveNew("Copied");
  const ComposerRequest alone = saveNew("Alone");
  store->setSecret("s-copied", copied.auth.secretRef);
  store->setSecret("s-alone", alone.auth.secretRef);
  store->newFlow("Login");
  ComposerFlow flow = store->flows().back();
  FlowStep step;
  step.inlineRequest = copied;
  flow.steps.push_back(step);
  store->updateFlow(flow);
  store->setDraft(ComposerRequest{}, std::nullopt);
  store->deleteRequest(copied.id);
  store->deleteRequest(alone.id);
  settle();
  EXPECT_EQ(keyring->secret(copied.auth.secretRef), "s-copied") << "the flow's step still sends it";
  EXPECT_EQ(keyring->secret(alone.auth.secretRef), std::nullopt);
}

TEST_F(ComposerOperationsTest, ARefusedWriteNamesTheFilesWhereTheSecretsAreKeptWithoutAKeyring) {
  // The files' folder cannot be made: a plain file stands where it goes.
  std::ofstream(temp.path() / "blocked") << "x";
  ComposerStore files(ComposerStorage(temp.path() / "other", clock),
                      std::make_shared<FileSecretStore>(temp.path() / "blocked" / "secrets"));
  files.loadIfNeeded();
  ComposerRequest request;
  request.auth.kind = ComposerAuthKind::bearer;
  files.setDraft(request, std::nullopt);
  files.saveDraft();
  files.setSecret("tok", request.auth.secretRef);
  ASSERT_TRUE(testing::processEventsUntil([&] { return !files.isKeyringBusy(); }));
  ASSERT_TRUE(files.lastError().has_value());
  EXPECT_TRUE(files.lastError()->starts_with("Corvane could not keep the secret in your private secret files: "))
      << *files.lastError();
  EXPECT_EQ(files.lastError()->find("keyring"), std::string::npos) << *files.lastError();
}

TEST_F(ComposerOperationsTest, AHistoryEntryOpensWithItsStoredOutcomeOrWithoutOne) {
  const ComposerRequest saved = saveNew("Saved");
  ComposerRunOutcome outcome;
  outcome.response = ComposerResponse{};
  outcome.response->status = 204;
  store->addHistory(saved, outcome, std::nullopt);
  const ComposerHistoryEntry entry = store->history().front();
  store->newRequest(ComposerRequestKind::http);

  store->openHistoryEntry(entry);
  EXPECT_EQ(store->draft(), saved);
  EXPECT_EQ(store->draftSourceID(), saved.id);
  ASSERT_TRUE(store->outcome() && store->outcome()->response);
  EXPECT_EQ(store->outcome()->response->status, 204);
  EXPECT_EQ(store->outcomeFromHistory(), entry.date);

  // Its request deleted and its file gone: a new unsaved draft, no response, not "from history".
  store->deleteRequest(saved.id);
  fs::remove(folder / "history" / (entry.id.text() + ".json"));
  store->openHistoryEntry(entry);
  EXPECT_NE(store->draft().id, saved.id);
  EXPECT_EQ(store->draftSourceID(), std::nullopt);
  EXPECT_EQ(store->outcome(), std::nullopt);
  EXPECT_EQ(store->outcomeFromHistory(), std::nullopt);
  store->saveDraft();
  EXPECT_EQ(store->collections().front().requests.size(), 1u);
}

TEST_F(ComposerOperationsTest, DeletingTheActiveEnvironmentMakesTheFirstLeftActiveAndWritesBothFiles) {
  const std::vector<ComposerEnvironment> defaults = store->environments();
  store->setEnvironmentID(defaults[1].id);
  store->deleteEnvironment(defaults[1].id);
  EXPECT_EQ(store->environmentID(), defaults[0].id);
  EXPECT_EQ(data(File::state).at("environmentID"), defaults[0].id.text());
  EXPECT_EQ(data(File::environments).size(), 2u);
  store->deleteEnvironment(defaults[0].id);
  store->deleteEnvironment(defaults[2].id);
  EXPECT_EQ(store->environmentID(), std::nullopt);
  EXPECT_FALSE(data(File::state).contains("environmentID"));

  store->addEnvironment("dev");
  EXPECT_EQ(store->environmentID(), std::nullopt);
  ComposerEnvironment dev = store->environments().front();
  dev.variables = {{Uuid::random(), "baseUrl", "http://dev", true}};
  store->updateEnvironment(dev);
  EXPECT_EQ(data(File::environments).at(0).at("variables").at(0).at("value"), "http://dev");
}

TEST_F(ComposerOperationsTest, TheDraftsVariablesAreSavedValuesOverTheEnvironmentOverItsCollection) {
  store->newCollection("Shop");
  ComposerCollection shop = store->collections().back();
  shop.variables = {{Uuid::random(), "a", "collection", true},
                    {Uuid::random(), "b", "collection", true},
                    {Uuid::random(), "c", "collection", true}};
  store->updateCollection(shop);
  ComposerEnvironment environment = store->environments().front();
  environment.variables = {{Uuid::random(), "a", "environment", true}, {Uuid::random(), "b", "environment", true}};
  store->updateEnvironment(environment);
  store->setEnvironmentID(environment.id);
  store->mergeSaved({{Uuid::random(), "a", "saved", true}});
  saveNew("In shop", shop.id);
  const VariableResolver resolver = store->variableResolver();
  EXPECT_EQ(resolver.resolve("{{a}} {{b}} {{c}} {{d}}").text, "saved environment collection {{d}}");
  EXPECT_EQ(resolver.source("c"), VariableSource::collection);
  EXPECT_TRUE(resolver.dynamic && resolver.dynamic("$uuid"));
  // Without a saved copy the collection's variables play no part.
  store->newRequest(ComposerRequestKind::http);
  EXPECT_EQ(store->variableResolver().resolve("{{c}}").text, "{{c}}");

  store->forgetSaved("a");
  EXPECT_TRUE(store->saved().empty());
  EXPECT_EQ(data(File::state).at("saved").size(), 0u);
}

TEST_F(ComposerOperationsTest, NewRequestsOfEachKindStartAsTheirKindExpects) {
  struct Case {
    ComposerRequestKind kind;
    std::string name, method, url;
    ComposerBodyKind body;
    std::string query;
  };
  const std::vector<Case> cases = {
      {ComposerRequestKind::http, "New request", "GET", "{{baseUrl}}/", ComposerBodyKind::none, ""},
      {ComposerRequestKind::graphql, "New GraphQL query", "POST", "{{baseUrl}}/", ComposerBodyKind::graphql,
       "query {\n  \n}"},
      {ComposerRequestKind::websocket, "New WebSocket", "GET", "wss://", ComposerBodyKind::none, ""},
      {ComposerRequestKind::grpc, "New gRPC call", "GET", "{{baseUrl}}/", ComposerBodyKind::none, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store->newRequest(c.kind);
    const ComposerRequest& draft = store->draft();
    EXPECT_EQ(draft.kind, c.kind);
    EXPECT_EQ(draft.name, c.name);
    EXPECT_EQ(draft.method, c.method);
    EXPECT_EQ(draft.url, c.url);
    EXPECT_EQ(draft.body.kind, c.body);
    EXPECT_EQ(draft.body.graphQLQuery, c.query);
    EXPECT_EQ(store->draftSourceID(), std::nullopt);
  }
  EXPECT_EQ(std::string("query {\n  \n}").size(), 12u);
}

TEST_F(ComposerOperationsTest, ACollectionFileComesBackAsASecondCollectionThatFindsTheSameSecrets) {
  store->newCollection("Shop / Admin");
  ComposerCollection shop = store->collections().back();
  shop.variables = {{Uuid::random(), "host", "https://shop.example/api", true}};
  store->updateCollection(shop);
  const ComposerRequest login = saveNew("Login", shop.id);
  store->setSecret("tok-shop", login.auth.secretRef);

  const auto file = store->exportCollection(shop.id);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->find("tok-shop"), std::string::npos);
  EXPECT_NE(file->find("https://shop.example/api"), std::string::npos);  // "/" not escaped
  EXPECT_LT(file->find("\"collection\""), file->find("\"format\""));
  EXPECT_FALSE(store->exportCollection(Uuid::random()).has_value());

  for (int i = 0; i < 2; ++i) {
    const auto name = store->importCollection(bytes(*file));
    ASSERT_TRUE(name.has_value()) << name.error();
    EXPECT_EQ(*name, "Shop / Admin");
  }
  const auto& all = store->collections();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_NE(all[2].id, shop.id);
  EXPECT_NE(all[3].id, all[2].id);
  EXPECT_EQ(all[3].requests.front().id, login.id);
  EXPECT_EQ(store->secret(all[3].requests.front().auth.secretRef), "tok-shop");
  EXPECT_EQ(data(File::collections).size(), 4u);
  // The first holder in list order is the one opened.
  store->openRequest(login.id);
  EXPECT_EQ(store->draftSourceID(), login.id);
  EXPECT_EQ(store->variableResolver().resolve("{{host}}").text, "https://shop.example/api");
}

TEST_F(ComposerOperationsTest, TheCollectionFileIsRecognisedByItsExactFormatWhateverItsVersion) {
  const json::Value collection = json::Codec<ComposerCollection>::write(ComposerCollection{}, json::DateForm::iso8601);
  json::Value unnamed = collection;
  unnamed.erase("name");
  struct Case {
    std::string label;
    json::Value file;
    bool recognised;
  };
  const std::vector<Case> cases = {
      {"version 1", {{"format", "corvane.collection"}, {"version", 1}, {"collection", collection}}, true},
      {"version 2", {{"format", "corvane.collection"}, {"version", 2}, {"collection", collection}}, true},
      {"version 0", {{"format", "corvane.collection"}, {"version", 0}, {"collection", collection}}, true},
      {"letter case", {{"format", "Corvane.Collection"}, {"version", 1}, {"collection", collection}}, false},
      {"trailing blank", {{"format", "corvane.collection "}, {"version", 1}, {"collection", collection}}, false},
      {"no version", {{"format", "corvane.collection"}, {"collection", collection}}, false},
      {"text version", {{"format", "corvane.collection"}, {"version", "1"}, {"collection", collection}}, false},
      {"no name", {{"format", "corvane.collection"}, {"version", 1}, {"collection", unnamed}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CollectionExport::read(bytes(c.file.dump())).has_value(), c.recognised);
  }
}

TEST_F(ComposerOperationsTest, AFileOfNeitherFormatIsRefusedAndChangesNothing) {
  saveNew("Only");
  const std::string before = contents(folder / "collections.json");
  const auto notJSON = store->importCollection(bytes("{ nope"));
  ASSERT_FALSE(notJSON.has_value());
  EXPECT_EQ(notJSON.error(), "The file is not valid JSON.");
  const auto other = store->importCollection(bytes(R"({"format":"corvane.flow","version":1})"));
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error(), "Not a Corvane or Postman v2.1 collection.");
  EXPECT_EQ(contents(folder / "collections.json"), before);
  EXPECT_EQ(store->collections().size(), 1u);
}

TEST_F(ComposerOperationsTest, APostmanFilesTokensGoToTheKeyringUnderTheImportedRequests) {
  std::ifstream in(std::string(CORVANE_TEST_DATA_DIR) + "/postman-shop.postman_collection.json", std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  const auto name = store->importCollection(bytes(file.str()));
  ASSERT_TRUE(name.has_value()) << name.error();
  const ComposerCollection& imported = store->collections().back();
  EXPECT_EQ(imported.name, *name);
  settle();
  int kept = 0;
  for (const ComposerRequest& request : imported.allRequests()) {
    if (const auto secret = keyring->secret(request.auth.secretRef)) {
      ++kept;
      EXPECT_FALSE(secret->empty());
    }
  }
  EXPECT_GT(kept, 0);
  EXPECT_EQ(contents(folder / "collections.json").find("users-key-9"), std::string::npos);
}

TEST_F(ComposerOperationsTest, APastedCurlCommandBecomesTheDraftWithItsCredentialPending) {
  const auto imported =
      store->importCurl("curl -X POST 'https://api.example.org/items' -H 'Authorization: Bearer tok-curl' -d 'a=1'");
  ASSERT_TRUE(imported.has_value());
  EXPECT_EQ(store->draft().method, "POST");
  EXPECT_EQ(store->draft().auth.kind, ComposerAuthKind::bearer);
  EXPECT_EQ(store->draftSourceID(), std::nullopt);
  EXPECT_TRUE(store->isSecretPending(store->draft().auth.secretRef));
  EXPECT_EQ(store->secret(store->draft().auth.secretRef), "tok-curl");
  EXPECT_EQ(keyring->secret(store->draft().auth.secretRef), std::nullopt);

  // A command that does not parse leaves the draft as it was; nothing is ever run.
  const ComposerRequest before = store->draft();
  const fs::path witness = temp.path() / "ran";
  for (const std::string& command : std::vector<std::string>{"wget https://x", "curl 'https://x", "curl -X GET"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(store->importCurl(command).has_value());
    EXPECT_EQ(store->draft(), before);
  }
  EXPECT_TRUE(store->importCurl("curl https://x.example/; touch " + witness.string()).has_value());
  EXPECT_FALSE(fs::exists(witness));
  EXPECT_EQ(store->importCurl("wget https://x").error(), ComposerImportError::notCurl);
}

TEST_F(ComposerOperationsTest, ACapturedExchangeBecomesTheDraftWithTheCaptureKept) {
  InspectorSession session;
  session.sequence = 7;
  session.scheme = "https";
  session.serverName = "api.example.org";
  session.remote = {"203.0.113.5", 443, std::nullopt};
  session.request = HTTPRequestRecord{"GET", "/me", "HTTP/1.1", {{"Authorization", "Bearer tok-cap"}}, CapturedBody{}};
  ASSERT_TRUE(store->openCapture(session));
  EXPECT_EQ(store->draft().url, "https://api.example.org/me");
  EXPECT_EQ(store->capture(), session);
  EXPECT_EQ(store->secret(store->draft().auth.secretRef), "tok-cap");
  EXPECT_TRUE(store->isSecretPending(store->draft().auth.secretRef));

  const ComposerRequest before = store->draft();
  InspectorSession raw = session;
  raw.request.reset();
  EXPECT_FALSE(store->openCapture(raw));
  EXPECT_EQ(store->draft(), before);
  EXPECT_EQ(store->capture(), session);
}

TEST_F(ComposerOperationsTest, TheCodeExportInputHidesTheDraftsSecretUnlessAskedForIt) {
  ComposerRequest request;
  request.url = "https://api.example.org/";
  request.auth.kind = ComposerAuthKind::bearer;
  store->setDraft(request, std::nullopt);
  store->setSecret("tok-export", request.auth.secretRef);
  const auto hidden = store->codeExportInput(false, false);
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->secretVariable, "TOKEN");
  EXPECT_EQ(hidden->request.headers.at(0).value, "Bearer " + std::string(CodeExport::secretPlaceholder));
  const auto shown = store->codeExportInput(false, true);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->request.headers.at(0).value, "Bearer tok-export");
  store->newRequest(ComposerRequestKind::grpc);
  EXPECT_EQ(store->codeExportInput(false, false), std::nullopt);
}

}  // namespace
}  // namespace corvane
