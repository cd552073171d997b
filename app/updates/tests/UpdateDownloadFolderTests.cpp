// Where a user without a home downloads updates: a folder only that user can use (the runtime
// folder's "corvane", else a fresh private folder in the temporary directory), never a fixed name
// in the shared temporary folder, which another user can make first and fill with a package of
// their own. Root only: the test takes the identity of a user that has no entry.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "TempFolder.hpp"
#include "corvane/app/updates/SignedFeedUpdater.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// A user id far from any a system hands out, and from the other tests' that take one.
constexpr uid_t homelessUser = 2'100'000'007;

constexpr const char* placeNames[] = {"HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

// Takes the effective identity of `uid` with the given place settings (the others unset); the
// identity and the environment come back when the object goes.
class Homeless {
 public:
  Homeless(uid_t uid, const std::map<std::string, std::string>& places) {
    for (const char* name : placeNames) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
    for (const auto& [name, value] : places) ::setenv(name.c_str(), value.c_str(), 1);
    changed_ = ::setresgid(uid, uid, 0) == 0 && ::setresuid(uid, uid, 0) == 0;
  }
  ~Homeless() {
    (void)::setresuid(0, 0, 0);
    (void)::setresgid(0, 0, 0);
    for (const char* name : placeNames) {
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

struct FolderCase {
  const char* name;
  bool runtimeFolder;  // the user has a runtime folder of its own, as a login does
};

class UpdateDownloadFolder : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "Only root can become a user without a home; not checked here.";
    if (::getpwuid(homelessUser) != nullptr) GTEST_SKIP() << "user " << homelessUser << " has an entry here";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
    fs::create_directories(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), homelessUser, homelessUser), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    // The shared temporary folder, with the folder another user made under the user's fixed name,
    // the package waiting in it where the download would go.
    fs::create_directories(planted / "corvane" / "updates");
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    for (const fs::path& made : {planted, planted / "corvane", planted / "corvane" / "updates"}) {
      ASSERT_EQ(::chmod(made.c_str(), 0777), 0);
    }
    std::ofstream(planted / "corvane" / "updates" / "corvane_2.0.deb") << "not ours";
  }

  testing::TempFolder folder;
  fs::path runtime = folder.path() / "run";
  fs::path temporary = folder.path() / "tmp";
  fs::path planted = temporary / ("corvane-" + std::to_string(homelessUser));
};

TEST_P(UpdateDownloadFolder, IsAFolderOnlyThatUserCanUseNeverAPlantedOne) {
  std::map<std::string, std::string> places{{"TMPDIR", temporary.string()}};
  if (GetParam().runtimeFolder) places["XDG_RUNTIME_DIR"] = runtime.string();
  fs::path download;
  Owner privateOwner{};
  {
    Homeless homeless(homelessUser, places);
    ASSERT_TRUE(homeless.changed());
    download = UpdaterSettings::installed("1.9").downloadFolder;
    privateOwner = ownerOf(download.parent_path());
  }
  ASSERT_FALSE(download.empty());
  EXPECT_EQ(download.filename(), "updates");
  const fs::path own = download.parent_path();
  if (GetParam().runtimeFolder) {
    EXPECT_EQ(own, runtime / "corvane");
  } else {
    EXPECT_EQ(own.parent_path(), temporary) << own;
    EXPECT_TRUE(own.filename().string().starts_with("corvane-" + std::to_string(homelessUser) + "-")) << own;
  }
  EXPECT_NE(own, planted);
  EXPECT_FALSE(download.string().starts_with(planted.string() + "/")) << download;
  EXPECT_EQ(privateOwner.uid, homelessUser) << own;
  EXPECT_EQ(privateOwner.mode, 0700u) << own;
}

INSTANTIATE_TEST_SUITE_P(Places, UpdateDownloadFolder,
                         ::testing::Values(FolderCase{"RuntimeFolder", true}, FolderCase{"TemporaryFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
