// Without a group folder (a user with no home: no entry in the password database, no HOME, no
// XDG data folder) the blocklists and the inbound blocks live in a folder only that user can use:
// the runtime folder's "corvane", else a fresh private folder in the temporary directory. Never a
// fixed shared name there, where another user could plant lists ahead of time. Root only: the
// test takes the identity of a user that has no entry.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BlocklistTestFolder.hpp"
#include "corvane/app/blocklists/BlocklistCenter.hpp"
#include "corvane/app/blocklists/InboundBlockStore.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A user id far from any a system hands out.
constexpr uid_t homelessUser = 2'100'000'000;

// Takes the effective identity of `uid` (and the same group) and leaves the process without the
// environment that names a home or data folder; all of it comes back when the object goes.
class Homeless {
 public:
  explicit Homeless(uid_t uid) {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    changed_ = ::setresgid(uid, uid, 0) == 0 && ::setresuid(uid, uid, 0) == 0;
  }
  ~Homeless() {
    (void)::setresuid(0, 0, 0);
    (void)::setresgid(0, 0, 0);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      if (auto it = saved_.find(name); it != saved_.end()) {
        ::setenv(name, it->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  Homeless(const Homeless&) = delete;
  Homeless& operator=(const Homeless&) = delete;
  bool changed() const { return changed_; }

 private:
  std::map<std::string, std::string> saved_;
  bool changed_ = false;
};

struct Owner {
  uid_t uid;
  mode_t mode;
};

Owner ownerOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {static_cast<uid_t>(-1), 0};
  return {info.st_uid, static_cast<mode_t>(info.st_mode & 07777)};
}

class BlocklistNoGroupFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "Only root can become a user without a home; not checked here.";
    if (::getpwuid(homelessUser) != nullptr) GTEST_SKIP() << "user " << homelessUser << " has an entry here";
    // The user may pass through the test's folder; the runtime folder is its own, as a login's is.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    fs::create_directories(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), homelessUser, homelessUser), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    // The shared temporary folder, with what another user planted under the fixed name.
    fs::create_directories(temporary / "Corvane");
    ::chmod(temporary.c_str(), 01777);
    ::chmod((temporary / "Corvane").c_str(), 0777);
    testing::writeText(temporary / "Corvane" / "blocklist-trackers.txt", "planted.example\n");
    testing::writeText(
        temporary / "Corvane" / "blocklist.json",
        R"({"sources":{"trackers":{"enabled":false,"version":"x","count":1}},"custom":["planted.example"]})");
  }

  // A centre over the installed set-up, its background work and follow-ups run by the test.
  std::unique_ptr<BlocklistCenter> centre(BlocklistCenter::Setup setup) {
    setup.mainThread = main;
    setup.background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
    setup.nowText = [] { return std::string("29 Dec 2026, 01:30"); };
    return std::make_unique<BlocklistCenter>(std::move(setup));
  }
  void settle() {
    for (;;) {
      if (!jobs.empty()) {
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        continue;
      }
      if (main->runPending() == 0) return;
    }
  }

  testing::BlocklistFolder folder;
  fs::path runtime = folder.path() / "run";
  fs::path temporary = folder.path() / "tmp";
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<ManualScheduler> main = std::make_shared<ManualScheduler>(clock);
  std::deque<std::function<void()>> jobs;
};

TEST_F(BlocklistNoGroupFolder, ListsAndBlocksGoToAFolderOnlyTheUserCanUse) {
  struct Case {
    const char* name;
    bool runtimeFolder;
  } const cases[] = {{"with a runtime folder", true}, {"without one", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Homeless user(homelessUser);
    ASSERT_TRUE(user.changed());
    ::setenv("TMPDIR", temporary.c_str(), 1);
    if (c.runtimeFolder) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const auto directory = BlocklistCacheStore::directory();
    ASSERT_TRUE(directory.has_value());
    if (c.runtimeFolder) {
      EXPECT_EQ(*directory, runtime / "corvane");
    } else {
      EXPECT_EQ(directory->parent_path(), temporary);
      EXPECT_TRUE(directory->filename().string().starts_with("corvane-" + std::to_string(homelessUser) + "-"))
          << *directory;
    }
    EXPECT_NE(*directory, temporary / "Corvane");
    EXPECT_EQ(ownerOf(*directory).uid, homelessUser);
    EXPECT_EQ(ownerOf(*directory).mode, 0700u);

    auto setup = BlocklistCenter::installedSetup([] { return false; }, [](bool) {});
    ASSERT_TRUE(setup.has_value()) << "the private folder serves as the blocklist directory";
    EXPECT_EQ(setup->directory, *directory);
    auto center = centre(std::move(*setup));
    std::vector<std::int64_t> sent;
    center->indexSender = [&](const fs::path& file, const std::string&, std::int64_t count) {
      EXPECT_EQ(file.parent_path(), *directory);
      sent.push_back(count);
    };
    center->start(true);
    settle();
    // The seed alone, stored and compiled in the private folder; nothing planted is read.
    const auto seed = static_cast<std::int64_t>(BlocklistSource::trackers().seed.size());
    EXPECT_EQ(center->mergedCount(), seed);
    EXPECT_EQ(sent, std::vector<std::int64_t>{seed});
    EXPECT_TRUE(center->custom().empty());
    EXPECT_TRUE(center->rows().front().enabled);
    EXPECT_TRUE(fs::is_regular_file(*directory / "blocklist-trackers.txt"));
    EXPECT_TRUE(fs::is_regular_file(*directory / "blocklist.index"));
    EXPECT_EQ(ownerOf(*directory / "blocklist.json").mode, 0600u);
    EXPECT_EQ(testing::readText(temporary / "Corvane" / "blocklist-trackers.txt"), "planted.example\n");

    // The inbound blocks beside them.
    const InboundBlockStore store(clock);
    EXPECT_EQ(store.file(), *directory / InboundBlockStore::fileName);
    const std::vector<InboundBlockList::Entry> blocks{{8080, TransportProtocol::tcp, std::nullopt}};
    ASSERT_TRUE(store.save(blocks).has_value());
    EXPECT_EQ(store.load(), blocks);
    EXPECT_EQ(ownerOf(store.file()).uid, homelessUser);
    EXPECT_EQ(ownerOf(store.file()).mode, 0600u);
    EXPECT_FALSE(fs::exists(temporary / "Corvane" / InboundBlockStore::fileName));
  }
}

}  // namespace
}  // namespace corvane
