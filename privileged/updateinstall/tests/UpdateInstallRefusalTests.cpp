// The install program's refusals of who asks and of what it is asked to install: only root or the
// computer's owner, and only a version later than the installed one, whatever is signed.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <tuple>

#include "Eventually.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/updateinstall/UpdateInstall.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TestSigningKey;

const std::string url = "https://updates.example.org/corvane.deb";
constexpr uid_t owner = 3999001;

class UpdateInstallRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRoot("the install program checks and copies as root")) GTEST_SKIP() << *why;
    key.writePublicKey(folder / "key.pem");
    fs::create_directories(folder / "system");
    ::chmod((folder / "system").c_str(), 0700);
    fs::create_directories(folder / "etc");
    std::ofstream(folder / "etc" / "filter.json") << R"({"ownerUID": )" << owner << "}";
    ::chmod((folder / "etc" / "filter.json").c_str(), 0644);
    std::ofstream(folder / "apt-get") << "#!/bin/sh\necho \"$@\" > \"" << aptArgs().string() << "\"\n";
    ::chmod((folder / "apt-get").c_str(), 0755);
    testing::writeDpkgRecords(folder / "dpkg", "2.0");
    settings.keyFile = folder / "key.pem";
    settings.stagingFolder = folder / "system" / "update";
    settings.aptGet = folder / "apt-get";
    settings.dpkgAdminDirectory = folder / "dpkg";
    settings.etcDirectory = folder / "etc";
    settings.caller = 0;
  }

  fs::path aptArgs() const { return folder / "apt-args"; }

  // A signed package of `version`, as the feed would offer it.
  UpdateInstallRequest offered(const std::string& version) {
    const fs::path deb = testing::buildTestPackage(folder.path(), "corvane", version);
    return {deb, key.signedItem(testing::itemFor(deb, version, url))};
  }

  // Installs `request`; what it said, and whether apt-get ran (its record removed again).
  std::pair<UpdateInstallOutcome, bool> install(const UpdateInstallRequest& request) {
    const UpdateInstallOutcome outcome = installUpdate(request, settings);
    const bool ran = fs::exists(aptArgs());
    fs::remove(aptArgs());
    return {outcome, ran};
  }

  corvane::testing::TempFolder folder;
  TestSigningKey key;
  UpdateInstallSettings settings;
};

TEST_F(UpdateInstallRefusalTest, InstallsOnlyAVersionLaterThanTheInstalledOne) {
  struct Case {
    const char* offered;
    bool installs;
  };
  // dpkg's order: a tilde sorts before the release, an epoch outranks every version without one.
  const Case cases[] = {
      {"2.0", false},  {"1.9", false},   {"2.0~rc1", false}, {"1.10", false},
      {"2.0.1", true}, {"2.0+b1", true}, {"10.0", true},     {"1:1.0", true},
  };
  for (const Case& c : cases) {
    const auto [outcome, ran] = install(offered(c.offered));
    if (c.installs) {
      EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << c.offered << ": " << outcome.message;
      EXPECT_TRUE(ran) << c.offered;
    } else {
      EXPECT_EQ(outcome.status, UpdateInstallStatus::refused) << c.offered;
      EXPECT_EQ(outcome.message, "The update's version " + std::string(c.offered) +
                                     " is not newer than the installed version 2.0, so nothing was installed.");
      EXPECT_FALSE(ran) << c.offered << ": apt-get must not run";
    }
  }
}

// An update replaces an installed Corvane: where none is installed it installs nothing, and says
// so apart from records it cannot read.
TEST_F(UpdateInstallRefusalTest, WithoutAnInstalledVersionNothingInstalls) {
  const std::string notInstalled =
      "Corvane is not installed as a package on this computer, so there is nothing to update. Nothing was installed.";
  const std::string unreadable = "The installed version of Corvane could not be read, so nothing was installed.";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> records;
    const std::string& says;
  };
  const Case cases[] = {
      {"no record of Corvane", [](const fs::path& admin) { testing::writeDpkgRecords(admin, ""); }, notInstalled},
      {"removed, its configuration kept",
       [](const fs::path& admin) { testing::writeDpkgRecords(admin, "2.0", "deinstall ok config-files"); },
       notInstalled},
      {"purged", [](const fs::path& admin) { testing::writeDpkgRecords(admin, "2.0", "purge ok not-installed"); },
       notInstalled},
      {"no status file", [](const fs::path& admin) { fs::remove(admin / "status"); }, unreadable},
      {"a status file dpkg cannot parse",
       [](const fs::path& admin) { std::ofstream(admin / "status") << "not a record\n\n"; }, unreadable},
  };
  const UpdateInstallRequest request = offered("3.0");
  for (const Case& c : cases) {
    fs::remove_all(folder / "dpkg");
    testing::writeDpkgRecords(folder / "dpkg", "2.0");
    c.records(folder / "dpkg");
    const auto [outcome, ran] = install(request);
    EXPECT_EQ(outcome.status, UpdateInstallStatus::refused) << c.name;
    EXPECT_EQ(outcome.message, c.says) << c.name;
    EXPECT_FALSE(ran) << c.name << ": apt-get must not run";
  }
}

TEST_F(UpdateInstallRefusalTest, InstallsOnlyForRootOrTheOwner) {
  const UpdateInstallRequest request = offered("3.0");
  struct Case {
    const char* name;
    std::optional<uid_t> caller;
    bool ownerFile;
    const char* says;  // nullptr: installed
  };
  const Case cases[] = {
      {"root", 0, true, nullptr},
      {"the owner", owner, true, nullptr},
      {"another user", owner + 1, true, "Only the owner of Corvane on this computer can install its updates"},
      {"root without an owner", 0, false, nullptr},
      {"a user without an owner", owner, false, "Corvane has no owner on this computer yet"},
      {"an unnamed caller", std::nullopt, true, "Who asked for the update could not be told"},
  };
  // The download is the caller's own file, in a folder the caller can reach.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
  fs::create_directories(folder / "downloads");
  const UpdateInstallRequest downloaded{folder / "downloads" / "corvane.deb", request.item};
  fs::copy_file(request.package, downloaded.package);
  for (const Case& c : cases) {
    if (!c.ownerFile) fs::remove(folder / "etc" / "filter.json");
    settings.caller = c.caller;
    ASSERT_EQ(::chown(downloaded.package.c_str(), c.caller.value_or(0), 0), 0);
    const auto [outcome, ran] = install(downloaded);
    if (!c.says) {
      EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << c.name << ": " << outcome.message;
      EXPECT_TRUE(ran) << c.name;
    } else {
      EXPECT_EQ(outcome.status, UpdateInstallStatus::refused) << c.name;
      EXPECT_TRUE(outcome.message.starts_with(c.says)) << c.name << ": " << outcome.message;
      EXPECT_FALSE(ran) << c.name << ": apt-get must not run";
    }
  }
}

// Root opens the download only as the caller could: a path to a file the caller may not read, or
// one that is not the caller's own, installs nothing and is told apart from no missing file.
TEST_F(UpdateInstallRefusalTest, TheDownloadIsReadWithTheCallersRightsAndSaysNothingOfRootsFiles) {
  const UpdateInstallRequest request = offered("3.0");
  ASSERT_EQ(::chmod(folder.path().c_str(), 0711), 0);
  for (const char* made : {"private", "shared", "downloads"}) fs::create_directories(folder / made);
  ::chmod((folder / "private").c_str(), 0700);
  ::chmod((folder / "shared").c_str(), 0755);
  const auto placed = [&](const fs::path& where, uid_t owner, mode_t mode) {
    fs::copy_file(request.package, where, fs::copy_options::overwrite_existing);
    EXPECT_EQ(::chown(where.c_str(), owner, 0), 0);
    EXPECT_EQ(::chmod(where.c_str(), mode), 0);
    return where;
  };
  struct Case {
    const char* name;
    fs::path package;
  };
  const Case refusedCases[] = {
      {"root's file in root's own folder", placed(folder / "private" / "corvane.deb", 0, 0600)},
      {"the owner's file in root's own folder", placed(folder / "private" / "owners.deb", owner, 0644)},
      {"root's file that anyone may read", placed(folder / "shared" / "corvane.deb", 0, 0644)},
      {"root's file only root may read", placed(folder / "shared" / "secret.deb", 0, 0600)},
      {"no file at all", folder / "shared" / "missing.deb"},
      {"a folder", folder / "shared"},
  };
  settings.caller = owner;
  std::optional<std::string> said;
  for (const Case& c : refusedCases) {
    SCOPED_TRACE(c.name);
    const auto [outcome, ran] = install({c.package, request.item});
    EXPECT_EQ(outcome.status, UpdateInstallStatus::refused) << outcome.message;
    EXPECT_FALSE(ran) << "apt-get must not run";
    if (!said) said = outcome.message;
    EXPECT_EQ(outcome.message, *said) << "every refusal says the same";
  }
  EXPECT_TRUE(fs::is_empty(folder / "system" / "update")) << "nothing was copied";

  const fs::path own = placed(folder / "downloads" / "corvane.deb", owner, 0600);
  const auto [outcome, ran] = install({own, request.item});
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  EXPECT_TRUE(ran);
}

// The staging folder and every folder made above it are root's alone, whatever the caller's
// umask; a folder on the way that others could write to installs nothing.
TEST_F(UpdateInstallRefusalTest, TheStagingFoldersAreMadeRootsAloneAndAnOpenOneOnTheWayIsRefused) {
  const UpdateInstallRequest request = offered("3.0");
  settings.stagingFolder = folder / "var" / "lib" / "corvane" / "update";
  const mode_t was = ::umask(0);
  const auto [outcome, ran] = install(request);
  ::umask(was);
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  EXPECT_TRUE(ran);
  for (const fs::path& made :
       {folder / "var", folder / "var" / "lib", folder / "var" / "lib" / "corvane", settings.stagingFolder}) {
    struct ::stat info {};
    ASSERT_EQ(::lstat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    EXPECT_EQ(info.st_uid, 0u) << made;
  }

  // Anyone could rename the folder under root's feet: refused before anything is copied there.
  ASSERT_EQ(::chmod((folder / "var" / "lib").c_str(), 0777), 0);
  const auto [open, openRan] = install(request);
  EXPECT_EQ(open.status, UpdateInstallStatus::refused);
  EXPECT_EQ(open.message,
            "The folder for the update is not one only the administrator can change, so nothing was installed.");
  EXPECT_FALSE(openRan);
  EXPECT_TRUE(fs::is_empty(settings.stagingFolder));
}

// The "0::" line of this process's /proc/self/cgroup.
std::string ownCgroupLine() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("0::")) return line;
  }
  return "";
}

// apt-get runs in the unit whose connections alone pass the update lock: systemd-run's transient
// unit where systemd runs the machine, else a cgroup of that name the program makes and leaves.
TEST_F(UpdateInstallRefusalTest, AptGetRunsInTheUpdatesInstallUnit) {
  const UpdateInstallRequest request = offered("3.0");
  fs::create_directories(folder / "systemd");
  std::ofstream(folder / "systemd-run") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (folder / "unit-words").string()
                                        << "'\n";
  ::chmod((folder / "systemd-run").c_str(), 0755);
  settings.systemdRunning = folder / "systemd";
  settings.systemdRun = folder / "systemd-run";
  auto [outcome, ran] = install(request);
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  EXPECT_FALSE(ran) << "apt-get runs only inside the unit";
  std::vector<std::string> words;
  std::ifstream recorded(folder / "unit-words");
  for (std::string word; std::getline(recorded, word);) words.push_back(word);
  ASSERT_EQ(words.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 11),
            (std::vector<std::string>{"--unit=quillot.corvane.update-install.service", "--quiet", "--wait", "--pipe",
                                      "--collect", "--service-type=exec", "--setenv=DEBIAN_FRONTEND=noninteractive",
                                      "--", settings.aptGet.string(), "install", "--yes"}));
  EXPECT_TRUE(words[11].starts_with((settings.stagingFolder / "corvane-").string())) << words[11];

  // Without systemd, in a cgroup of the unit's name at the hierarchy's root, and out again after.
  settings.systemdRunning = folder / "no-systemd";
  const fs::path hierarchy = folder / "cgroup";
  fs::create_directories(hierarchy);
  if (::mount("none", hierarchy.c_str(), "cgroup2", 0, nullptr) != 0) {
    GTEST_SKIP() << "this kernel or container does not mount a cgroup v2 hierarchy";
  }
  settings.cgroupRoots = {folder / "no-hierarchy", hierarchy};
  std::ofstream(folder / "apt-in-cgroup")
      << "#!/bin/sh\ngrep '^0::' /proc/self/cgroup > '" << (folder / "apt-cgroup").string() << "'\n";
  ::chmod((folder / "apt-in-cgroup").c_str(), 0755);
  settings.aptGet = folder / "apt-in-cgroup";
  const std::string before = ownCgroupLine();
  std::tie(outcome, ran) = install(request);
  EXPECT_EQ(outcome.status, UpdateInstallStatus::installed) << outcome.message;
  std::ifstream cgroupOfApt(folder / "apt-cgroup");
  std::string line;
  std::getline(cgroupOfApt, line);
  EXPECT_EQ(line, "0::/quillot.corvane.update-install.service");
  EXPECT_EQ(ownCgroupLine(), before) << "the program went back where it was";
  // The hierarchy is the machine's one: a whole-program update test running beside this one may
  // hold the same unit's cgroup for a moment, and removes it when its install ends.
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists(hierarchy / "quillot.corvane.update-install.service"); },
                                  std::chrono::milliseconds(50), std::chrono::seconds(30)))
      << "and removed the unit's cgroup";
  ::umount2(hierarchy.c_str(), MNT_DETACH);
}

// The program takes its caller from PKEXEC_UID, which pkexec sets, and then only the installed
// places: a user pkexec names who owns nothing here installs nothing, whatever else it sets.
TEST_F(UpdateInstallRefusalTest, TheProgramRefusesACallerPkexecNamesWhoIsNotTheOwner) {
  const UpdateInstallRequest request = offered("3.0");
  SubprocessOptions options;
  options.environment = {"PKEXEC_UID=" + std::to_string(owner + 7),
                         "CORVANE_UPDATE_KEY_FILE=" + (folder / "key.pem").string(),
                         "CORVANE_SYSTEM_DIR=" + (folder / "system").string(),
                         "CORVANE_UPDATE_APT_GET=" + (folder / "apt-get").string(),
                         "CORVANE_UPDATE_DPKG_ADMINDIR=" + (folder / "dpkg").string(),
                         "CORVANE_ETC_DIR=" + (folder / "etc").string()};
  auto ran = Subprocess::run(CORVANE_UPDATE_INSTALL_EXECUTABLE, installArguments(request), options);
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(ran->exitStatus, static_cast<int>(UpdateInstallStatus::refused));
  // "no owner" here, or "only the owner" on a computer with Corvane installed.
  EXPECT_NE(ran->errorOutput.find("owner"), std::string::npos) << ran->errorOutput;
  EXPECT_EQ(ran->errorOutput.find("signing key"), std::string::npos) << "refused before the key is read";
  EXPECT_FALSE(fs::exists(aptArgs()));
}

}  // namespace
}  // namespace corvane
