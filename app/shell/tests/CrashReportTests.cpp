#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"
#include "corvane/app/shell/CrashNotice.hpp"
#include "corvane/app/shell/CrashReport.hpp"

namespace corvane {
namespace {

const Date reportTime = *parseIso8601("2025-01-15T10:30:00Z");

TEST(CrashReportTest, SelectsTheProductsRecentLogsByNameExtensionAndAge) {
  struct Case {
    const char* name;
    double age;  // seconds before the report time
    bool kept;
  };
  const Case cases[] = {
      {"Corvane-2025-01-14-101010.ips", 3600, true},
      {"Corvane_2025-01-14.crash", 3600, true},
      {"Corvane.hang", 3600, true},
      {"quillot.corvane.filter-2025-01-14.ips", 3600, true},
      {"corvanectl-2025-01-14.diag", 3600, true},
      {"Corvane-2025-01-14.SPIN", 3600, true},           // the extension in any case
      {"CORVANE-2025-01-14.ips", 3600, false},           // the name is case-sensitive
      {"CorvaneDNSHelper-2025-01-14.ips", 3600, false},  // another program of the family
      {"Corvane-2025-01-14.txt", 3600, false},
      {"Corvane-2025-01-14", 3600, false},
      {"Corvane", 3600, false},
      {"Safari-2025-01-14.ips", 3600, false},
      {"Corvane-exactly-14-days.ips", CrashReport::ageLimit, true},
      {"Corvane-a-second-older.ips", CrashReport::ageLimit + 1, false},
      {"Corvane-from-the-future.ips", -600, true},
  };
  for (const Case& c : cases) {
    const std::vector<CrashReport::Candidate> all{{std::filesystem::path("/logs") / c.name, reportTime - c.age}};
    EXPECT_EQ(CrashReport::selectCandidates(all, reportTime).size(), c.kept ? 1u : 0u) << c.name;
  }
  const std::vector<CrashReport::Candidate> undated{{"/logs/Corvane-x.ips", Date::distantPast()}};
  EXPECT_TRUE(CrashReport::selectCandidates(undated, reportTime).empty()) << "an unreadable date is infinitely old";
}

TEST(CrashReportTest, KeepsTheSixNewestNewestFirstAndTheGatheringOrderForEqualDates) {
  std::vector<CrashReport::Candidate> all;
  for (int i = 0; i < 8; ++i) {
    all.push_back({"/logs/Corvane-" + std::to_string(i) + ".ips", reportTime - 100.0 * (i % 4 == 0 ? 50 : i)});
  }
  // Equal dates: b before a as gathered.
  all.push_back({"/logs/Corvane-b.ips", reportTime - 1});
  all.push_back({"/logs/Corvane-a.ips", reportTime - 1});
  const auto kept = CrashReport::selectCandidates(all, reportTime);
  std::vector<std::string> names;
  for (const auto& candidate : kept) names.push_back(candidate.url.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"Corvane-b.ips", "Corvane-a.ips", "Corvane-1.ips", "Corvane-2.ips",
                                             "Corvane-3.ips", "Corvane-5.ips"}));
}

// A crash record as the application writes one, and the two forms of the platform's crash logs.
constexpr const char* jsonLog =
    R"({"app_name":"Corvane","timestamp":"2025-01-14 10:10:10.00 +0100","bug_type":"309"}
{
  "uptime" : 10000,
  "procPath" : "/home/ann/Applications/Corvane.app/Contents/MacOS/Corvane",
  "userID" : 501,
  "crashReporterKey" : "9C3B-11AA-77F0",
  "deviceIdentifierForVendor":"5D4C-AA01",
  "computerName" : "anns-laptop.local, Ann's Laptop and ANNS-LAPTOP",
  "note" : "annotated by ann"
})";

TEST(CrashReportTest, RedactionRemovesTheHomeTheAccountTheComputersNamesAndTheKeys) {
  const std::vector<std::string> hosts{"anns-laptop.local", "Ann's Laptop"};
  const std::string out = CrashReport::redact(jsonLog, "/home/ann", "ann", hosts);
  EXPECT_NE(out.find(R"("procPath" : "~/Applications/Corvane.app)"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("crashReporterKey" : "REDACTED")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("deviceIdentifierForVendor":"REDACTED")"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("computerName" : "HOST, HOST and HOST")"), std::string::npos) << out;
  EXPECT_EQ(out.find("9C3B"), std::string::npos);
  EXPECT_EQ(out.find("/home/ann"), std::string::npos);
  // The account name alone stays: only its home folder goes.
  EXPECT_NE(out.find("annotated by ann"), std::string::npos) << out;

  struct Case {
    const char* text;
    const char* home;
    const char* user;
    std::vector<std::string> hosts;
    const char* expected;
  };
  const Case cases[] = {
      {"Path: /Users/ann/Library/x and /home/ann/y", "/Users/ann", "ann", {}, "Path: ~/Library/x and ~/y"},
      // Another home than the account's folder: both go.
      {"/srv/homes/bert/a /home/bert/b", "/srv/homes/bert", "bert", {}, "~/a ~/b"},
      // Two characters: only the home folder is replaced.
      {"/home/al/x /Users/al/y", "/home/al", "al", {}, "~/x /Users/al/y"},
      // A root home never becomes a tilde.
      {"/usr/lib/x", "/", "root", {}, "/usr/lib/x"},
      {"Crash Reporter Key:   7A1F-22\nBeta Identifier: BETA9\nModel: x",
       "",
       "",
       {},
       "Crash Reporter Key:   REDACTED\nBeta Identifier: REDACTED\nModel: x"},
      // Names of two characters or fewer are left alone; the stripped ".local" form goes too.
      {"host pc, box; Box.local boX", "", "", {"pc", "box.local"}, "host pc, HOST; HOST HOST"},
      {"Grüße von Jörgs-Mac und JÖRGS-MAC", "", "", {"Jörgs-Mac"}, "Grüße von HOST und HOST"},
      // A name that holds regular-expression characters is matched as itself.
      {"a.b+c and axb+c", "", "", {"a.b+c"}, "HOST and axb+c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrashReport::redact(c.text, c.home, c.user, c.hosts), c.expected) << c.text;
  }
}

TEST(CrashReportTest, RendersTheWatchdogSectionAndTheAttachments) {
  const CrashReport::EnvironmentRows rows{{"Corvane", "0.1.0 (7)"}, {"Filter running", "unknown"}};
  EXPECT_EQ(CrashReport::render(reportTime, rows, std::nullopt, std::nullopt, {}),
            "Corvane problem report\n"
            "Created: 2025-01-15T10:30:00Z\n"
            "\n"
            "== Environment\n"
            "Corvane: 0.1.0 (7)\n"
            "Filter running: unknown\n"
            "\n"
            "== Watchdog\n"
            "Filter did not answer\n"
            "\n"
            "== Diagnostic reports (0)\n");

  CrashWatchStatus status;
  status.response = CrashResponse::block;
  status.blocking = true;
  status.safeMode = true;
  status.filterBuild = "41";
  status.filterStarted = reportTime - 3600;
  status.incidents = {{WatchdogIncident::Kind::appHung, reportTime - 600, true},
                      {WatchdogIncident::Kind::filterCrashed, reportTime - 60, false}};
  const std::vector<CrashReport::Attachment> attachments{
      {"~/.local/state/corvane/DiagnosticReports/Corvane-1.crash", "line one\nline two", std::nullopt},
      {"/var/log/corvane/DiagnosticReports/quillot.corvane.filter-1.crash", std::nullopt, CrashReport::unreadableNote}};
  EXPECT_EQ(CrashReport::render(reportTime, {}, reportTime - 7200, status, attachments),
            "Corvane problem report\n"
            "Created: 2025-01-15T10:30:00Z\n"
            "\n"
            "== Environment\n"
            "\n"
            "== Watchdog\n"
            "Previous app run ended without a clean quit (detected 2025-01-15T08:30:00Z)\n"
            "Response when Corvane stops: block\n"
            "Crash block: on\n"
            "Crash loop: yes\n"
            "Filter build 41, started 2025-01-15T09:30:00Z\n"
            "2025-01-15T10:20:00Z appHung (network blocked)\n"
            "2025-01-15T10:29:00Z filterCrashed\n"
            "\n"
            "== Diagnostic reports (2)\n"
            "\n"
            "--- ~/.local/state/corvane/DiagnosticReports/Corvane-1.crash\n"
            "line one\n"
            "line two\n"
            "\n"
            "--- /var/log/corvane/DiagnosticReports/quillot.corvane.filter-1.crash\n"
            "Not readable by this account; attach it by hand if needed.\n");

  status.incidents.clear();
  status.blocking.reset();
  const std::string text = CrashReport::render(reportTime, {}, std::nullopt, status, {});
  EXPECT_NE(text.find("Crash block: off\n"), std::string::npos);
  EXPECT_NE(text.find("No incidents recorded\n"), std::string::npos);
  EXPECT_EQ(CrashReport::fileName(reportTime), "Corvane-report-20250115T103000.txt");
}

TEST(CrashReportTest, AttachingReadsAtMostTheLimitRedactedAndNotesWhatItCouldNotRead) {
  testing::TempFolder folder;
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
    return folder.path() / name;
  };
  const std::string home = folder.path().string();

  const auto exact =
      CrashReport::attach(write("Corvane-exact.ips", std::string(CrashReport::readLimit, 'x')), home, "ann", {});
  EXPECT_EQ(exact.note, CrashReport::truncatedNote) << "the limit reached, though nothing was cut";
  EXPECT_EQ(exact.contents->size(), CrashReport::readLimit);
  EXPECT_EQ(exact.name, "~/Corvane-exact.ips");

  const auto longer =
      CrashReport::attach(write("Corvane-long.ips", std::string(CrashReport::readLimit + 10, 'y')), home, "ann", {});
  EXPECT_EQ(longer.contents->size(), CrashReport::readLimit);

  const auto small = CrashReport::attach(write("Corvane-small.ips", "path " + home + "/x \xff end"), home, "ann", {});
  EXPECT_EQ(small.note, std::nullopt);
  EXPECT_EQ(small.contents, "path ~/x \xEF\xBF\xBD end");

  const auto missing = CrashReport::attach(folder.path() / "Corvane-gone.ips", home, "ann", {});
  EXPECT_EQ(missing.contents, std::nullopt);
  EXPECT_EQ(missing.note, CrashReport::unreadableNote);

  if (::geteuid() != 0) {
    const auto locked = write("Corvane-locked.ips", "secret");
    ::chmod(locked.c_str(), 0);
    const auto attachment = CrashReport::attach(locked, home, "ann", {});
    EXPECT_EQ(attachment.contents, std::nullopt);
    EXPECT_EQ(attachment.note, CrashReport::unreadableNote);
  }
}

TEST(CrashReportTest, OnlyRegularFilesOfThisAccountOrRootAreGatheredOrAttachedNeverWhatALinkNames) {
  testing::TempFolder folder;
  testing::TempFolder elsewhere;
  const auto secret = elsewhere.path() / "id_ed25519";
  std::ofstream(secret) << "PRIVATE KEY";
  const auto crashes = folder.path() / "DiagnosticReports";
  std::filesystem::create_directory(crashes);
  std::ofstream(crashes / "Corvane-real.ips") << "a crash";
  std::filesystem::create_symlink(secret, crashes / "Corvane-link.ips");
  std::filesystem::create_directory(crashes / "Corvane-folder.ips");
  ASSERT_EQ(::mkfifo((crashes / "Corvane-fifo.ips").c_str(), 0600), 0);
  if (::geteuid() == 0) {
    std::ofstream(crashes / "Corvane-other.ips") << "another user's";
    ASSERT_EQ(::chown((crashes / "Corvane-other.ips").c_str(), 65534, 65534), 0);
  }

  std::vector<std::string> names;
  for (const auto& candidate : CrashReport::gather({crashes})) names.push_back(candidate.url.filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Corvane-real.ips"});

  // Named directly (it was swapped in after the listing), a link, a fifo or another user's file
  // is still not read.
  std::vector<std::filesystem::path> refused{crashes / "Corvane-link.ips", crashes / "Corvane-fifo.ips",
                                             crashes / "Corvane-folder.ips"};
  if (::geteuid() == 0) refused.push_back(crashes / "Corvane-other.ips");
  for (const auto& file : refused) {
    const auto attachment = CrashReport::attach(file, folder.path().string(), "ann", {});
    EXPECT_EQ(attachment.contents, std::nullopt) << file;
    EXPECT_EQ(attachment.note, CrashReport::unreadableNote) << file;
  }
  EXPECT_EQ(CrashReport::attach(crashes / "Corvane-real.ips", folder.path().string(), "ann", {}).contents, "a crash");
}

TEST(CrashNoticeTest, DecidesWhichNoticeCoversWhatIsNew) {
  using Kind = CrashNotice::Kind;
  using Incident = WatchdogIncident;
  const Date t = reportTime;
  const auto withIncidents = [](std::vector<Incident> incidents, bool safeMode = false) {
    CrashWatchStatus status;
    status.incidents = std::move(incidents);
    status.safeMode = safeMode;
    return std::optional<CrashWatchStatus>(status);
  };
  struct Case {
    const char* what;
    std::optional<Date> appCrashedAt;
    std::optional<CrashWatchStatus> status;
    std::optional<Date> seenThrough;
    std::optional<CrashNotice> expected;
  };
  const Case cases[] = {
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"incidents all seen", std::nullopt,
       withIncidents({{Incident::Kind::appCrashed, t - 10, false}, {Incident::Kind::appHung, t, false}}), t,
       std::nullopt},
      {"crash loop over a filter crash", std::nullopt, withIncidents({{Incident::Kind::filterCrashed, t, false}}, true),
       std::nullopt, CrashNotice{{Kind::Case::safeMode, false}, t}},
      {"the newest application incident", std::nullopt,
       withIncidents({{Incident::Kind::appHung, t - 20, true}, {Incident::Kind::filterCrashed, t - 10, false}}),
       std::nullopt, CrashNotice{Kind::appStopped(true), t - 10}},
      {"only the unseen count", std::nullopt,
       withIncidents({{Incident::Kind::appHung, t - 20, true}, {Incident::Kind::appCrashed, t - 10, false}}), t - 20,
       CrashNotice{Kind::appStopped(false), t - 10}},
      {"only filter crashes", std::nullopt, withIncidents({{Incident::Kind::filterCrashed, t - 5, false}}),
       std::nullopt, CrashNotice{{Kind::Case::filterCrashed, false}, t - 5}},
      {"the run marker alone", t - 100, std::nullopt, std::nullopt,
       CrashNotice{{Kind::Case::appCrashed, false}, t - 100}},
      {"the run marker later than the incidents", t, withIncidents({{Incident::Kind::appHung, t - 50, false}}),
       std::nullopt, CrashNotice{Kind::appStopped(false), t}},
      {"the run marker with seen incidents", t - 100, withIncidents({{Incident::Kind::appHung, t - 50, false}}), t,
       CrashNotice{{Kind::Case::appCrashed, false}, t - 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CrashNotice::decide(c.appCrashedAt, c.status, c.seenThrough), c.expected) << c.what;
  }
}

TEST(CrashNoticeTest, EachBodyEndsWithTheWayOutOfAStuckNetwork) {
  const std::string closing = std::string("\n\n") + CrashNotice::closingSentence;
  const CrashNotice locked{CrashNotice::Kind::appStopped(true), reportTime};
  EXPECT_EQ(locked.message(),
            "The filter noticed that Corvane stopped responding. Everything without an allow rule was blocked until "
            "Corvane came back, as set in Settings. It is back to normal now. A report helps us fix the cause." +
                closing);
  const CrashNotice open{CrashNotice::Kind::appStopped(false), reportTime};
  EXPECT_EQ(open.message(),
            "The filter noticed that Corvane stopped responding. Apps Corvane would have asked about were blocked "
            "while it was away. Everything else followed your rules. A report helps us fix the cause." +
                closing);
  const CrashNotice loop{{CrashNotice::Kind::Case::safeMode, false}, reportTime};
  EXPECT_TRUE(loop.message().starts_with("Corvane stopped 3 or more times in 30 minutes. Nothing was let through"));
  EXPECT_TRUE(loop.message().ends_with(closing));
}

}  // namespace
}  // namespace corvane
