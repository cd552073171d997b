// The flow gate's files: loading at start (missing, old, damaged and hostile files), the update
// operations with their stores, replies and log lines, the blocklist index hand-over, the tracker
// list, and where the container directory lies.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FlowGateTestSupport.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/Sha256.hpp"
#include "corvane/shared/blocklist/BlocklistIndexInstaller.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace corvane::testing;

std::string contents(const fs::path& path) {
  std::expected<std::string, FileError> text = readFile(path);
  return text ? *text : "<" + text.error().message + ">";
}

void put(const fs::path& path, std::string_view text) { ASSERT_TRUE(writeFileAtomically(path, text)); }

// Files in the folder whose names begin with `prefix`.
std::vector<fs::path> named(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) out.push_back(entry.path());
  }
  return out;
}

Rule datedRule() {
  Rule r = rule(browser, HostMatcher::exact("example.com"), Verdict::allow);
  r.createdAt = Date{700'000'000};
  r.expiresAt = Date{800'000'000};
  return r;
}

// A received file handle: an anonymous in-memory file.
class Handle {
 public:
  explicit Handle(const std::vector<std::uint8_t>& bytes) : fd_(::memfd_create("index", MFD_CLOEXEC)) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  ~Handle() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::vector<std::uint8_t> indexOf(const std::vector<std::string>& names) {
  std::vector<std::uint64_t> hashes;
  for (const auto& name : names) hashes.push_back(BlocklistIndex::hash(name));
  const BlocklistIndex index = BlocklistIndex::fromHashes(hashes);
  return {index.data().begin(), index.data().end()};
}

std::string digestOf(const std::vector<std::uint8_t>& bytes) { return hexLower(Sha256::of(bytes)); }

std::vector<std::string> manyDomains(std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back("host" + std::to_string(i) + ".tracker.example");
  return out;
}

// --- Start-up

TEST(FlowGateFiles, StartsFromDefaultsWithNothingStoredAndWritesNothing) {
  ScopedLogCapture capture;
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->settings(), FilterSettings{});
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_EQ(gate->blocklistCount(), 0u);
  EXPECT_FALSE(gate->mappedIndexDigest());
  EXPECT_TRUE(gate->inboundBlocks().entries.empty());
  EXPECT_EQ(harness.meter(), std::vector<bool>{true});
  EXPECT_TRUE(capture.sink().contains("blocklist index mapped at launch, 0 hashes"));
  EXPECT_TRUE(fs::is_empty(harness.folder.path()));
}

TEST(FlowGateFiles, WhatWasStoredIsWhatTheNextRunLoads) {
  GateHarness harness;
  FilterSettings settings;
  settings.defaultVerdict = Verdict::deny;
  settings.measureTraffic = false;
  settings.updateLockUntil = Date{700'000'123.5};
  const std::vector<Rule> organization = {datedRule()};
  const std::vector<Rule> user = {rule(browser, std::nullopt, Verdict::deny)};
  {
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(gate->updateSettings(settings));
    ASSERT_TRUE(gate->updateOrganizationRules(organization));
    ASSERT_TRUE(gate->replaceRules(user));
  }
  harness.meterSwitches->clear();
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->settings(), settings);
  EXPECT_EQ(gate->organizationRules(), organization);
  EXPECT_EQ(gate->store().rules(), user);
  EXPECT_EQ(harness.meter(), std::vector<bool>{false});
  // Private files: settings can hold Inspector rule bodies.
  for (const char* name : {"settings.json", "organization-rules.json", "rules.json"}) {
    EXPECT_EQ(fs::status(harness.folder / name).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
}

TEST(FlowGateFiles, OldSettingsAreMigratedOnLoad) {
  GateHarness harness;
  // Written before deny and ask were the stock defaults: its allow was never the owner's choice.
  put(harness.folder / "settings.json", R"({"defaultVerdict":"allow","networkCutoff":true})");
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->settings().defaultVerdict, Verdict::ask);
  EXPECT_TRUE(gate->settings().networkLock);
  EXPECT_TRUE(named(harness.folder.path(), "settings.json.unreadable").empty());
}

TEST(FlowGateFiles, UnreadableFilesAreRefusedLoggedAndKeptAside) {
  struct Case {
    std::string name;
    std::string file;
    std::string content;
  };
  // Written by an older build that stored the link's numeric dates.
  const std::string numericDates = json::write(rulesPayload({datedRule()}));
  const std::vector<Case> cases = {
      {"settings not JSON", "settings.json", "{\"defaultVerdict\": "},
      {"settings of the wrong shape", "settings.json", "[1, 2, 3]"},
      {"settings with a value of the wrong type", "settings.json", R"({"networkCutoff":"yes"})"},
      {"organisation rules not JSON", "organization-rules.json", "[{"},
      {"organisation rules with numeric dates", "organization-rules.json", numericDates},
      {"organisation rules as an object", "organization-rules.json", R"({"rules":[]})"},
      {"user rules not JSON", "rules.json", "{\"version\": 1, \"rules\": ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLogCapture capture;
    GateHarness harness;
    put(harness.folder / c.file, c.content);
    std::unique_ptr<FlowGate> gate = harness.open();
    EXPECT_EQ(gate->settings(), FilterSettings{});
    EXPECT_TRUE(gate->organizationRules().empty());
    EXPECT_TRUE(gate->store().rules().empty());
    EXPECT_TRUE(capture.sink().contains("unreadable"));

    // The next store writes a fresh file and never touches the one kept aside.
    ASSERT_TRUE(gate->updateSettings(FilterSettings(FilterSettings{})));
    ASSERT_TRUE(gate->updateOrganizationRules({datedRule()}));
    ASSERT_TRUE(gate->replaceRules({datedRule()}));
    const std::vector<fs::path> aside = named(harness.folder.path(), c.file + ".unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contents(aside.front()), c.content);
  }
}

TEST(FlowGateFiles, HostileFilesNeitherHangNorFeedTheFilter) {
  ScopedLogCapture capture;
  GateHarness harness;
  const fs::path folder = harness.folder.path();
  // A FIFO would block a plain open for ever, a folder or a device cannot be read as a file, and a
  // huge file is refused unread.
  ASSERT_EQ(::mkfifo((folder / "blocklist.index").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "organization-rules.json").c_str(), 0600), 0);
  fs::create_directory(folder / "rules.json");
  fs::create_symlink("/dev/zero", folder / "inbound-blocks.json");
  { std::ofstream big(folder / "settings.json"); }
  fs::resize_file(folder / "settings.json", FlowGate::maximumFileSize + 1);

  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->settings(), FilterSettings{});
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_EQ(gate->blocklistCount(), 0u);
  EXPECT_TRUE(gate->inboundBlocks().entries.empty());
  EXPECT_TRUE(capture.sink().contains("blocklist index file"));
  EXPECT_TRUE(capture.sink().contains("settings file unreadable"));
  EXPECT_TRUE(capture.sink().contains("organization rules file unreadable"));
  EXPECT_TRUE(capture.sink().contains("inbound blocks file"));
  EXPECT_EQ(named(folder, "settings.json.unreadable-").size(), 1u);
  EXPECT_EQ(named(folder, "organization-rules.json.unreadable-").size(), 1u);
  EXPECT_EQ(named(folder, "rules.json.unreadable-").size(), 1u);
}

TEST(FlowGateFiles, InvalidIndexFilesGiveTheEmptyIndexWithALogLine) {
  const std::vector<std::uint8_t> valid = indexOf({"a.example", "b.example"});
  std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 4);
  std::vector<std::uint8_t> badMagic = valid;
  badMagic[0] ^= 0xFF;
  for (const auto& bytes : {truncated, badMagic}) {
    ScopedLogCapture capture;
    GateHarness harness;
    put(harness.folder / "blocklist.index", std::string(bytes.begin(), bytes.end()));
    put(harness.folder / "blocklist.index.sha256", digestOf(bytes));
    std::unique_ptr<FlowGate> gate = harness.open();
    EXPECT_EQ(gate->blocklistCount(), 0u);
    EXPECT_FALSE(gate->mappedIndexDigest());
    EXPECT_TRUE(capture.sink().contains("is not a valid index"));
    EXPECT_TRUE(capture.sink().contains("blocklist index mapped at launch, 0 hashes"));
  }
}

TEST(FlowGateFiles, InstalledIndexIsMappedAtLaunchWithItsDigest) {
  const std::vector<std::uint8_t> bytes = indexOf({"a.example", "b.example", "c.example"});
  ScopedLogCapture capture;
  GateHarness harness;
  put(harness.folder / "blocklist.index", std::string(bytes.begin(), bytes.end()));
  put(harness.folder / "blocklist.index.sha256", "  " + digestOf(bytes) + "\n");
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->blocklistCount(), 3u);
  EXPECT_EQ(gate->mappedIndexDigest(), digestOf(bytes));
  EXPECT_TRUE(capture.sink().contains("blocklist index mapped at launch, 3 hashes"));
}

TEST(FlowGateFiles, InboundBlocksAreReadFromTheApplicationsFileAndNeverMoved) {
  GateHarness harness;
  FilterSettings settings;
  settings.blockInbound = true;
  put(harness.folder / "settings.json", json::write(settingsPayload(settings)));
  {
    put(harness.folder / "inbound-blocks.json", R"({"entries":[{"port":22,"proto":"tcp"}]})");
    std::unique_ptr<FlowGate> gate = harness.open();
    EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::deny);
  }
  ScopedLogCapture capture;
  const std::string damaged = R"({"entries":[{"port":22}]})";
  put(harness.folder / "inbound-blocks.json", damaged);
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_EQ(gate->evaluateInbound(inbound(22)), Verdict::allow);
  EXPECT_TRUE(capture.sink().contains("inbound blocks file unreadable"));
  EXPECT_EQ(contents(harness.folder / "inbound-blocks.json"), damaged);
  EXPECT_TRUE(named(harness.folder.path(), "inbound-blocks.json.unreadable").empty());

  // The application's file may live elsewhere.
  TempFolder application;
  put(application / "inbound-blocks.json", R"({"entries":[{"port":5353,"proto":"udp"}]})");
  FlowGate::Options options = harness.options();
  options.inboundBlocksFile = application / "inbound-blocks.json";
  FlowGate elsewhere(harness.folder.path(), options);
  EXPECT_EQ(elsewhere.evaluateInbound(inbound(5353, TransportProtocol::udp)), Verdict::deny);
}

// The blocks the application sends are kept in the filter's own file, so a filter started again
// refuses the same ports before the application is back; the kernel's share follows blockInbound.
TEST(FlowGateFiles, InboundBlocksSentAreKeptForTheNextStartAndHeldOnlyWhileBlockingIsOn) {
  GateHarness harness;
  const std::vector<InboundBlockList::Entry> blocks = {
      {8080, TransportProtocol::tcp, gateNow + 900},
      {5353, TransportProtocol::udp, std::nullopt},
  };
  {
    std::unique_ptr<FlowGate> gate = harness.open();
    int told = 0;
    gate->onInboundBlocksChanged([&] {
      ++told;
      EXPECT_EQ(gate->inboundBlocks().entries, blocks);
    });
    ASSERT_TRUE(gate->updateInboundBlocks(blocks));
    EXPECT_EQ(told, 1);
    // Off: the kernel holds none, though the list is kept.
    EXPECT_TRUE(gate->inboundBlocksInForce().empty());
    FilterSettings settings;
    settings.blockInbound = true;
    ASSERT_TRUE(gate->updateSettings(settings));
    EXPECT_EQ(gate->inboundBlocksInForce(), blocks);
  }
  EXPECT_EQ(contents(harness.folder / "inbound-blocks.json"),
            R"({"entries":[{"port":8080,"proto":"tcp","until":)" +
                json::write(json::Value(gateNow.sinceReference + 900)) + R"(},{"port":5353,"proto":"udp"}]})");
  std::unique_ptr<FlowGate> restarted = harness.open();
  EXPECT_EQ(restarted->inboundBlocks().entries, blocks);
  EXPECT_EQ(restarted->inboundBlocksInForce(), blocks);
  EXPECT_EQ(restarted->evaluateInbound(inbound(5353, TransportProtocol::udp)), Verdict::deny);

  // A file there that does not read is kept aside, not written over.
  const std::string damaged = R"({"entries":[{"port":22}]})";
  put(harness.folder / "inbound-blocks.json", damaged);
  ASSERT_TRUE(restarted->updateInboundBlocks({}));
  EXPECT_EQ(contents(harness.folder / "inbound-blocks.json"), R"({"entries":[]})");
  const std::vector<fs::path> aside = named(harness.folder.path(), "inbound-blocks.json.");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(contents(aside.front()), damaged);
}

TEST(FlowGateFiles, InboundBlocksOfAFileElsewhereAreNeverWritten) {
  GateHarness harness;
  TempFolder application;
  const std::string theirs = R"({"entries":[{"port":5353,"proto":"udp"}]})";
  put(application / "inbound-blocks.json", theirs);
  FlowGate::Options options = harness.options();
  options.inboundBlocksFile = application / "inbound-blocks.json";
  FlowGate gate(harness.folder.path(), options);
  ASSERT_TRUE(gate.updateInboundBlocks({{22, TransportProtocol::tcp, std::nullopt}}));
  EXPECT_EQ(contents(application / "inbound-blocks.json"), theirs);
  EXPECT_FALSE(fs::exists(harness.folder / "inbound-blocks.json"));
}

// --- Updates

// A gate whose directory is a regular file: every write into it fails, whoever runs the test.
struct UnwritableGate {
  GateHarness harness;
  fs::path directory = harness.folder / "not-a-folder";
  std::unique_ptr<FlowGate> gate;
  UnwritableGate() {
    std::ofstream(directory) << "x";
    gate = std::make_unique<FlowGate>(directory, harness.options());
  }
};

TEST(FlowGateFiles, SettingsUpdateStoresThenAppliesThenTells) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  int told = 0;
  gate->addSettingsObserver([&] {
    ++told;
    EXPECT_FALSE(gate->settings().measureTraffic);
  });
  FilterSettings settings;
  settings.measureTraffic = false;
  settings.travelMode = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  EXPECT_EQ(gate->settings(), settings);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(harness.meter(), (std::vector<bool>{true, false}));
  EXPECT_EQ(json::fromText<FilterSettings>(contents(harness.folder / "settings.json")).value(), settings);
  // Payloads that are not settings never reach the gate: the service refuses them, changing
  // nothing and telling nobody (XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing).
}

TEST(FlowGateFiles, FailedStoresAreLoggedAndChangeNothingInMemory) {
  UnwritableGate subject;
  FlowGate& gate = *subject.gate;
  int told = 0;
  gate.addSettingsObserver([&] { ++told; });
  ScopedLogCapture capture;

  FilterSettings settings;
  settings.networkLock = true;
  EXPECT_FALSE(gate.updateSettings(settings));
  EXPECT_TRUE(capture.sink().contains("saving settings failed: "));
  EXPECT_EQ(gate.settings(), FilterSettings{});
  EXPECT_EQ(told, 0);

  EXPECT_FALSE(gate.updateOrganizationRules({datedRule()}));
  EXPECT_TRUE(capture.sink().contains("saving organization rules failed: "));
  EXPECT_TRUE(gate.organizationRules().empty());

  EXPECT_FALSE(gate.replaceRules({datedRule()}));
  EXPECT_TRUE(capture.sink().contains("replacing rules failed: "));
  EXPECT_TRUE(gate.store().rules().empty());

  EXPECT_EQ(gate.evaluate(web(browser)), Verdict::ask);
}

TEST(FlowGateFiles, OrganisationRulesTravelAsNumbersAndAreStoredAsText) {
  ScopedLogCapture capture;
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  const Rule dated = datedRule();
  ASSERT_TRUE(gate->updateOrganizationRules({dated}));
  EXPECT_TRUE(capture.sink().contains("organization rules updated, 1 rules"));
  const std::string stored = contents(harness.folder / "organization-rules.json");
  EXPECT_NE(stored.find("\"" + iso8601Text(dated.createdAt) + "\""), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"" + iso8601Text(*dated.expiresAt) + "\""), std::string::npos) << stored;

  // The link carries numbers: a list with text dates never reaches the gate, the service refuses
  // it (XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing).
  EXPECT_EQ(gate->organizationRules(), std::vector<Rule>{dated});

  // An empty list clears them.
  ASSERT_TRUE(gate->updateOrganizationRules({}));
  EXPECT_TRUE(gate->organizationRules().empty());
  EXPECT_TRUE(capture.sink().contains("organization rules updated, 0 rules"));
}

TEST(FlowGateFiles, ReplacingRulesRewritesTheFileOnlyForAValidList) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  const std::vector<Rule> first = {datedRule()};
  ASSERT_TRUE(gate->replaceRules(first));
  const std::string stored = contents(harness.folder / "rules.json");
  EXPECT_EQ(RuleStore::decodeFile(stored).value(), first);

  // A list that is not rules never reaches the gate: the service refuses it
  // (XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing).
  ASSERT_TRUE(gate->replaceRules({}));
  EXPECT_TRUE(gate->store().rules().empty());
  EXPECT_TRUE(RuleStore::decodeFile(contents(harness.folder / "rules.json")).value().empty());
}

// Their numeric dates on the link: XPCServerTest.FetchedRulesAreTheStoredOnesOnlyWithNumericDates.
TEST(FlowGateFiles, TheStoreHoldsOnlyTheStoredRules) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_TRUE(gate->store().rules().empty());
  const Rule stored = datedRule();
  ASSERT_TRUE(gate->replaceRules({stored}));
  gate->addSessionRule(rule(browser, std::nullopt, Verdict::deny), gateNow);
  ASSERT_TRUE(gate->updateOrganizationRules({rule(vpnTunnel, std::nullopt, Verdict::deny)}));
  EXPECT_EQ(gate->store().rules(), std::vector<Rule>{stored});
}

TEST(FlowGateFiles, ASessionRuleFromTheApplicationDecidesAtOnceIsNeverStoredAndEndsWithTheRun) {
  GateHarness harness;
  const Verdict before = harness.open()->evaluate(web(browser));
  ASSERT_NE(before, Verdict::deny);
  const Rule block = rule(browser, std::nullopt, Verdict::deny);
  {
    std::unique_ptr<FlowGate> gate = harness.open();
    ASSERT_TRUE(gate->replaceRules({}));
    const std::string stored = contents(harness.folder / "rules.json");
    ASSERT_TRUE(gate->addSessionRule(block));
    EXPECT_EQ(gate->sessionRules(), std::vector<Rule>{block});
    EXPECT_EQ(gate->evaluate(web(browser)), Verdict::deny);
    EXPECT_EQ(contents(harness.folder / "rules.json"), stored);
    EXPECT_TRUE(gate->store().rules().empty());
  }
  // The next run of the filter knows nothing of it.
  std::unique_ptr<FlowGate> gate = harness.open();
  EXPECT_TRUE(gate->sessionRules().empty());
  EXPECT_EQ(gate->evaluate(web(browser)), before);
}

// A session rule that is not a rule never reaches the gate: the service refuses it
// (XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing).

TEST(FlowGateFiles, SessionRulesDropTheExpiredOnesWhenOneIsAdded) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  Rule expiring = rule(browser, std::nullopt, Verdict::allow);
  expiring.expiresAt = gateNow + 10;
  gate->addSessionRule(expiring, gateNow);
  const Rule lasting = rule(vpnTunnel, std::nullopt, Verdict::allow);
  gate->addSessionRule(lasting, gateNow + 10);
  EXPECT_EQ(gate->sessionRules(), std::vector<Rule>{lasting});
}

// --- The blocklist index and the tracker list

struct IndexedGate {
  GateHarness harness;
  std::vector<std::uint8_t> bytes = indexOf({"a.example", "b.example"});
  std::unique_ptr<FlowGate> gate = harness.open();
  IndexedGate() {
    Handle handle(bytes);
    EXPECT_EQ(gate->installBlocklistIndex(handle.fd(), digestOf(bytes)), 2);
  }
};

TEST(FlowGateIndex, InstallsMapsAndRecordsTheDigest) {
  ScopedLogCapture capture;
  IndexedGate subject;
  EXPECT_EQ(subject.gate->blocklistCount(), 2u);
  EXPECT_EQ(subject.gate->mappedIndexDigest(), digestOf(subject.bytes));
  EXPECT_TRUE(capture.sink().contains("blocklist index mapped, 2 hashes"));
  EXPECT_EQ(contents(subject.harness.folder / "blocklist.index.sha256").find(digestOf(subject.bytes)), 0u);
  // And the next run maps it again.
  std::unique_ptr<FlowGate> next = subject.harness.open();
  EXPECT_EQ(next->blocklistCount(), 2u);
  EXPECT_EQ(next->mappedIndexDigest(), digestOf(subject.bytes));
}

TEST(FlowGateIndex, TheSameIndexInUpperCaseIsNotReadAgain) {
  IndexedGate subject;
  ScopedLogCapture capture;
  std::string upper = digestOf(subject.bytes);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Garbage behind the handle: reading it would fail the install.
  Handle garbage({1, 2, 3});
  EXPECT_EQ(subject.gate->installBlocklistIndex(garbage.fd(), upper), 2);
  EXPECT_TRUE(capture.sink().contains("blocklist index unchanged, 2 hashes mapped"));
  EXPECT_EQ(::lseek(garbage.fd(), 0, SEEK_CUR), 3);  // untouched since it was written
}

TEST(FlowGateIndex, RefusedIndexLeavesTheOneInForce) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool rightDigest;
    const char* error;
  };
  const std::vector<std::uint8_t> other = indexOf({"c.example"});
  std::vector<std::uint8_t> broken = other;
  broken[0] ^= 0xFF;
  const std::vector<Case> cases = {
      {"bytes that do not match the digest", other, false, "blocklist index refused: digestMismatch"},
      {"bytes that are no index", broken, true, "blocklist index refused: invalidIndex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexedGate subject;
    ScopedLogCapture capture;
    Handle handle(c.bytes);
    const std::string digest = c.rightDigest ? digestOf(c.bytes) : digestOf(indexOf({"d.example"}));
    EXPECT_EQ(subject.gate->installBlocklistIndex(handle.fd(), digest), -1);
    EXPECT_TRUE(capture.sink().contains(c.error));
    EXPECT_EQ(capture.sink().lines().back().level, LogLevel::error);
    EXPECT_EQ(subject.gate->blocklistCount(), 2u);
    EXPECT_EQ(subject.gate->mappedIndexDigest(), digestOf(subject.bytes));
  }
}

TEST(FlowGateIndex, ShortTrackerListChangesOnlyThePlainList) {
  IndexedGate subject;
  ASSERT_TRUE(subject.gate->updateTrackerList(std::vector<std::string>(manyDomains(FlowGate::trackerListCap))));
  EXPECT_EQ(subject.gate->blocklistCount(), 2u);
  EXPECT_EQ(subject.gate->mappedIndexDigest(), digestOf(subject.bytes));
}

TEST(FlowGateIndex, LongTrackerListReplacesTheIndexUntilTheNextHandOver) {
  IndexedGate subject;
  ScopedLogCapture capture;
  const std::vector<std::string> domains = manyDomains(FlowGate::trackerListCap + 1);
  ASSERT_TRUE(subject.gate->updateTrackerList(domains));
  EXPECT_EQ(subject.gate->blocklistCount(), domains.size());
  EXPECT_FALSE(subject.gate->mappedIndexDigest());
  EXPECT_TRUE(capture.sink().contains("full tracker list received from an older app, 1001 hashes held in memory"));

  FilterSettings settings;
  settings.blockTrackers = true;
  ASSERT_TRUE(subject.gate->updateSettings(settings));
  // Every name of the long list, the ones past the cap too; none of the index it replaced.
  EXPECT_EQ(subject.gate->evaluate(web(browser, "x.HOST1000.tracker.example")), Verdict::deny);
  EXPECT_EQ(subject.gate->evaluate(web(browser, "host0.tracker.example")), Verdict::deny);
  EXPECT_EQ(subject.gate->evaluate(web(browser, "a.example")), Verdict::ask);

  // The same file as before is installed again, since no digest is held.
  Handle handle(subject.bytes);
  EXPECT_EQ(subject.gate->installBlocklistIndex(handle.fd(), digestOf(subject.bytes)), 2);
  EXPECT_TRUE(capture.sink().contains("blocklist index mapped, 2 hashes"));
  EXPECT_EQ(subject.gate->evaluate(web(browser, "a.example")), Verdict::deny);
}

TEST(FlowGateIndex, ReceivedTrackerNamesAreFoldedToLowerCase) {
  GateHarness harness;
  std::unique_ptr<FlowGate> gate = harness.open();
  FilterSettings settings;
  settings.blockTrackers = true;
  ASSERT_TRUE(gate->updateSettings(settings));
  ASSERT_TRUE(gate->updateTrackerList({"Tracker.Example"}));
  // Received names are folded to lower case. Payloads that are not lists of names never reach the
  // gate (XPCServerTest.PayloadsThatAreNotTheirRecordsAreRefusedAtTheEdgeAndChangeNothing).
  EXPECT_EQ(gate->evaluate(web(browser, "ads.tracker.example")), Verdict::deny);
}

// --- The container directory

class ContainerDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    saveEnvironment("CORVANE_GROUP_DIR");
    saveEnvironment("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void saveEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  TempFolder group;
  TempFolder runtime;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ContainerDirectory, UsesTheGroupFolderWhenItIsPrivateOrCanBeMade) {
  ::setenv("CORVANE_GROUP_DIR", group.path().c_str(), 1);
  EXPECT_EQ(FlowGate::containerDirectory(), group.path());
  const fs::path missing = group / "corvane" / "group";
  ::setenv("CORVANE_GROUP_DIR", missing.c_str(), 1);
  EXPECT_EQ(FlowGate::containerDirectory(), missing);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ContainerDirectory, FallsBackToThePrivateFolderWhenTheGroupFolderIsUnsafeOrUnusable) {
  const fs::path shared = group / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  const fs::path file = group / "file";
  std::ofstream(file) << "x";
  fs::create_directory(group / "real");
  fs::permissions(group / "real", fs::perms::owner_all);
  fs::create_directory_symlink(group / "real", group / "link");
  for (const fs::path& unusable : {shared, file / "group", group / "link"}) {
    SCOPED_TRACE(unusable.string());
    ::setenv("CORVANE_GROUP_DIR", unusable.c_str(), 1);
    EXPECT_EQ(FlowGate::containerDirectory(), runtime / "corvane");
  }
}

}  // namespace
}  // namespace corvane
