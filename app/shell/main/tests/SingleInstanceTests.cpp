// One Corvane per user: the first instance listens, a second asks it to reopen its main window
// and exits; a socket left by a crashed instance is replaced. The folder of the lock and socket:
// the runtime folder's, else the shared temporary folder's, and when another user could have
// taken that one, the user's own in the cache folder, where every launch still meets.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/app/kit/SingleInstance.hpp"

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

TEST(SingleInstance, TheLaunchsActivationTokenTravelsWithTheRequestAndAnythingElseIsDropped) {
  corvane::testing::TempFolder folder;
  SingleInstance first(folder.path(), "Corvane");
  ASSERT_EQ(first.start(), SingleInstance::Role::primary) << first.problem();
  ASSERT_TRUE(first.listen()) << first.problem();
  QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
  const auto ask = [&](std::string token) {
    auto answer = std::async(std::launch::async, [socket = first.socketPath(), token] {
      return SingleInstance::askToReopen(socket, 5000, token);
    });
    processEventsUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
  };
  ASSERT_TRUE(ask("gnome-shell/Corvane/4242-0-host_TIME123"));
  ASSERT_TRUE(ask(""));
  ASSERT_EQ(reopened.count(), 2);
  EXPECT_EQ(reopened[0][0].toString(), "gnome-shell/Corvane/4242-0-host_TIME123");
  EXPECT_EQ(reopened[1][0].toString(), "");

  // Written by hand: a token that is none still brings the window, without the token.
  const auto sendRaw = [&](const QByteArray& line) {
    auto answer = std::async(std::launch::async, [socket = first.socketPath(), line] {
      QLocalSocket connection;
      connection.connectToServer(QString::fromStdString(socket.string()));
      if (!connection.waitForConnected(5000)) return QByteArray();
      connection.write(line);
      connection.flush();
      if (!connection.waitForReadyRead(5000)) return QByteArray();
      return connection.readLine();
    });
    processEventsUntil([&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
  };
  EXPECT_EQ(sendRaw("reopen two words\n"), "ok\n");
  EXPECT_EQ(sendRaw(QByteArray("reopen a\x01b\n", 11)), "ok\n");
  ASSERT_EQ(reopened.count(), 4);
  EXPECT_EQ(reopened[2][0].toString(), "");
  EXPECT_EQ(reopened[3][0].toString(), "");

  struct Case {
    std::string token;
    bool valid;
  };
  for (const Case& c :
       {Case{"abc", true}, Case{"", false}, Case{"a b", false}, Case{"a\nb", false}, Case{std::string(1024, 'x'), true},
        Case{std::string(1025, 'x'), false}, Case{"caf\xc3\xa9", false}}) {
    EXPECT_EQ(SingleInstance::isActivationToken(c.token), c.valid) << c.token.substr(0, 20);
  }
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
  auto answer = std::async(std::launch::async,
                           [socket = first.socketPath()] { return SingleInstance::askToReopen(socket, 5000); });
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
  EXPECT_EQ(made->folder, folder.path() / "corvane");
  EXPECT_EQ(made->notice, std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(made->folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Open to others: refused.
  ::chmod(made->folder.c_str(), 0755);
  EXPECT_FALSE(instanceFolder());
  if (before)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// A shared temporary folder like /tmp and a home with no cache folder yet, inside `root`.
InstancePlaces placesIn(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "tmp");
  ::chmod((root / "tmp").c_str(), 01777);
  std::filesystem::create_directories(root / "home");
  ::chmod((root / "home").c_str(), 0755);
  InstancePlaces places;
  places.sharedTemporary = root / "tmp";
  places.cache = root / "home" / ".cache";
  return places;
}

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// A uid no account uses, unique to this process.
uid_t anotherUser() { return 60000 + static_cast<uid_t>(::getpid() % 5000); }

TEST(SingleInstanceFolder, ASharedFolderAnotherUserCouldHaveMadeIsRefusedForOneOfTheUsersOwn) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::filesystem::path& planted, const std::filesystem::path& root)> plant;
    std::string why;
  };
  const Case cases[] = {
      {"made by another user", true,
       [](const std::filesystem::path& planted, const std::filesystem::path&) {
         std::filesystem::create_directory(planted);
         ::chmod(planted.c_str(), 0700);
         ASSERT_EQ(::chown(planted.c_str(), anotherUser(), anotherUser()), 0);
       },
       "it belongs to another user"},
      {"a link to a folder elsewhere", false,
       [](const std::filesystem::path& planted, const std::filesystem::path& root) {
         std::filesystem::create_directory(root / "elsewhere");
         ::chmod((root / "elsewhere").c_str(), 0700);
         std::filesystem::create_directory_symlink(root / "elsewhere", planted);
       },
       "it is a symbolic link"},
      {"open to others", false,
       [](const std::filesystem::path& planted, const std::filesystem::path&) {
         std::filesystem::create_directory(planted);
         ::chmod(planted.c_str(), 0777);
       },
       "other users could use it (its mode is not 0700)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;  // only root can give a folder to another user
    corvane::testing::TempFolder folder;
    const InstancePlaces places = placesIn(folder.path());
    const std::filesystem::path planted = folder.path() / "tmp" / ("corvane-" + std::to_string(::getuid()));
    c.plant(planted, folder.path());
    struct stat before {};
    ASSERT_EQ(::lstat(planted.c_str(), &before), 0);

    const auto first = instanceFolder(places);
    ASSERT_TRUE(first) << first.error();
    const std::filesystem::path own = std::filesystem::canonical(folder.path() / "home" / ".cache") / "corvane";
    EXPECT_EQ(first->folder, own);
    EXPECT_EQ(first->notice, "The folder " + quoted(planted) + " is refused because " + c.why +
                                 ". The one-instance lock and socket are in " + quoted(own) + " instead.");
    EXPECT_EQ(modeOf(own), 0700u);
    EXPECT_EQ(modeOf(own.parent_path()), 0700u);
    struct stat after {};
    ASSERT_EQ(::lstat(planted.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "the refused folder was changed";
    EXPECT_EQ(after.st_uid, before.st_uid);
    const std::filesystem::path inside = std::filesystem::is_symlink(planted) ? folder.path() / "elsewhere" : planted;
    EXPECT_TRUE(std::filesystem::is_empty(inside)) << "something was put in the refused folder";

    // A second launch reaches the same folder and finds the first there.
    const auto second = instanceFolder(places);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->folder, own);
    SingleInstance running(first->folder, "Corvane");
    ASSERT_EQ(running.start(), SingleInstance::Role::primary) << running.problem();
    ASSERT_TRUE(running.listen()) << running.problem();
    QSignalSpy reopened(&running, &SingleInstance::reopenRequested);
    SingleInstance later(second->folder, "Corvane");
    EXPECT_EQ(later.start(), SingleInstance::Role::secondary);
    EXPECT_TRUE(askWhileServing(later.socketPath()));
    EXPECT_EQ(reopened.count(), 1);
  }
}

TEST(SingleInstanceFolder, TheSharedFolderServesWhileItIsTheUsersAndTheRuntimeFolderComesFirst) {
  corvane::testing::TempFolder folder;
  InstancePlaces places = placesIn(folder.path());
  const std::filesystem::path shared = folder.path() / "tmp" / ("corvane-" + std::to_string(::getuid()));
  const mode_t previous = ::umask(0);
  const auto made = instanceFolder(places);
  ::umask(previous);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->folder, shared);
  EXPECT_EQ(made->notice, std::nullopt);
  EXPECT_EQ(modeOf(shared), 0700u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "home" / ".cache")) << "the fallback was made for nothing";

  // A runtime folder is used whatever lies in the shared one.
  ::chmod(shared.c_str(), 0777);
  std::filesystem::create_directory(folder.path() / "run");
  ::chmod((folder.path() / "run").c_str(), 0700);
  places.runtime = folder.path() / "run";
  const auto runtime = instanceFolder(places);
  ASSERT_TRUE(runtime) << runtime.error();
  EXPECT_EQ(runtime->folder, folder.path() / "run" / "corvane");
  EXPECT_EQ(runtime->notice, std::nullopt);
}

// The lock follows the user's own runtime folder, which the session made, never the caller's
// XDG_RUNTIME_DIR alone: a second instance started with a folder of its own finds the first. A
// folder there that is not the user's own and closed is passed over for the variable.
TEST(SingleInstanceFolder, TheUsersOwnRuntimeFolderComesBeforeTheCallersVariable) {
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::filesystem::path& own, const std::filesystem::path& root)> arrange;
    bool ownIsUsed;
  };
  const Case cases[] = {
      {"the user's own, closed", false,
       [](const std::filesystem::path& own, const std::filesystem::path&) {
         std::filesystem::create_directory(own);
         ::chmod(own.c_str(), 0700);
       },
       true},
      {"missing", false, [](const std::filesystem::path&, const std::filesystem::path&) {}, false},
      {"open to others", false,
       [](const std::filesystem::path& own, const std::filesystem::path&) {
         std::filesystem::create_directory(own);
         ::chmod(own.c_str(), 0755);
       },
       false},
      {"a link to a closed folder", false,
       [](const std::filesystem::path& own, const std::filesystem::path& root) {
         std::filesystem::create_directory(root / "elsewhere");
         ::chmod((root / "elsewhere").c_str(), 0700);
         std::filesystem::create_directory_symlink(root / "elsewhere", own);
       },
       false},
      {"another user's", true,
       [](const std::filesystem::path& own, const std::filesystem::path&) {
         std::filesystem::create_directory(own);
         ::chmod(own.c_str(), 0700);
         ASSERT_EQ(::chown(own.c_str(), anotherUser(), anotherUser()), 0);
       },
       false},
  };
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder to another user
    corvane::testing::TempFolder folder;
    const std::filesystem::path users = folder.path() / "user";
    std::filesystem::create_directory(users);
    const std::filesystem::path own = users / std::to_string(::getuid());
    c.arrange(own, folder.path());
    const std::filesystem::path callers = folder.path() / "callers-runtime";
    ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", callers.c_str(), 1), 0);
    const InstancePlaces places = InstancePlaces::fromEnvironment(users);
    EXPECT_EQ(places.runtime, c.ownIsUsed ? own : callers);
  }
  if (previous) {
    ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

TEST(SingleInstanceFolder, WhenTheFallbackIsUnsafeTooBothReasonsAreGiven) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& root)> arrange;
    std::function<std::string(const std::filesystem::path& own)> why;
  };
  const Case cases[] = {
      {"the cache's folder open to others",
       [](const std::filesystem::path& root) {
         std::filesystem::create_directories(root / "home" / ".cache" / "corvane");
         ::chmod((root / "home" / ".cache" / "corvane").c_str(), 0755);
       },
       [](const std::filesystem::path& own) {
         return "The folder " + quoted(own) + " is refused because other users could use it (its mode is not 0700).";
       }},
      {"the home open to others", [](const std::filesystem::path& root) { ::chmod((root / "home").c_str(), 0777); },
       [](const std::filesystem::path& own) {
         return "The folder " + quoted(own) +
                " is refused because a folder above it is another user's or open to others.";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    corvane::testing::TempFolder folder;
    const InstancePlaces places = placesIn(folder.path());
    const std::filesystem::path planted = folder.path() / "tmp" / ("corvane-" + std::to_string(::getuid()));
    std::filesystem::create_directory(planted);
    ::chmod(planted.c_str(), 0777);
    c.arrange(folder.path());
    const auto refused = instanceFolder(places);
    ASSERT_FALSE(refused);
    const std::filesystem::path own = std::filesystem::canonical(folder.path() / "home") / ".cache" / "corvane";
    EXPECT_EQ(refused.error(), "The folder " + quoted(planted) +
                                   " is refused because other users could use it (its mode is not 0700). " +
                                   c.why(own));
  }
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
  ASSERT_TRUE(
      processEventsUntil([&] { return std::filesystem::exists(folder.path() / "corvane" / "Corvane-demo.sock"); }));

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

// The program without a runtime folder, the shared folder's name taken by another user: each
// launch says so once and meets the other in the user's own folder.
TEST(SingleInstance, WithTheSharedFolderTakenASecondLaunchOfTheProgramStillFindsTheFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "Only root can make a folder that belongs to another user; not checked here.";
  corvane::testing::TempFolder folder;
  placesIn(folder.path());
  const std::filesystem::path planted = folder.path() / "tmp" / ("corvane-" + std::to_string(::getuid()));
  std::filesystem::create_directory(planted);
  ::chmod(planted.c_str(), 0700);
  ASSERT_EQ(::chown(planted.c_str(), anotherUser(), anotherUser()), 0);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("XDG_RUNTIME_DIR");
  environment.insert("CORVANE_INSTANCE_TMP_DIR", QString::fromStdString((folder.path() / "tmp").string()));
  environment.insert("XDG_CACHE_HOME", QString::fromStdString((folder.path() / "home" / ".cache").string()));
  environment.insert("HOME", QString::fromStdString((folder.path() / "home").string()));
  environment.insert("TMPDIR", QString::fromStdString(folder.path().string()));
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.path() / "config").string()));
  environment.insert("XDG_DATA_HOME", QString::fromStdString((folder.path() / "data").string()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  const std::filesystem::path own = std::filesystem::canonical(folder.path() / "home") / ".cache" / "corvane";
  const QByteArray notice =
      QByteArray::fromStdString("Corvane: The folder " + quoted(planted) +
                                " is refused because it belongs to another user. The one-instance "
                                "lock and socket are in " +
                                quoted(own) + " instead.\n");

  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(CORVANE_PROGRAM, {"--demo", "--seconds", "20"});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(processEventsUntil([&] { return std::filesystem::exists(own / "Corvane-demo.sock"); }));

  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(CORVANE_PROGRAM, {"--demo"});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitCode(), 0);
  const QByteArray said = second.readAllStandardError();
  EXPECT_EQ(said.count(notice), 1) << said.toStdString();
  EXPECT_TRUE(said.contains("already running in demo mode")) << said.toStdString();
  EXPECT_FALSE(said.contains("without the one-instance check")) << said.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(15000));
  EXPECT_EQ(first.exitCode(), 0);
  const QByteArray firstSaid = first.readAllStandardError();
  EXPECT_EQ(firstSaid.count(notice), 1) << firstSaid.toStdString();
  EXPECT_TRUE(std::filesystem::is_empty(planted)) << "something was put in the other user's folder";
}

}  // namespace
}  // namespace corvane::program
