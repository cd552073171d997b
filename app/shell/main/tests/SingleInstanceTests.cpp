// One Corvane per user: the first instance listens, a second asks it to reopen its main window
// and exits; a socket left by a crashed instance is replaced.

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <future>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "QtTestSupport.hpp"
#include "SingleInstance.hpp"
#include "TempFolder.hpp"

namespace corvane::program {
namespace {

using corvane::testing::processEventsUntil;

// Asks on another thread while the main thread serves the request.
bool askWhileServing(const std::filesystem::path& socket) {
  auto answer = std::async(std::launch::async, [socket] { return SingleInstance::askToReopen(socket, 5000); });
  processEventsUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return answer.get();
}

TEST(SingleInstance, TheFirstListensAndASecondAsksItToReopen) {
  corvane::testing::TempFolder folder;
  SingleInstance first(folder.path(), "Corvane");
  ASSERT_EQ(first.start(), SingleInstance::Role::primary) << first.problem();
  ASSERT_TRUE(first.listen()) << first.problem();
  QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

  SingleInstance second(folder.path(), "Corvane");
  EXPECT_EQ(second.start(), SingleInstance::Role::secondary);
  EXPECT_TRUE(askWhileServing(second.socketPath()));
  EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, DemoAndLiveAreKeptApart) {
  corvane::testing::TempFolder folder;
  SingleInstance live(folder.path(), "Corvane");
  SingleInstance demo(folder.path(), "Corvane-demo");
  EXPECT_EQ(live.start(), SingleInstance::Role::primary);
  EXPECT_EQ(demo.start(), SingleInstance::Role::primary);
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceIsReplaced) {
  corvane::testing::TempFolder folder;
  const std::filesystem::path socket = folder.path() / "Corvane.sock";
  // A socket file nobody listens on, as a crash leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(socket));
  EXPECT_FALSE(SingleInstance::askToReopen(socket, 200));

  SingleInstance instance(folder.path(), "Corvane");
  ASSERT_EQ(instance.start(), SingleInstance::Role::primary) << instance.problem();
  ASSERT_TRUE(instance.listen()) << instance.problem();
  QSignalSpy reopened(&instance, &SingleInstance::reopenRequested);
  EXPECT_TRUE(askWhileServing(socket));
  EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, ALaunchWhileTheFirstStartsIsAnsweredOnceItListens) {
  corvane::testing::TempFolder folder;
  SingleInstance first(folder.path(), "Corvane");
  ASSERT_EQ(first.start(), SingleInstance::Role::primary);
  QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
  auto answer = std::async(std::launch::async, [socket = first.socketPath()] { return SingleInstance::askToReopen(socket, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(first.listen());
  processEventsUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  EXPECT_TRUE(answer.get());
  EXPECT_EQ(reopened.count(), 1);
}

TEST(SingleInstance, NobodyAnswersWhenNoneRuns) {
  corvane::testing::TempFolder folder;
  EXPECT_FALSE(SingleInstance::askToReopen(folder.path() / "Corvane.sock", 300));
}

TEST(SingleInstance, TheFolderIsTheRuntimeFoldersAndPrivate) {
  corvane::testing::TempFolder folder;
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  const auto made = instanceFolder();
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, folder.path() / "corvane");
  struct stat info {};
  ASSERT_EQ(::stat(made->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Open to others: refused.
  ::chmod(made->c_str(), 0755);
  EXPECT_FALSE(instanceFolder());
  if (before) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

// The program itself: a second launch brings the first one's main window forward and exits 0.
TEST(SingleInstance, ASecondLaunchOfTheProgramHandsOverAndExits) {
  corvane::testing::TempFolder folder;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(folder.path().string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.path() / "config").string()));
  environment.insert("XDG_DATA_HOME", QString::fromStdString((folder.path() / "data").string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(CORVANE_PROGRAM, {"--demo", "--seconds", "20"});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(folder.path() / "corvane" / "Corvane-demo.sock"); }));

  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(CORVANE_PROGRAM, {"--demo"});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(second.readAllStandardError().contains("already running in demo mode"));
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(15000)) << first.readAllStandardError().toStdString();
  EXPECT_EQ(first.exitCode(), 0);
  // It kept writing its lines.
  EXPECT_FALSE(first.readAllStandardOutput().isEmpty());
}

}  // namespace
}  // namespace corvane::program
