// The HAR export around the pure writer: which rows go, the file name, the count of requests that
// came back without bodies, the file read back as HAR JSON (masked unless asked), a write that
// fails leaving the old file, and the button's flow through both dialogs, on a worker thread.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QSignalSpy>

#include <csignal>
#include <fstream>
#include <sstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/app/inspector/detail/HARExportFlow.hpp"
#include "corvane/app/inspector/detail/HARExportViewModel.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const std::string token = std::string("sk-ant-") + "api03-" + "Ab3dEf5hIj7lMn9pQr1tUv3xYz";

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

InspectorSession exchange(std::int64_t sequence, std::string path = "/v1/messages") {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = sequence;
  s.started = Date{760000000.0 + static_cast<double>(sequence)};
  s.app.path = "/usr/bin/python3";
  s.remote = {"160.79.104.10", 443, std::string("api.anthropic.com")};
  s.serverName = "api.anthropic.com";
  s.scheme = "https";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"POST", std::move(path), "HTTP/1.1", {{"x-api-key", token}}, {}};
  s.request->body.data = bytes(R"({"model":"claude"})");
  s.request->body.size = static_cast<std::int64_t>(s.request->body.data.size());
  s.request->body.contentType = "application/json";
  HTTPResponseRecord response{200, "OK", {{"Content-Type", "application/json"}}, {}};
  response.body.data = bytes(R"({"ok":true})");
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  s.response = response;
  s.timing = {0.01, 0.03, 0.04, 0.2, 0.25};
  return s;
}

InspectorSession withoutBodyData(InspectorSession s) {
  s.request->body.data.clear();
  s.response->body.data.clear();
  return s;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t filesIn(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(HARExportFlowTest, ExportsOnlyRowsWithARequestInTableOrder) {
  InspectorSession raw;
  raw.id = Uuid::random();
  raw.raw = RawCapture{};
  const InspectorSession first = exchange(2, "/first");
  const InspectorSession second = exchange(1, "/second");
  const std::vector<InspectorSession> rows{raw, first, second};
  const std::vector<InspectorSession> chosen = HARExportFlow::exportable(rows);
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].request->path, "/first");
  EXPECT_EQ(chosen[1].request->path, "/second");
  EXPECT_TRUE(HARExportFlow::exportable(std::vector<InspectorSession>{raw}).empty());
}

TEST(HARExportFlowTest, CountsTheRequestsThatCameBackWithoutTheirBodies) {
  struct Case {
    const char* name;
    std::function<void(InspectorSession&)> shape;
    bool without;
  };
  const std::vector<Case> cases{
      {"whole", [](InspectorSession&) {}, false},
      {"request body dropped", [](InspectorSession& s) { s.request->body.data.clear(); }, true},
      {"response body dropped", [](InspectorSession& s) { s.response->body.data.clear(); }, true},
      {"no bodies at all",
       [](InspectorSession& s) {
         s.request->body = {};
         s.response->body = {};
       },
       false},
      {"no response yet",
       [](InspectorSession& s) {
         s.response.reset();
         s.request->body = {};
       },
       false},
      {"cut short by the capture but held", [](InspectorSession& s) { s.response->body.size = 1 << 20; }, false},
  };
  std::vector<InspectorSession> all;
  std::size_t expected = 0;
  for (const Case& c : cases) {
    InspectorSession s = exchange(1);
    c.shape(s);
    EXPECT_EQ(HARExportFlow::withoutBodies(s), c.without) << c.name;
    expected += c.without ? 1 : 0;
    all.push_back(s);
  }
  EXPECT_EQ(HARExportFlow::countWithoutBodies(all), expected);
  EXPECT_EQ(HARExportFlow::partialText(3, 12),
            "3 of the 12 requests were saved without bodies: the filter no longer holds them.");
  EXPECT_EQ(HARExportFlow::partialText(1, 1),
            "1 of the 1 request was saved without its bodies: the filter no longer holds it.");
}

TEST(HARExportFlowTest, ProposedNameCarriesTheLocalTime) {
  const QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7));
  EXPECT_EQ(HARExportFlow::proposedFileName(when), QStringLiteral("Corvane-2026-03-04-090507.har"));
  EXPECT_EQ(HARExportFlow::proposedFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))),
            QStringLiteral("Corvane-2026-12-31-235959.har"));
}

// The file read back: HAR 1.2's log with its creator and one entry a request, the key masked
// unless included, and nothing but the file left in the folder.
void expectHAR(const fs::path& file, bool included, std::size_t entries) {
  const std::string text = readFile(file);
  const json::Value har = json::Value::parse(text, nullptr, false);
  ASSERT_FALSE(har.is_discarded()) << "not JSON: " << text.substr(0, 200);
  const json::Value& log = har.at("log");
  EXPECT_EQ(log.at("version"), "1.2");
  EXPECT_EQ(log.at("creator").at("name"), "Corvane Inspector");
  ASSERT_EQ(log.at("entries").size(), entries);
  for (const json::Value& entry : log.at("entries")) {
    EXPECT_TRUE(entry.at("startedDateTime").is_string());
    EXPECT_TRUE(entry.at("timings").at("wait").is_number());
    const json::Value& request = entry.at("request");
    EXPECT_EQ(request.at("method"), "POST");
    EXPECT_EQ(request.at("url"), "https://api.anthropic.com/v1/messages");
    const json::Value& header = request.at("headers").at(0);
    EXPECT_EQ(header.at("name"), "x-api-key");
    if (included) {
      EXPECT_EQ(header.at("value"), token);
    } else {
      EXPECT_NE(header.at("value"), token);
      EXPECT_NE(header.at("value").get<std::string>().find(std::string(secretMask)), std::string::npos);
    }
    EXPECT_EQ(entry.at("response").at("status"), 200);
  }
  EXPECT_EQ(text.find(token) != std::string::npos, included);
  EXPECT_EQ(filesIn(file.parent_path()), 1u) << "no temporary file stays behind";
}

TEST(HARExportFlowTest, WritesAFileThatReadsBackAsHARMaskedUnlessAsked) {
  testing::TempFolder folder;
  const std::vector<InspectorSession> sessions{exchange(1), exchange(2)};
  for (const bool include : {false, true}) {
    const fs::path file = folder / (include ? "kept.har" : "masked.har");
    // An older export readable by everyone is replaced by one only its owner reads.
    if (include) {
      std::ofstream(file) << "older";
      fs::permissions(file, fs::perms(0644));
    }
    std::vector<double> shares;
    const HARExportFlow::Outcome outcome =
        HARExportFlow::writeFile(QString::fromStdString(file.string()), sessions, include, "2.1",
                                 [&](double share) { shares.push_back(share); });
    EXPECT_FALSE(outcome.error) << *outcome.error;
    fs::remove(include ? folder / "masked.har" : folder / "none");
    expectHAR(file, include, 2);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(std::ranges::is_sorted(shares));
    EXPECT_TRUE(std::ranges::all_of(shares, [](double s) { return s >= 0 && s < 1; }));
  }
}

TEST(HARExportFlowTest, AWriteThatFailsSaysWhyAndLeavesTheOldFile) {
  testing::TempFolder folder;
  // A location under a regular file can never be written, not even by root.
  { std::ofstream(folder / "plain") << "x"; }
  const HARExportFlow::Outcome blocked = HARExportFlow::writeFile(
      QString::fromStdString((folder / "plain" / "out.har").string()), std::vector{exchange(1)}, false, "1.0");
  ASSERT_TRUE(blocked.error);
  EXPECT_TRUE(blocked.error->starts_with("\u201cout.har\u201d could not be written: ")) << *blocked.error;
  EXPECT_TRUE(blocked.error->ends_with(".")) << *blocked.error;

  // A write that fails half-way (the file size limit of this process, which even root obeys)
  // leaves the earlier file as it was and no temporary file behind.
  const fs::path file = folder / "old.har";
  { std::ofstream(file) << "previous export"; }
  InspectorSession large = exchange(1);
  large.response->body.data.assign(1 << 20, 'a');
  large.response->body.size = 1 << 20;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const HARExportFlow::Outcome failed =
      HARExportFlow::writeFile(QString::fromStdString(file.string()), std::vector{large}, false, "1.0");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(failed.error);
  EXPECT_TRUE(failed.error->starts_with("\u201cold.har\u201d could not be written: ")) << *failed.error;
  EXPECT_EQ(readFile(file), "previous export");
  EXPECT_EQ(filesIn(folder.path()), 2u);
}

// The button's flow with a scripted filter and dialog; the worker is a real thread.
class HARExportButtonTest : public ::testing::Test {
 protected:
  HARExportViewModel::Options options() {
    HARExportViewModel::Options o;
    o.fullSessions = [this](std::vector<InspectorSession> sessions,
                            std::function<void(std::vector<InspectorSession>)> done) {
      asked = sessions;
      done(full ? full(std::move(sessions)) : std::move(sessions));
    };
    o.chooseLocation = [this](const QString& proposed) -> std::optional<QString> {
      proposedNames.append(proposed);
      return location;
    };
    o.now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    o.version = QStringLiteral("9.9");
    return o;
  }
  // Confirms the options dialog and waits for the export to end.
  void confirmAndWait(HARExportViewModel& model) {
    QSignalSpy finished(&model, &HARExportViewModel::finished);
    model.confirm();
    ASSERT_TRUE(testing::processEventsUntil([&] { return finished.count() == 1; }));
  }

  testing::TempFolder folder;
  std::optional<QString> location;
  QStringList proposedNames;
  std::vector<InspectorSession> asked;
  std::function<std::vector<InspectorSession>(std::vector<InspectorSession>)> full;
};

TEST_F(HARExportButtonTest, DisabledUntilARowHasARequest) {
  HARExportViewModel model(options());
  EXPECT_FALSE(model.isEnabled());
  InspectorSession raw;
  raw.raw = RawCapture{};
  model.setRows({raw});
  EXPECT_FALSE(model.isEnabled());
  model.start();
  EXPECT_FALSE(model.isAsking());
  QSignalSpy enabled(&model, &HARExportViewModel::enabledChanged);
  model.setRows({raw, withoutBodyData(exchange(1))});
  EXPECT_TRUE(model.isEnabled());
  EXPECT_EQ(enabled.count(), 1);
  EXPECT_EQ(model.label(), QStringLiteral("Export HAR"));
}

TEST_F(HARExportButtonTest, AsksAboutSecretsUntickedEachTimeThenSavesWhere) {
  const fs::path file = folder / "chosen.har";
  location = QString::fromStdString(file.string());
  HARExportViewModel model(options());
  InspectorSession raw;
  raw.raw = RawCapture{};
  model.setRows({withoutBodyData(exchange(1)), raw, withoutBodyData(exchange(2))});
  full = [](std::vector<InspectorSession> sessions) {
    for (InspectorSession& s : sessions) s = exchange(s.sequence);
    return sessions;
  };

  model.start();
  EXPECT_TRUE(model.isAsking());
  EXPECT_FALSE(model.includeSecrets());
  model.setIncludeSecrets(true);
  confirmAndWait(model);
  EXPECT_EQ(proposedNames, QStringList{QStringLiteral("Corvane-2026-01-02-030405.har")});
  EXPECT_EQ(asked.size(), 2u) << "only the rows with a request are fetched whole";
  expectHAR(file, true, 2);
  EXPECT_FALSE(model.isExporting());
  EXPECT_TRUE(model.isEnabled());
  EXPECT_FALSE(model.alertShown());
  EXPECT_EQ(model.progress(), 1.0);

  // The next export starts unticked again: the secrets are masked unless asked for once more.
  model.start();
  EXPECT_FALSE(model.includeSecrets());
  confirmAndWait(model);
  expectHAR(file, false, 2);
}

TEST_F(HARExportButtonTest, CancellingEitherDialogWritesNothing) {
  HARExportViewModel model(options());
  model.setRows({exchange(1)});
  model.start();
  model.cancel();
  EXPECT_FALSE(model.isAsking());
  testing::drainMainThread();
  EXPECT_TRUE(proposedNames.isEmpty());

  location.reset();
  model.start();
  model.confirm();
  testing::drainMainThread();
  EXPECT_EQ(proposedNames.size(), 1);
  EXPECT_FALSE(model.isExporting());
  EXPECT_TRUE(model.isEnabled());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(filesIn(folder.path()), 0u);
}

TEST_F(HARExportButtonTest, SaysHowManyRequestsWentWithoutBodies) {
  const fs::path file = folder / "partial.har";
  location = QString::fromStdString(file.string());
  HARExportViewModel model(options());
  // The filter holds only the first of three any more.
  full = [](std::vector<InspectorSession> sessions) {
    sessions[0] = exchange(sessions[0].sequence);
    return sessions;
  };
  model.setRows({withoutBodyData(exchange(1)), withoutBodyData(exchange(2)), withoutBodyData(exchange(3))});
  model.start();
  confirmAndWait(model);
  expectHAR(file, false, 3);
  ASSERT_TRUE(model.alertShown());
  EXPECT_EQ(model.alertTitle(), QStringLiteral("Some requests were saved without bodies"));
  EXPECT_EQ(model.alertText(),
            QStringLiteral("2 of the 3 requests were saved without bodies: the filter no longer holds them."));
  model.dismissAlert();
  EXPECT_FALSE(model.alertShown());
}

TEST_F(HARExportButtonTest, AFailedWriteShowsTheAlertAndEnablesTheButtonAgain) {
  { std::ofstream(folder / "plain") << "x"; }
  location = QString::fromStdString((folder / "plain" / "x.har").string());
  HARExportViewModel model(options());
  model.setRows({exchange(1)});
  model.start();
  confirmAndWait(model);
  ASSERT_TRUE(model.alertShown());
  EXPECT_EQ(model.alertTitle(), QStringLiteral("The HAR file could not be saved"));
  EXPECT_TRUE(model.alertText().startsWith(QStringLiteral("\u201cx.har\u201d could not be written: ")))
      << model.alertText().toStdString();
  EXPECT_TRUE(model.isEnabled());
  EXPECT_EQ(model.label(), QStringLiteral("Export HAR"));
}

TEST_F(HARExportButtonTest, OneExportAtATimeWithProgressWhileItRuns) {
  location = QString::fromStdString((folder / "one.har").string());
  HARExportViewModel::Options o = options();
  std::function<void(std::vector<InspectorSession>)> pending;
  std::vector<InspectorSession> held;
  o.fullSessions = [&](std::vector<InspectorSession> sessions,
                       std::function<void(std::vector<InspectorSession>)> done) {
    held = std::move(sessions);
    pending = std::move(done);
  };
  HARExportViewModel model(o);
  model.setRows({exchange(1)});
  model.start();
  model.confirm();
  testing::drainMainThread();
  ASSERT_TRUE(pending) << "the export waits for the filter's full copies";
  EXPECT_TRUE(model.isExporting());
  EXPECT_FALSE(model.isEnabled());
  EXPECT_EQ(model.label(), QStringLiteral("Exporting"));
  EXPECT_LT(model.progress(), 0) << "fetching shows an indeterminate progress";
  model.start();
  EXPECT_FALSE(model.isAsking()) << "a second export cannot start meanwhile";

  QSignalSpy finished(&model, &HARExportViewModel::finished);
  pending(held);
  ASSERT_TRUE(testing::processEventsUntil([&] { return finished.count() == 1; }));
  EXPECT_FALSE(model.isExporting());
  EXPECT_TRUE(fs::exists(folder / "one.har"));
}

TEST_F(HARExportButtonTest, TheButtonOpensTheDialogAndTheCheckboxTicks) {
  HARExportViewModel model(options());
  model.setRows({exchange(1)});
  testing::ViewHarness view;
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Inspector.Detail"), QStringLiteral("HARExportButton"),
                        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
  view.window()->resize(480, 260);
  view.settle();
  EXPECT_EQ(view.property(QStringLiteral("harExportLabel"), "text").toString(), QStringLiteral("Export HAR"));
  ASSERT_TRUE(view.click(QStringLiteral("harExportButton")));
  view.settle(300);
  EXPECT_TRUE(model.isAsking());
  ASSERT_TRUE(testing::processEventsUntil([&] {
    QQuickItem* box = view.find(QStringLiteral("harExportIncludeSecrets"));
    return box != nullptr && box->isVisible();
  }));
  ASSERT_TRUE(view.click(QStringLiteral("harExportIncludeSecrets")));
  EXPECT_TRUE(model.includeSecrets());
  ASSERT_TRUE(view.click(QStringLiteral("harExportCancel")));
  view.settle(300);
  EXPECT_FALSE(model.isAsking());
}

}  // namespace
}  // namespace corvane
