// The installer against real certutil on a scratch home; the system store's program is a stand-in
// here (its own tests run the real one against update-ca-certificates).

#include "corvane/app/inspector/data/CATrustInstaller.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.hpp"
#include "corvane/platform/X509Certificate.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Subprocess.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = CATrustInstaller::Failure::Kind;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A self-signed CA made by the openssl tool: its DER and its PEM.
struct MadeRoot {
  std::vector<std::uint8_t> der;
  std::string pem;
};
MadeRoot makeRoot(const fs::path& folder, const std::string& name) {
  const fs::path pem = folder / (name + ".pem");
  const fs::path der = folder / (name + ".der");
  auto made = Subprocess::run(
      "/usr/bin/openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                           (folder / (name + ".key")).string(), "-subj", "/CN=" + name, "-days", "2", "-addext",
                           "basicConstraints=critical,CA:TRUE", "-out", pem.string()});
  EXPECT_TRUE(made && made->succeeded());
  auto converted =
      Subprocess::run("/usr/bin/openssl", {"x509", "-in", pem.string(), "-outform", "DER", "-out", der.string()});
  EXPECT_TRUE(converted && converted->succeeded());
  const std::string bytes = readFile(der).value_or("");
  return {std::vector<std::uint8_t>(bytes.begin(), bytes.end()), readFile(pem).value_or("")};
}

// The system store's program: records each command and, unless told otherwise, writes the
// filter's root into the scratch bundle or empties it.
class StandInSystemStore final : public PrivilegedCommand {
 public:
  explicit StandInSystemStore(fs::path bundle) : bundle_(std::move(bundle)) {}
  std::expected<void, PrivilegedCommandError> run(const std::vector<std::string>& command) override {
    commands.push_back(command);
    if (answer) return std::unexpected(*answer);
    if (command.size() == 2 && command[1] == "install") write(bundle_, otherPEM + filtersRootPEM);
    if (command.size() == 2 && command[1] == "remove") write(bundle_, otherPEM);
    return {};
  }
  std::vector<std::vector<std::string>> commands;
  std::optional<PrivilegedCommandError> answer;
  std::string filtersRootPEM;
  std::string otherPEM;

 private:
  fs::path bundle_;
};

class CATrustInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places.home = folder / "home";
    places.bundle = folder / "ca-certificates.crt";
    fs::create_directories(places.home);
    root = makeRoot(folder.path(), "Corvane Inspector Root");
    store->filtersRootPEM = root.pem;
    store->otherPEM = makeRoot(folder.path(), "Other Root").pem;
  }

  // A Firefox profile as Firefox leaves it: with its certificate database.
  fs::path firefoxProfile(const std::string& name) {
    const fs::path profile = places.home / ".mozilla/firefox" / name;
    fs::create_directories(profile);
    auto made = Subprocess::run(places.certutil, {"-N", "-d", "sql:" + profile.string(), "--empty-password"});
    EXPECT_TRUE(made && made->succeeded());
    return profile;
  }

  // The DERs of our nickname in a database, with their trust flags.
  struct Listed {
    std::vector<std::uint8_t> der;
    std::string trust;
  };
  std::optional<Listed> listed(const fs::path& database) {
    auto der = Subprocess::run(places.certutil,
                               {"-L", "-d", "sql:" + database.string(), "-n", CATrustInstaller::nickname, "-r"});
    if (!der || !der->succeeded()) return std::nullopt;
    auto all = Subprocess::run(places.certutil, {"-L", "-d", "sql:" + database.string()});
    std::string trust;
    if (all) {
      const std::size_t at = all->output.find(CATrustInstaller::nickname);
      if (at != std::string::npos) {
        const std::size_t end = all->output.find('\n', at);
        std::string line = all->output.substr(at, end - at);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        trust = line.substr(line.find_last_of(' ') + 1);
      }
    }
    return Listed{std::vector<std::uint8_t>(der->output.begin(), der->output.end()), trust};
  }

  corvane::testing::TempFolder folder;
  CATrustInstaller::Places places;
  MadeRoot root;
  std::shared_ptr<StandInSystemStore> store = std::make_shared<StandInSystemStore>(folder / "ca-certificates.crt");
};

// Without a way to run a command as an administrator nothing is changed, and both ways say why
// rather than fail on the missing command.
TEST_F(CATrustInstallerTest, WithoutAnAdministratorsCommandNothingIsTrustedOrRemoved) {
  const fs::path profile = firefoxProfile("abcd.default-release");
  const CATrustInstaller installer(nullptr, places);
  for (const auto& result : {installer.install(root.der), installer.remove()}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, CATrustInstaller::Failure::Kind::trust);
    EXPECT_EQ(result.error().status, CATrustInstaller::storeFailedStatus);
  }
  EXPECT_FALSE(installer.isTrusted(root.der));
  EXPECT_FALSE(fs::exists(places.home / ".pki/nssdb"));
}

TEST_F(CATrustInstallerTest, InstallReachesTheSystemTheUsersDatabaseAndEachFirefoxProfile) {
  const fs::path withDatabase = firefoxProfile("abcd.default-release");
  const fs::path fresh = folder / "elsewhere/efgh.fresh";
  fs::create_directories(fresh);
  write(places.home / ".mozilla/firefox/profiles.ini",
        "[Install4F96D1932A9F858E]\nDefault=abcd.default-release\n\n[Profile1]\nName=fresh\nIsRelative=0\nPath=" +
            fresh.string() + "\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd.default-release\n");
  const CATrustInstaller installer(store, places);
  ASSERT_FALSE(installer.isTrusted(root.der));

  const auto report = installer.install(root.der);
  ASSERT_TRUE(report.has_value()) << report.error().message;
  EXPECT_EQ(store->commands, (std::vector<std::vector<std::string>>{{places.program, "install"}}));
  EXPECT_TRUE(installer.isTrusted(root.der));
  ASSERT_EQ(report->stores.size(), 4u);
  EXPECT_EQ(report->stores[0].kind, CATrustInstaller::Store::Kind::system);
  EXPECT_TRUE(report->stores[0].reached);
  EXPECT_EQ(report->stores[1].place, places.home / ".pki/nssdb");
  EXPECT_TRUE(report->stores[1].reached) << report->stores[1].reason;
  EXPECT_EQ(report->stores[2].place, fresh);
  EXPECT_FALSE(report->stores[2].reached);
  EXPECT_NE(report->stores[2].reason.find("no certificate database"), std::string::npos);
  EXPECT_EQ(report->stores[3].place, withDatabase);
  EXPECT_TRUE(report->stores[3].reached) << report->stores[3].reason;

  for (const fs::path& database : {places.home / ".pki/nssdb", withDatabase}) {
    const std::optional<Listed> ours = listed(database);
    ASSERT_TRUE(ours.has_value()) << database;
    EXPECT_EQ(ours->der, root.der);
    EXPECT_EQ(ours->trust, "C,,");
  }
  EXPECT_EQ(fs::status(places.home / ".pki/nssdb").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(fresh / "cert9.db"));

  // A reset made a new root: installing it leaves the old one nowhere.
  const MadeRoot renewed = makeRoot(folder.path(), "Corvane Inspector Root 2");
  store->filtersRootPEM = renewed.pem;
  ASSERT_TRUE(installer.install(renewed.der).has_value());
  for (const fs::path& database : {places.home / ".pki/nssdb", withDatabase}) {
    EXPECT_EQ(listed(database).value_or(Listed{}).der, renewed.der) << database;
  }

  const auto removed = installer.remove();
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(store->commands.back(), (std::vector<std::string>{places.program, "remove"}));
  EXPECT_FALSE(installer.isTrusted(renewed.der));
  for (const fs::path& database : {places.home / ".pki/nssdb", withDatabase}) {
    EXPECT_FALSE(listed(database).has_value()) << database;
  }
  EXPECT_TRUE(std::all_of(removed->stores.begin(), removed->stores.end(), [](const auto& s) { return s.reached; }));
}

// Reading the stores changes none of them and says, per store, whether it holds this root: a
// database that holds an older root of ours, or none, does not.
TEST_F(CATrustInstallerTest, TheReportSaysWhichStoresHoldTheRootAndWhyTheOthersDoNot) {
  firefoxProfile("abcd.default-release");
  const fs::path fresh = places.home / ".mozilla/firefox/efgh.fresh";
  fs::create_directories(fresh);
  write(places.home / ".mozilla/firefox/profiles.ini",
        "[Profile0]\nIsRelative=1\nPath=abcd.default-release\n\n[Profile1]\nIsRelative=1\nPath=efgh.fresh\n");
  const CATrustInstaller installer(store, places);
  struct Expected {
    bool reached;
    std::string reason;
  };
  const auto check = [&](const std::string& when, const std::vector<Expected>& expected, const MadeRoot& asked) {
    const CATrustInstaller::Report report = installer.report(asked.der);
    ASSERT_EQ(report.stores.size(), expected.size()) << when;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(report.stores[i].reached, expected[i].reached) << when << ", store " << i;
      EXPECT_EQ(report.stores[i].reason, expected[i].reason) << when << ", store " << i;
    }
  };
  const std::string missing = "It does not hold the certificate.";
  const std::string noDatabase = "The profile has no certificate database yet; start Firefox with it once.";
  check("before any trust",
        {{false, missing}, {false, "The database has not been made yet."}, {false, missing}, {false, noDatabase}},
        root);
  EXPECT_FALSE(fs::exists(places.home / ".pki/nssdb")) << "reading makes no database";
  ASSERT_TRUE(installer.install(root.der).has_value());
  check("after the trust", {{true, ""}, {true, ""}, {true, ""}, {false, noDatabase}}, root);

  // The filter's authority was reset: the stores hold the old root only.
  const MadeRoot renewed = makeRoot(folder.path(), "Corvane Inspector Root 2");
  const std::string older = "It holds an older Inspector certificate, not this one.";
  check("after a reset", {{false, missing}, {false, older}, {false, older}, {false, noDatabase}}, renewed);

  places.certutil = folder / "no-certutil";
  const CATrustInstaller withoutCertutil(store, places);
  const CATrustInstaller::Report report = withoutCertutil.report(root.der);
  ASSERT_EQ(report.stores.size(), 4u);
  EXPECT_TRUE(report.stores[0].reached);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_FALSE(report.stores[i].reached);
    EXPECT_EQ(report.stores[i].reason, "certutil is not installed (package libnss3-tools).");
  }
}

TEST_F(CATrustInstallerTest, FailuresKeepTheirRolesAndWriteNoUserDatabase) {
  const CATrustInstaller installer(store, places);
  const fs::path database = places.home / ".pki/nssdb";

  const auto invalid = installer.install(std::vector<std::uint8_t>{0x30, 0x01, 0x00});
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error(), (CATrustInstaller::Failure{Kind::invalidCertificate, 0, {}}));
  EXPECT_TRUE(store->commands.empty());

  store->answer = PrivilegedCommandError{PrivilegedCommandError::Kind::cancelled, ""};
  const auto cancelled = installer.install(root.der);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(text(cancelled.error()), "trust(-60006)");

  store->answer =
      PrivilegedCommandError{PrivilegedCommandError::Kind::failed, "update-ca-certificates ended with status 1."};
  const auto failed = installer.install(root.der);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, Kind::trust);
  EXPECT_EQ(failed.error().status, CATrustInstaller::storeFailedStatus);
  EXPECT_EQ(failed.error().message, "update-ca-certificates ended with status 1.");
  EXPECT_FALSE(fs::exists(database));

  // The filter's root is another than the one handed in: the user's databases get neither.
  store->answer.reset();
  const MadeRoot stranger = makeRoot(folder.path(), "Someone Else");
  const auto mismatched = installer.install(stranger.der);
  ASSERT_FALSE(mismatched.has_value());
  EXPECT_EQ(mismatched.error().kind, Kind::trust);
  EXPECT_FALSE(fs::exists(database));

  // The user's database cannot be made: keychain, after the system store was reached.
  write(database, "not a folder");
  const auto unwritable = installer.install(root.der);
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error().kind, Kind::keychain);
  EXPECT_TRUE(installer.isTrusted(root.der));
}

TEST_F(CATrustInstallerTest, WithoutCertutilOnlyTheSystemIsReached) {
  places.certutil = folder / "no-certutil";
  const CATrustInstaller installer(store, places);
  const auto report = installer.install(root.der);
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->stores.size(), 2u);
  EXPECT_TRUE(report->stores[0].reached);
  EXPECT_FALSE(report->stores[1].reached);
  EXPECT_NE(report->stores[1].reason.find("libnss3-tools"), std::string::npos);
}

TEST(CATrustFailure, ComparesByCaseAndStatusAndPrintsBoth) {
  struct Case {
    CATrustInstaller::Failure failure;
    const char* text;
  };
  const std::vector<Case> cases{{{Kind::trust, -60006, "dismissed"}, "trust(-60006)"},
                                {{Kind::keychain, 255, ""}, "keychain(255)"},
                                {{Kind::invalidCertificate, 0, ""}, "invalidCertificate"}};
  for (const Case& c : cases) EXPECT_EQ(text(c.failure), c.text);
  EXPECT_EQ((CATrustInstaller::Failure{Kind::trust, 1, "a"}), (CATrustInstaller::Failure{Kind::trust, 1, "b"}));
  EXPECT_NE((CATrustInstaller::Failure{Kind::trust, 1, ""}), (CATrustInstaller::Failure{Kind::keychain, 1, ""}));
  EXPECT_NE((CATrustInstaller::Failure{Kind::trust, 1, ""}), (CATrustInstaller::Failure{Kind::trust, 2, ""}));
}

TEST(CATrustSentences, SayWhichStoreRefusedAndWhyWithNoWordOfAnotherSystem) {
  struct Case {
    CATrustInstaller::Failure failure;
    bool removing;
    const char* sentence;
  };
  const std::vector<Case> cases{
      {{Kind::trust, -1, "The administrator's password was not accepted.\n"},
       false,
       "The system refused to trust the certificate: The administrator's password was not accepted."},
      {{Kind::trust, -1, ""},
       true,
       "The system refused to remove the trust: its certificate store could not be changed."},
      {{Kind::keychain, 255, "/home/u/.pki/nssdb: certutil ended with status 255: SEC_ERROR_BAD_DATABASE"},
       false,
       "The certificate could not be added to your browsers' certificate database: /home/u/.pki/nssdb: certutil "
       "ended with status 255: SEC_ERROR_BAD_DATABASE."},
      {{Kind::keychain, 1, ""}, true, "The trust could not be removed from your browsers' certificate database."},
      {{Kind::invalidCertificate, 0, ""}, false, "The filter's Inspector certificate is not a valid certificate."},
  };
  for (const Case& c : cases) {
    const std::string sentence = failureSentence(c.failure, c.removing);
    EXPECT_EQ(sentence, c.sentence);
    EXPECT_EQ(sentence.find("keychain"), std::string::npos);
  }

  using Store = CATrustInstaller::Store;
  CATrustInstaller::Report all{{{Store::Kind::system, "/etc/ssl/certs/ca-certificates.crt", true, {}},
                                {Store::Kind::nssDatabase, "/home/u/.pki/nssdb", true, {}}}};
  EXPECT_EQ(missedStoresSentence(all, false), std::nullopt);
  CATrustInstaller::Report browserMissed = all;
  browserMissed.stores.push_back({Store::Kind::firefoxProfile, "/home/u/.mozilla/firefox/ab12.default", false,
                                  "The profile has no certificate database yet; start Firefox with it once."});
  browserMissed.stores.push_back({Store::Kind::firefoxProfile, "/home/u/snap/firefox/common/.mozilla/firefox/cd34.work",
                                  false, "certutil is not installed (package libnss3-tools)."});
  EXPECT_EQ(missedStoresSentence(browserMissed, false),
            "Trusted by the system, but not yet by the Firefox profile ab12.default: The profile has no certificate "
            "database yet; start Firefox with it once; the Firefox profile cd34.work: certutil is not installed "
            "(package libnss3-tools).");
  EXPECT_EQ(missedStoresSentence(browserMissed, true)
                .value_or("")
                .rfind("Removed from the system's store, but not "
                       "from the Firefox profile ab12.default",
                       0),
            0u);
}

TEST(FirefoxProfiles, ReadsEachProfileSectionOnce) {
  struct Case {
    const char* name;
    std::string ini;
    std::vector<fs::path> profiles;
  };
  const fs::path base = "/home/u/.mozilla/firefox";
  const std::vector<Case> cases{
      {"relative by default", "[Profile0]\nPath=a.default\n", {base / "a.default"}},
      {"absolute", "[Profile0]\nIsRelative=0\nPath=/data/ff\n", {"/data/ff"}},
      {"install sections and general skipped",
       "[General]\nPath=x\n[Install1]\nDefault=a\nPath=y\n[Profile0]\nPath=a\n",
       {base / "a"}},
      {"the same folder twice", "[Profile0]\nPath=a\n[Profile1]\nPath=./a\n", {base / "a"}},
      {"CR LF and spaces", "[Profile0]\r\n Path = b c \r\n", {base / "b c"}},
      {"no path", "[Profile0]\nName=x\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(firefoxProfiles(c.ini, base), c.profiles) << c.name;
}

}  // namespace
}  // namespace corvane
