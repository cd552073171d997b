// Our updater against a loopback server: the feed and its signature, the fallback host, the
// download hashed as it streams into a private folder, the package manager's stand-down and the
// install program's fixed argument vector.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "TempFolder.hpp"
#include "TestAuthority.hpp"
#include "TestPackage.hpp"
#include "UpdateKeys.hpp"
#include "corvane/app/updates/SignedFeedUpdater.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackHttpServer;
using testing::TestSigningKey;

class RecordingPrivilegedCommand : public PrivilegedCommand {
 public:
  std::vector<std::vector<std::string>> commands;
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    commands.push_back(command);
    return {};
  }
};

class SignedFeedUpdaterTest : public ::testing::Test {
 protected:
  SignedFeedUpdaterTest() {
    key.writePublicKey(folder / "key.pem");
    deb = testing::buildTestPackage(folder.path(), "corvane", "2.0");
    std::ifstream in(deb, std::ios::binary);
    debBytes.assign(std::istreambuf_iterator<char>(in), {});
    item = key.signedItem(testing::itemFor(deb, "2.0", server.url("/pool/corvane_2.0_all.deb")));
    server.set("/pool/corvane_2.0_all.deb", {debBytes});
  }

  UpdaterSettings settings() {
    UpdaterSettings s;
    s.feedURLs = {server.url("/corvane/appcast.json")};
    s.keyFile = folder / "key.pem";
    s.keyOwner = ::geteuid();
    s.downloadFolder = folder / "cache" / "updates";
    s.allowPlainHttp = true;
    s.installedVersion = "1.9";
    s.aptRoot = folder / "apt";
    s.connectTimeoutSeconds = 5;
    return s;
  }
  void serveFeed(const std::string& path, const std::vector<UpdateItem>& items, const TestSigningKey& signer) {
    const std::string feed = testing::feedText(items);
    server.set(path, {feed});
    server.set(path + ".sig", {signer.sign(feed) + "\n"});
  }

  corvane::testing::TempFolder folder;
  LoopbackHttpServer server;
  TestSigningKey key;
  fs::path deb;
  std::string debBytes;
  UpdateItem item;
};

TEST_F(SignedFeedUpdaterTest, OffersTheNewestSignedUpdateAndNothingWhenUpToDate) {
  const UpdateItem older = key.signedItem({"1.9.1", item.url, item.length, item.sha256, ""});
  serveFeed("/corvane/appcast.json", {older, item}, key);
  SignedFeedUpdater updater(settings(), nullptr);
  const auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ(**offer, item);

  UpdaterSettings current = settings();
  current.installedVersion = "2.0";
  const auto none = SignedFeedUpdater(current, nullptr).check();
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());
}

TEST_F(SignedFeedUpdaterTest, TriesTheFallbackHostWhenThePrimaryDoesNotAnswer) {
  serveFeed("/fallback/appcast.json", {item}, key);
  UpdaterSettings s = settings();
  s.feedURLs = {server.url("/missing/appcast.json"), server.url("/fallback/appcast.json")};
  const auto offer = SignedFeedUpdater(s, nullptr).check();
  ASSERT_TRUE(offer) << offer.error();
  EXPECT_TRUE(offer->has_value());
  EXPECT_EQ(server.requests("/missing/appcast.json"), 1);
}

TEST_F(SignedFeedUpdaterTest, AFeedNotSignedByOurKeyIsRefusedAndNothingIsDownloaded) {
  const TestSigningKey stranger;
  serveFeed("/corvane/appcast.json", {stranger.signedItem(item)}, stranger);
  const auto offer = SignedFeedUpdater(settings(), nullptr).check();
  ASSERT_FALSE(offer);
  EXPECT_NE(offer.error().find("signature does not match"), std::string::npos) << offer.error();
  EXPECT_EQ(server.requests("/pool/corvane_2.0_all.deb"), 0);
}

TEST_F(SignedFeedUpdaterTest, DownloadsIntoAPrivateFolderReportingProgress) {
  SignedFeedUpdater updater(settings(), nullptr);
  std::uint64_t lastReceived = 0;
  int reports = 0;
  const auto file = updater.download(item, [&](std::uint64_t received, std::uint64_t expected) {
    EXPECT_EQ(expected, item.length);
    EXPECT_GE(received, lastReceived);
    lastReceived = received;
    ++reports;
    return true;
  });
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(lastReceived, item.length);
  EXPECT_GT(reports, 0);
  EXPECT_EQ(hashFile(*file, item.length)->sha256, item.sha256);
  struct ::stat info {};
  ASSERT_EQ(::stat(settings().downloadFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SignedFeedUpdaterTest, RefusedDownloadsLeaveNoFile) {
  std::string flipped = debBytes;
  flipped.back() = static_cast<char>(flipped.back() ^ 1);
  server.set("/pool/short.deb", {debBytes.substr(0, debBytes.size() - 50), 200, 50});
  server.set("/pool/long.deb", {debBytes + "trailing"});
  server.set("/pool/flipped.deb", {flipped});
  const fs::path other = testing::buildTestPackage(folder.path(), "thunderbird-helper", "2.0");
  std::ifstream in(other, std::ios::binary);
  server.set("/pool/other.deb", {std::string(std::istreambuf_iterator<char>(in), {})});
  auto at = [&](const std::string& path) {
    UpdateItem moved = item;
    moved.url = server.url(path);
    return key.signedItem(moved);
  };
  UpdateItem unsignedItem = item;
  unsignedItem.signature = TestSigningKey().sign(itemStatement(item));

  struct Case {
    const char* name;
    UpdateItem item;
    const char* says;
  };
  const Case cases[] = {
      {"cut short", at("/pool/short.deb"), "cut short"},
      {"more than signed", at("/pool/long.deb"), "larger than"},
      {"digest mismatch", at("/pool/flipped.deb"), "digest does not match"},
      {"another package", key.signedItem(testing::itemFor(other, "2.0", server.url("/pool/other.deb"))), "not Corvane"},
      {"bad package signature", unsignedItem, "not signed"},
      {"not found", at("/pool/none.deb"), "status 404"},
  };
  SignedFeedUpdater updater(settings(), nullptr);
  for (const Case& c : cases) {
    const auto file = updater.download(c.item, {});
    ASSERT_FALSE(file) << c.name;
    EXPECT_NE(file.error().find(c.says), std::string::npos) << c.name << ": " << file.error();
    if (fs::exists(settings().downloadFolder)) {
      EXPECT_TRUE(fs::is_empty(settings().downloadFolder)) << c.name;
    }
  }
}

TEST_F(SignedFeedUpdaterTest, ACancelledDownloadStopsAndLeavesNoFile) {
  SignedFeedUpdater updater(settings(), nullptr);
  const auto file = updater.download(item, [](std::uint64_t, std::uint64_t) { return false; });
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("cancelled"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(settings().downloadFolder));
}

TEST_F(SignedFeedUpdaterTest, RefusesADownloadFolderOthersCanEnter) {
  fs::create_directories(settings().downloadFolder);
  ::chmod(settings().downloadFolder.c_str(), 0755);
  const auto file = SignedFeedUpdater(settings(), nullptr).download(item, {});
  ASSERT_FALSE(file);
  EXPECT_NE(file.error().find("reached by others"), std::string::npos);
  EXPECT_EQ(server.requests("/pool/corvane_2.0_all.deb"), 0);
}

TEST_F(SignedFeedUpdaterTest, StandsDownWhenAnAptSourceOffersOurPackage) {
  const fs::path apt = folder / "apt";
  for (const char* sub : {"etc/apt/sources.list.d", "etc/apt/apt.conf.d", "etc/apt/preferences.d", "var/lib/apt/lists",
                          "var/lib/dpkg", "var/cache/apt"}) {
    fs::create_directories(apt / sub);
  }
  std::ofstream(apt / "var/lib/dpkg/status");
  SignedFeedUpdater updater(settings(), nullptr);
  EXPECT_EQ(updater.packageManagerSource(), std::nullopt);

  std::ofstream(apt / "etc/apt/sources.list") << "deb [trusted=yes] http://updates.example.org/debian stable main\n";
  const fs::path lists = apt / "var/lib/apt/lists";
  std::ofstream(lists / "updates.example.org_debian_dists_stable_Release")
      << "Origin: Quillot\nLabel: Quillot\nSuite: stable\nCodename: stable\nComponents: main\nArchitectures: amd64\n";
  std::ofstream(lists / "updates.example.org_debian_dists_stable_main_binary-amd64_Packages")
      << "Package: curl\nVersion: 7.88\nArchitecture: amd64\nMaintainer: x <x@example.org>\nFilename: c.deb\nSize: 1\n"
         "Description: d\n\n";
  EXPECT_EQ(updater.packageManagerSource(), std::nullopt) << "a source without our package";
  std::ofstream(lists / "updates.example.org_debian_dists_stable_main_binary-amd64_Packages", std::ios::app)
      << "Package: corvane\nVersion: 2.0\nArchitecture: amd64\nMaintainer: x <x@example.org>\nFilename: c.deb\n"
         "Size: 1\nDescription: d\n\n";
  // apt's records are read again once their folder changes.
  fs::last_write_time(lists, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(updater.packageManagerSource(), "Quillot");
}

using testing::TestAuthority;

TEST_F(SignedFeedUpdaterTest, OverHttpsTheServerMustProveItselfToTheGivenAuthority) {
  const TestAuthority authority(folder.path());
  LoopbackHttpServer secure(authority.leaf.string(), authority.key.string());
  UpdateItem offeredItem = item;
  offeredItem.url = secure.url("/pool/corvane_2.0_all.deb");
  offeredItem = key.signedItem(offeredItem);
  const std::string feed = testing::feedText({offeredItem});
  secure.set("/corvane/appcast.json", {feed});
  secure.set("/corvane/appcast.json.sig", {key.sign(feed)});
  secure.set("/pool/corvane_2.0_all.deb", {debBytes});

  UpdaterSettings s = settings();
  s.allowPlainHttp = false;
  s.feedURLs = {secure.url("/corvane/appcast.json")};
  s.caFile = authority.ca;
  SignedFeedUpdater updater(s, nullptr);
  const auto offer = updater.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  const auto file = updater.download(**offer, {});
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(hashFile(*file, offeredItem.length)->sha256, offeredItem.sha256);

  fs::create_directories(folder / "other");
  const TestAuthority other(folder / "other");
  UpdaterSettings untrusted = s;
  untrusted.caFile = other.ca;  // another authority, which never signed the server's certificate
  const auto refused = SignedFeedUpdater(untrusted, nullptr).check();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("could not be verified"), std::string::npos) << refused.error();

  UpdaterSettings plain = s;
  plain.feedURLs = {server.url("/corvane/appcast.json")};
  serveFeed("/corvane/appcast.json", {item}, key);
  const auto insecure = SignedFeedUpdater(plain, nullptr).check();
  ASSERT_FALSE(insecure);
  EXPECT_NE(insecure.error().find("secure"), std::string::npos) << insecure.error();
}

TEST_F(SignedFeedUpdaterTest, InstallRunsTheInstallProgramWithItsFixedArguments) {
  auto privileged = std::make_shared<RecordingPrivilegedCommand>();
  SignedFeedUpdater updater(settings(), privileged);
  ASSERT_TRUE(updater.install("/home/alex/.cache/corvane/updates/corvane_2.0.deb", item));
  ASSERT_EQ(privileged->commands.size(), 1u);
  const std::vector<std::string>& command = privileged->commands[0];
  ASSERT_EQ(command.size(), 13u);
  EXPECT_EQ(command[0], "/usr/libexec/corvane/corvane-update-install");
  const auto parsed = parseInstallArguments({command.begin() + 1, command.end()});
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->item, item);
  EXPECT_EQ(parsed->package, "/home/alex/.cache/corvane/updates/corvane_2.0.deb");
}

// The test settings of an installed updater: each replaces its place only with an absolute path
// (the feed's addresses with at least one address); a relative or empty one leaves the installed
// place.
TEST(UpdaterSettingsTest, TestSettingsReplaceTheInstalledPlacesOnlyWithAbsolutePaths) {
  const char* names[] = {"CORVANE_UPDATE_FEED_URLS", "CORVANE_UPDATE_KEY_FILE", "CORVANE_UPDATE_CA_FILE",
                         "CORVANE_UPDATE_INSTALL_PROGRAM", "CORVANE_UPDATE_APT_ROOT"};
  const auto clear = [&] {
    for (const char* name : names) ::unsetenv(name);
  };
  clear();
  const UpdaterSettings installed = UpdaterSettings::installed("1.9");
  EXPECT_EQ(installed.feedURLs,
            (std::vector<std::string>{UpdaterSettings::primaryFeedURL, UpdaterSettings::fallbackFeedURL}));
  EXPECT_EQ(installed.keyFile, fs::path(UpdateSigningKey::installedPath));
  EXPECT_EQ(installed.installProgram, fs::path("/usr/libexec/corvane/corvane-update-install"));
  EXPECT_FALSE(installed.caFile);
  EXPECT_TRUE(installed.aptRoot.empty());
  EXPECT_EQ(installed.keyOwner, 0u) << "a key file named by a setting must still be root's";

  ::setenv("CORVANE_UPDATE_FEED_URLS", "https://127.0.0.1:4443/a.json  https://127.0.0.1:4444/b.json", 1);
  ::setenv("CORVANE_UPDATE_KEY_FILE", "/tmp/key.pem", 1);
  ::setenv("CORVANE_UPDATE_CA_FILE", "/tmp/ca.pem", 1);
  ::setenv("CORVANE_UPDATE_INSTALL_PROGRAM", "/tmp/install", 1);
  ::setenv("CORVANE_UPDATE_APT_ROOT", "/tmp/apt", 1);
  const UpdaterSettings given = UpdaterSettings::installed("1.9");
  EXPECT_EQ(given.feedURLs,
            (std::vector<std::string>{"https://127.0.0.1:4443/a.json", "https://127.0.0.1:4444/b.json"}));
  EXPECT_EQ(given.keyFile, fs::path("/tmp/key.pem"));
  EXPECT_EQ(given.caFile, fs::path("/tmp/ca.pem"));
  EXPECT_EQ(given.installProgram, fs::path("/tmp/install"));
  EXPECT_EQ(given.aptRoot, fs::path("/tmp/apt"));
  EXPECT_EQ(given.keyOwner, 0u);

  // Started set-group-ID, as installed: every one of them is refused and logged.
  {
    ScopedLogCapture log;
    const UpdaterSettings secure = UpdaterSettings::installed("1.9", true);
    EXPECT_EQ(secure.feedURLs, installed.feedURLs);
    EXPECT_EQ(secure.keyFile, installed.keyFile);
    EXPECT_FALSE(secure.caFile);
    EXPECT_EQ(secure.installProgram, installed.installProgram);
    EXPECT_TRUE(secure.aptRoot.empty());
    for (const char* name : names) {
      EXPECT_TRUE(log.sink().contains(std::string(name) + " is a setting for tests; the installed program refuses it."))
          << name;
    }
  }

  ::setenv("CORVANE_UPDATE_FEED_URLS", "   ", 1);
  ::setenv("CORVANE_UPDATE_KEY_FILE", "key.pem", 1);
  ::setenv("CORVANE_UPDATE_CA_FILE", "", 1);
  ::setenv("CORVANE_UPDATE_INSTALL_PROGRAM", "install", 1);
  ::setenv("CORVANE_UPDATE_APT_ROOT", "apt", 1);
  const UpdaterSettings relative = UpdaterSettings::installed("1.9");
  EXPECT_EQ(relative.feedURLs, installed.feedURLs);
  EXPECT_EQ(relative.keyFile, installed.keyFile);
  EXPECT_FALSE(relative.caFile);
  EXPECT_EQ(relative.installProgram, installed.installProgram);
  EXPECT_TRUE(relative.aptRoot.empty());
  clear();
}

}  // namespace
}  // namespace corvane
