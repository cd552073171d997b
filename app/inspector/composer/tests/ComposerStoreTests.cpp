// The Composer store over real files in a scratch folder: the first load, what a later load
// leaves alone, the stored records read back whole, damaged files set aside and never overwritten,
// and saves that fail keeping the change in memory with the error said.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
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

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string envelope(const json::Value& data) { return json::Value{{"data", data}, {"version", 1}}.dump(); }

// The files of `folder` whose names begin with `stem`.
std::vector<fs::path> filesNamed(const fs::path& folder, const std::string& stem) {
  std::vector<fs::path> out;
  if (!fs::exists(folder)) return out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(stem)) out.push_back(entry.path());
  }
  return out;
}

struct ComposerStoreTest : ::testing::Test {
  testing::TempFolder temp;
  fs::path folder = temp.path() / "composer";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::fromUnix(1'800'000'000));

  std::unique_ptr<ComposerStore> store(fs::path where = {}) {
    return std::make_unique<ComposerStore>(ComposerStorage(where.empty() ? folder : where, clock));
  }
  json::Value data(File file) {
    const auto parsed = json::parse(contents(folder / ComposerStorage::fileName(file)));
    EXPECT_TRUE(parsed.has_value());
    return parsed ? parsed->at("data") : json::Value();
  }
};

TEST_F(ComposerStoreTest, AFirstStartShowsTheDefaultEnvironmentsWithLocalActiveAndWritesOnlyTheStateFile) {
  auto composer = store();
  QSignalSpy environments(composer.get(), &ComposerStore::environmentsChanged);
  composer->loadIfNeeded();
  ASSERT_EQ(composer->environments().size(), 3u);
  std::vector<std::string> names;
  for (const ComposerEnvironment& e : composer->environments()) {
    names.push_back(e.name);
    ASSERT_EQ(e.variables.size(), 1u);
    EXPECT_EQ(e.variables[0].name, "baseUrl");
    EXPECT_TRUE(e.variables[0].enabled);
    EXPECT_FALSE(e.variables[0].value.ends_with("/")) << e.variables[0].value;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"local", "staging", "production"}));
  EXPECT_EQ(composer->environmentID(), composer->environments()[0].id);
  EXPECT_TRUE(composer->flows().empty());
  EXPECT_EQ(environments.count(), 1);
  EXPECT_FALSE(composer->lastError());

  EXPECT_EQ(filesNamed(folder, ""), std::vector<fs::path>{folder / "state.json"});
  const json::Value state = data(File::state);
  EXPECT_EQ(state.at("environmentID"), composer->environments()[0].id.text());
  EXPECT_EQ(state.at("saved"), json::Value::array());
  // The envelope's keys sorted, pretty-printed, slashes as they are.
  const std::string text = contents(folder / "state.json");
  EXPECT_LT(text.find("\"data\""), text.find("\"version\""));
  EXPECT_NE(text.find('\n'), std::string::npos);

  // Later loads read nothing again: a flow file appearing now is not seen.
  write(folder / "flows.json", envelope(json::Value::array({{{"id", Uuid::random().text()},
                                                             {"name", "Late"},
                                                             {"continueOnFailure", false},
                                                             {"steps", json::Value::array()},
                                                             {"runs", json::Value::array()}}})));
  composer->loadIfNeeded();
  EXPECT_TRUE(composer->flows().empty());
  EXPECT_EQ(environments.count(), 1);
}

TEST_F(ComposerStoreTest, StoredEnvironmentsStateAndFlowsAreReadAndANewFlowIsWrittenBesideThemWhole) {
  const Uuid first = Uuid::random(), second = Uuid::random(), flowID = Uuid::random();
  // Two environments of one name stay two, each with its own id.
  write(folder / "environments.json",
        envelope(json::Value::array({{{"id", first.text()}, {"name", "dev"}, {"variables", json::Value::array()}},
                                     {{"id", second.text()}, {"name", "dev"}, {"variables", json::Value::array()}}})));
  write(folder / "state.json", envelope({{"environmentID", second.text()}, {"saved", json::Value::array()}}));
  // Steps and runs are read into their records and come back whole.
  const Uuid stepID = Uuid::random(), requestRef = Uuid::random();
  const json::Value steps = json::Value::array({{{"id", stepID.text()},
                                                 {"requestRef", requestRef.text()},
                                                 {"checks", json::Value::array()},
                                                 {"extractions", json::Value::array()}}});
  const json::Value runs = json::Value::array(
      {{{"id", Uuid::random().text()}, {"date", "2026-12-01T10:00:00Z"}, {"steps", json::Value::array()}}});
  write(folder / "flows.json", envelope(json::Value::array({{{"id", flowID.text()},
                                                             {"name", "Login then fetch"},
                                                             {"collectionID", Uuid::random().text()},
                                                             {"continueOnFailure", true},
                                                             {"steps", steps},
                                                             {"runs", runs}}})));
  auto composer = store();
  composer->loadIfNeeded();
  ASSERT_EQ(composer->environments().size(), 2u);
  EXPECT_EQ(composer->environmentID(), second);
  ASSERT_EQ(composer->flows().size(), 1u);
  ASSERT_EQ(composer->flows()[0].steps.size(), 1u);
  EXPECT_EQ(composer->flows()[0].steps[0].id, stepID);
  EXPECT_EQ(composer->flows()[0].steps[0].requestRef, requestRef);
  EXPECT_EQ(json::writeRecords(composer->flows()[0].steps, json::DateForm::iso8601), steps);
  EXPECT_EQ(json::writeRecords(composer->flows()[0].runs, json::DateForm::iso8601), runs);
  EXPECT_EQ(composer->selectedFlow(), nullptr);

  QSignalSpy selected(composer.get(), &ComposerStore::selectedFlowIDChanged);
  composer->newFlow("New flow");
  EXPECT_EQ(selected.count(), 1);
  ASSERT_EQ(composer->flows().size(), 2u);
  const ComposerFlow made = composer->flows()[1];
  ASSERT_NE(composer->selectedFlow(), nullptr);
  EXPECT_EQ(composer->selectedFlow()->id, made.id);
  EXPECT_EQ(made.name, "New flow");
  EXPECT_EQ(made.environmentID, second);
  EXPECT_FALSE(made.collectionID);
  EXPECT_FALSE(made.continueOnFailure);
  EXPECT_TRUE(made.steps.empty() && made.runs.empty());
  EXPECT_FALSE(composer->lastError());

  // Read back by another run: both flows, the first unchanged; a new flow has no collection key.
  auto again = store();
  again->loadIfNeeded();
  ASSERT_EQ(again->flows().size(), 2u);
  EXPECT_EQ(again->flows()[0], composer->flows()[0]);
  EXPECT_EQ(again->flows()[1], made);
  EXPECT_FALSE(data(File::flows)[1].contains("collectionID"));
  EXPECT_EQ(again->selectedFlow(), nullptr);  // the selection is not saved
}

TEST_F(ComposerStoreTest, ADamagedFileIsSetAsideWithItsBytesAndTheStoreStartsWithoutItsRecords) {
  struct Case {
    const char* why;
    File file;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"not JSON", File::flows, "{\"data\": [ oops"},
      {"a newer layout", File::flows, json::Value{{"data", json::Value::array()}, {"version", 2}}.dump()},
      {"a flow without its steps", File::flows,
       envelope(json::Value::array({{{"id", Uuid::random().text()},
                                     {"name", "x"},
                                     {"continueOnFailure", false},
                                     {"runs", json::Value::array()}}}))},
      {"environments of the wrong type", File::environments, envelope({{"id", 1}})},
      {"a state without saved values", File::state, envelope({{"environmentID", Uuid::random().text()}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(folder);
    const fs::path path = folder / ComposerStorage::fileName(c.file);
    write(path, c.bytes);
    auto composer = store();
    composer->loadIfNeeded();
    EXPECT_TRUE(composer->flows().empty());
    EXPECT_EQ(composer->environments().size(), 3u);
    const std::vector<fs::path> aside =
        filesNamed(folder, std::string(ComposerStorage::fileName(c.file)) + ".unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contents(aside[0]), c.bytes);
    // The next change writes a fresh file; the set-aside copy stays.
    composer->newFlow("New flow");
    composer->setEnvironmentID(composer->environments()[1].id);
    EXPECT_FALSE(composer->lastError());
    EXPECT_EQ(contents(aside[0]), c.bytes);
    EXPECT_EQ(data(File::state).at("environmentID"), composer->environments()[1].id.text());
    auto again = store();
    again->loadIfNeeded();
    EXPECT_EQ(again->flows().size(), 1u);
  }
}

TEST_F(ComposerStoreTest, AFlowsFileThatCannotBeReadAtAllIsSetAsideBeforeAnythingIsSavedInItsPlace) {
  // Not a regular file: it cannot be read, and a save must not replace it unseen.
  fs::create_directories(folder / "flows.json");
  write(folder / "flows.json" / "inside", "kept");
  auto composer = store();
  composer->loadIfNeeded();
  composer->newFlow("New flow");
  EXPECT_FALSE(composer->lastError());
  const std::vector<fs::path> aside = filesNamed(folder, "flows.json.unreadable-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(contents(aside[0] / "inside"), "kept");
  EXPECT_EQ(data(File::flows).size(), 1u);
}

TEST_F(ComposerStoreTest, TheActiveEnvironmentFallsBackToTheFirstWhenTheStoredOneIsGoneOrNoneWasChosen) {
  const Uuid only = Uuid::random();
  write(folder / "environments.json",
        envelope(json::Value::array({{{"id", only.text()}, {"name", "dev"}, {"variables", json::Value::array()}}})));
  write(folder / "state.json", envelope({{"environmentID", Uuid::random().text()}, {"saved", json::Value::array()}}));
  auto composer = store();
  composer->loadIfNeeded();
  EXPECT_EQ(composer->environmentID(), only);

  // "No environment" stores no id; the next start makes the first environment active again.
  composer->setEnvironmentID(std::nullopt);
  EXPECT_FALSE(data(File::state).contains("environmentID"));
  auto again = store();
  again->loadIfNeeded();
  EXPECT_EQ(again->environmentID(), only);

  // An environments file holding an empty list leaves no environment at all.
  write(folder / "environments.json", envelope(json::Value::array()));
  auto empty = store();
  empty->loadIfNeeded();
  EXPECT_TRUE(empty->environments().empty());
  EXPECT_EQ(empty->environmentID(), std::nullopt);
}

TEST_F(ComposerStoreTest, ASaveThatFailsKeepsTheChangeInMemoryAndSaysWhichFileWasNotSaved) {
  // The Composer folder cannot be made under a plain file (root ignores permissions, not this).
  write(temp.path() / "blocker", "not a folder");
  auto composer = store(temp.path() / "blocker" / "composer");
  QSignalSpy errors(composer.get(), &ComposerStore::lastErrorChanged);
  composer->loadIfNeeded();
  ASSERT_TRUE(composer->lastError());
  EXPECT_TRUE(composer->lastError()->starts_with("Could not save state.json: ")) << *composer->lastError();
  EXPECT_GT(composer->lastError()->size(), std::string("Could not save state.json: ").size());
  composer->setLastError(std::nullopt);

  composer->newFlow("New flow");
  ASSERT_TRUE(composer->lastError());
  EXPECT_TRUE(composer->lastError()->starts_with("Could not save flows.json: ")) << *composer->lastError();
  ASSERT_EQ(composer->flows().size(), 1u);
  ASSERT_NE(composer->selectedFlow(), nullptr);
  EXPECT_EQ(composer->selectedFlow()->name, "New flow");

  composer->setLastError(std::nullopt);
  const Uuid staging = composer->environments()[1].id;
  composer->setEnvironmentID(staging);
  EXPECT_EQ(composer->environmentID(), staging);
  ASSERT_TRUE(composer->lastError());
  EXPECT_TRUE(composer->lastError()->starts_with("Could not save state.json: "));
  EXPECT_EQ(errors.count(), 5);  // set, cleared, set, cleared, set
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

constexpr const char* historySecret = "s3cr3t-token-value-42";

ComposerRunOutcome sentOutcome(const std::string& url) {
  ComposerRunOutcome outcome;
  PreparedRequest prepared;
  prepared.method = "GET";
  prepared.url = url + "?key=" + historySecret;
  prepared.headers = {{"Authorization", std::string("Bearer ") + historySecret}, {"X-Echo", historySecret}};
  outcome.prepared = prepared;
  ComposerResponse response;
  response.status = 200;
  response.reason = "OK";
  response.headers = {{"X-Seen", historySecret}};
  const std::string body = std::string("{\"echo\":\"") + historySecret + "\"}";
  response.body.assign(body.begin(), body.end());
  response.size = body.size();
  response.timing.total = 0.25;
  outcome.response = response;
  outcome.checks = {{"status is 200", true, "200"}};
  return outcome;
}

std::vector<fs::path> everyFile(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) out.push_back(entry.path());
  }
  return out;
}

TEST_F(ComposerStoreTest, ASendIsKeptInTheHistoryThroughARestartWithItsOutcomeRedactedInAFileOfItsOwn) {
  ComposerRequest request;
  request.url = "{{baseUrl}}/items";
  request.auth.kind = ComposerAuthKind::bearer;
  Uuid id;
  {
    auto composer = store();
    composer->loadIfNeeded();
    QSignalSpy changed(composer.get(), &ComposerStore::historyChanged);
    composer->addHistory(request, sentOutcome("http://localhost:3000/items"), historySecret);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(composer->history().size(), 1u);
    id = composer->history().front().id;
    EXPECT_EQ(composer->history().front().resolvedURL,
              std::string("http://localhost:3000/items?key=") + secretMask.data());
    EXPECT_EQ(composer->lastError(), std::nullopt);
  }
  for (const fs::path& file : everyFile(folder)) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(contents(file).find(historySecret), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(fs::status(folder / "history").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(folder / "history" / (id.text() + ".json")));

  auto later = store();
  later->loadIfNeeded();
  ASSERT_EQ(later->history().size(), 1u);
  const ComposerHistoryEntry& entry = later->history().front();
  EXPECT_EQ(entry.id, id);
  EXPECT_EQ(entry.request, request);
  EXPECT_EQ(entry.status, 200);
  EXPECT_EQ(entry.duration, 0.25);
  const auto outcome = later->historyOutcome(id);
  ASSERT_TRUE(outcome.has_value());
  ASSERT_TRUE(outcome->prepared && outcome->response);
  EXPECT_EQ(outcome->prepared->headers[0].value, std::string("Bearer ") + secretMask.data());
  EXPECT_EQ(outcome->prepared->headers[1].value, secretMask);
  EXPECT_EQ(outcome->response->header("X-Seen"), std::string(secretMask));
  EXPECT_EQ(outcome->checks, sentOutcome("x").checks);
  EXPECT_FALSE(later->historyOutcome(Uuid::random()).has_value());
}

TEST_F(ComposerStoreTest, TheHundredAndFirstSendDropsTheOldestEntryAndItsFile) {
  auto composer = store();
  composer->loadIfNeeded();
  ComposerRequest request;
  for (int i = 0; i < 101; ++i)
    composer->addHistory(request, sentOutcome("http://a/" + std::to_string(i)), std::nullopt);
  composer->finishHistoryWrites();
  ASSERT_EQ(composer->history().size(), 100u);
  EXPECT_EQ(composer->history().front().resolvedURL.substr(0, 12), "http://a/100");
  EXPECT_EQ(composer->history().back().resolvedURL.substr(0, 10), "http://a/1");
  EXPECT_EQ(everyFile(folder / "history").size(), 100u);
  for (const ComposerHistoryEntry& entry : composer->history()) {
    EXPECT_TRUE(fs::exists(folder / "history" / (entry.id.text() + ".json")));
  }
  EXPECT_EQ(data(File::history).size(), 100u);

  // Files that are not entries' outcomes are left; stale entry files and other ".json" files go.
  write(folder / "history" / "notes.txt", "mine");
  write(folder / "history" / "stray.json", "{}");
  const std::string kept = composer->history().front().id.text();
  std::string lower = kept;
  for (char& c : lower) c = asciiLower(c);
  fs::rename(folder / "history" / (kept + ".json"), folder / "history" / (lower + ".json"));
  composer->addHistory(request, sentOutcome("http://a/101"), std::nullopt);
  composer->finishHistoryWrites();
  EXPECT_TRUE(fs::exists(folder / "history" / "notes.txt"));
  EXPECT_FALSE(fs::exists(folder / "history" / "stray.json"));
  EXPECT_TRUE(fs::exists(folder / "history" / (lower + ".json")));
  EXPECT_EQ(everyFile(folder / "history").size(), 101u);

  composer->clearHistory();
  EXPECT_TRUE(composer->history().empty());
  EXPECT_EQ(everyFile(folder / "history").size(), 1u);
  EXPECT_EQ(data(File::history).size(), 0u);
}

TEST_F(ComposerStoreTest, AHistoryFileThatCannotBeWrittenIsReportedAndTheEntryStaysListed) {
  auto composer = store();
  composer->loadIfNeeded();
  // The history folder cannot be made: a file stands in its place.
  write(folder / "history", "not a folder");
  ComposerRequest request;
  composer->addHistory(request, sentOutcome("http://a/1"), std::nullopt);
  ASSERT_EQ(composer->history().size(), 1u);
  composer->finishHistoryWrites();
  QCoreApplication::processEvents();
  ASSERT_TRUE(composer->lastError().has_value());
  EXPECT_TRUE(composer->lastError()->starts_with("Could not save the history entry: ")) << *composer->lastError();
  EXPECT_FALSE(composer->historyOutcome(composer->history().front().id).has_value());
}

// A large outcome's file is written off the main thread; reading it waits for it.
TEST_F(ComposerStoreTest, AnOutcomeJustSentIsReadBackWholeFromItsFile) {
  auto composer = store();
  composer->loadIfNeeded();
  ComposerRunOutcome outcome = sentOutcome("http://a/big");
  outcome.response->body.assign(4u << 20, 'x');
  ComposerRequest request;
  composer->addHistory(request, outcome, std::nullopt);
  const auto stored = composer->historyOutcome(composer->history().front().id);
  ASSERT_TRUE(stored && stored->response);
  EXPECT_EQ(stored->response->body, outcome.response->body);
  EXPECT_EQ(composer->lastError(), std::nullopt);
}

TEST_F(ComposerStoreTest, DamagedCollectionsAndHistoryAreSetAsideAndMyRequestsStandsInForTheCollections) {
  write(folder / "collections.json", "{ not json");
  write(folder / "history.json", json::Value{{"data", json::Value::array()}, {"version", 2}}.dump());
  auto composer = store();
  composer->loadIfNeeded();
  ASSERT_EQ(composer->collections().size(), 1u);
  EXPECT_EQ(composer->collections().front().name, "My requests");
  EXPECT_TRUE(composer->history().empty());
  EXPECT_EQ(filesNamed(folder, "collections.json.unreadable-").size(), 1u);
  EXPECT_EQ(filesNamed(folder, "history.json.unreadable-").size(), 1u);
  EXPECT_FALSE(fs::exists(folder / "collections.json"));
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

struct ComposerSecretsTest : ComposerStoreTest {
  std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
  std::unique_ptr<ComposerStore> composer = std::make_unique<ComposerStore>(ComposerStorage(folder, clock), keyring);

  ComposerRequest bearer(const std::string& ref) {
    ComposerRequest request;
    request.auth.kind = ComposerAuthKind::bearer;
    request.auth.secretRef = ref;
    return request;
  }
  // Every keyring call the store asked for has been answered on the main thread.
  void settle() {
    ASSERT_TRUE(testing::processEventsUntil([&] { return !composer->isKeyringBusy(); }));
  }
};

TEST_F(ComposerSecretsTest, ANeverSavedDraftsSecretWaitsInMemoryUntilTheFirstSave) {
  composer->loadIfNeeded();
  const ComposerRequest draft = bearer("ref-a");
  composer->setDraft(draft, std::nullopt);
  composer->setSecret("tok-1", "ref-a");
  EXPECT_EQ(keyring->secret("ref-a"), std::nullopt);
  EXPECT_EQ(composer->secret("ref-a"), "tok-1");
  composer->saveDraft();
  settle();
  EXPECT_EQ(keyring->secret("ref-a"), "tok-1");
  EXPECT_FALSE(composer->isSecretPending("ref-a"));
  EXPECT_EQ(composer->draftSourceID(), draft.id);
  // Saved now: a change goes to the keyring at once.
  composer->setSecret("tok-2", "ref-a");
  EXPECT_EQ(composer->secret("ref-a"), "tok-2");
  settle();
  EXPECT_EQ(keyring->secret("ref-a"), "tok-2");
  // Not known until the keyring answered, then known as nothing.
  EXPECT_EQ(composer->secret("never-stored"), std::nullopt);
  settle();
  EXPECT_EQ(composer->secret("never-stored"), "");
  EXPECT_EQ(data(File::collections).at(0).at("requests").size(), 1u);
  EXPECT_EQ(contents(folder / "collections.json").find("tok-"), std::string::npos);
}

TEST_F(ComposerSecretsTest, AWriteTheKeyringRefusesIsSaidAndTheSecretStaysPendingUntilItIsKept) {
  composer->loadIfNeeded();
  composer->setDraft(bearer("ref-b"), std::nullopt);
  composer->saveDraft();
  keyring->refuseWrites("The collection is locked.");
  composer->setSecret("tok-b", "ref-b");
  settle();
  EXPECT_EQ(composer->lastError(), "Corvane could not keep the secret in memory: The collection is locked.");
  EXPECT_TRUE(composer->isSecretPending("ref-b"));
  EXPECT_EQ(composer->secret("ref-b"), "tok-b");
  EXPECT_EQ(keyring->secret("ref-b"), std::nullopt);

  keyring->refuseWrites(std::nullopt);
  composer->saveDraft();
  settle();
  EXPECT_FALSE(composer->isSecretPending("ref-b"));
  EXPECT_EQ(keyring->secret("ref-b"), "tok-b");
}

TEST_F(ComposerSecretsTest, ASecretGoesExactlyWhenNoSavedRequestHistoryEntryOrDraftNamesIt) {
  composer->loadIfNeeded();
  // The same collection imported twice: two requests share one reference.
  ComposerRequest first = bearer("shared");
  ComposerRequest second = bearer("shared");
  ComposerRequest other = bearer("other");
  composer->setDraft(first, std::nullopt);
  composer->saveDraft();
  composer->setDraft(second, std::nullopt);
  composer->saveDraft();
  composer->setDraft(other, std::nullopt);
  composer->saveDraft();
  composer->setSecret("s-shared", "shared");
  composer->setSecret("s-other", "other");
  composer->setDraft(ComposerRequest{}, std::nullopt);

  composer->deleteRequest(first.id);
  settle();
  EXPECT_EQ(keyring->secret("shared"), "s-shared");
  composer->addHistory(second, ComposerRunOutcome{}, std::nullopt);
  composer->deleteRequest(second.id);
  settle();
  EXPECT_EQ(keyring->secret("shared"), "s-shared");
  composer->clearHistory();
  settle();
  EXPECT_EQ(keyring->secret("shared"), std::nullopt);
  EXPECT_EQ(composer->secret("shared"), std::nullopt);
  settle();
  EXPECT_EQ(composer->secret("shared"), "");

  // Deleting a collection takes the secrets only it named; the draft keeps its own.
  composer->setDraft(bearer("other"), std::nullopt);
  composer->deleteCollection(composer->collections().front().id);
  settle();
  EXPECT_EQ(keyring->secret("other"), "s-other");
  composer->setDraft(ComposerRequest{}, std::nullopt);
  composer->setDraft(other, std::nullopt);
  composer->saveDraft();
  composer->setDraft(ComposerRequest{}, std::nullopt);
  composer->deleteCollection(composer->collections().front().id);
  settle();
  EXPECT_EQ(keyring->secret("other"), std::nullopt);
  EXPECT_EQ(composer->lastError(), std::nullopt);
}

}  // namespace
}  // namespace corvane
