// The Composer's secret stores: the keyring over a private session bus with gnome-keyring on a
// scratch home, the files of a session without a keyring, and the stand-in the store's tests use.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TempFolder.hpp"
#include "corvane/app/composer/ComposerSecretStore.hpp"
#include "corvane/platform/Uuid.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A session bus of the test's own with gnome-keyring's secrets on it, its login keyring made with
// a password of the test's (an empty one makes none), everything under the scratch folder; both
// stop with the test.
class PrivateKeyring {
 public:
  explicit PrivateKeyring(const fs::path& home) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    const std::string address = "unix:path=" + (home / "run" / "bus").string();
    // A bus that starts no service of its own: with the session configuration's service folders it
    // would start a second keyring on the first call, which then waits on a prompt no display shows.
    const fs::path config = home / "run" / "bus.conf";
    {
      std::ofstream out(config);
      out << "<busconfig><type>session</type><listen>" << address
          << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }
    bus_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork"}, home, -1);
    for (int i = 0; i < 200 && !fs::exists(home / "run" / "bus"); ++i) wait();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    int password[2];
    // Close-on-exec, so the daemon holds no write end of its own and reads the password to its end.
    if (::pipe2(password, O_CLOEXEC) != 0) return;
    keyring_ =
        spawn({"/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, home, password[0]);
    ::close(password[0]);
    (void)::write(password[1], "test", 4);
    ::close(password[1]);
    for (int i = 0; i < 200 && !SecretServiceItems::available(); ++i) wait();
    // The daemon makes its login collection from the password a moment after it answers.
    SecretServiceItems probe("quillot.corvane.test", "probe", "probe");
    for (int i = 0; i < 200 && !probe.write("ready", "yes"); ++i) wait();
    (void)probe.remove("ready");
  }
  ~PrivateKeyring() {
    stopKeyring();
    for (const pid_t pid : {bus_}) {
      if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
  }

  void stopKeyring() {
    if (keyring_ <= 0) return;
    ::kill(keyring_, SIGTERM);
    ::waitpid(keyring_, nullptr, 0);
    keyring_ = -1;
  }

 private:
  static void wait() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

  static pid_t spawn(const std::vector<std::string>& words, const fs::path& home, int input) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (input >= 0) ::dup2(input, 0);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

TEST(ComposerSecretStore, KeepsReplacesAndDeletesSecretsInTheKeyringOfAPrivateSession) {
  if (!fs::exists("/usr/bin/gnome-keyring-daemon") || !fs::exists("/usr/bin/dbus-daemon")) {
    GTEST_SKIP() << "gnome-keyring and dbus-daemon are needed (scripts/bootstrap installs them)";
  }
  testing::TempFolder temp;
  PrivateKeyring keyring(temp.path());
  ASSERT_TRUE(SecretServiceItems::available());
  KeyringSecretStore store;
  const std::string ref = Uuid::random().text();
  EXPECT_EQ(store.secret(ref), std::nullopt);
  const auto firstWrite = store.setSecret("first", ref);
  ASSERT_TRUE(firstWrite.has_value()) << firstWrite.error();
  EXPECT_EQ(store.secret(ref), "first");
  ASSERT_TRUE(store.setSecret("second ✓", ref).has_value());
  EXPECT_EQ(store.secret(ref), "second ✓");
  // References are used as they are: another case is another item.
  std::string lower = ref;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(store.secret(lower), std::nullopt);
  ASSERT_TRUE(store.setSecret(std::string(), ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  ASSERT_TRUE(store.setSecret("again", ref).has_value());
  ASSERT_TRUE(store.setSecret(std::nullopt, ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  EXPECT_TRUE(store.setSecret(std::nullopt, "never-stored").has_value());

  // One item per reference, under the label and schema others see in their keyring.
  SecretServiceItems other("any.other.schema", "account", "x");
  ASSERT_TRUE(store.setSecret("kept", ref).has_value());
  const auto seen = other.read(ref);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, "kept");

  // With the keyring gone a write is refused, and says so.
  keyring.stopKeyring();
  const auto refused = store.setSecret("lost?", ref);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
}

TEST(ComposerSecretStore, WithoutAKeyringKeepsEachSecretInA0600FileNamedByTheHashOfItsReference) {
  testing::TempFolder temp;
  const fs::path folder = temp.path() / "secrets";
  FileSecretStore store(folder);
  const std::string ref = "C0FFEE00-0000-4000-8000-000000000001";
  EXPECT_EQ(store.secret(ref), std::nullopt);
  ASSERT_TRUE(store.setSecret("hunter22", ref).has_value());
  EXPECT_EQ(store.secret(ref), "hunter22");
  EXPECT_EQ(store.fileOf(ref).parent_path(), folder);
  EXPECT_EQ(store.fileOf(ref).filename().string().size(), 64u);
  EXPECT_EQ(store.fileOf(ref).filename().string().find("C0FFEE"), std::string::npos);
  EXPECT_NE(store.fileOf(ref), store.fileOf("c0ffee00-0000-4000-8000-000000000001"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(store.fileOf(ref)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(store.setSecret("replaced", ref).has_value());
  EXPECT_EQ(store.secret(ref), "replaced");
  ASSERT_TRUE(store.setSecret(std::string(), ref).has_value());
  EXPECT_EQ(store.secret(ref), std::nullopt);
  EXPECT_FALSE(fs::exists(store.fileOf(ref)));
  EXPECT_TRUE(store.setSecret(std::nullopt, ref).has_value());

  // A folder that cannot be made is said, not swallowed.
  FileSecretStore blocked(temp.path() / "secrets" / "file-in-the-way" / "sub");
  std::ofstream(temp.path() / "secrets" / "file-in-the-way") << "x";
  EXPECT_FALSE(blocked.setSecret("x", ref).has_value());
}

TEST(ComposerSecretStore, TheStandInKeepsAnEmptySecretAndRefusesWritesWhenTold) {
  MemorySecretStore store;
  ASSERT_TRUE(store.setSecret(std::string(), "a").has_value());
  EXPECT_EQ(store.secret("a"), "");
  ASSERT_TRUE(store.setSecret(std::nullopt, "a").has_value());
  EXPECT_EQ(store.secret("a"), std::nullopt);
  store.refuseWrites("The keyring is locked");
  const auto refused = store.setSecret("b", "b");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "The keyring is locked");
  EXPECT_EQ(store.secret("b"), std::nullopt);
}

}  // namespace
}  // namespace corvane
