#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TempFolder.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane::paths {
namespace {

namespace fs = std::filesystem;

// Clears every setting the paths read and puts the process's own values back afterwards.
class PathsTest : public ::testing::Test {
 protected:
  PathsTest() {
    for (const char* name : names) environment.unset(name);
  }
  void set(const char* name, const fs::path& value) { environment.set(name, value.string()); }

  static mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  static constexpr const char* names[] = {
      "CORVANE_RUN_DIR", "CORVANE_GROUP_DIR", "CORVANE_SYSTEM_DIR", "CORVANE_ETC_DIR", "HOME",
      "XDG_DATA_HOME",   "XDG_CONFIG_HOME",   "XDG_RUNTIME_DIR",    "TMPDIR",          "XDG_CACHE_HOME"};
  testing::EnvironmentGuard environment;
  testing::TempFolder folder;
};

TEST_F(PathsTest, InstalledPlacesByDefault) {
  EXPECT_EQ(runDirectory(), "/run/corvane");
  EXPECT_EQ(serviceSocket("quillot.corvane.filter"), "/run/corvane/quillot.corvane.filter.sock");
  EXPECT_EQ(groupDirectory(), "/var/lib/corvane/group");
  EXPECT_EQ(systemDirectory(), "/var/lib/corvane/system");
  EXPECT_EQ(etcDirectory(), "/etc/corvane");
}

TEST_F(PathsTest, SettingsAreReadAtEachCall) {
  set("CORVANE_RUN_DIR", folder / "run");
  set("CORVANE_GROUP_DIR", folder / "group");
  set("CORVANE_SYSTEM_DIR", folder / "system");
  set("CORVANE_ETC_DIR", folder / "etc");
  EXPECT_EQ(runDirectory(), folder / "run");
  EXPECT_EQ(serviceSocket("quillot.corvane.guard"), folder / "run" / "quillot.corvane.guard.sock");
  EXPECT_EQ(groupDirectory(), folder / "group");
  EXPECT_EQ(systemDirectory(), folder / "system");
  EXPECT_EQ(etcDirectory(), folder / "etc");
  set("CORVANE_RUN_DIR", folder / "other");
  EXPECT_EQ(runDirectory(), folder / "other");
}

TEST_F(PathsTest, EmptyOrRelativeSettingsAreIgnored) {
  ::setenv("CORVANE_RUN_DIR", "", 1);
  ::setenv("CORVANE_GROUP_DIR", "relative/group", 1);
  ::setenv("XDG_DATA_HOME", "data", 1);
  ::setenv("XDG_CONFIG_HOME", "", 1);
  set("HOME", folder / "home");
  EXPECT_EQ(runDirectory(), "/run/corvane");
  EXPECT_EQ(groupDirectory(), "/var/lib/corvane/group");
  EXPECT_EQ(applicationGroupDirectory(), folder / "home" / ".local" / "share" / "corvane" / "group");
  EXPECT_EQ(applicationConfigDirectory(), folder / "home" / ".config" / "corvane");
}

TEST_F(PathsTest, ApplicationFoldersFollowXdg) {
  set("HOME", folder / "home");
  set("XDG_DATA_HOME", folder / "data");
  set("XDG_CONFIG_HOME", folder / "config");
  EXPECT_EQ(dataHome(), folder / "data");
  EXPECT_EQ(configHome(), folder / "config");
  EXPECT_EQ(applicationGroupDirectory(), folder / "data" / "corvane" / "group");
  EXPECT_EQ(applicationConfigDirectory(), folder / "config" / "corvane");
  // Nothing is created by asking.
  EXPECT_FALSE(fs::exists(folder / "data"));
}

TEST_F(PathsTest, WithoutHomeThePasswordDatabaseAnswers) {
  auto home = homeDirectory();
  if (!home) GTEST_SKIP() << "This user has no entry with a home folder: " << home.error().message;
  EXPECT_TRUE(home->is_absolute());
  EXPECT_EQ(applicationConfigDirectory(), *home / ".config" / "corvane");
}

TEST_F(PathsTest, PrivateFolderInTheRuntimeFolder) {
  set("XDG_RUNTIME_DIR", folder.path());
  const mode_t previous = ::umask(0);
  auto first = privateDirectory();
  ::umask(previous);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, folder / "corvane");
  EXPECT_EQ(modeOf(*first), 0700u);
  EXPECT_EQ(privateDirectory(), first);
}

TEST_F(PathsTest, PrivateFolderThatOthersCouldUseIsRefused) {
  set("XDG_RUNTIME_DIR", folder.path());
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    std::string why;
  } cases[] = {
      {"open",
       [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0755);
       },
       "other users could use it (its mode is not 0700)"},
      {"link",
       [&](const fs::path& p) {
         fs::create_directory(folder / "elsewhere");
         ::chmod((folder / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(folder / "elsewhere", p);
       },
       "it is a symbolic link"},
      {"file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "it is not a folder"},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder / "corvane");
    c.plant(folder / "corvane");
    auto refused = privateDirectory();
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().kind, FileError::Kind::unsafe) << c.name;
    EXPECT_EQ(refused.error().message,
              "The folder \"" + (folder / "corvane").string() + "\" is refused because " + c.why + ".")
        << c.name;
  }
}

TEST_F(PathsTest, PrivateFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "Only root can give a folder to another user; not checked here.";
  set("XDG_RUNTIME_DIR", folder.path());
  fs::create_directory(folder / "corvane");
  ::chmod((folder / "corvane").c_str(), 0700);
  ASSERT_EQ(::chown((folder / "corvane").c_str(), 65534, 65534), 0);
  auto refused = privateDirectory();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "The folder \"" + (folder / "corvane").string() + "\" is refused because it belongs to another user.");
}

TEST_F(PathsTest, WithoutARuntimeFolderAFreshPrivateFolderIsMade) {
  set("XDG_RUNTIME_DIR", folder / "no-such-runtime");
  set("TMPDIR", folder.path());
  // A folder planted under the name a guesser would expect changes nothing.
  const std::string guessable = "corvane-" + std::to_string(::geteuid());
  fs::create_directory(folder / guessable);
  ::chmod((folder / guessable).c_str(), 0777);

  auto made = privateDirectory();
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->parent_path(), folder.path());
  EXPECT_TRUE(made->filename().string().starts_with(guessable + "-")) << *made;
  EXPECT_NE(made->filename(), guessable);
  EXPECT_EQ(modeOf(*made), 0700u);
  EXPECT_EQ(privateDirectory(), made);  // the same folder for the rest of the process

  // Once removed (say by a temporary-file cleaner), a new one is made instead of failing.
  fs::remove_all(*made);
  auto again = privateDirectory();
  ASSERT_TRUE(again);
  EXPECT_TRUE(fs::is_directory(*again));
  EXPECT_EQ(modeOf(*again), 0700u);
}

TEST_F(PathsTest, TheCacheFolderFollowsXdgElseTheHomeFolder) {
  set("HOME", folder / "home");
  EXPECT_EQ(cacheHome(), folder / "home" / ".cache");
  ::setenv("XDG_CACHE_HOME", "relative", 1);
  EXPECT_EQ(cacheHome(), folder / "home" / ".cache");
  set("XDG_CACHE_HOME", folder / "cache");
  EXPECT_EQ(cacheHome(), folder / "cache");
  EXPECT_FALSE(fs::exists(folder / "cache"));
}

TEST_F(PathsTest, AFolderOfAFixedNameIsMadePrivateOnceAndRefusedWhenAnotherHasIt) {
  const fs::path fixed = folder / "corvane-fixed";
  const mode_t previous = ::umask(0);
  auto made = ownPrivateFolder(fixed);
  ::umask(previous);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, fixed);
  EXPECT_EQ(modeOf(fixed), 0700u);
  std::ofstream(fixed / "kept") << "x";
  EXPECT_EQ(ownPrivateFolder(fixed), made);  // found again, as it was
  EXPECT_TRUE(fs::exists(fixed / "kept"));

  ::chmod(fixed.c_str(), 0777);
  auto open = ownPrivateFolder(fixed);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().kind, FileError::Kind::unsafe);
  EXPECT_EQ(open.error().message, "The folder \"" + fixed.string() +
                                      "\" is refused because other users could use it (its mode is not 0700).");
  EXPECT_EQ(modeOf(fixed), 0777u) << "a refused folder is left as it was";

  if (::geteuid() != 0) return;  // only root can give a folder to another user
  ::chmod(fixed.c_str(), 0700);
  ASSERT_EQ(::chown(fixed.c_str(), 60000 + ::getpid() % 5000, 60000), 0);
  auto taken = ownPrivateFolder(fixed);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message,
            "The folder \"" + fixed.string() + "\" is refused because it belongs to another user.");
}

TEST_F(PathsTest, TemporaryFolderThatCannotHoldOneFails) {
  set("TMPDIR", folder / "missing");
  auto failed = privateDirectory();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, FileError::Kind::missing);
  EXPECT_EQ(failed.error().message, "A private folder could not be created in \"" + (folder / "missing").string() +
                                        "\": No such file or directory.");
}

}  // namespace
}  // namespace corvane::paths
