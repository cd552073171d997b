#include "corvane/shared/ruletools/DisplayWording.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

struct PathCase {
  const char* path;
  const char* displayName;
};

TEST(DisplayWordingTests, ProgramsWithoutAnEntryAreNamedAfterTheirFile) {
  const PathCase cases[] = {
      {"/usr/bin/curl", "curl"},
      {"/opt/tools/archive.tar.gz", "archive.tar"},
      {"/home/ada/.hidden", ".hidden"},
      {"/home/ada/Downloads/updater-helper", "updater-helper"},
      // A folder's name is anyone's to choose: another user's "Firefox.app" names nothing.
      {"/home/mallory/Firefox.app/Contents/MacOS/payload", "payload"},
      {"/tmp/Firefox.app/run", "run"},
      {"/Applications/Google Chrome.app/Contents/Frameworks/Helper.app/Contents/MacOS/helper", "helper"},
      {"/System/Library/Ext/Widget.appex/Contents/MacOS/widget", "widget"},
      {"relative/tool", "tool"},
      {"/", "/"},
      {"", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(desktopEntryPath(c.path, nullptr).has_value());
    EXPECT_EQ(displayNameFromPath(AppIdentity{.path = c.path}, nullptr), c.displayName);
  }
}

TEST(DisplayWordingTests, NamesAndPathsShowTheirHiddenCharactersEscaped) {
  struct Case {
    std::string path;
    const char* name;
    const char* shownPath;
  };
  const Case cases[] = {
      // "firefox" read backwards behind an override, with the sentences after it reversed too.
      {"/home/mallory/\u202Exofrif", "\\u202Exofrif", "/home/mallory/\\u202Exofrif"},
      {"/home/mallory/tool\u2066", "tool\\u2066", "/home/mallory/tool\\u2066"},
      {"/home/mallory/firefox\nSigned, team Mozilla Corporation", "firefox\\nSigned, team Mozilla Corporation",
       "/home/mallory/firefox\\nSigned, team Mozilla Corporation"},
      {"/home/mallory/fire\tfox", "fire\\tfox", "/home/mallory/fire\\tfox"},
      {"/home/mallory/fire\u200Dfox", "fire\\u200Dfox", "/home/mallory/fire\\u200Dfox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownPath);
    EXPECT_EQ(displayNameFromPath(AppIdentity{.path = c.path}, nullptr), c.name);
    EXPECT_EQ(displayPath(c.path), c.shownPath);
    EXPECT_EQ(displayName(AppMatcher::path(c.path)), c.name);
    EXPECT_EQ(detailText(AppMatcher::path(c.path)), c.shownPath);
  }
  EXPECT_EQ(displayName(AppMatcher::signedBy("deb.x.\u202Eevil")), "\\u202Eevil");
  EXPECT_EQ(detailText(AppMatcher::signedBy("deb.x.y", "TEAM\nline")), "deb.x.y, team TEAM\\nline");
}

TEST(DisplayWordingTests, OnlyThePathNamesAProgram) {
  const AppIdentity signedApp{.signingIdentifier = "org.mozilla.firefox",
                              .teamIdentifier = "TEAM",
                              .path = "/usr/lib/firefox-esr/firefox-esr",
                              .cdhash = "9f2a"};
  EXPECT_EQ(displayNameFromPath(signedApp, nullptr), "firefox-esr");
}

// A desktop with one entry, for the program at <folder>/lib/firefox/firefox.
class OneEntryDesktop {
 public:
  OneEntryDesktop() {
    std::filesystem::create_directories(folder_.path() / "share/applications");
    std::ofstream(folder_.path() / "share/applications/firefox-esr.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox ESR\nExec=" << program() << " %u\n";
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {folder_.path() / "share"};
    settings.systemUID = ::geteuid();
    index_ = std::make_shared<DesktopEntryIndex>(settings);
  }
  std::string program() const { return (folder_.path() / "lib/firefox/firefox").string(); }
  std::string entryFile() const { return (folder_.path() / "share/applications/firefox-esr.desktop").string(); }
  const std::shared_ptr<const DesktopEntryIndex>& index() const { return index_; }

 private:
  testing::TempFolder folder_;
  std::shared_ptr<const DesktopEntryIndex> index_;
};

TEST(DisplayWordingTests, ADesktopEntryStandsForTheProgramAndItsNameIsTheProgramsName) {
  const OneEntryDesktop desktop;
  const AppIdentity firefox{.signingIdentifier = "deb.firefox-esr.firefox-esr", .path = desktop.program()};
  EXPECT_EQ(desktopEntryPath(desktop.program(), desktop.index().get()), desktop.entryFile());
  EXPECT_EQ(displayNameFromPath(firefox, desktop.index().get()), "Firefox ESR");
  // Programs without an entry keep the text's rules.
  EXPECT_EQ(displayNameFromPath(AppIdentity{.path = "/usr/bin/curl"}, desktop.index().get()), "curl");
  EXPECT_FALSE(desktopEntryPath("/Applications/Safari.app/Contents/MacOS/Safari", desktop.index().get()));
  EXPECT_FALSE(desktopEntryPath("/usr/bin/curl", desktop.index().get()));
  // No index: the text alone.
  EXPECT_EQ(displayNameFromPath(firefox, nullptr), "firefox");
  EXPECT_FALSE(desktopEntryPath(desktop.program(), nullptr));
}

struct MatcherCase {
  AppMatcher matcher;
  const char* displayName;
  const char* detail;
};

TEST(DisplayWordingTests, MatchersHaveAShortNameAndADetail) {
  const MatcherCase cases[] = {
      {AppMatcher::signedBy("com.google.Chrome", "EQHXZ8M8AV"), "Chrome", "com.google.Chrome, team EQHXZ8M8AV"},
      {AppMatcher::signedBy("com.apple.Safari"), "Safari", "com.apple.Safari"},
      {AppMatcher::signedBy("com.apple."), "apple", "com.apple."},
      {AppMatcher::signedBy("com..apple"), "apple", "com..apple"},
      {AppMatcher::signedBy("..."), "...", "..."},
      {AppMatcher::signedBy(""), "", ""},
      {AppMatcher::signedBy("curl", ""), "curl", "curl, team "},
      {AppMatcher::path("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"), "Google Chrome",
       "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome"},
      {AppMatcher::path("/Applications/Safari.app"), "Safari", "/Applications/Safari.app"},
      {AppMatcher::path("/usr/local/bin/node.js"), "node", "/usr/local/bin/node.js"},
      {AppMatcher::signedPrefix("com.microsoft."), "com.microsoft.*", "Signed identifier starts with com.microsoft."},
      {AppMatcher::signedPrefix(""), "*", "Signed identifier starts with "},
      {AppMatcher::any(), "Any app", "Any application, signed or not"},
  };
  for (const MatcherCase& c : cases) {
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(displayName(c.matcher), c.displayName);
    EXPECT_EQ(detailText(c.matcher), c.detail);
  }
}

TEST(DisplayWordingTests, AppKeyGroupsSignedProgramsWhateverTheirPath) {
  const AppIdentity a{.signingIdentifier = "com.hnc.Discord",
                      .teamIdentifier = "53Q6R32WPB",
                      .path = "/Applications/Discord.app/Contents/MacOS/Discord"};
  AppIdentity b = a;
  b.path = "/Users/ada/Applications/Discord.app/Contents/MacOS/Discord";
  EXPECT_EQ(appKey(a), "signed:com.hnc.Discord|53Q6R32WPB");
  EXPECT_EQ(appKey(a), appKey(b));
  EXPECT_EQ(appKey(AppIdentity{.signingIdentifier = "com.apple.curl", .path = "/usr/bin/curl"}),
            "signed:com.apple.curl|");
  EXPECT_EQ(appKey(AppIdentity{.path = "/home/ada/Downloads/updater-helper"}),
            "path:/home/ada/Downloads/updater-helper");
  AppIdentity otherTeam = a;
  otherTeam.teamIdentifier = "OTHER";
  EXPECT_NE(appKey(a), appKey(otherTeam));
}

Rule ruleFor(AppMatcher app, Verdict action) {
  Rule rule;
  rule.app = std::move(app);
  rule.action = action;
  return rule;
}

TEST(DisplayWordingTests, SummaryLinesNameOnlyWhatTheRuleHas) {
  struct Case {
    Rule rule;
    const char* line;
  };
  Rule full = ruleFor(AppMatcher::signedBy("com.google.Chrome", "EQHXZ8M8AV"), Verdict::deny);
  full.host = HostMatcher::suffix("doubleclick.net");
  full.port = 443;
  full.transport = TransportProtocol::tcp;
  Rule portAndUdp = ruleFor(AppMatcher::signedBy("com.apple.timed"), Verdict::allow);
  portAndUdp.port = 443;
  portAndUdp.transport = TransportProtocol::udp;
  Rule transportOnly = ruleFor(AppMatcher::path("/usr/bin/curl"), Verdict::allow);
  transportOnly.transport = TransportProtocol::other;
  Rule address = ruleFor(AppMatcher::signedBy("com.apple.nsurlsessiond"), Verdict::allow);
  address.host = HostMatcher::address("17.248.128.1");
  Rule network = ruleFor(AppMatcher::signedPrefix("com.apple."), Verdict::deny);
  network.host = HostMatcher::cidr("10.0.0.0", 8);
  network.port = 0;
  const Case cases[] = {
      {ruleFor(AppMatcher::any(), Verdict::ask), "Ask Any app"},
      {full, "Deny Chrome *.doubleclick.net port 443 TCP"},
      {portAndUdp, "Allow timed port 443 UDP"},
      {transportOnly, "Allow curl Other"},
      {address, "Allow nsurlsessiond 17.248.128.1"},
      {network, "Deny com.apple.* 10.0.0.0/8 port 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(summaryLine(c.rule), c.line);
}

TEST(DisplayWordingTests, AgesUnderADayAreCountedInTheirLargestUnit) {
  const Date now{800000000};
  struct Case {
    double elapsed;
    const char* text;
  };
  const Case cases[] = {
      {-3600, "now"},
      {0, "now"},
      {4.999, "now"},
      {5, "5s ago"},
      {59.9, "59s ago"},
      {60, "1m ago"},
      {119.9, "1m ago"},
      {3599, "59m ago"},
      {3600, "1h ago"},
      {86399, "23h ago"},
      {std::numeric_limits<double>::quiet_NaN(), "now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(relativeAgeText(now - c.elapsed, now), c.text);
  }
}

TEST(DisplayWordingTests, AgesOfADayOrMoreShowTheDateAlone) {
  testing::EnvironmentGuard zone("TZ", "UTC");
  const Date date = *parseIso8601("2026-12-19T10:15:00Z");
  EXPECT_EQ(abbreviatedDateText(date, "en_US", "UTC"), "Dec 19, 2026");
  EXPECT_EQ(relativeAgeText(date, date + 86400), abbreviatedDateText(date));
  EXPECT_EQ(relativeAgeText(date, date + 86400 * 400), abbreviatedDateText(date));
  EXPECT_EQ(relativeAgeText(date, date + 86400).find("ago"), std::string::npos);
}

TEST(DisplayWordingTests, TheDateIsTheUsersDayInTheirLocale) {
  const Date lateEvening = *parseIso8601("2026-12-19T23:30:00Z");
  EXPECT_EQ(abbreviatedDateText(lateEvening, "en_US", "America/New_York"), "Dec 19, 2026");
  EXPECT_EQ(abbreviatedDateText(lateEvening, "en_US", "Asia/Tokyo"), "Dec 20, 2026");
  EXPECT_EQ(abbreviatedDateText(lateEvening, "de_DE", "UTC"), "19.12.2026");
  testing::EnvironmentGuard zone("TZ", "Asia/Tokyo");
  EXPECT_EQ(abbreviatedDateText(lateEvening, "en_US"), "Dec 20, 2026");
}

}  // namespace
}  // namespace corvane
