// The program's own end, run for real: who sent the termination signal decides whether the quit
// counts as the owner's, every quit that reaches the event loop marks the run clean, and a fatal
// signal leaves a crash record and a marker that the next start finds.

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <filesystem>
#include <fstream>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/Json.hpp"

namespace corvane::program {
namespace {

using corvane::testing::processEventsUntil;

struct LiveProgram {
  LiveProgram() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const std::filesystem::path& path) {
      std::filesystem::create_directories(path);
      environment.insert(name, QString::fromStdString(path.string()));
    };
    set("XDG_RUNTIME_DIR", folder.path() / "runtime");
    std::filesystem::permissions(folder.path() / "runtime", std::filesystem::perms::owner_all);
    set("XDG_CONFIG_HOME", folder.path() / "config");
    set("XDG_DATA_HOME", folder.path() / "data");
    set("XDG_STATE_HOME", folder.path() / "state");
    set("HOME", folder.path() / "home");
    // No filter answers here: the link keeps retrying, the rest of the application runs.
    set("CORVANE_RUN_DIR", folder.path() / "run");
    environment.insert("CORVANE_LOG_STDERR", "1");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("CorvaneDemo");
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
  }
  ~LiveProgram() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  std::optional<bool> markerRunning() const {
    std::ifstream in(folder.path() / "config" / "corvane" / "defaults.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object() || !parsed->contains("corvane.appRunMarker")) return std::nullopt;
    const json::Value& marker = (*parsed)["corvane.appRunMarker"];
    if (!marker.is_object() || !marker.contains("running") || !marker["running"].is_boolean()) return std::nullopt;
    return marker["running"].get<bool>();
  }
  bool startAndRun(const QStringList& arguments = {}) {
    process.start(CORVANE_PROGRAM, arguments);
    return process.waitForStarted() && processEventsUntil([&] { return markerRunning() == true; });
  }
  QString finish() {
    if (!process.waitForFinished(15000)) return QStringLiteral("(still running)");
    return QString::fromUtf8(process.readAllStandardError());
  }

  corvane::testing::TempFolder folder;
  QProcess process;
};

constexpr const char* foreignQuit = "quit not started by the owner: counts as a crash for the watchdog";

TEST(ProgramQuit, ATerminationSignalFromAnotherProgramIsNotTheOwnersButTheRunStillEndsClean) {
  LiveProgram program;
  ASSERT_TRUE(program.startAndRun());
  ::kill(static_cast<pid_t>(program.process.processId()), SIGTERM);
  const QString errors = program.finish();
  EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_TRUE(errors.contains(foreignQuit)) << errors.toStdString();
  EXPECT_EQ(program.markerRunning(), false);
}

TEST(ProgramQuit, ItsOwnStopIsTheOwnersQuit) {
  LiveProgram program;
  ASSERT_TRUE(program.startAndRun({"--seconds", "2"}));
  const QString errors = program.finish();
  EXPECT_EQ(program.process.exitCode(), 0) << errors.toStdString();
  EXPECT_FALSE(errors.contains(foreignQuit)) << errors.toStdString();
  EXPECT_EQ(program.markerRunning(), false);
}

TEST(ProgramQuit, AFatalSignalLeavesACrashRecordAndTheNextStartFindsTheRun) {
  LiveProgram program;
  ASSERT_TRUE(program.startAndRun());
  ::kill(static_cast<pid_t>(program.process.processId()), SIGSEGV);
  program.finish();
  EXPECT_EQ(program.process.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(program.markerRunning(), true) << "no clean quit was marked";
  std::vector<std::filesystem::path> records;
  for (const auto& entry :
       std::filesystem::directory_iterator(program.folder.path() / "state" / "corvane" / "DiagnosticReports")) {
    records.push_back(entry.path());
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].filename().string().starts_with("Corvane-"));

  ASSERT_TRUE(program.startAndRun({"--seconds", "1"}));
  const QString errors = program.finish();
  EXPECT_TRUE(errors.contains("previous app run ended without a clean quit")) << errors.toStdString();
}

}  // namespace
}  // namespace corvane::program
