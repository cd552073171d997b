// The install program sets the update lock itself, as root, only once every check has passed and
// just before apt-get runs; an install refused sets none, and with no filter to ask it installs
// anyway and says so.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/IpcListener.hpp"
#include "corvane/platform/linux/IpcLoop.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TestSigningKey;

// Stands for the filter: answers every settings update true, and leaves a mark when one sets a lock.
class LockRecorder {
 public:
  explicit LockRecorder(fs::path socket, fs::path mark) : mark_(std::move(mark)) {
    auto listener = IpcListener::listenAt(loop_, std::move(socket), [this](IpcConnectionPtr connection) {
      connection->start(
          {[this, connection](IpcMessage message) { take(*connection, message); }, [](IpcCloseReason) {}});
      std::lock_guard guard(mutex_);
      connections_.push_back(connection);
    });
    if (!listener)
      ADD_FAILURE() << listener.error().message;
    else
      listener_ = std::move(*listener);
  }
  ~LockRecorder() {
    listener_.reset();
    std::lock_guard guard(mutex_);
    for (const IpcConnectionPtr& connection : connections_) connection->close();
  }

  std::vector<std::optional<Date>> locks() {
    std::lock_guard guard(mutex_);
    return locks_;
  }

 private:
  void take(IpcConnection& connection, const IpcMessage& message) {
    const json::Value& body = message.body;
    if (!body.contains("id") || !body.contains("args") || body.value("method", "") != "updateSettings:withReply:") {
      return;
    }
    std::optional<Date> until;
    if (json::Result<FilterSettings> settings = json::decode([&] {
          return json::Codec<FilterSettings>::read(json::Reader(body["args"][0]), json::DateForm::referenceSeconds);
        })) {
      until = settings->updateLockUntil;
    }
    {
      std::lock_guard guard(mutex_);
      locks_.push_back(until);
    }
    std::ofstream(mark_) << "locked\n";
    json::Value reply = json::Value::object();
    reply["id"] = body["id"];
    reply["reply"] = true;
    connection.send(reply);
  }

  IpcLoop loop_{"test.lock"};
  fs::path mark_;
  std::unique_ptr<IpcListener> listener_;
  std::mutex mutex_;
  std::vector<IpcConnectionPtr> connections_;
  std::vector<std::optional<Date>> locks_;
};

class InstallLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the install program checks and copies as root")) GTEST_SKIP() << *why;
    key.writePublicKey(folder / "key.pem");
    fs::create_directories(folder / "system");
    ::chmod((folder / "system").c_str(), 0700);
    fs::create_directories(folder / "etc");
    std::ofstream(folder / "etc" / "filter.json") << R"({"ownerUID": 3999001})";
    ::chmod((folder / "etc" / "filter.json").c_str(), 0644);
    // apt-get says whether the lock was already set when it ran.
    std::ofstream(folder / "apt-get") << "#!/bin/sh\nif [ -f '" << mark().string() << "' ]; then echo locked; else "
                                      << "echo open; fi > '" << aptSaw().string() << "'\n";
    ::chmod((folder / "apt-get").c_str(), 0755);
    testing::writeDpkgRecords(folder / "dpkg", "2.0");
    settings.keyFile = folder / "key.pem";
    settings.stagingFolder = folder / "system" / "update";
    settings.aptGet = folder / "apt-get";
    settings.systemdRunning = folder / "no-systemd";
    settings.cgroupRoots = {folder / "no-cgroup"};
    settings.dpkgAdminDirectory = folder / "dpkg";
    settings.etcDirectory = folder / "etc";
    settings.caller = 0;
    fs::create_directories(folder / "run");
    ::chmod((folder / "run").c_str(), 0755);
    InstallLockLink link;
    link.socket = folder / "run" / "filter.sock";
    link.filter.uids = {0};
    settings.lock = link;
  }

  fs::path mark() const { return folder / "lock-set"; }
  fs::path aptSaw() const { return folder / "apt-saw"; }
  std::string whatAptSaw() const {
    std::string word;
    std::ifstream(aptSaw()) >> word;
    return word;
  }

  UpdateInstallRequest offered(const std::string& version) {
    const fs::path deb = testing::buildTestPackage(folder.path(), "corvane", version);
    return {deb, key.signedItem(testing::itemFor(deb, version, "https://updates.example.org/corvane.deb"))};
  }

  corvane::testing::TempFolder folder;
  TestSigningKey key;
  UpdateInstallSettings settings;
  ScopedLogCapture logs;
};

TEST_F(InstallLockTest, TheLockIsSetOnceTheChecksPassAndBeforeAptGetRuns) {
  LockRecorder filter(settings.lock->socket, mark());

  // Refused (not newer than the installed version): the network was never locked.
  UpdateInstallOutcome outcome = installUpdate(offered("2.0"), settings);
  EXPECT_EQ(outcome.status, UpdateInstallStatus::refused);
  EXPECT_TRUE(filter.locks().empty());
  EXPECT_FALSE(fs::exists(mark()));

  const Date before = Date::now();
  outcome = installUpdate(offered("3.0"), settings);
  const Date after = Date::now();
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  const std::vector<std::optional<Date>> locks = filter.locks();
  ASSERT_EQ(locks.size(), 1u);
  ASSERT_TRUE(locks[0].has_value());
  EXPECT_GE(locks[0]->sinceReference, before.sinceReference + installLockSeconds - 1);
  EXPECT_LE(locks[0]->sinceReference, after.sinceReference + installLockSeconds + 1);
  EXPECT_EQ(whatAptSaw(), "locked");
  EXPECT_TRUE(logs.sink().contains("update lock set for the install"));
}

TEST_F(InstallLockTest, WithoutAFilterToAskTheUpdateInstallsAndSaysItHadNoLock) {
  const UpdateInstallOutcome outcome = installUpdate(offered("3.0"), settings);
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  EXPECT_EQ(whatAptSaw(), "open");
  EXPECT_TRUE(logs.sink().contains("installing without the update lock: the filter is not running"));
}

}  // namespace
}  // namespace corvane
