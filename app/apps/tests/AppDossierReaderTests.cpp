// The dossier read from real files: this machine's curl and its package, copies of it, and every
// origin under scratch apt and dpkg roots laid out as apt and dpkg lay out their own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "TempFolder.hpp"
#include "corvane/app/apps/AppDossier.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::md5Of;
using testing::readBytes;
using testing::sha256Of;
using testing::writeBytes;
using Origin = AppDossier::Origin;

std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(AppDossierReader, ThisMachinesCurlShowsItsPackage) {
  if (!fs::exists("/usr/bin/curl") || commandOutput("dpkg-query -W -f='${Status}' curl") != "install ok installed") {
    GTEST_SKIP() << "curl is not installed from its Debian package here.";
  }
  const std::string version = commandOutput("dpkg-query -W -f='${Version}' curl");
  const std::string maintainer = commandOutput("dpkg-query -W -f='${Maintainer}' curl");
  const AppDossierReader reader(AppDossierReader::Settings::fromEnvironment());
  const AppDossier dossier = reader.read("/usr/bin/curl");

  EXPECT_EQ(dossier.executablePath, fs::canonical("/usr/bin/curl").string());
  ASSERT_TRUE(dossier.package.has_value());
  EXPECT_EQ(*dossier.package, "curl " + version + " (" + commandOutput("dpkg --print-architecture") + ")");
  const auto [upstream, revision] = splitDebianVersion(version);
  EXPECT_EQ(dossier.version, upstream);
  EXPECT_EQ(dossier.build, revision);
  EXPECT_EQ(dossier.versionText(), upstream + " (" + *revision + ")");
  EXPECT_EQ(dossier.developer, maintainer.substr(0, maintainer.find(" <")));
  EXPECT_EQ(dossier.signingID, "deb.curl.curl");
  EXPECT_EQ(dossier.sha256, sha256Of("/usr/bin/curl"));
  EXPECT_EQ(dossier.executableSize, static_cast<std::int64_t>(fs::file_size("/usr/bin/curl")));
  EXPECT_TRUE(dossier.summary.has_value());
  EXPECT_TRUE(dossier.elf);
  EXPECT_FALSE(dossier.architectures.empty());
  // Debian builds its programs position-independent and with full RELRO.
  EXPECT_TRUE(dossier.pie);
  EXPECT_TRUE(dossier.fullRelro);
  if (::geteuid() == 0 &&
      !commandOutput("apt-cache policy curl | grep -E '^ \\*\\*\\*' -A1 | grep debian.org").empty()) {
    EXPECT_EQ(dossier.origin, Origin::distribution) << dossier.originLabel();
    ASSERT_TRUE(dossier.source.has_value());
    EXPECT_TRUE(dossier.source->starts_with("Debian, ")) << *dossier.source;
  }
}

TEST(AppDossierReader, CopyInATemporaryFolderHasNoPackageButTheSameBytes) {
  testing::TempFolder folder;
  const fs::path copy = folder.path() / "curl";
  fs::copy_file("/usr/bin/curl", copy);
  const AppDossierReader reader(AppDossierReader::Settings::fromEnvironment());
  const AppDossier original = reader.read("/usr/bin/curl");
  const AppDossier copied = reader.read(copy.string());

  EXPECT_EQ(copied.executablePath, copy.string());
  EXPECT_EQ(copied.package, std::nullopt);
  EXPECT_EQ(copied.version, std::nullopt);
  EXPECT_EQ(copied.signingID, std::nullopt);
  EXPECT_EQ(copied.sha256, original.sha256);
  EXPECT_EQ(copied.architectures, original.architectures);
  EXPECT_EQ(copied.pie, original.pie);
  EXPECT_EQ(copied.stackProtector, original.stackProtector);
  // Root's file in a sticky folder is nobody's to change; anyone else's copy is theirs.
  EXPECT_EQ(copied.origin, ::geteuid() == 0 ? Origin::unsignedProgram : Origin::userChangeable) << copied.originLabel();
}

TEST(AppDossierReader, MissingFileGivesOnlyItsPath) {
  const AppDossierReader reader(AppDossierReader::Settings::fromEnvironment());
  const AppDossier dossier = reader.read("/nonexistent/corvane-" + std::to_string(::getpid()));
  AppDossier expected;
  expected.executablePath = "/nonexistent/corvane-" + std::to_string(::getpid());
  EXPECT_EQ(dossier, expected);
}

// A machine in a folder: apt's sources and lists, dpkg's status and records, the identity list.
class ScratchMachine {
 public:
  ScratchMachine() {
    for (const char* dir :
         {"etc/apt/sources.list.d", "var/lib/apt/lists", "var/lib/dpkg/info", "etc/corvane/identities.d", "usr/bin",
          "opt/tools", "flatpak/app/org.example.Notes/current/active/files/bin", "snap/spotify/75/usr/bin", "doc"}) {
      fs::create_directories(root() / dir);
    }
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory()) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root().c_str(), 0755);
    architecture_ = commandOutput("dpkg --print-architecture");
  }

  const fs::path& root() const { return folder_.path(); }

  // One source: a signed one has an InRelease as apt keeps only after checking it; one taken on
  // trust has only a Release.
  void addSource(const std::string& host, const std::string& origin, bool signedRelease, bool trustedYes,
                 const std::vector<std::pair<std::string, std::string>>& packages) {
    std::ofstream(root() / "etc/apt/sources.list", std::ios::app)
        << "deb " << (trustedYes ? "[trusted=yes] " : "") << "http://" << host << "/repo stable main\n";
    const std::string stem = (root() / "var/lib/apt/lists" / (host + "_repo_dists_stable_")).string();
    std::ofstream(stem + (signedRelease ? "InRelease" : "Release"))
        << "Origin: " << origin << "\nLabel: " << origin << "\nSuite: stable\nCodename: stable\n"
        << "Architectures: " << architecture_ << "\nComponents: main\n";
    std::ofstream list(stem + "main_binary-" + architecture_ + "_Packages");
    for (const auto& [name, version] : packages) {
      list << "Package: " << name << "\nVersion: " << version << "\nArchitecture: " << architecture_
           << "\nMaintainer: Someone <someone@example.org>\nFilename: pool/" << name << ".deb\nSize: 100\n"
           << "Description: " << name << "\n\n";
    }
  }

  // A program `name` in usr/bin installed by `package`; the record names other bytes when `edited`.
  fs::path install(const std::string& package, const std::string& version, bool edited = false) {
    const fs::path file = root() / "usr/bin" / package;
    writeBytes(file, readBytes(testing::sleepProgram()) + package);
    ::chmod(file.c_str(), 0755);
    const std::string md5 = edited ? std::string(32, '0') : md5Of(file);
    std::ofstream(root() / "var/lib/dpkg/info" / (package + ".list")) << file.parent_path().string() << "\n"
                                                                      << file.string() << "\n";
    std::ofstream(root() / "var/lib/dpkg/info" / (package + ".md5sums"))
        << md5 << "  " << file.string().substr(1) << "\n";
    std::ofstream(root() / "var/lib/dpkg/status", std::ios::app)
        << "Package: " << package << "\nStatus: install ok installed\nArchitecture: " << architecture_
        << "\nVersion: " << version << "\nMaintainer: Pat Packager <pat@example.org>\nDescription: the " << package
        << " tool\n extended description\n\n";
    return file;
  }

  fs::path plainFile(const fs::path& relative) {
    const fs::path file = root() / relative;
    writeBytes(file, readBytes(testing::sleepProgram()) + relative.string());
    ::chmod(file.c_str(), 0755);
    return file;
  }

  void writeManifest(const std::string& json) {
    const fs::path path = root() / "etc/corvane/identities.d/local.json";
    writeBytes(path, json);
    ::chmod(path.c_str(), 0644);
  }

  AppDossierReader::Settings settings() const {
    AppDossierReader::Settings settings;
    settings.identity.manifestDirectory = root() / "etc/corvane/identities.d";
    settings.identity.dpkgInfoDirectory = root() / "var/lib/dpkg/info";
    settings.identity.expectedOwnerUID = 0;
    settings.dpkgDirectory = root() / "var/lib/dpkg";
    settings.aptRoot = root();
    settings.docDirectory = root() / "doc";
    settings.files.flatpakSystem = root() / "flatpak";
    settings.files.snapRoot = root() / "snap";
    // The machine's plain folders stand for the stores' own mounts.
    settings.files.storeFromMount = false;
    settings.snapdDirectory = root() / "snapd";
    settings.files.appArmorProfiles = root() / "apparmor-profiles";
    return settings;
  }

 private:
  testing::TempFolder folder_;
  std::string architecture_;
};

TEST(AppDossierReader, EveryOriginUnderScratchAptAndDpkgRoots) {
  if (::geteuid() != 0) GTEST_SKIP() << "The origins need files owned by root; run the tests as root.";
  ScratchMachine machine;
  machine.addSource("debian.example.test", "Debian", true, false, {{"debtool", "1.2-3"}});
  machine.addSource("vendor.example.test", "Vendor", true, false, {{"vendortool", "4.0-1"}});
  machine.addSource("onlytrust.example.test", "Trusting", false, true, {{"trusttool", "0.9-1"}});
  const fs::path debian = machine.install("debtool", "1.2-3");
  const fs::path vendor = machine.install("vendortool", "4.0-1");
  const fs::path trusted = machine.install("trusttool", "0.9-1");
  const fs::path local = machine.install("localtool", "2.0-1");
  const fs::path edited = machine.install("editedtool", "1.0-1", true);
  const fs::path named = machine.plainFile("opt/tools/named");
  const fs::path system = machine.plainFile("opt/tools/resolver");
  const fs::path pinned = machine.plainFile("opt/tools/pinned");
  const fs::path userOwned = machine.plainFile("opt/tools/mine");
  ASSERT_EQ(::chown(userOwned.c_str(), 65534, 65534), 0);
  const fs::path flatpak = machine.plainFile("flatpak/app/org.example.Notes/current/active/files/bin/notes");
  const fs::path snap = machine.plainFile("snap/spotify/75/usr/bin/spotify");
  const fs::path nothing = machine.plainFile("opt/tools/nothing");
  machine.writeManifest(R"([{"path": ")" + named.string() + R"(", "signingIdentifier": "org.example.named",
                             "teamIdentifier": "EXAMPLE123"},
                            {"path": ")" +
                        system.string() + R"(", "signingIdentifier": "org.example.resolver",
                             "system": true},
                            {"path": ")" +
                        pinned.string() + R"(", "signingIdentifier": "org.example.pinned",
                             "teamIdentifier": "EXAMPLE123", "sha256": ")" +
                        std::string(64, 'a') + R"("}])");

  const AppDossierReader reader(machine.settings());
  struct Case {
    fs::path file;
    Origin origin;
    std::string detail;
  } cases[] = {
      {debian, Origin::distribution, ""},
      {vendor, Origin::signedRepository, "Vendor"},
      {trusted, Origin::unsignedRepository, "Trusting"},
      {local, Origin::unlistedPackage, ""},
      {edited, Origin::invalid, "the file differs from what the package editedtool installed"},
      {named, Origin::namedInIdentityList, ""},
      {system, Origin::distribution, ""},
      {pinned, Origin::invalid, "the file differs from the digest this computer's identity list gives for it"},
      {userOwned, Origin::userChangeable, ""},
      {flatpak, Origin::storeProgram, "Flatpak"},
      {snap, Origin::storeProgram, "Snap"},
      {nothing, Origin::unsignedProgram, ""},
  };
  for (const Case& c : cases) {
    const AppDossier dossier = reader.read(c.file.string());
    EXPECT_EQ(dossier.origin, c.origin) << c.file << ": " << dossier.originLabel();
    EXPECT_EQ(dossier.originDetail, c.detail) << c.file;
  }

  const AppDossier fromVendor = reader.read(vendor.string());
  EXPECT_EQ(fromVendor.originLabel(), "Package from a signed repository: Vendor");
  EXPECT_EQ(fromVendor.version, "4.0");
  EXPECT_EQ(fromVendor.build, "1");
  EXPECT_EQ(fromVendor.developer, "Pat Packager");
  EXPECT_EQ(fromVendor.summary, "the vendortool tool");
  EXPECT_EQ(fromVendor.signingID, "deb.vendortool.vendortool");
  ASSERT_TRUE(fromVendor.source.has_value());
  EXPECT_EQ(*fromVendor.source, "Vendor, stable/main, vendor.example.test");
  EXPECT_TRUE(fromVendor.installedAt.has_value());

  // The edited file keeps its package's facts beside the verdict.
  const AppDossier changed = reader.read(edited.string());
  EXPECT_EQ(changed.package, "editedtool 1.0-1 (" + commandOutput("dpkg --print-architecture") + ")");
  EXPECT_EQ(changed.signingID, std::nullopt);
  EXPECT_EQ(changed.sha256, sha256Of(edited));
  EXPECT_EQ(changed.originLabel(),
            "Does not match its record: the file differs from what the package editedtool installed");

  EXPECT_EQ(reader.read(named.string()).teamID, "EXAMPLE123");
  EXPECT_EQ(reader.read(snap.string()).desktopEntryID, "spotify");
  EXPECT_EQ(reader.read(flatpak.string()).sandbox, "Flatpak sandbox");
}

TEST(AppDossierReader, AttributesPrivilegesAndEntry) {
  if (::geteuid() != 0) GTEST_SKIP() << "Setting file capabilities needs root; run the tests as root.";
  ScratchMachine machine;
  const fs::path tool = machine.plainFile("opt/tools/pinger");
  const std::string url = "https://downloads.example.org/pinger-1.0";
  if (::setxattr(tool.c_str(), "user.xdg.origin.url", url.data(), url.size(), 0) != 0) {
    GTEST_SKIP() << "This file system keeps no user attributes.";
  }
  // Revision 2 capabilities with cap_net_raw (13) and cap_net_admin (12) permitted.
  const unsigned char caps[20] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x30, 0x00, 0x00};
  ASSERT_EQ(::setxattr(tool.c_str(), "security.capability", caps, sizeof caps, 0), 0);
  ASSERT_EQ(::chmod(tool.c_str(), 04755), 0);
  std::ofstream(machine.root() / "apparmor-profiles") << "other (enforce)\n" << tool.string() << " (complain)\n";

  AppDossierReader::Settings settings = machine.settings();
  settings.entryFor = [&](const std::string& executable) -> std::optional<AppDossierEntry> {
    if (executable != tool.string()) return std::nullopt;
    return AppDossierEntry{"/usr/share/applications/pinger.desktop", "pinger", "Pinger", "Checks hosts", "Network"};
  };
  const AppDossier dossier = AppDossierReader(settings).read(tool.string());
  EXPECT_EQ(dossier.downloadedFrom, std::vector<std::string>{url});
  EXPECT_EQ(dossier.entitlements, (std::vector<std::string>{"cap_net_admin", "cap_net_raw", "set-uid root"}));
  EXPECT_EQ(dossier.sandbox, "AppArmor profile " + tool.string());
  EXPECT_EQ(dossier.desktopEntryPath, "/usr/share/applications/pinger.desktop");
  EXPECT_EQ(dossier.desktopEntryID, "pinger");
  EXPECT_EQ(dossier.name, "Pinger");
  EXPECT_EQ(dossier.summary, "Checks hosts");
  EXPECT_EQ(dossier.category, "Network");
}

TEST(AppDossierReader, RunningProgramWhoseFileWasReplacedSaysSo) {
  testing::TempFolder folder;
  const fs::path program = folder.path() / "sleeper";
  fs::copy_file(testing::sleepProgram(), program);
  ::chmod(program.c_str(), 0755);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(program.c_str(), "sleeper", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const AppDossierReader reader(AppDossierReader::Settings::fromEnvironment());
  // Until the child has exec'd, its exe is this test program.
  bool running = false;
  for (int i = 0; i < 2000 && !running; ++i) {
    std::error_code error;
    running = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == program;
    if (!running) ::usleep(1000);
  }
  ASSERT_TRUE(running);
  EXPECT_FALSE(reader.read(program.string(), child).replacedSinceStart);
  fs::remove(program);
  fs::copy_file(testing::sleepProgram(), program);
  EXPECT_TRUE(reader.read(program.string(), child).replacedSinceStart);

  // From the processes the log saw, newest first: one that runs another program (this test) is
  // passed over for the one still running the replaced file.
  const std::vector<std::int32_t> seen{::getpid(), child};
  EXPECT_TRUE(reader.read(program.string(), std::span<const std::int32_t>(seen)).replacedSinceStart);
  const std::vector<std::int32_t> others{::getpid(), 0};
  EXPECT_FALSE(reader.read(program.string(), std::span<const std::int32_t>(others)).replacedSinceStart)
      << "no process of the program is running: nothing to compare";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

// A Snap's and a Flatpak's version, publisher and summary come from their own records: the snap's
// meta/snap.yaml in the revision the file lies in and the publisher its store declaration names in
// snapd's assertions; the Flatpak's deployment metadata and its AppStream file.
TEST(AppDossierReader, StoreProgramsShowTheirVersionAndDeveloperFromTheirRecords) {
  ScratchMachine machine;
  const fs::path snap = machine.plainFile("snap/spotify/75/usr/bin/spotify");
  const auto write = [&](const fs::path& relative, const std::string& text) {
    fs::create_directories((machine.root() / relative).parent_path());
    writeBytes(machine.root() / relative, text);
  };
  write("snap/spotify/75/meta/snap.yaml",
        "name: spotify\nversion: '1.2.31.1205'\nsummary: Music for everyone # the store's line\n"
        "description: |\n  version: not this one\napps:\n  spotify:\n    command: spotify\n");
  // A newer revision made current since the program started: its version is not the running one's.
  write("snap/spotify/80/meta/snap.yaml", "name: spotify\nversion: 1.2.40\n");
  fs::create_directory_symlink("80", machine.root() / "snap/spotify/current");
  write("snapd/assertions/asserts-v0/snap-declaration/16/pOqVQ5j4ZqVbGfQ2oYrDVv8Kq2k8ZpAt/active",
        "type: snap-declaration\nauthority-id: canonical\nrevision: 3\nseries: 16\n"
        "snap-id: pOqVQ5j4ZqVbGfQ2oYrDVv8Kq2k8ZpAt\nsnap-name: spotify\npublisher-id: 2OaWIh1LDm6sbx\n"
        "sign-key-sha3-384: abc\n\nAcLBUgQAAQoABgUCW2BsqgAA\n");
  write("snapd/assertions/asserts-v0/snap-declaration/16/other/active",
        "type: snap-declaration\nsnap-name: spotify-qt\npublisher-id: someone-else\n\n");
  write("snapd/assertions/asserts-v0/account/2OaWIh1LDm6sbx/active",
        "type: account\nauthority-id: canonical\naccount-id: 2OaWIh1LDm6sbx\ndisplay-name: Spotify\n"
        "username: spotify\nvalidation: verified\n\nAcLBUgQAAQoABgUC\n");

  const fs::path flatpak = machine.plainFile("flatpak/app/org.example.Notes/current/active/files/bin/notes");
  write("flatpak/app/org.example.Notes/current/active/metadata",
        "[Application]\nname=org.example.Notes\nruntime=org.freedesktop.Platform/x86_64/23.08\n");
  write("flatpak/app/org.example.Notes/current/active/files/share/metainfo/org.example.Notes.metainfo.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>org.example.Notes</id>
  <name>Notes</name>
  <summary xml:lang="de">Notizen</summary>
  <summary>Take notes</summary>
  <developer_name xml:lang="de">Beispiel GmbH</developer_name>
  <developer_name>Example Co</developer_name>
  <releases>
    <release version="3.2" date="2026-11-02"/>
    <release version="3.1" date="2026-06-20"/>
  </releases>
</component>
)");

  const AppDossierReader reader(machine.settings());
  const AppDossier fromSnap = reader.read(snap.string());
  EXPECT_EQ(fromSnap.origin, Origin::storeProgram);
  EXPECT_EQ(fromSnap.version, "1.2.31.1205");
  EXPECT_EQ(fromSnap.build, "75");
  EXPECT_EQ(fromSnap.versionText(), "1.2.31.1205 (75)");
  EXPECT_EQ(fromSnap.developer, "Spotify");
  EXPECT_EQ(fromSnap.summary, "Music for everyone");

  const AppDossier fromFlatpak = reader.read(flatpak.string());
  EXPECT_EQ(fromFlatpak.origin, Origin::storeProgram);
  EXPECT_EQ(fromFlatpak.version, "3.2");
  EXPECT_EQ(fromFlatpak.developer, "Example Co");
  EXPECT_EQ(fromFlatpak.summary, "Take notes");

  // A deployment whose metadata names another application says nothing of this one.
  write("flatpak/app/org.example.Notes/current/active/metadata", "[Application]\nname=org.example.Other\n");
  EXPECT_EQ(reader.read(flatpak.string()).developer, std::nullopt);
  // Without the records: nothing made up.
  fs::remove_all(machine.root() / "snapd");
  fs::remove(machine.root() / "snap/spotify/75/meta/snap.yaml");
  const AppDossier bare = reader.read(snap.string());
  EXPECT_EQ(bare.developer, std::nullopt);
  EXPECT_EQ(bare.version, std::nullopt) << "the current revision's version is not the running file's";
  EXPECT_EQ(bare.build, "75");
}

// A Flatpak's process names its program inside its sandbox (/app/...): the dossier reads the file
// where the installation keeps it, which the sandbox's .flatpak-info points to and the kernel shows
// the process running. The child here sets up such a sandbox: its own mount namespace whose root
// holds the system's /usr, the deployment's files at /app and the .flatpak-info.
TEST(AppDossierReader, AFlatpaksSandboxedProcessIsReadFromItsInstallation) {
  if (::geteuid() != 0) GTEST_SKIP() << "A sandbox's mount namespace needs root; run the tests as root.";
  ScratchMachine machine;
  const fs::path deployment = machine.root() / "flatpak/app/org.example.Notes/x86_64/stable/0a1b2c";
  fs::create_directories(deployment / "files/bin");
  fs::create_directories(machine.root() / "flatpak/app/org.example.Notes/x86_64/stable/ffff/files/bin");
  const fs::path program = machine.plainFile("flatpak/app/org.example.Notes/x86_64/stable/0a1b2c/files/bin/notes");
  writeBytes(deployment / "metadata", "[Application]\nname=org.example.Notes\n");
  fs::create_directories(deployment / "files/share/metainfo");
  writeBytes(deployment / "files/share/metainfo/org.example.Notes.metainfo.xml",
             "<component><id>org.example.Notes</id><developer_name>Example Co</developer_name>"
             "<releases><release version=\"3.2\"/></releases></component>");
  const fs::path sandbox = machine.root() / "sandbox";
  for (const char* folder : {"usr", "app", "proc", "old", "tmp"}) fs::create_directories(sandbox / folder);
  for (const char* link : {"bin", "lib", "lib64"}) fs::create_symlink(std::string("usr/") + link, sandbox / link);
  writeBytes(sandbox / ".flatpak-info",
             "[Application]\nname=org.example.Notes\n\n[Instance]\napp-path=" + (deployment / "files").string() + "\n");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto bind = [](const fs::path& from, const fs::path& to) {
      return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        !bind(sandbox, sandbox) || !bind("/usr", sandbox / "usr") || !bind(deployment / "files", sandbox / "app") ||
        ::chdir(sandbox.c_str()) != 0 || ::syscall(SYS_pivot_root, ".", "old") != 0 || ::chdir("/") != 0 ||
        ::umount2("/old", MNT_DETACH) != 0) {
      ::_exit(126);
    }
    ::execl("/app/bin/notes", "notes", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  bool sandboxed = false;
  for (int i = 0; i < 2000 && !sandboxed; ++i) {
    std::error_code error;
    sandboxed = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == "/app/bin/notes";
    if (!sandboxed) ::usleep(1000);
  }
  if (!sandboxed) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    GTEST_SKIP() << "The sandbox could not be set up here (the child ended with " << WEXITSTATUS(status) << ").";
  }

  const AppDossierReader reader(machine.settings());
  const std::vector<std::int32_t> seen{child};
  const AppDossier dossier = reader.read("/app/bin/notes", std::span<const std::int32_t>(seen));
  EXPECT_EQ(dossier.executablePath, fs::canonical(program).string());
  EXPECT_EQ(dossier.origin, Origin::storeProgram);
  EXPECT_EQ(dossier.version, "3.2");
  EXPECT_EQ(dossier.developer, "Example Co");
  EXPECT_EQ(dossier.sha256, sha256Of(program));
  EXPECT_FALSE(dossier.replacedSinceStart);

  // A .flatpak-info that points outside the installation's folder of its application is not
  // followed, and neither is one naming a file the process does not run.
  writeBytes(sandbox / ".flatpak-info", "[Application]\nname=org.example.Notes\n\n[Instance]\napp-path=" +
                                            (machine.root() / "opt").string() + "\n");
  EXPECT_EQ(reader.read("/app/bin/notes", std::span<const std::int32_t>(seen)).executablePath, "/app/bin/notes");
  const fs::path other = machine.plainFile("flatpak/app/org.example.Notes/x86_64/stable/ffff/files/bin/notes");
  writeBytes(sandbox / ".flatpak-info", "[Application]\nname=org.example.Notes\n\n[Instance]\napp-path=" +
                                            other.parent_path().parent_path().string() + "\n");
  EXPECT_EQ(reader.read("/app/bin/notes", std::span<const std::int32_t>(seen)).executablePath, "/app/bin/notes");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(AppDossierWords, VersionsAndCategories) {
  struct VersionCase {
    std::string version;
    std::string upstream;
    std::optional<std::string> revision;
  } versions[] = {
      {"7.88.1-10+deb12u5", "7.88.1", "10+deb12u5"},
      {"1:2.38.1-5", "1:2.38.1", "5"},
      {"115.12.0esr-1~deb12u1", "115.12.0esr", "1~deb12u1"},
      {"2.0", "2.0", std::nullopt},
      {"1.0-", "1.0-", std::nullopt},
  };
  for (const VersionCase& c : versions) {
    EXPECT_EQ(splitDebianVersion(c.version), std::make_pair(c.upstream, c.revision)) << c.version;
  }
  const auto withVersion = [](std::optional<std::string> version, std::optional<std::string> build) {
    AppDossier dossier;
    dossier.version = std::move(version);
    dossier.build = std::move(build);
    return dossier.versionText();
  };
  EXPECT_EQ(withVersion("2.3.1", "231"), "2.3.1 (231)");
  EXPECT_EQ(withVersion("1.0", "1.0"), "1.0");
  EXPECT_EQ(withVersion(std::nullopt, "42"), "42");
  EXPECT_EQ(withVersion(std::nullopt, std::nullopt), std::nullopt);

  EXPECT_EQ(categoryName("public.app-category.social-networking"), "Social Networking");
  EXPECT_EQ(categoryName("developer-tools"), "Developer Tools");
  EXPECT_EQ(categoryName("AudioVideo"), "Audio & Video");
  EXPECT_EQ(categoryName("Utility"), "Utilities");
  EXPECT_EQ(categoryName("--"), "");
}

}  // namespace
}  // namespace corvane
