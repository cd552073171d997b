// The flow views' models over a real store: the list's rows and actions, the editor's header,
// step rows with live states during a run against a loopback server, the step menus, "Add step",
// the run history, the export and import through files, and the step detail's line.

#include <gtest/gtest.h>

#include <fstream>

#include <QFile>
#include <QSignalSpy>
#include <future>

#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "TempFolder.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/CurlComposerTransport.hpp"
#include "corvane/app/inspector/composerflows/FlowEditorModel.hpp"
#include "corvane/app/inspector/composerflows/FlowListModel.hpp"
#include "corvane/app/inspector/composerflows/StepDetailModel.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::processEventsUntil;
using testing::RecordingHttpServer;

QVariantMap row(KeyedListModel* rows, int index) { return rows->get(index); }
QString key(const Uuid& id) { return QString::fromStdString(id.text()); }

struct FlowModelsTest : ::testing::Test {
  std::promise<void> slowReleased;
  std::shared_future<void> released = slowReleased.get_future().share();
  std::atomic<int> slowArrived{0};
  RecordingHttpServer server{[this](int client, const RecordingHttpServer::Request& r) {
    if (r.target == "/slow") {
      ++slowArrived;
      released.wait_for(std::chrono::seconds(20));
    }
    const std::string body = r.target == "/missing" ? "{}" : R"({"token":"tok-1"})";
    const std::string status = r.target == "/missing" ? "404 Not Found" : "200 OK";
    RecordingHttpServer::write(client, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n" + body);
    return false;
  }};
  testing::TempFolder temp;
  std::unique_ptr<ComposerStore> store = std::make_unique<ComposerStore>(
      ComposerStorage(temp.path() / "composer", nullptr), std::make_shared<MemorySecretStore>());
  FlowListModel list{store.get()};
  FlowEditorModel editor{store.get()};

  ~FlowModelsTest() override {
    slowReleased.set_value();
    store.reset();
  }

  void SetUp() override {
    store->setTransport(std::make_shared<CurlComposerTransport>(
        CurlComposerTransport::Settings{temp.path() / "cookies.txt", std::nullopt}));
    store->loadIfNeeded();
  }

  ComposerRequest saveNew(const std::string& name, const std::string& method, const std::string& path,
                          ComposerRequestKind kind = ComposerRequestKind::http) {
    ComposerRequest request;
    request.name = name;
    request.method = method;
    request.kind = kind;
    request.url = server.base() + path;
    store->setDraft(request, std::nullopt);
    store->saveDraft();
    return request;
  }
  const ComposerFlow& flow() { return *store->selectedFlow(); }
};

TEST_F(FlowModelsTest, TheListShowsEachFlowWithItsStepsSelectionAndNewestResult) {
  EXPECT_EQ(list.rows()->count(), 0);
  list.newFlow();
  list.newFlow();
  ASSERT_EQ(list.rows()->count(), 2);
  EXPECT_EQ(row(list.rows(), 0).value("name"), "New flow");
  EXPECT_EQ(row(list.rows(), 1).value("name"), "New flow");
  EXPECT_FALSE(row(list.rows(), 0).value("selected").toBool());
  EXPECT_TRUE(row(list.rows(), 1).value("selected").toBool());
  EXPECT_EQ(row(list.rows(), 1).value("subtitle"), "0 steps");
  EXPECT_DOUBLE_EQ(row(list.rows(), 1).value("resultOpacity").toDouble(), 0.4);

  const ComposerRequest missing = saveNew("Missing", "GET", "/missing");
  store->addStep(flow().id, missing.id);
  editor.run();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  EXPECT_EQ(row(list.rows(), 1).value("resultTone").toInt(), static_cast<int>(Tone::Red));
  EXPECT_TRUE(row(list.rows(), 1).value("subtitle").toString().startsWith("1 steps, last "));

  // Deleting the selected flow selects the first left.
  list.deleteFlow(row(list.rows(), 1).value("key").toString());
  ASSERT_EQ(list.rows()->count(), 1);
  EXPECT_TRUE(row(list.rows(), 0).value("selected").toBool());
}

TEST_F(FlowModelsTest, WhileAFlowRunsEachStepShowsItsLiveStateAndOnlyTheCurrentOneSpins) {
  const ComposerRequest login = saveNew("Log in", "POST", "/login");
  const ComposerRequest slow = saveNew("Slow", "DELETE", "/slow");
  const ComposerRequest after = saveNew("After", "GET", "/after");
  list.newFlow();
  for (const Uuid& id : {login.id, slow.id, after.id}) store->addStep(flow().id, id);
  ASSERT_EQ(editor.steps()->count(), 3);
  EXPECT_EQ(row(editor.steps(), 1).value("badge"), "DEL");
  EXPECT_EQ(row(editor.steps(), 0).value("checksLine"), "Checks: status < 400");
  EXPECT_DOUBLE_EQ(row(editor.steps(), 0).value("tileOpacity").toDouble(), 0.55);
  EXPECT_TRUE(editor.runEnabled());

  editor.run();
  EXPECT_TRUE(editor.running());
  EXPECT_FALSE(editor.runEnabled());
  EXPECT_FALSE(editor.addStepEnabled());
  EXPECT_TRUE(editor.summary().endsWith("running"));
  ASSERT_TRUE(processEventsUntil([&] { return slowArrived.load() == 1 && store->liveRun().size() == 1; }));
  EXPECT_EQ(row(editor.steps(), 0).value("chip"), "200");
  EXPECT_FALSE(row(editor.steps(), 0).value("progress").toBool());
  EXPECT_TRUE(row(editor.steps(), 1).value("progress").toBool());
  EXPECT_FALSE(row(editor.steps(), 2).value("progress").toBool());
  EXPECT_EQ(row(editor.steps(), 2).value("duration"), "");

  // The menus do nothing while the flow runs.
  editor.removeStep(row(editor.steps(), 0).value("key").toString());
  EXPECT_EQ(flow().steps.size(), 3u);

  editor.stop();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  EXPECT_FALSE(editor.running());
  EXPECT_EQ(row(editor.steps(), 1).value("chip"), "error");
  EXPECT_EQ(row(editor.steps(), 1).value("error"), "Cancelled");
  EXPECT_EQ(row(editor.steps(), 2).value("chip"), "skipped");
  EXPECT_DOUBLE_EQ(row(editor.steps(), 2).value("tileOpacity").toDouble(), 0.5);
  ASSERT_EQ(editor.runs()->count(), 1);
  EXPECT_TRUE(row(editor.runs(), 0).value("highlighted").toBool());
  EXPECT_EQ(row(editor.runs(), 0).value("detail"),
            "1 of 3 passed, " + QString::fromStdString(InspectorFormat::duration(flow().runs[0].totalDuration())) +
                ", local");
}

TEST_F(FlowModelsTest, APickedRunIsShownUntilTheNextRunWhichEndsOnTheNewRun) {
  const ComposerRequest missing = saveNew("Missing", "GET", "/missing");
  list.newFlow();
  store->addStep(flow().id, missing.id);
  editor.run();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  ComposerFlow changed = flow();
  changed.steps[0].checks = {*parseCheck("status == 404")};
  store->updateFlow(changed);
  editor.run();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  ASSERT_EQ(editor.runs()->count(), 2);
  EXPECT_EQ(row(editor.steps(), 0).value("chip"), "404");
  EXPECT_EQ(row(editor.steps(), 0).value("tileTone").toInt(), static_cast<int>(Tone::Accent));
  EXPECT_EQ(row(editor.steps(), 0).value("checksLine"), "Checks: 1 of 1 passed");

  editor.pickRun(row(editor.runs(), 1).value("key").toString());
  EXPECT_TRUE(row(editor.runs(), 1).value("highlighted").toBool());
  EXPECT_FALSE(row(editor.runs(), 0).value("highlighted").toBool());
  EXPECT_EQ(row(editor.steps(), 0).value("tileTone").toInt(), static_cast<int>(Tone::Red));
  EXPECT_EQ(row(editor.steps(), 0).value("checksLine"), "Checks: 0 of 1 passed: status < 400 (no checks set)");

  editor.run();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  EXPECT_TRUE(row(editor.runs(), 0).value("highlighted").toBool());
  EXPECT_EQ(row(editor.steps(), 0).value("chip"), "404");
  EXPECT_EQ(row(editor.steps(), 0).value("tileTone").toInt(), static_cast<int>(Tone::Accent));
}

TEST_F(FlowModelsTest, TheHeaderAndMenusEditTheStoresFlow) {
  const ComposerRequest login = saveNew("Log in", "POST", "/login");
  const ComposerRequest socket = saveNew("Feed", "GET", "/feed", ComposerRequestKind::websocket);
  list.newFlow();
  EXPECT_FALSE(editor.runEnabled());
  editor.setName("Checkout / v2");
  EXPECT_EQ(flow().name, "Checkout / v2");
  EXPECT_EQ(editor.proposedFileName(), "Checkout   v2.flow.json");
  EXPECT_EQ(editor.environmentOptions().front(), "Composer's current");
  EXPECT_EQ(editor.environmentIndex(), 1);
  editor.setEnvironmentIndex(0);
  EXPECT_EQ(flow().environmentID, std::nullopt);
  editor.setContinueOnFailure(true);
  EXPECT_TRUE(flow().continueOnFailure);

  const QVariantList items = editor.addStepItems();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].toMap().value("title"), "My requests");
  EXPECT_TRUE(items[0].toMap().value("header").toBool());
  EXPECT_EQ(items[1].toMap().value("title"), "POST  Log in");
  EXPECT_TRUE(items[1].toMap().value("enabled").toBool());
  EXPECT_EQ(items[2].toMap().value("title"), "WS  Feed");
  EXPECT_FALSE(items[2].toMap().value("enabled").toBool());

  editor.addStep(key(login.id));
  store->addStep(flow().id, Uuid::random());
  ASSERT_EQ(editor.steps()->count(), 2);
  EXPECT_TRUE(row(editor.steps(), 0).value("canOpen").toBool());
  EXPECT_FALSE(row(editor.steps(), 0).value("canMoveUp").toBool());
  EXPECT_TRUE(row(editor.steps(), 0).value("lineVisible").toBool());
  EXPECT_EQ(row(editor.steps(), 1).value("name"), "Missing request");
  EXPECT_EQ(row(editor.steps(), 1).value("badge"), "?");
  EXPECT_FALSE(row(editor.steps(), 1).value("canOpen").toBool());
  EXPECT_FALSE(row(editor.steps(), 1).value("canMoveDown").toBool());
  EXPECT_FALSE(row(editor.steps(), 1).value("lineVisible").toBool());

  const Uuid first = flow().steps[0].id;
  editor.moveDown(key(first));
  EXPECT_EQ(flow().steps[1].id, first);
  editor.moveDown(key(first));
  EXPECT_EQ(flow().steps[1].id, first);
  editor.removeStep(key(flow().steps[0].id));
  ASSERT_EQ(flow().steps.size(), 1u);

  bool shownComposer = false;
  editor.setShowComposer([&] { shownComposer = true; });
  editor.openInComposer(key(first));
  EXPECT_TRUE(shownComposer);
  EXPECT_EQ(store->draftSourceID(), login.id);
  (void)socket;
}

TEST_F(FlowModelsTest, AFlowGoesOutToAFileAndComesBackAndABadFileSaysWhy) {
  const ComposerRequest login = saveNew("Log in", "POST", "/login");
  list.newFlow();
  store->addStep(flow().id, login.id);
  const QString flowKey = key(flow().id);
  const fs::path out = temp.path() / "Checkout.flow.json";
  // A file that was there, readable by everyone, is replaced by one only its owner reads.
  { std::ofstream(out) << "older"; }
  fs::permissions(out, fs::perms(0644));
  list.exportFile(flowKey, QUrl::fromLocalFile(QString::fromStdString(out.string())));
  EXPECT_TRUE(list.writeError().isEmpty());
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  list.importFile(QUrl::fromLocalFile(QString::fromStdString(out.string())));
  ASSERT_EQ(list.rows()->count(), 2);
  EXPECT_TRUE(row(list.rows(), 1).value("selected").toBool());
  EXPECT_EQ(store->lastError(), std::nullopt);

  // A folder that does not exist: the write fails, with the system's words, and no lastError.
  list.exportFile(flowKey, QUrl::fromLocalFile(QString::fromStdString((temp.path() / "none" / "x.json").string())));
  EXPECT_TRUE(list.writeError().startsWith("The flow could not be saved as \"x.json\": "));
  EXPECT_EQ(store->lastError(), std::nullopt);
  list.dismissWriteError();
  EXPECT_TRUE(list.writeError().isEmpty());

  const fs::path bad = temp.path() / "bad.json";
  {
    QFile file(QString::fromStdString(bad.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"format\":\"corvane.flow\",\"flow\":{}}");
  }
  list.importFile(QUrl::fromLocalFile(QString::fromStdString(bad.string())));
  EXPECT_EQ(list.rows()->count(), 2);
  ASSERT_TRUE(store->lastError().has_value());
  EXPECT_EQ(*store->lastError(), "Not a Corvane flow file: The key \"version\" is missing.");
  list.importFile(QUrl::fromLocalFile(QString::fromStdString((temp.path() / "gone.json").string())));
  EXPECT_TRUE(store->lastError()->starts_with("Not a Corvane flow file: "));
  EXPECT_EQ(list.rows()->count(), 2);
}

TEST_F(FlowModelsTest, TheStepDetailAddsWhatItUnderstandsAndKeepsWhatItDoesNot) {
  const ComposerRequest login = saveNew("Log in", "POST", "/login");
  list.newFlow();
  store->addStep(flow().id, login.id);
  const QString stepKey = key(flow().steps[0].id);
  editor.toggleExpanded(stepKey);
  EXPECT_EQ(row(editor.steps(), 0).value("moreTitle"), "Less");
  StepDetailModel* detail = editor.detail(flow().steps[0].id);
  ASSERT_NE(detail, nullptr);

  struct Case {
    QString line;
    bool understood;
  };
  const std::vector<Case> cases = {
      {"status == 200", true}, {"status<=300", true}, {"token = body.token", true},      {"status == exists", false},
      {"x == 1", false},       {"word", false},       {"body.status == \"paid\"", true}, {"   ", false},
  };
  std::size_t checks = 0;
  std::size_t extractions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    detail = editor.detail(flow().steps[0].id);
    detail->setLine(c.line);
    detail->add();
    detail = editor.detail(flow().steps[0].id);
    EXPECT_EQ(detail->notUnderstood(), !c.understood);
    EXPECT_EQ(detail->line(), c.understood ? QString() : c.line);
    if (c.understood) (c.line.contains("==") || c.line.contains("<=") ? checks : extractions) += 1;
    EXPECT_EQ(flow().steps[0].checks.size(), checks);
    EXPECT_EQ(flow().steps[0].extractions.size(), extractions);
  }
  EXPECT_EQ(row(detail->checkRows(), 1).value("text"), "status <= 300");
  EXPECT_EQ(row(detail->checkRows(), 2).value("text"), "body.status == \"paid\"");
  EXPECT_EQ(row(editor.steps(), 0).value("extractions"), "token = body.token");

  // Removal goes by id: of two checks with the same text only one goes.
  detail->setLine("status == 200");
  detail->add();
  ASSERT_EQ(flow().steps[0].checks.size(), 4u);
  detail->removeCheck(row(detail->checkRows(), 0).value("key").toString());
  ASSERT_EQ(flow().steps[0].checks.size(), 3u);
  EXPECT_EQ(flow().steps[0].checks.back().summary(), "status == 200");
  detail->removeExtraction(row(detail->extractionRows(), 0).value("key").toString());
  EXPECT_TRUE(flow().steps[0].extractions.empty());

  // After a run the detail shows the record's outcomes, saved values and body.
  EXPECT_FALSE(detail->hasPreview());
  editor.run();
  ASSERT_TRUE(processEventsUntil([&] { return !store->isRunningFlow(); }));
  detail = editor.detail(flow().steps[0].id);
  ASSERT_EQ(detail->outcomeRows()->count(), 3);
  // The rows read as the response pane's checks: a passed one shows no actual value, a failed
  // one a cross and what the response held.
  for (int i = 0; i < 3; ++i) {
    const QVariantMap outcome = row(detail->outcomeRows(), i);
    SCOPED_TRACE(outcome.value("summary").toString().toStdString());
    const bool passed = outcome.value("passed").toBool();
    EXPECT_EQ(passed, outcome.value("summary") != "body.status == \"paid\"");
    EXPECT_EQ(outcome.value("symbol"), passed ? "checkmark" : "xmark");
    EXPECT_EQ(outcome.value("result"), passed ? "Passed" : "Failed");
    if (passed) {
      EXPECT_FALSE(outcome.value("hasActual").toBool());
    }
    EXPECT_EQ(outcome.value("hasActual").toBool(), outcome.value("actual").toString().startsWith("got "));
  }
  EXPECT_TRUE(detail->hasPreview());
  EXPECT_EQ(detail->preview(), "{\n  \"token\": \"tok-1\"\n}");

  editor.toggleExpanded(stepKey);
  EXPECT_EQ(editor.detail(flow().steps[0].id), nullptr);
}

}  // namespace
}  // namespace corvane
