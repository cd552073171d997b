// The command-line tool's link in the test's own folders, with a recording privileged runner
// that, where a test lets it, carries out the commands itself as an administrator would.

#include "corvane/app/modules/CLIInstaller.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <optional>

#include "TempFolder.hpp"
#include "corvane/platform/Subprocess.hpp"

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
    if (!result || !result->succeeded()) return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "failed"});
    return {};
  }
  std::vector<Command> commands;
  std::optional<PrivilegedCommandError> failure;
  bool carryOut = true;
};

struct CLIInstallerTest : ::testing::Test {
  CLIInstallerTest() {
    fs::create_directories(bundle);
    fs::create_directories(link.parent_path());
    std::ofstream(tool) << "#!/bin/sh\n";
    fs::permissions(tool, fs::perms(0755));
  }
  std::unique_ptr<CLIInstaller> make() { return std::make_unique<CLIInstaller>(bundle.string(), privileged, link); }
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
      {"this tool by another path, ending like a copy", [&] { fs::create_symlink(folder.path() / "x" / ".." / "usr" / "lib" / "corvane" / "corvanectl", link); },
       "stale(" + (folder.path() / "x" / ".." / "usr" / "lib" / "corvane" / "corvanectl").string() + ")"},
      {"this tool through a linked folder", [&] { fs::create_symlink(folder.path() / "via" / "corvane" / "corvanectl", link); }, "foreign"},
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
      {"failed with a message", {PrivilegedCommandError::Kind::failed, "Error executing command as another user: Not authorized"},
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
  EXPECT_EQ(privileged->commands,
            (std::vector<Command>{{"/bin/rm", "-f", "--", link.string()},
                                  {"/bin/ln", "-sfn", "--", tool.string(), link.string()},
                                  {"/bin/rm", "-f", "--", link.string()}}));
  EXPECT_EQ(status(*installer), "notInstalled");
}

}  // namespace
}  // namespace corvane
