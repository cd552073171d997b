// The two sheets against a loopback server through the real store: the code export sheet's
// copied curl and Python programs, run as the user would, send the draft's method, headers and
// body; and after a real send of an opened capture, the comparison shows where the server's
// answer differs from the captured one.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <fstream>

#include "ComposerSheetsTestSupport.hpp"
#include "QtTestSupport.hpp"
#include "RecordingHttpServer.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/app/inspector/composersheets/CodeExportSheetModel.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  QString output;
};

Ran run(const QString& program, const QStringList& arguments, const QStringList& environment, const fs::path& folder) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(folder.string()));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return {-1, QStringLiteral("timed out")};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

struct SheetsAgainstServerTest : ::testing::Test, testing::SheetParts {
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(temp.path() / "defaults.json", clock);
};

TEST_F(SheetsAgainstServerTest, TheCopiedCurlAndPythonCodeSendTheDraftToTheServer) {
  testing::RecordingHttpServer server;
  store.addEnvironment("local");
  ComposerEnvironment local = store.environments().back();
  local.variables = {{Uuid::random(), "baseUrl", server.base(), true}, {Uuid::random(), "team", "core", true}};
  store.updateEnvironment(local);
  store.setEnvironmentID(local.id);
  ComposerRequest request;
  request.name = "Create item";
  request.method = "POST";
  request.url = "{{baseUrl}}/teams/{{team}}/items";
  request.params = {{Uuid::random(), "notify", "yes please", true}};
  request.headers = {{Uuid::random(), "X-Trace", "it's \"quoted\"", true}};
  request.auth.kind = ComposerAuthKind::bearer;
  request.body.kind = ComposerBodyKind::json;
  request.body.text = R"({"name": "Ada", "tags": ["a", "b"]})";
  store.setDraft(request, std::nullopt);
  const std::string token = "t0k-$(touch canary)";
  store.setSecret(token, request.auth.secretRef);

  CodeExportSheetModel sheet(&store, defaults);
  const fs::path work = temp.path() / "work";
  fs::create_directories(work);
  struct Runner {
    CodeExport::Language language;
    const char* file;
    QString program;
  };
  for (const Runner& runner : {Runner{CodeExport::Language::curl, "export.sh", QStringLiteral("/bin/bash")},
                               Runner{CodeExport::Language::python, "export.py", QStringLiteral("/usr/bin/python3")}}) {
    SCOPED_TRACE(runner.file);
    sheet.setLanguage(runner.language);
    ASSERT_TRUE(sheet.showsNote()) << "the token is read from TOKEN";
    sheet.copy();
    const std::string code = QGuiApplication::clipboard()->text().toStdString();
    ASSERT_EQ(code, sheet.code().toStdString());
    EXPECT_EQ(code.find(token), std::string::npos) << "the secret is not in the code";
    std::ofstream(work / runner.file) << code << "\n";
    const std::size_t before = server.requests().size();
    const Ran ran = run(runner.program, {QString::fromUtf8(runner.file)},
                        {"PATH=/usr/bin:/bin", "HOME=" + QString::fromStdString(work.string()), "LANG=C.UTF-8",
                         "TOKEN=" + QString::fromStdString(token)},
                        work);
    ASSERT_EQ(ran.status, 0) << code << "\n" << ran.output.toStdString();
    const auto received = server.requests();
    ASSERT_EQ(received.size(), before + 1) << code;
    const testing::RecordingHttpServer::Request& got = received.back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/teams/core/items?notify=yes%20please");
    EXPECT_EQ(got.header("Authorization"), "Bearer " + token);
    EXPECT_EQ(got.header("X-Trace"), "it's \"quoted\"");
    EXPECT_EQ(got.header("Content-Type"), "application/json");
    EXPECT_EQ(got.body, request.body.text);
    EXPECT_FALSE(fs::exists(work / "canary")) << "the token ran as a command";
  }
}

TEST_F(SheetsAgainstServerTest, AfterASendTheComparisonShowsTheHeaderAndBodyDifferences) {
  testing::RecordingHttpServer server([](int client, const testing::RecordingHttpServer::Request&) {
    const std::string body = R"({"total": 2, "users": [{"id": 1, "name": "Ada"}, {"id": 2, "name": "Grace"}]})";
    testing::RecordingHttpServer::write(client,
                                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                        "ETag: \"v2\"\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\n\r\n" + body);
    return true;
  });
  InspectorSession captured;
  captured.id = Uuid::random();
  captured.sequence = 9;
  captured.phase = SessionPhase::complete;
  captured.serverName = "[::1]";
  captured.remote = {"::1", 0, std::nullopt};
  captured.request = HTTPRequestRecord{"GET", "/users", "HTTP/1.1", {}, {}};
  const std::string old = R"({"users":[{"name":"Ada","id":1},{"name":"Linus","id":2}],"total":2})";
  captured.response = HTTPResponseRecord{
      200,
      "OK",
      {{"etag", "\"v1\""}, {"content-length", std::to_string(old.size())}, {"content-type", "application/json"}},
      {}};
  captured.response->body.data.assign(old.begin(), old.end());
  captured.response->body.size = static_cast<std::int64_t>(old.size());
  ASSERT_TRUE(store.openCapture(captured));
  // The capture's own address, made the loopback server's.
  store.editDraft([&](ComposerRequest& r) { r.url = server.base() + "/users"; });

  CaptureCompareSheetModel sheet(&store);
  EXPECT_FALSE(sheet.ready());
  store.send();
  ASSERT_TRUE(testing::processEventsUntil([&] { return store.outcome().has_value(); }));
  ASSERT_TRUE(store.outcome()->response) << store.outcome()->error.value_or("");
  ASSERT_TRUE(sheet.ready());
  EXPECT_EQ(sheet.captured().value("title").toString(), "Captured #9");
  EXPECT_EQ(sheet.composer().value("status").toString(), "200 OK");

  const auto headers = testing::changedLines(sheet);
  EXPECT_NE(std::ranges::find(headers, std::pair{LineDiff::Kind::removed, std::string("etag: \"v1\"")}), headers.end());
  EXPECT_NE(std::ranges::find(headers, std::pair{LineDiff::Kind::added, std::string("etag: \"v2\"")}), headers.end());
  for (const auto& [kind, text] : headers) EXPECT_FALSE(text.starts_with("content-type")) << text;

  sheet.selectPart(static_cast<int>(CaptureCompare::Part::body));
  const auto body = testing::changedLines(sheet);
  ASSERT_FALSE(body.empty());
  for (const auto& [kind, text] : body) {
    EXPECT_NE(text.find(kind == LineDiff::Kind::removed ? "Linus" : "Grace"), std::string::npos) << text;
  }
  EXPECT_FALSE(sheet.showsEmptyNote());

  // A new send empties the outcome: the sheet waits again until the answer is there.
  store.send();
  EXPECT_FALSE(sheet.ready());
  ASSERT_TRUE(testing::processEventsUntil([&] { return sheet.ready(); }));
  EXPECT_EQ(sheet.part(), CaptureCompare::Part::body);
}

}  // namespace
}  // namespace corvane
