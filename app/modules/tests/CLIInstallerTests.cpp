// The command-line tool's link in the test's own folders, with a recording privileged runner
// that, where a test lets it, carries out the commands itself as an administrator would. The
// trust check of the tool runs over a stand-in filesystem (a table of lstat answers), and over
// real files whose places above the test's folder are reported as root's.

#include "corvane/app/modules/CLIInstaller.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "TempFolder.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Command = std::vector<std::string>;

class RecordingPrivilegedCommand final : public PrivilegedCommand {
 public:
  std::expected<void, PrivilegedCommandError> run(const Command& command) override {
    commands.push_back(command);
    if (failure) return std::unexpected(*failure);
    if (!carryOut) return {};
    const auto result = Subprocess::run(command.front(), Command(command.begin() + 1, command.end()), {});
    if (!result || !result->succeeded())
      return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "failed"});
    return {};
  }
  std::vector<Command> commands;
  std::optional<PrivilegedCommandError> failure;
  bool carryOut = true;
};

// The real files, each reported as root's and writable by root alone: the bundle as the package
// installs it.
std::optional<struct ::stat> asInstalledByRoot(const fs::path& path) {
  auto info = CLIInstall::lstatLookup(path);
  if (info) {
    info->st_uid = 0;
    info->st_mode &= ~(S_IWGRP | S_IWOTH);
  }
  return info;
}

struct ::stat entry(mode_t type, mode_t mode, uid_t uid = 0) {
  struct ::stat info {};
  info.st_mode = type | mode;
  info.st_uid = uid;
  return info;
}

// The real files below `top`; `top` and the folders above it as root's own, so a test's
// temporary folder stands in for "/".
CLIInstall::FileLookup realBelow(const fs::path& top) {
  return [top](const fs::path& path) -> std::optional<struct ::stat> {
    if (std::mismatch(path.begin(), path.end(), top.begin(), top.end()).first == path.end())
      return entry(S_IFDIR, 0755);
    return CLIInstall::lstatLookup(path);
  };
}

struct CLIInstallerTest : ::testing::Test {
  CLIInstallerTest() {
    fs::create_directories(bundle);
    fs::create_directories(link.parent_path());
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms(0755));
  }
  std::unique_ptr<CLIInstaller> make() {
    return std::make_unique<CLIInstaller>(privileged, tool, link, asInstalledByRoot);
  }
  std::string status(const CLIInstaller& installer) const { return CLIInstall::text(installer.status()); }

  testing::TempFolder folder;
  fs::path bundle = folder.path() / "usr" / "lib" / "corvane";
  fs::path tool = bundle / "corvanectl";
  fs::path link = folder.path() / "local" / "bin" / "corvanectl";
  std::shared_ptr<RecordingPrivilegedCommand> privileged = std::make_shared<RecordingPrivilegedCommand>();
};

TEST_F(CLIInstallerTest, WhatLiesAtTheLinksPlaceGivesTheStatus) {
  const fs::path other = folder.path() / "home" / "kim" / "Downloads" / "lib" / "corvane" / "corvanectl";
  fs::create_directories(folder.path() / "via");
  fs::create_symlink(bundle, folder.path() / "via" / "corvane");
  struct Case {
    const char* what;
    std::function<void()> place;
    std::string status;
  };
  const Case cases[] = {
      {"nothing", [] {}, "notInstalled"},
      {"this bundle's tool", [&] { fs::create_symlink(tool, link); }, "installed"},
      {"another copy of the application", [&] { fs::create_symlink(other, link); }, "stale(" + other.string() + ")"},
      {"this tool by another path, ending like a copy",
       [&] { fs::create_symlink(folder.path() / "x" / ".." / "usr" / "lib" / "corvane" / "corvanectl", link); },
       "stale(" + (folder.path() / "x" / ".." / "usr" / "lib" / "corvane" / "corvanectl").string() + ")"},
      {"this tool through a linked folder",
       [&] { fs::create_symlink(folder.path() / "via" / "corvane" / "corvanectl", link); }, "foreign"},
      {"a link elsewhere", [&] { fs::create_symlink("/usr/bin/true", link); }, "foreign"},
      {"a regular file", [&] { std::ofstream(link) << "mine"; }, "foreign"},
      {"a folder", [&] { fs::create_directory(link); }, "foreign"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(link);
    c.place();
    EXPECT_EQ(status(*make()), c.status);
  }
}

TEST_F(CLIInstallerTest, InstallingRepairsOrReplacesAndLeavesAGoodLinkAlone) {
  auto installer = make();
  QSignalSpy changed(installer.get(), &CLIInstaller::statusChanged);
  EXPECT_TRUE(installer->install());
  EXPECT_EQ(fs::read_symlink(link), tool);
  EXPECT_EQ(changed.count(), 1);

  struct ::stat before {};
  ::lstat(link.c_str(), &before);
  EXPECT_TRUE(installer->install());
  struct ::stat after {};
  ::lstat(link.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "a good link was replaced";

  for (const char* what : {"stale", "foreign"}) {
    SCOPED_TRACE(what);
    fs::remove(link);
    if (std::string(what) == "stale") {
      fs::create_symlink("/home/kim/Downloads/lib/corvane/corvanectl", link);
    } else {
      std::ofstream(link) << "a file of someone else's";
    }
    installer->refreshStatus();
    EXPECT_TRUE(installer->install());
    EXPECT_EQ(fs::read_symlink(link), tool);
  }
  EXPECT_TRUE(privileged->commands.empty());
}

TEST_F(CLIInstallerTest, RemovalTakesOnlyTheApplicationsLink) {
  auto installer = make();
  fs::create_symlink("/home/kim/Downloads/lib/corvane/corvanectl", link);
  EXPECT_TRUE(installer->uninstall());
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(status(*installer), "notInstalled");

  std::ofstream(link) << "a file of someone else's";
  EXPECT_TRUE(installer->uninstall());
  EXPECT_TRUE(fs::is_regular_file(link));
  EXPECT_EQ(installer->lastError(), std::nullopt);
}

TEST_F(CLIInstallerTest, AMissingFolderIsMadeWithAdministratorRightsAndOddPathsTravelIntact) {
  bundle = folder.path() / "it's \"odd\" $HOME" / "lib" / "corvane";
  tool = bundle / "corvanectl";
  fs::create_directories(bundle);
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms(0755));
  link = folder.path() / "missing" / "bin" / "corvanectl";
  auto installer = make();
  EXPECT_TRUE(installer->install());
  ASSERT_EQ(privileged->commands.size(), 2u);
  EXPECT_EQ(privileged->commands[0], (Command{"/bin/mkdir", "-p", "--", link.parent_path().string()}));
  EXPECT_EQ(privileged->commands[1], (Command{"/bin/ln", "-sfn", "--", tool.string(), link.string()}));
  EXPECT_EQ(fs::read_symlink(link), tool);
  EXPECT_EQ(installer->lastError(), std::nullopt);
}

TEST_F(CLIInstallerTest, PrivilegedFailuresKeepTheirMessage) {
  link = folder.path() / "missing" / "bin" / "corvanectl";
  struct Case {
    const char* what;
    PrivilegedCommandError error;
    const char* lastError;
  };
  const Case cases[] = {
      {"password dialog dismissed", {PrivilegedCommandError::Kind::cancelled, ""}, "Cancelled."},
      {"failed with a message",
       {PrivilegedCommandError::Kind::failed, "Error executing command as another user: Not authorized"},
       "Error executing command as another user: Not authorized"},
      {"failed silently", {PrivilegedCommandError::Kind::failed, ""}, "Could not change /usr/local/bin."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    privileged->failure = c.error;
    auto installer = make();
    EXPECT_FALSE(installer->install());
    EXPECT_EQ(installer->lastError(), c.lastError);
    EXPECT_EQ(status(*installer), "notInstalled");
  }
}

TEST_F(CLIInstallerTest, AStepThatReportsSuccessButLinksNothingIsAFailure) {
  link = folder.path() / "missing" / "bin" / "corvanectl";
  privileged->carryOut = false;
  auto installer = make();
  EXPECT_FALSE(installer->install());
  EXPECT_EQ(installer->lastError(), "corvanectl was not linked into /usr/local/bin.");
}

TEST_F(CLIInstallerTest, ABuildWithoutTheToolIsRefused) {
  fs::remove(tool);
  auto installer = make();
  EXPECT_FALSE(installer->install());
  EXPECT_EQ(installer->lastError(), "This build of Corvane does not include corvanectl.");
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(CLIInstallerTest, AFolderTheOwnerCannotWriteGoesThroughTheAdministrator) {
  fs::create_symlink("/home/kim/Downloads/lib/corvane/corvanectl", link);
  auto installer = make();
  installer->isWritable = [](const fs::path&) { return false; };

  privileged->failure = PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""};
  EXPECT_FALSE(installer->uninstall());
  EXPECT_EQ(installer->lastError(), "Cancelled.");
  EXPECT_EQ(status(*installer), "stale(/home/kim/Downloads/lib/corvane/corvanectl)");

  privileged->failure.reset();
  EXPECT_TRUE(installer->install());
  EXPECT_TRUE(installer->uninstall());
  EXPECT_EQ(privileged->commands, (std::vector<Command>{{"/bin/rm", "-f", "--", link.string()},
                                                        {"/bin/ln", "-sfn", "--", tool.string(), link.string()},
                                                        {"/bin/rm", "-f", "--", link.string()}}));
  EXPECT_EQ(status(*installer), "notInstalled");
}

TEST(CLIInstallTrust, OnlyAToolThatRootAloneCanChangeIsTrusted) {
  const fs::path tool = CLIInstall::packagedToolPath;
  const std::map<fs::path, struct ::stat> installed{
      {"/", entry(S_IFDIR, 0755)},
      {"/usr", entry(S_IFDIR, 0755)},
      {"/usr/lib", entry(S_IFDIR, 0755)},
      {"/usr/lib/corvane", entry(S_IFDIR, 0755)},
      {"/usr/lib/corvane/corvanectl", entry(S_IFREG, 0755)},
  };
  struct Case {
    const char* what;
    fs::path place;  // the entry changed (or removed, when `changed` is none)
    std::optional<struct ::stat> changed;
    std::optional<std::string> reason;  // none: trusted
  };
  const Case cases[] = {
      {"as packaged", "/usr/lib/corvane/corvanectl", entry(S_IFREG, 0755), std::nullopt},
      {"read-only for everyone", "/usr/lib/corvane/corvanectl", entry(S_IFREG, 0555), std::nullopt},
      {"the tool a user's", "/usr/lib/corvane/corvanectl", entry(S_IFREG, 0755, 1000),
       "/usr/lib/corvane/corvanectl is not owned by root"},
      {"the tool writable by its group", "/usr/lib/corvane/corvanectl", entry(S_IFREG, 0775),
       "/usr/lib/corvane/corvanectl can be changed by users other than root"},
      {"the tool writable by others", "/usr/lib/corvane/corvanectl", entry(S_IFREG, 0757),
       "/usr/lib/corvane/corvanectl can be changed by users other than root"},
      {"the tool a link", "/usr/lib/corvane/corvanectl", entry(S_IFLNK, 0777),
       "/usr/lib/corvane/corvanectl is a symbolic link"},
      {"the tool a folder", "/usr/lib/corvane/corvanectl", entry(S_IFDIR, 0755),
       "/usr/lib/corvane/corvanectl is not a regular file"},
      {"the tool missing", "/usr/lib/corvane/corvanectl", std::nullopt, "/usr/lib/corvane/corvanectl cannot be read"},
      {"its folder a user's", "/usr/lib/corvane", entry(S_IFDIR, 0755, 1000), "/usr/lib/corvane is not owned by root"},
      {"its folder open to its group", "/usr/lib/corvane", entry(S_IFDIR, 0775),
       "/usr/lib/corvane can be changed by users other than root"},
      {"a folder above open to all, even sticky", "/usr/lib", entry(S_IFDIR, 01777),
       "/usr/lib can be changed by users other than root"},
      {"a folder above a link", "/usr/lib", entry(S_IFLNK, 0777), "/usr/lib is a symbolic link"},
      {"a folder above a file", "/usr", entry(S_IFREG, 0755), "/usr is not a folder"},
      {"the root a user's", "/", entry(S_IFDIR, 0755, 1000), "/ is not owned by root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<fs::path, struct ::stat> files = installed;
    if (c.changed)
      files[c.place] = *c.changed;
    else
      files.erase(c.place);
    const auto lookUp = [&files](const fs::path& path) -> std::optional<struct ::stat> {
      const auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(CLIInstall::untrustedToolReason(tool, lookUp), c.reason);
  }
  const auto everything = [](const fs::path&) { return std::optional(entry(S_IFDIR, 0755)); };
  EXPECT_EQ(CLIInstall::untrustedToolReason("usr/lib/corvane/corvanectl", everything),
            "usr/lib/corvane/corvanectl is not an absolute path");
  EXPECT_EQ(CLIInstall::untrustedToolReason("/usr/lib/../../tmp/corvanectl", everything),
            "/usr/lib/../../tmp/corvanectl is not a plain path");
}

TEST_F(CLIInstallerTest, AToolInABuildTreeOrAHomeFolderIsRefusedAndNothingRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "Only root can give the test's files to another user; not checked here.";
  const uid_t user = 60000 + static_cast<uid_t>(::getpid() % 5000);
  const fs::path home = folder.path() / "home" / "kim";
  const fs::path built = folder.path() / "srv" / "corvane" / "build";
  struct Case {
    const char* what;
    fs::path tool;
    std::function<void()> arrange;
    std::string lastError;
  };
  const std::string refused =
      "corvanectl was not linked into /usr/local/bin: only a corvanectl that root installed and alone can change is "
      "linked, and ";
  const Case cases[] = {
      {"a build in the user's home", home / "src" / "build" / "cli" / "corvanectl",
       [&] { ASSERT_EQ(::chown(home.c_str(), user, user), 0); }, refused + home.string() + " is not owned by root."},
      {"a shared build tree its group may write", built / "cli" / "corvanectl",
       [&] { fs::permissions(built, fs::perms(0775)); },
       refused + built.string() + " can be changed by users other than root."},
      {"a tool anyone may write", built / "cli" / "corvanectl",
       [&] { fs::permissions(built / "cli" / "corvanectl", fs::perms(0777)); },
       refused + (built / "cli" / "corvanectl").string() + " can be changed by users other than root."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.path() / "home");
    fs::remove_all(folder.path() / "srv");
    for (const fs::path& place : {folder.path() / "home", folder.path() / "srv"}) {
      fs::create_directories(place);
      fs::permissions(place, fs::perms(0755));
    }
    fs::create_directories(c.tool.parent_path());
    for (fs::path above = c.tool.parent_path(); above != folder.path(); above = above.parent_path()) {
      fs::permissions(above, fs::perms(0755));
    }
    std::ofstream(c.tool) << "#!/bin/sh\n";
    fs::permissions(c.tool, fs::perms(0755));
    c.arrange();
    privileged->commands.clear();
    for (const bool writable : {true, false}) {
      CLIInstaller installer(privileged, c.tool, link, realBelow(folder.path()));
      installer.isWritable = [writable](const fs::path&) { return writable; };
      QSignalSpy errors(&installer, &CLIInstaller::lastErrorChanged);
      EXPECT_FALSE(installer.install());
      EXPECT_EQ(installer.lastError(), c.lastError);
      EXPECT_EQ(errors.count(), 1);
      EXPECT_EQ(status(installer), "notInstalled");
    }
    EXPECT_TRUE(privileged->commands.empty()) << "something ran with an administrator's rights";
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  }
}

TEST_F(CLIInstallerTest, TheApplicationsInstallerLinksThePackagedToolWhereverItRuns) {
  EXPECT_EQ(fs::path(CLIInstall::packagedToolPath), "/usr/lib/corvane/corvanectl");
  // An existing link to the packaged tool is this application's, whatever folder it runs from.
  CLIInstaller here(privileged, CLIInstall::packagedToolPath, link);
  fs::create_symlink(CLIInstall::packagedToolPath, link);
  here.refreshStatus();
  EXPECT_EQ(status(here), "installed");
  fs::remove(link);
  fs::create_symlink(tool, link);  // a copy's tool at another place is another application's
  here.refreshStatus();
  EXPECT_EQ(status(here), "stale(" + tool.string() + ")");
}

}  // namespace
}  // namespace corvane
