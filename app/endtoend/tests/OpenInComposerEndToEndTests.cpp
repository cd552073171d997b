// "Open in Composer" of an exchange the installed filter really captured: curl's POST through the
// decrypting proxy is selected in the Inspector window's Requests tab, its request pane hands it
// to the Composer (the window moves to the Composer tab, the draft is the captured request), the
// draft is sent to a loopback server of the test's own, and the comparison sheet shows where that
// answer's headers and body differ from the captured one's. Root only, in network namespaces of
// the test's own; nothing reaches the machine's network.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ComposerSheetsTestSupport.hpp"
#include "InspectorEndToEnd.hpp"
#include "RecordingHttpServer.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/app/inspector/window/InspectorWindowModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

class OpenInComposerEndToEnd : public testing::InspectorNetworkEndToEndTest {};

TEST_F(OpenInComposerEndToEnd, ACapturedRequestOpensInTheComposerAndItsAnswerIsComparedWithTheCapture) {
  ASSERT_NO_FATAL_FAILURE(startCapturingCurl());
  const std::string body = R"({"item":"book","count":2})";
  EXPECT_EQ(fetch("/orders?limit=2", exportedRoot,
                  {"-X", "POST", "-H", "Content-Type: application/json", "-H", "X-Trace: e2e", "--data", body}),
            "answer to POST /orders?limit=2 HTTP/1.1\n")
      << daemon->log();
  ASSERT_TRUE(until([&] { return row("/orders?limit=2") != nullptr; })) << daemon->log();
  const Uuid id = row("/orders?limit=2")->id;

  testing::EndToEndInspectorEnvironment environment(rules.get(), store.get());
  ComposerStore composer(ComposerStorage(folder.path() / "composer", clock), std::make_shared<MemorySecretStore>());
  InspectorWindowModel::Parts parts;
  parts.composer = &composer;
  parts.defaults = defaults;
  parts.requests = [&] {
    RequestsWorkspaceParts out;
    out.environment = &environment;
    return out;
  };
  InspectorWindowModel window(parts);
  window.selectTab(InspectorTab::requests);
  window.setVisible(true);
  ASSERT_NE(window.requestsTab(), nullptr);
  RequestsWorkspaceModel& requests = *window.requestsTab();
  requests.select(id);
  InspectorDetailViewModel& detail = *requests.detail();
  // The pane shows the full copy, bodies and all, once the store has fetched it.
  ASSERT_TRUE(until([&] {
    const auto& shown = detail.shownSession();
    return shown && shown->response && !shown->response->body.data.empty() && !detail.loading();
  })) << daemon->log();
  RequestPaneModel& pane = *detail.requestPane();
  ASSERT_TRUE(pane.canOpen());
  pane.openInComposer();

  EXPECT_EQ(window.selectedTab(), InspectorTab::composer);
  ASSERT_TRUE(composer.capture().has_value());
  EXPECT_EQ(composer.capture()->id, id);
  const ComposerRequest& draft = composer.draft();
  EXPECT_EQ(draft.method, "POST");
  EXPECT_EQ(draft.url, "https://" + std::string(serverName) + "/orders");
  ASSERT_EQ(draft.params.size(), 1u);
  EXPECT_EQ(draft.params[0].name, "limit");
  // A JSON body comes laid out for editing, its members as captured.
  EXPECT_EQ(draft.body.kind, ComposerBodyKind::json);
  EXPECT_EQ(draft.body.text, "{\n  \"item\": \"book\",\n  \"count\": 2\n}");
  bool traced = false;
  for (const ComposerPair& header : draft.headers)
    traced = traced || (header.name == "X-Trace" && header.value == "e2e");
  EXPECT_TRUE(traced) << "the captured request's own headers come along";

  // The same request, answered by another server.
  testing::RecordingHttpServer other([](int client, const testing::RecordingHttpServer::Request& request) {
    const std::string answer = "answer to " + request.method + " " + request.target + " HTTP/1.1\nfrom the other one\n";
    testing::RecordingHttpServer::write(client,
                                        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Other: yes\r\n"
                                        "Content-Length: " +
                                            std::to_string(answer.size()) + "\r\n\r\n" + answer);
    return true;
  });
  composer.editDraft([&](ComposerRequest& r) { r.url = other.base() + "/orders"; });
  CaptureCompareSheetModel sheet(&composer);
  EXPECT_FALSE(sheet.ready());
  composer.send();
  ASSERT_TRUE(until([&] { return composer.outcome().has_value(); }));
  ASSERT_TRUE(composer.outcome()->response) << composer.outcome()->error.value_or("");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].body, composer.draft().body.text);
  EXPECT_EQ(other.requests()[0].method, "POST");
  EXPECT_EQ(other.requests()[0].target, "/orders?limit=2");
  EXPECT_EQ(other.requests()[0].header("X-Trace"), "e2e");
  ASSERT_TRUE(sheet.ready());

  const auto headers = testing::changedLines(sheet);
  EXPECT_NE(std::ranges::find(headers, std::pair{LineDiff::Kind::added, std::string("x-other: yes")}), headers.end())
      << ::testing::PrintToString(headers);
  bool sameType = false;
  for (const LineDiff::Line& line : sheet.lines()->lines()) {
    sameType = sameType || (line.kind == LineDiff::Kind::same && line.text == "content-type: text/plain");
  }
  EXPECT_TRUE(sameType) << "both answers are plain text";

  sheet.selectPart(static_cast<int>(CaptureCompare::Part::body));
  const auto lines = testing::changedLines(sheet);
  EXPECT_NE(std::ranges::find(lines, std::pair{LineDiff::Kind::added, std::string("from the other one")}), lines.end())
      << ::testing::PrintToString(lines);
  window.setVisible(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace corvane
