// The Inspector's rules and breakpoints through the application's Rules tab, rule editor, rules
// store and pause editor, against the installed filter on the netfilter host intercepting a copy
// of curl over decrypted HTTPS: a breakpoint drafted in the editor and saved in the tab holds
// curl's JSON POST; its edits (headers, the path, a JSON member) reach the server, curl gets the
// server's answer and the session log shows the edited request marked; the edits saved as a rewrite
// go before the breakpoint and, with the breakpoint off, rewrite the next request unheld, and the
// same for a held response. A mock answers without the server, a held response's edited status
// reaches curl, drop ends the exchange, delay holds it back, bodies too large or not text go on
// whole, hit counts move in the tab, two held requests are answered in the order picked, an answer
// while the filter is gone is not delivered, and one the restarted filter no longer holds is too
// late. Root only; nothing reaches the machine's own network.

#include <gtest/gtest.h>

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InspectorEndToEnd.hpp"
#include "corvane/app/filtercontrol/FilterInspectorRuleStateLink.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorEnvironment.hpp"
#include "corvane/app/inspector/ruleeditor/InspectorRuleEditorModel.hpp"
#include "corvane/app/inspector/rules/InspectorRulesTabModel.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::bodyOf;
using testing::header;
using testing::headFields;

// The rule editor's view of the application: the programs the rules client says are watched.
class WatchedAppsEnvironment final : public InspectorRuleEditorEnvironment {
 public:
  explicit WatchedAppsEnvironment(RulesClient* rules) : rules_(rules) {}
  std::vector<AppMatcher> watchedApps() const override { return rules_->settings().inspector.apps; }
  std::optional<AppIdentity> latestEvent(const AppMatcher&) const override { return std::nullopt; }

 private:
  RulesClient* rules_;
};

// What became of an answer sent from a pause editor: empty when the filter took it, else the
// sentence the editor shows.
struct Answered {
  bool done = false;
  std::string outcome;
};

class InspectorRulesEndToEnd : public testing::InspectorNetworkEndToEndTest {
 protected:
  void SetUp() override {
    InspectorNetworkEndToEndTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
    // As the Inspector window makes them while it is open on the Rules tab.
    rulesStore = std::make_unique<InspectorRulesStore>(scheduler);
    ruleState = std::make_shared<FilterInspectorRuleStateLink>(link.get(), client.get());
    editorEnvironment = std::make_unique<WatchedAppsEnvironment>(rules.get());
    InspectorPauseParts parts;
    parts.store = rulesStore.get();
    parts.settings = &rules->filterSettings();
    parts.clock = clock;
    parts.mainThread = scheduler;
    parts.editorEnvironment = editorEnvironment.get();
    tab = std::make_unique<InspectorRulesTabModel>(parts);
    rulesStore->start(ruleState);
  }

  void TearDown() override {
    tab.reset();
    rulesStore.reset();
    ruleState.reset();
    editorEnvironment.reset();
    // A curl still held ends with the filter, before its namespace goes.
    daemon.reset();
    for (std::future<std::string>& pending : fetches) {
      if (pending.valid()) pending.wait();
    }
    InspectorNetworkEndToEndTest::TearDown();
  }

  // A breakpoint drafted in the tab's editor sheet for curl's copy, `method` on the server's host
  // and `path`, pausing what it is told to, saved, and answered by the filter.
  void addBreakpoint(const std::string& title, const QString& method, const std::string& path, bool pauseRequest = true,
                     bool pauseResponse = false) {
    tab->newRule();
    InspectorRuleEditorModel* editor = tab->editor();
    ASSERT_NE(editor, nullptr);
    editor->loadOnce();
    const auto breakpoint = std::ranges::find(allInspectorRuleKinds, InspectorRuleKind::breakpoint);
    editor->setKind(static_cast<int>(breakpoint - allInspectorRuleKinds.begin()));
    editor->setTitle(QString::fromStdString(title));
    const QStringList apps = editor->appEntries();
    ASSERT_EQ(apps.size(), 2) << "Any watched app and curl's copy";
    editor->setAppIndex(1);
    editor->setMethodIndex(static_cast<int>(editor->methodEntries().indexOf(method)));
    editor->setHost(QString::fromLatin1(serverName));
    editor->setPath(QString::fromStdString(path));
    editor->setPauseRequest(pauseRequest);
    editor->setPauseResponse(pauseResponse);
    editor->save();
    ASSERT_FALSE(editor->hasError()) << editor->error().toStdString();
    ASSERT_TRUE(until([&] { return !tab->editorOpen(); }));
    ASSERT_TRUE(settled()) << daemon->log();
    EXPECT_EQ(tab->applyError().toStdString(), "");
  }

  // curl for `path` on a thread of its own, as the program waiting on a breakpoint.
  std::future<std::string>& startFetch(const std::string& path, std::vector<std::string> extra) {
    fetches.push_back(std::async(std::launch::async,
                                 [this, path, extra = std::move(extra)] { return fetch(path, exportedRoot, extra); }));
    return fetches.back();
  }

  // What curl printed, once it ended; the main thread keeps turning meanwhile.
  std::string finished(std::future<std::string>& pending) {
    if (!until([&] { return pending.wait_for(0s) == std::future_status::ready; }, 60s)) return "curl did not end";
    return pending.get();
  }

  // The pause editor the queue shows once the store lists a held item of this phase.
  QPointer<InspectorPauseEditorModel> heldEditor(bool response) {
    until([&] {
      const InspectorPauseEditorModel* editor = tab->queue().editor();
      return editor && editor->isResponse() == response && !editor->sending();
    });
    return tab->queue().editor();
  }

  // Sends the editor's answer through `send` and waits for what became of it.
  Answered answer(InspectorPauseEditorModel& editor, const std::function<void(InspectorPauseEditorModel&)>& send) {
    auto answered = std::make_shared<Answered>();
    QObject::connect(&editor, &InspectorPauseEditorModel::outcomeChanged, &editor, [answered, model = &editor] {
      if (model->sending()) return;
      answered->done = true;
      answered->outcome = model->outcomeText().toStdString();
    });
    send(editor);
    until([&] { return answered->done; });
    return *answered;
  }

  // The tab's hit count text of the rule of this id.
  std::string hitsOf(const Uuid& rule) const {
    for (const InspectorRuleRowTexts& row : tab->rows().rows()) {
      if (row.id == rule) return row.hits.toStdString();
    }
    return "no row";
  }

  std::unique_ptr<InspectorRulesStore> rulesStore;
  std::shared_ptr<FilterInspectorRuleStateLink> ruleState;
  std::unique_ptr<WatchedAppsEnvironment> editorEnvironment;
  std::unique_ptr<InspectorRulesTabModel> tab;
  std::deque<std::future<std::string>> fetches;
};

// The row of the editor's header called `name`; -1 without one.
int headerRow(const InspectorPauseEditorModel& editor, const std::string& name) {
  const auto& rows = editor.editor().headers;
  const auto found = std::ranges::find(rows, name, &InspectorPauseEditor::HeaderRow::name);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

TEST_F(InspectorRulesEndToEnd, ABreakpointsEditsReachTheServerAndSavedAsARewriteApplyUnheld) {
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Checkout", QStringLiteral("POST"), "/api/*"));
  ASSERT_EQ(rules->settings().inspector.rules.size(), 1u);
  const InspectorRule breakpoint = rules->settings().inspector.rules[0];
  EXPECT_EQ(breakpoint.match.app, AppMatcher::path(curlCopy.string()));
  EXPECT_NE(testing::fileText(daemon->group / "settings.json").find(breakpoint.id.text()), std::string::npos)
      << "the filter keeps the breakpoint";
  EXPECT_EQ(hitsOf(breakpoint.id), "0 hits");

  // curl's JSON POST is held: the store lists it at its next poll and the queue shows its editor.
  const std::string sent = R"({"item":"tea","qty":1})";
  const std::vector<std::string> post{
      "-H", "X-Stage: original", "-H", "X-Drop: yes", "-H", "Content-Type: application/json", "--data-binary", sent};
  std::future<std::string>& held = startFetch("/api/orders", post);
  QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
  ASSERT_TRUE(editor) << daemon->log();
  EXPECT_EQ(rulesStore->pausedCount(), 1);
  EXPECT_EQ(editor->title().toStdString(), "Request paused by breakpoint \"Checkout\"");
  // The filter's deadline, read in the application's clock: a minute from the hold at most.
  const std::string countdown = editor->countdown().toStdString();
  const std::string waits = "curl-watched waits. Times out in ";
  ASSERT_TRUE(countdown.starts_with(waits)) << countdown;
  const int left = std::stoi(countdown.substr(waits.size()));
  EXPECT_GT(left, 0) << countdown;
  EXPECT_LE(left, 60) << countdown;
  EXPECT_EQ(editor->method().toStdString(), "POST");
  EXPECT_EQ(editor->url().toStdString(), "https://" + std::string(serverName) + "/api/orders");
  EXPECT_EQ(editor->bodyText().toStdString(), sent);
  EXPECT_TRUE(server->requests().empty()) << "the held request reached the server";

  // Headers changed, removed and added, the path and a JSON member edited, the edits kept as a
  // rewrite, and executed.
  const int stage = headerRow(*editor, "X-Stage");
  ASSERT_GE(stage, 0);
  editor->setHeaderValue(stage, QStringLiteral("edited"));
  const int drop = headerRow(*editor, "X-Drop");
  ASSERT_GE(drop, 0);
  editor->removeHeader(drop);
  editor->addHeader();
  const int added = static_cast<int>(editor->editor().headers.size()) - 1;
  editor->setHeaderName(added, QStringLiteral("X-Added"));
  editor->setHeaderValue(added, QStringLiteral("yes"));
  const auto& rows = editor->editor().headers;
  EXPECT_EQ(editor->editor().headerMark(rows[static_cast<std::size_t>(headerRow(*editor, "X-Stage"))]), "changed");
  EXPECT_EQ(editor->editor().headerMark(rows.back()), "added");
  editor->setUrl(QString::fromStdString("https://" + std::string(serverName) + "/api/orders/v2"));
  const std::string edited = R"({"item":"tea","qty":12})";
  editor->setBodyText(QString::fromStdString(edited));
  editor->setSaveAsRewrite(true);
  ASSERT_TRUE(editor->canExecute()) << editor->problem().toStdString();
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome, "");

  EXPECT_EQ(finished(held), "answer to POST /api/orders/v2 HTTP/1.1\n") << daemon->log();
  std::vector<std::string> received = server->requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].starts_with("POST /api/orders/v2 HTTP/1.1\r\n")) << received[0];
  EXPECT_EQ(header(headFields(received[0]), "X-Stage"), "edited") << received[0];
  EXPECT_EQ(header(headFields(received[0]), "X-Added"), "yes") << received[0];
  EXPECT_EQ(header(headFields(received[0]), "X-Drop"), "") << received[0];
  EXPECT_EQ(header(headFields(received[0]), "Content-Length"), std::to_string(edited.size())) << received[0];
  EXPECT_EQ(bodyOf(received[0]), edited);

  // The session log holds the request as it went, marked by the breakpoint.
  ASSERT_TRUE(until([&] { return row("/api/orders/v2") != nullptr; })) << daemon->log();
  const InspectorSession& session = *row("/api/orders/v2");
  ASSERT_TRUE(session.request && session.response);
  EXPECT_TRUE(session.flags.contains(SessionFlag::breakpoint));
  EXPECT_EQ(header(session.request->headers, "X-Stage"), "edited");
  EXPECT_EQ(session.response->status, 200);
  const Uuid sessionID = session.id;
  store->loadDetail(sessionID);
  ASSERT_TRUE(until([&] { return store->detailed().contains(sessionID); })) << daemon->log();
  const std::vector<std::uint8_t>& recordedBody = store->detailed().at(sessionID).request->body.data;
  EXPECT_EQ(std::string(recordedBody.begin(), recordedBody.end()), edited);

  // The rewrite went in directly before the breakpoint, with its match.
  ASSERT_TRUE(settled()) << daemon->log();
  const std::vector<InspectorRule> saved = rules->settings().inspector.rules;
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].id.text(), breakpoint.id.text());
  const InspectorRule rewrite = saved[0];
  EXPECT_EQ(text(kindOf(rewrite.action)), "rewrite");
  EXPECT_EQ(rewrite.match, breakpoint.match);
  ASSERT_TRUE(until([&] { return hitsOf(breakpoint.id) == "1 hit"; })) << hitsOf(breakpoint.id);
  EXPECT_EQ(hitsOf(rewrite.id), "0 hits");

  // The breakpoint off: the next request goes unheld (nobody answers it) and rewritten.
  tab->setRowEnabled(1, false);
  ASSERT_TRUE(settled()) << daemon->log();
  ASSERT_FALSE(rules->settings().inspector.rules[1].enabled);
  std::future<std::string>& next = startFetch("/api/orders", post);
  EXPECT_EQ(finished(next), "answer to POST /api/orders HTTP/1.1\n") << daemon->log();
  received = server->requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_TRUE(received[1].starts_with("POST /api/orders HTTP/1.1\r\n")) << received[1];
  EXPECT_EQ(header(headFields(received[1]), "X-Stage"), "edited") << received[1];
  EXPECT_EQ(header(headFields(received[1]), "X-Added"), "yes") << received[1];
  EXPECT_EQ(header(headFields(received[1]), "X-Drop"), "") << received[1];
  EXPECT_EQ(bodyOf(received[1]), edited);
  ASSERT_TRUE(until([&] { return hitsOf(rewrite.id) == "1 hit"; })) << hitsOf(rewrite.id);
  EXPECT_EQ(hitsOf(breakpoint.id), "1 hit");
  EXPECT_EQ(rulesStore->pausedCount(), 0);
}

// Every answer but an edit, each on a request of its own under one breakpoint: what curl gets
// and what the server sees.
TEST_F(InspectorRulesEndToEnd, AHeldRequestIsMockedItsResponseEditedDroppedOrDelayed) {
  using Answer = InspectorPauseEditor::Answer;
  const auto execute = [](InspectorPauseEditorModel& editor) { editor.execute(); };
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Hold", QStringLiteral("Any"), "/held/*"));
  const Uuid breakpoint = rules->settings().inspector.rules.at(0).id;

  {
    SCOPED_TRACE("a mock answers without the server");
    std::future<std::string>& pending = startFetch("/held/mock", {"-i"});
    QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
    ASSERT_TRUE(editor) << daemon->log();
    editor->setAnswer(static_cast<int>(Answer::mock));
    editor->setMockStatus(QStringLiteral("201"));
    editor->setMockBody(QStringLiteral(R"({"mocked":true})"));
    EXPECT_EQ(answer(*editor, execute).outcome, "");
    const std::string got = finished(pending);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 201 Created\r\n")) << got << daemon->log();
    EXPECT_EQ(header(headFields(got), "Content-Type"), "application/json") << got;
    EXPECT_EQ(bodyOf(got), R"({"mocked":true})");
    EXPECT_TRUE(server->requests().empty()) << "the mocked request reached the server";
    ASSERT_TRUE(until([&] { return row("/held/mock") != nullptr; })) << daemon->log();
    const InspectorSession& mocked = *row("/held/mock");
    ASSERT_TRUE(mocked.response.has_value());
    EXPECT_EQ(mocked.response->status, 201);
    EXPECT_TRUE(mocked.flags.contains(SessionFlag::breakpoint));
  }
  {
    SCOPED_TRACE("a held response's edited status reaches curl");
    std::future<std::string>& pending = startFetch("/held/response", {"-i"});
    QPointer<InspectorPauseEditorModel> request = heldEditor(false);
    ASSERT_TRUE(request) << daemon->log();
    request->setPauseResponse(true);
    EXPECT_EQ(answer(*request, execute).outcome, "");
    QPointer<InspectorPauseEditorModel> response = heldEditor(true);
    ASSERT_TRUE(response) << daemon->log();
    EXPECT_EQ(response->title().toStdString(), "Response paused by breakpoint \"Hold\"");
    EXPECT_EQ(response->status().toStdString(), "200");
    EXPECT_EQ(response->bodyText().toStdString(), "answer to GET /held/response HTTP/1.1\n");
    EXPECT_EQ(server->requests().size(), 1u) << "the server answered before the response was held";
    response->setStatus(QStringLiteral("503"));
    ASSERT_TRUE(response->statusValid()) << response->statusHint().toStdString();
    EXPECT_EQ(answer(*response, execute).outcome, "");
    const std::string got = finished(pending);
    EXPECT_TRUE(got.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << got << daemon->log();
    EXPECT_EQ(bodyOf(got), "answer to GET /held/response HTTP/1.1\n");
  }
  {
    SCOPED_TRACE("drop ends the exchange");
    std::future<std::string>& pending = startFetch("/held/drop", {});
    QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
    ASSERT_TRUE(editor) << daemon->log();
    EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.abort(); }).outcome, "");
    const std::string got = finished(pending);
    EXPECT_TRUE(got.starts_with("curl failed")) << got;
    EXPECT_EQ(server->requests().size(), 1u) << "the dropped request reached the server";
  }
  {
    SCOPED_TRACE("delay holds the request back, then sends it");
    constexpr int delay = 2;
    std::future<std::string>& pending = startFetch("/held/delay", {});
    QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
    ASSERT_TRUE(editor) << daemon->log();
    editor->setAnswer(static_cast<int>(Answer::delay));
    editor->setDelaySeconds(delay);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(answer(*editor, execute).outcome, "");
    EXPECT_EQ(finished(pending), "answer to GET /held/delay HTTP/1.1\n") << daemon->log();
    const auto arrivals = server->arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    // A lower bound only: the filter cannot send it before the delay has passed.
    EXPECT_GE(arrivals[1] - sent, std::chrono::seconds(delay));
  }
  // Every held exchange counted once for its rule.
  ASSERT_TRUE(until([&] { return hitsOf(breakpoint) == "4 hits"; })) << hitsOf(breakpoint);
  EXPECT_EQ(rulesStore->pausedCount(), 0);
}

// A breakpoint on both: the request's editor starts with the rule's "pause the response" on, so
// executing it holds the response too, and the response delayed reaches curl only after the delay.
TEST_F(InspectorRulesEndToEnd, ABreakpointOnBothHoldsTheResponseWhoseDelayHoldsBackItsDelivery) {
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Both", QStringLiteral("GET"), "/both", true, true));
  std::future<std::string>& pending = startFetch("/both", {});
  QPointer<InspectorPauseEditorModel> request = heldEditor(false);
  ASSERT_TRUE(request) << daemon->log();
  EXPECT_TRUE(request->pauseResponse()) << "the rule's choice";
  EXPECT_EQ(answer(*request, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome, "");
  QPointer<InspectorPauseEditorModel> response = heldEditor(true);
  ASSERT_TRUE(response) << daemon->log();
  ASSERT_EQ(server->requests().size(), 1u);

  constexpr int delay = 2;
  response->setAnswer(static_cast<int>(InspectorPauseEditor::Answer::delay));
  response->setDelaySeconds(delay);
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(answer(*response, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome, "");
  EXPECT_EQ(finished(pending), "answer to GET /both HTTP/1.1\n") << daemon->log();
  // A lower bound only: the filter cannot deliver it before the delay has passed.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::seconds(delay));
}

// A breakpoint on responses only: the request goes at once, the held response's added header and
// replaced text reach curl, and saved as a rewrite they apply to the next response, unheld, once
// the breakpoint is off.
TEST_F(InspectorRulesEndToEnd, AHeldResponsesEditsSavedAsARewriteApplyToTheNextResponse) {
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Answers", QStringLiteral("GET"), "/page", false, true));
  const Uuid breakpoint = rules->settings().inspector.rules.at(0).id;
  std::future<std::string>& first = startFetch("/page", {"-i"});
  QPointer<InspectorPauseEditorModel> editor = heldEditor(true);
  ASSERT_TRUE(editor) << daemon->log();
  EXPECT_EQ(server->requests().size(), 1u) << "the request was not held";
  EXPECT_EQ(editor->bodyText().toStdString(), "answer to GET /page HTTP/1.1\n");
  editor->addHeader();
  const int added = static_cast<int>(editor->editor().headers.size()) - 1;
  editor->setHeaderName(added, QStringLiteral("X-Answered"));
  editor->setHeaderValue(added, QStringLiteral("edited"));
  const std::string page = "edited page\n";
  editor->setBodyText(QString::fromStdString(page));
  editor->setSaveAsRewrite(true);
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome, "");

  std::string got = finished(first);
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got << daemon->log();
  EXPECT_EQ(header(headFields(got), "X-Answered"), "edited") << got;
  EXPECT_EQ(header(headFields(got), "Content-Length"), std::to_string(page.size())) << got;
  EXPECT_EQ(bodyOf(got), page);

  ASSERT_TRUE(settled()) << daemon->log();
  const std::vector<InspectorRule> saved = rules->settings().inspector.rules;
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(text(kindOf(saved[0].action)), "rewrite");
  EXPECT_EQ(saved[1].id.text(), breakpoint.text());
  tab->setRowEnabled(1, false);
  ASSERT_TRUE(settled()) << daemon->log();
  got = finished(startFetch("/page", {"-i"}));
  EXPECT_EQ(header(headFields(got), "X-Answered"), "edited") << got << daemon->log();
  EXPECT_EQ(bodyOf(got), page);
  EXPECT_EQ(server->requests().size(), 2u);
  ASSERT_TRUE(until([&] { return hitsOf(saved[0].id) == "1 hit"; })) << hitsOf(saved[0].id);
  EXPECT_EQ(hitsOf(breakpoint), "1 hit");
}

// A held body goes on exactly as curl sent it while its headers are edited: bytes that are no
// UTF-8, a body above the editable size, of which the held item carries only the start, and one
// just under that size, held whole as text.
TEST_F(InspectorRulesEndToEnd, HeldBodiesGoOnWholeWhetherTextBinaryOrTooLargeToEdit) {
  using BodyState = InspectorPauseEditor::BodyState;
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Uploads", QStringLiteral("POST"), "/upload/*"));
  struct Case {
    std::string path;
    std::string body;
    BodyState state;
  };
  std::string binary;
  for (int round = 0; round < 4; ++round) {
    for (int byte = 0; byte < 256; ++byte) binary.push_back(static_cast<char>(255 - byte));
  }
  const std::vector<Case> cases{
      {"/upload/binary", binary, BodyState::binary},
      {"/upload/editable", std::string(static_cast<std::size_t>(editableBodyLimit) - 1, 'a'), BodyState::text},
      {"/upload/large", std::string(static_cast<std::size_t>(editableBodyLimit) + 100'000, 'b'), BodyState::tooLarge},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.path);
    const std::filesystem::path file = folder.path() / ("body-" + std::to_string(n));
    std::ofstream(file, std::ios::binary) << c.body;
    std::future<std::string>& pending =
        startFetch(c.path, {"-H", "Content-Type: application/octet-stream", "--data-binary", "@" + file.string()});
    QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
    ASSERT_TRUE(editor) << daemon->log();
    EXPECT_EQ(editor->bodyState(), static_cast<int>(c.state)) << editor->bodyNote().toStdString();
    editor->addHeader();
    const int added = static_cast<int>(editor->editor().headers.size()) - 1;
    editor->setHeaderName(added, QStringLiteral("X-Seen"));
    editor->setHeaderValue(added, QStringLiteral("yes"));
    EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome, "");
    EXPECT_EQ(finished(pending), "answer to POST " + c.path + " HTTP/1.1\n") << daemon->log();
    const std::vector<std::string> received = server->requests();
    ASSERT_EQ(received.size(), n + 1);
    EXPECT_EQ(header(headFields(received[n]), "X-Seen"), "yes");
    EXPECT_EQ(header(headFields(received[n]), "Content-Length"), std::to_string(c.body.size()));
    EXPECT_TRUE(bodyOf(received[n]) == c.body)
        << "the server got " << bodyOf(received[n]).size() << " bytes of " << c.body.size();
  }
}

// Two held requests wait together: the strip picks either, and each answer lets its own curl go
// while the other still waits.
TEST_F(InspectorRulesEndToEnd, TwoHeldRequestsWaitTogetherAndAreAnsweredInTheOrderPicked) {
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Hold", QStringLiteral("GET"), "/held/*"));
  std::future<std::string>& first = startFetch("/held/first", {});
  ASSERT_TRUE(until([&] { return rulesStore->pausedCount() == 1; })) << daemon->log();
  std::future<std::string>& second = startFetch("/held/second", {});
  ASSERT_TRUE(until([&] { return rulesStore->pausedCount() == 2; })) << daemon->log();

  InspectorPausedQueueModel& queue = tab->queue();
  EXPECT_TRUE(queue.showStrip());
  EXPECT_EQ(queue.waitingText().toStdString(), "2 waiting");
  const KeyedListModel& chips = *queue.chips();
  ASSERT_EQ(chips.count(), 2);
  EXPECT_EQ(chips.get(0)[QStringLiteral("label")].toString().toStdString(), "GET /held/first");
  EXPECT_EQ(chips.get(1)[QStringLiteral("label")].toString().toStdString(), "GET /held/second");
  EXPECT_TRUE(chips.get(0)[QStringLiteral("shown")].toBool()) << "the first held is shown first";

  // The second picked and let go unchanged: its curl ends, the first still waits.
  queue.selectPaused(chips.get(1)[QStringLiteral("id")].toString());
  QPointer<InspectorPauseEditorModel> editor = queue.editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->url().toStdString(), "https://" + std::string(serverName) + "/held/second");
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.continueUnchanged(); }).outcome, "");
  EXPECT_EQ(finished(second), "answer to GET /held/second HTTP/1.1\n") << daemon->log();
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the other request went on too";
  ASSERT_EQ(server->requests().size(), 1u);

  editor = queue.editor();
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->url().toStdString(), "https://" + std::string(serverName) + "/held/first");
  EXPECT_FALSE(queue.showStrip());
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.continueUnchanged(); }).outcome, "");
  EXPECT_EQ(finished(first), "answer to GET /held/first HTTP/1.1\n") << daemon->log();
  ASSERT_TRUE(until([&] { return !queue.hasItems(); }));
  EXPECT_EQ(rulesStore->pausedCount(), 0);
}

// The filter gone while a request is held: the store says so and keeps the item, and an answer
// the filter never got asks to answer again. Started again before the store's next poll, the
// filter no longer holds the item, so the answer is too late and the editor stays until read.
TEST_F(InspectorRulesEndToEnd, AnAnswerWhileTheFilterIsGoneIsNotDeliveredAndAfterItsRestartTooLate) {
  ASSERT_NO_FATAL_FAILURE(addBreakpoint("Hold", QStringLiteral("Any"), "/held/*"));
  std::future<std::string>& pending = startFetch("/held/restart", {});
  QPointer<InspectorPauseEditorModel> editor = heldEditor(false);
  ASSERT_TRUE(editor) << daemon->log();

  daemon->kill();
  EXPECT_TRUE(finished(pending).starts_with("curl failed")) << "the held exchange ends with the filter";
  ASSERT_TRUE(until([&] { return !rulesStore->isReachable(); }, 30s));
  EXPECT_EQ(tab->queue().editor(), editor.data()) << "the held item stays while the filter is away";
  ASSERT_TRUE(until([&] { return !client->isConnected(); }, 30s));
  ASSERT_TRUE(editor);
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome,
            InspectorPauseEditorModel::notDeliveredText);
  ASSERT_TRUE(editor);
  EXPECT_FALSE(editor->outcomeIsFinal());
  EXPECT_EQ(rulesStore->pausedCount(), 1) << "an answer never delivered leaves the item to answer again";

  // The window's polling paused, so the restarted filter's empty list is not read yet.
  rulesStore->stop();
  daemon->start();
  ASSERT_TRUE(daemon->waitForService()) << daemon->log();
  ASSERT_TRUE(until([&] { return client->isConnected(); }, 40s)) << daemon->log();
  ASSERT_TRUE(editor) << "the held item stays until the store's next poll";
  EXPECT_EQ(answer(*editor, [](InspectorPauseEditorModel& e) { e.execute(); }).outcome,
            InspectorPauseEditorModel::tooLateText);
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->outcomeIsFinal());
  EXPECT_EQ(tab->queue().editor(), editor.data()) << "the refusal stays on screen until read";
  editor->dismissOutcome();
  EXPECT_FALSE(tab->queue().hasItems());

  // Polling again: the new filter holds nothing.
  rulesStore->start(ruleState);
  ASSERT_TRUE(until([&] { return rulesStore->isReachable(); }, 30s));
  EXPECT_EQ(rulesStore->pausedCount(), 0);
}

}  // namespace
}  // namespace corvane
