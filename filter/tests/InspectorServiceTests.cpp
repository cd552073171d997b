// The Inspector service: session batches with their limit clamped, the certificate authority's
// actions (only the exact "create" and "reset" change anything; a failure is logged and answered
// with the status it left), leaf identities from the keychain, pinning notes, the proxied-flow
// registry as the content filter asks it, and the rule engine's seam.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <string>
#include <vector>

#include "AuthorityTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/InspectorService.hpp"
#include "corvane/platform/Keychain.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

using testing::FailingRecordStore;
using testing::ScriptedKeyStore;

const Date t0 = Date::fromUnix(1767225600);

Uuid idOf(std::uint32_t n) {
  Uuid value;
  value.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  value.bytes[15] = static_cast<std::uint8_t>(n);
  return value;
}

InspectorSession session(std::uint32_t n) {
  InspectorSession s;
  s.id = idOf(n);
  s.started = t0;
  s.app.path = "/usr/bin/curl";
  s.remote = {"192.0.2.7", 80, std::nullopt};
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{
      "GET", "/" + std::to_string(n), "HTTP/1.1", {}, CapturedBody{4, "text/plain", {'p', 'i', 'n', 'g'}}};
  s.response = HTTPResponseRecord{200, "OK", {}, CapturedBody{4, "text/plain", {'p', 'o', 'n', 'g'}}};
  return s;
}

// A service over memory stores that fail where a test says so, on a manual clock.
struct Service {
  static constexpr std::int64_t epoch = 9;
  std::shared_ptr<ScriptedKeyStore> rootKeys = std::make_shared<ScriptedKeyStore>();
  std::shared_ptr<ScriptedKeyStore> leafKeys = std::make_shared<ScriptedKeyStore>();
  std::shared_ptr<FailingRecordStore> records = std::make_shared<FailingRecordStore>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0);
  std::shared_ptr<InspectorService> service = make();

  std::shared_ptr<InspectorService> make() {
    InspectorService::Options options;
    options.authority = std::make_unique<InspectorCA>(rootKeys, leafKeys, records, "Test computer");
    options.clock = clock;
    options.sessionEpoch = epoch;
    return std::make_shared<InspectorService>(std::move(options));
  }
};

// The answers as the service's edge writes them into its replies.
json::Value wire(const InspectorAuthorityAnswer& answer) {
  json::Value value = json::to(answer.status);
  if (answer.failure) value[std::string(inspectorAuthorityFailureKey)] = *answer.failure;
  return value;
}
json::Value wire(const InspectorSessionBatch& batch) { return json::to(batch); }

TEST(InspectorService, ABatchHoldsAtLeastOneAndAtMostTwoHundredSessions) {
  Service s;
  for (std::uint32_t n = 1; n <= 250; ++n) s.service->record(session(n));
  struct Case {
    std::int64_t limit;
    std::size_t expected;
  };
  for (const Case c :
       {Case{0, 1}, Case{-1, 1}, Case{INT64_MIN, 1}, Case{500, 200}, Case{INT64_MAX, 200}, Case{37, 37}}) {
    SCOPED_TRACE(c.limit);
    const json::Value reply = wire(s.service->sessions(0, c.limit, false));
    ASSERT_TRUE(reply.is_object()) << reply.dump();
    EXPECT_EQ(reply["sessions"].size(), c.expected);
    EXPECT_EQ(reply["cursor"], InspectorSessionLog::cursor(Service::epoch, static_cast<std::int64_t>(c.expected)));
    EXPECT_EQ(reply["missed"], false);
    auto batch = json::from<InspectorSessionBatch>(reply);
    ASSERT_TRUE(batch.has_value()) << batch.error().message;
    EXPECT_EQ(batch->sessions.front().request->path, "/1");
  }
}

TEST(InspectorService, BatchesFollowTheCursorAndLeaveBodiesOutUnlessAsked) {
  Service s;
  s.service->record(std::vector<InspectorSession>{session(1), session(2)});
  const InspectorSessionBatch first = s.service->sessionBatch(0, 100, false);
  ASSERT_EQ(first.sessions.size(), 2u);
  EXPECT_EQ(first.sessions[0].sequence, 1);
  EXPECT_EQ(first.sessions[1].sequence, 2);
  EXPECT_TRUE(first.sessions[0].request->body.data.empty());
  EXPECT_EQ(first.sessions[0].request->body.size, 4);
  EXPECT_EQ(first.cursor, InspectorSessionLog::cursor(Service::epoch, 2));

  // Nothing new: no sessions, a cursor no lower than the one sent.
  const InspectorSessionBatch idle = s.service->sessionBatch(first.cursor, 100, false);
  EXPECT_TRUE(idle.sessions.empty());
  EXPECT_GE(idle.cursor, first.cursor);

  // A session updated after it was sent comes again with its id, here with its bodies.
  InspectorSession updated = session(1);
  updated.bytesReceived = 99;
  s.service->record(updated);
  const InspectorSessionBatch again = s.service->sessionBatch(first.cursor, 100, true);
  ASSERT_EQ(again.sessions.size(), 1u);
  EXPECT_EQ(again.sessions[0].id, idOf(1));
  EXPECT_EQ(again.sessions[0].sequence, 1);
  EXPECT_EQ(again.sessions[0].bytesReceived, 99);
  EXPECT_EQ(again.sessions[0].response->body.data, (std::vector<std::uint8_t>{'p', 'o', 'n', 'g'}));
}

// A client polling across a restart of the filter keeps its cursor; the new filter's log has
// already recorded more sessions than that cursor counted.
TEST(InspectorService, IsNotMadeWithoutAnAuthorityOrAClock) {
  Service s;
  InspectorService::Options noClock;
  noClock.authority = std::make_unique<InspectorCA>(s.rootKeys, s.leafKeys, s.records, "Test computer");
  EXPECT_THROW(InspectorService(std::move(noClock)), std::invalid_argument);
  InspectorService::Options noAuthority;
  noAuthority.clock = s.clock;
  EXPECT_THROW(InspectorService(std::move(noAuthority)), std::invalid_argument);
}

TEST(InspectorService, ACursorFromAnEarlierStartIsToldItMissedSessionsAndStartsOver) {
  Service earlier;
  earlier.service->record(std::vector<InspectorSession>{session(1), session(2)});
  const std::int64_t kept = earlier.service->sessionBatch(0, 100, false).cursor;

  // Each start takes an epoch of its own unless told one.
  InspectorService::Options options;
  options.authority =
      std::make_unique<InspectorCA>(earlier.rootKeys, earlier.leafKeys, earlier.records, "Test computer");
  options.clock = earlier.clock;
  InspectorService restarted(std::move(options));
  for (std::uint32_t n = 10; n < 15; ++n) restarted.record(session(n));
  const InspectorSessionBatch fresh = restarted.sessionBatch(0, 100, false);
  ASSERT_EQ(fresh.sessions.size(), 5u);
  EXPECT_GE(InspectorSessionLog::epochOf(fresh.cursor), 1);
  EXPECT_EQ(InspectorSessionLog::revisionOf(fresh.cursor), 5);

  InspectorService::Options next;
  next.authority = std::make_unique<InspectorCA>(earlier.rootKeys, earlier.leafKeys, earlier.records, "Test computer");
  next.clock = earlier.clock;
  next.sessionEpoch = Service::epoch + 1;
  InspectorService second(std::move(next));
  for (std::uint32_t n = 10; n < 15; ++n) second.record(session(n));
  const json::Value reply = wire(second.sessions(kept, 100, false));
  EXPECT_EQ(reply, json::Value({{"sessions", json::Value::array()}, {"cursor", 0}, {"missed", true}}));
  const InspectorSessionBatch over = second.sessionBatch(0, 100, false);
  EXPECT_EQ(over.sessions.size(), 5u);
  EXPECT_EQ(over.sessions.front().request->path, "/10");
}

TEST(InspectorService, ASmallLogReportsTheSessionsItDroppedAsMissed) {
  Service s;
  InspectorService::Options options;
  options.authority = std::make_unique<InspectorCA>(s.rootKeys, s.leafKeys, s.records, "Test computer");
  options.clock = s.clock;
  options.sessionCapacity = 3;
  InspectorService small(std::move(options));
  for (std::uint32_t n = 1; n <= 5; ++n) small.record(session(n));
  const InspectorSessionBatch batch = small.sessionBatch(0, 100, false);
  EXPECT_TRUE(batch.missed);
  ASSERT_EQ(batch.sessions.size(), 3u);
  EXPECT_EQ(batch.sessions.front().request->path, "/3");
}

TEST(InspectorService, OnlyTheExactCreateAndResetChangeTheAuthority) {
  Service s;
  ScopedLogCapture logs;
  for (const char* action : {"status", "", "Create", "RESET", "create "}) {
    SCOPED_TRACE(action);
    const json::Value reply = wire(s.service->authority(action));
    EXPECT_EQ(reply, json::Value({{"state", "missing"}}));
  }
  EXPECT_EQ(s.rootKeys->memory.created(), 0u);
  EXPECT_FALSE(logs.sink().contains("failed"));

  const json::Value created = wire(s.service->authority("create"));
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(created["state"], "ready");
  EXPECT_EQ(created["commonName"], "Corvane Inspector CA, Test computer");
  EXPECT_EQ(created["notAfter"], (t0 + 31536000).sinceReference);
  EXPECT_TRUE(created["certificate"].is_string());
  EXPECT_FALSE(created.contains("isTrusted"));
  EXPECT_FALSE(created.contains(inspectorAuthorityFailureKey));
  EXPECT_EQ(s.service->caStatus(t0).state, CAStatus::State::ready);
  EXPECT_EQ(wire(s.service->authority("status")), created);

  EXPECT_EQ(wire(s.service->authority("reset")), json::Value({{"state", "missing"}}));
  EXPECT_FALSE(logs.sink().contains("failed"));
}

TEST(InspectorService, AFailedActionIsLoggedAndStillAnswersTheStatusWithItsFailure) {
  Service s;
  ScopedLogCapture logs;
  s.rootKeys->createFailure = CertificateError::keyGeneration(-50);
  const json::Value failedCreate = wire(s.service->authority("create"));
  EXPECT_EQ(failedCreate, json::Value({{"state", "missing"}, {"failure", "keyGeneration(-50)"}}));
  EXPECT_TRUE(logs.sink().contains("inspector CA create failed: keyGeneration(-50)"));
  s.rootKeys->createFailure.reset();

  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  s.leafKeys->deleteFailure = CertificateError::keychain(-25293);
  const InspectorService::AuthorityAnswer failedReset = s.service->authority("reset");
  EXPECT_EQ(failedReset.failure, "keychain(-25293)");
  // The root key went before the leaf key refused: the record is left without its key.
  EXPECT_EQ(failedReset.status.state, CAStatus::State::keyMissing);
  EXPECT_EQ(failedReset.status.commonName, "Corvane Inspector CA, Test computer");
  bool logged = false;
  for (const LogLine& line : logs.sink().lines()) {
    if (line.message == "inspector CA reset failed: keychain(-25293)") {
      logged = true;
      EXPECT_EQ(line.level, LogLevel::error);
      EXPECT_EQ(line.subsystem, "quillot.corvane.filter");
      EXPECT_EQ(line.category, "inspector");
    }
  }
  EXPECT_TRUE(logged);
  const json::Value reply = wire(s.service->authority("reset"));
  EXPECT_EQ(reply["state"], "keyMissing");
  EXPECT_EQ(reply[std::string(inspectorAuthorityFailureKey)], "keychain(-25293)");
}

TEST(InspectorService, AResetWhoseRecordStaysBehindFailsThroughTheFailureKey) {
  Service s;
  ScopedLogCapture logs;
  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  s.records->failRemoves = true;
  const json::Value reply = wire(s.service->authority("reset"));
  // Both keys went, the record could not: a failure, not a plain "keyMissing" as if all went well.
  EXPECT_EQ(reply["state"], "keyMissing");
  EXPECT_EQ(reply[std::string(inspectorAuthorityFailureKey)], "The record could not be removed.");
  EXPECT_TRUE(logs.sink().contains("inspector CA reset failed: The record could not be removed."));
  EXPECT_EQ(s.service->caStatus(t0).state, CAStatus::State::keyMissing);

  s.records->failRemoves = false;
  EXPECT_EQ(wire(s.service->authority("reset")), json::Value({{"state", "missing"}}));
}

// A refusal seen under one root says nothing once the root changes or is handed out to be trusted;
// only the other actions keep what was noted.
TEST(InspectorService, PinningIsForgottenOnCreateResetAndExportOnly) {
  AppIdentity app;
  app.path = "/opt/tools/bin/fetcher";
  struct Case {
    const char* action;
    bool failing;
    bool forgotten;
  };
  for (const Case c : {Case{"create", false, true}, Case{"create", true, true}, Case{"reset", false, true},
                       Case{"reset", true, true}, Case{"export", false, true}, Case{"status", false, false},
                       Case{"Create", false, false}, Case{"", false, false}}) {
    SCOPED_TRACE(std::string(c.action) + (c.failing ? " failing" : ""));
    Service s;
    ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
    s.service->notePinning(PinningSignal::certificateAlert(48), app, "pins.test");
    ASSERT_TRUE(s.service->pinningTracker().isPinned(app, "pins.test", t0 + 1));
    s.rootKeys->deleteFailure = c.failing ? std::optional(CertificateError::keychain(-25293)) : std::nullopt;
    s.clock->setNow(t0 + 340 * 86400.0);  // a create renews
    const InspectorService::AuthorityAnswer answer = s.service->authority(c.action);
    EXPECT_EQ(answer.failure.has_value(), c.failing);
    EXPECT_EQ(s.service->pinningTracker().isPinned(app, "pins.test", t0 + 1), !c.forgotten);
    EXPECT_EQ(s.service->pinningTracker().until.empty(), c.forgotten);
  }
}

TEST(InspectorService, PinningIsNotedUnderTheProgramsSigningIdentifierElseItsPath) {
  Service s;
  ScopedLogCapture logs;
  AppIdentity unsigned_;
  unsigned_.path = "/opt/tools/bin/fetcher";
  s.service->notePinning(PinningSignal::closedConnection(), unsigned_, "API.Example.com.");
  EXPECT_TRUE(logs.sink().contains(
      "pinning detected for /opt/tools/bin/fetcher to API.Example.com., relaying sealed from now on"));

  AppIdentity signed_;
  signed_.signingIdentifier = "com.example.agent";
  signed_.path = "/usr/bin/agent";
  s.service->notePinning(PinningSignal::certificateAlert(42), signed_, "pins.test");
  EXPECT_TRUE(logs.sink().contains("pinning detected for com.example.agent to pins.test, relaying sealed from now on"));
  EXPECT_FALSE(logs.sink().contains("for /usr/bin/agent"));

  const PinningTracker tracker = s.service->pinningTracker();
  EXPECT_TRUE(tracker.isPinned(unsigned_, "api.example.com", t0 + 1));
  EXPECT_TRUE(tracker.isPinned(signed_, "pins.test", t0 + 604799));
  EXPECT_FALSE(tracker.isPinned(signed_, "pins.test", t0 + 604800));
  EXPECT_FALSE(tracker.isPinned(signed_, "api.example.com", t0 + 1));
}

TEST(InspectorService, TheContentFilterTakesARelaysEntryOnceInRegistrationOrder) {
  Service s;
  AppIdentity first, second;
  first.path = "/usr/bin/first";
  second.path = "/usr/bin/second";
  s.service->registerUpstream({idOf(1), first, 11, "203.0.113.5", "Shop.Test.", 443, t0});
  s.service->registerProxiedFlow({idOf(2), second, 22, "203.0.113.5", std::nullopt, 443, t0});
  s.service->registerProxiedFlow({idOf(3), second, 33, "203.0.113.6", std::nullopt, 8443, t0});
  s.service->unregister(idOf(3));

  ProxiedFlowLookup& lookup = *s.service;
  EXPECT_EQ(lookup.registryEntry(RemoteEndpoint{"203.0.113.5", 443, std::nullopt}), (ProxiedFlowOrigin{11, first}));
  EXPECT_EQ(lookup.registryEntry(RemoteEndpoint{"203.0.113.5", 443, std::nullopt}), (ProxiedFlowOrigin{22, second}));
  EXPECT_EQ(lookup.registryEntry(RemoteEndpoint{"203.0.113.5", 443, std::nullopt}), std::nullopt);
  EXPECT_EQ(lookup.registryEntry(RemoteEndpoint{"203.0.113.6", 8443, std::nullopt}), std::nullopt);

  // By host name, in canonical form, whatever the address; gone once 15 s have passed.
  s.service->registerProxiedFlow({idOf(4), first, 44, "198.51.100.1", "shop.test", 443, t0});
  auto byName = s.service->registryEntry("", std::string_view("SHOP.test."), 443);
  ASSERT_TRUE(byName.has_value());
  EXPECT_EQ(byName->pid, 44);
  s.service->registerProxiedFlow({idOf(5), first, 55, "198.51.100.1", "shop.test", 443, t0});
  s.clock->setNow(t0 + 15.5);
  EXPECT_EQ(s.service->registryEntry("198.51.100.1", std::nullopt, 443), std::nullopt);
}

TEST(InspectorService, LeafIdentitiesCarryTheLeafKeyOfTheKeychain) {
  testing::TempFolder folder;
  auto keychain = std::make_shared<FileKeychain>(folder / "keychain");
  auto clock = std::make_shared<ManualClock>(t0);
  std::shared_ptr<InspectorService> service =
      InspectorService::production(keychain, folder / "group", "Test computer", clock);

  auto none = service->leafIdentity("shop.test");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), CertificateError::keyNotFound());

  ASSERT_EQ(service->authority("create").status.state, CAStatus::State::ready);
  EXPECT_EQ(service->caStatus(t0).commonName, "Corvane Inspector CA, Test computer");
  auto identity = service->leafIdentity("Shop.Test");
  ASSERT_TRUE(identity.has_value()) << text(identity.error());
  ASSERT_NE(identity->privateKey, nullptr);
  EXPECT_EQ(identity->certificate.publicKey(), identity->privateKey->publicKey());
  // The cache serves the same certificate again.
  auto again = service->leafIdentity("shop.test");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->certificate.der(), identity->certificate.der());

  auto invalid = service->leafIdentity("not a host");
  ASSERT_FALSE(invalid.has_value());
  EXPECT_EQ(invalid.error(), CertificateError::invalidHost());
}

class RecordingRuleCalls final : public InspectorRuleCalls {
 public:
  static InspectorRuleState recorded() { return InspectorRuleState{{}, {{"3F2504E0-4F89-11D3-9A0C-0305E82C3301", 2}}}; }
  InspectorRuleState ruleState() override { return recorded(); }
  bool resolve(const Uuid& id, InspectorPauseDecision) override {
    resolved.push_back(id);
    return true;
  }
  std::vector<Uuid> resolved;
};

TEST(InspectorService, RuleCallsAreNeutralUntilTheRuleEngineIsSet) {
  Service s;
  const Uuid item = Uuid::parse("3F2504E0-4F89-11D3-9A0C-0305E82C3301").value();
  EXPECT_EQ(s.service->ruleState(), std::nullopt);
  EXPECT_FALSE(s.service->resolve(item, InspectorPauseDecision{}));
  auto calls = std::make_shared<RecordingRuleCalls>();
  s.service->setRuleCalls(calls);
  EXPECT_EQ(s.service->ruleState(), RecordingRuleCalls::recorded());
  EXPECT_TRUE(s.service->resolve(item, InspectorPauseDecision{}));
  EXPECT_EQ(calls->resolved, std::vector<Uuid>{item});
  s.service->setRuleCalls(nullptr);
  EXPECT_EQ(s.service->ruleState(), std::nullopt);
}

TEST(InspectorService, WithoutAWayUpstreamARelaysConnectionFailsAsItStarts) {
  Service s;
  asio::io_context relayLoop;
  NetworkConnectionPtr connection = s.service->connection(relayLoop.get_executor(), "203.0.113.5", 5432);
  ASSERT_NE(connection, nullptr);
  std::optional<NetworkConnectionState> state;
  connection->setStateHandler([&](NetworkConnectionState now, std::optional<NetworkError> error) {
    state = now;
    EXPECT_TRUE(error.has_value());
  });
  connection->start();
  EXPECT_EQ(state, NetworkConnectionState::failed);

  InspectorService::Options options;
  options.authority = std::make_unique<InspectorCA>(s.rootKeys, s.leafKeys, s.records, "Test computer");
  options.clock = s.clock;
  std::vector<std::string> asked;
  // The connection is made on the relay's own queue.
  options.connections = [&](asio::any_io_executor queue, const std::string& host,
                            std::uint16_t port) -> NetworkConnectionPtr {
    asked.push_back(host + ":" + std::to_string(port) +
                    (queue == relayLoop.get_executor() ? " on the relay's queue" : ""));
    return nullptr;
  };
  InspectorService withFactory(std::move(options));
  EXPECT_NE(withFactory.connection(relayLoop.get_executor(), "db.test", 5432), nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"db.test:5432 on the relay's queue"});
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

struct ProductionService {
  testing::TempFolder folder;
  std::shared_ptr<FileKeychain> keychain = std::make_shared<FileKeychain>(folder / "keychain");
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(t0);
  std::shared_ptr<InspectorService> service =
      InspectorService::production(keychain, folder / "group", "Test computer", clock);
};

TEST(InspectorService, RelaysNeverSeeTheOldRootOnceTheAuthorityChanged) {
  ProductionService s;
  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  const std::optional<std::vector<std::uint8_t>> first = s.service->caStatus(t0).certificate;
  ASSERT_TRUE(first.has_value());
  auto leaf = s.service->leafIdentity("shop.test");
  ASSERT_TRUE(leaf.has_value());

  // A reset through the service and one straight on the authority both show at once.
  ASSERT_EQ(wire(s.service->authority("reset"))["state"], "missing");
  EXPECT_EQ(s.service->caStatus(t0).state, CAStatus::State::missing);
  auto none = s.service->leafIdentity("shop.test");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), CertificateError::keyNotFound());

  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  const CAStatus second = s.service->caStatus(t0);
  ASSERT_TRUE(second.certificate.has_value());
  EXPECT_NE(second.certificate, first);
  auto renewed = s.service->leafIdentity("shop.test");
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(renewed->certificate.der(), leaf->certificate.der());
  EXPECT_NE(renewed->privateKey->publicKey(), leaf->privateKey->publicKey());
  EXPECT_EQ(renewed->certificate.publicKey(), renewed->privateKey->publicKey());

  ASSERT_TRUE(s.service->authorityCA().reset().has_value());
  EXPECT_EQ(s.service->caStatus(t0).state, CAStatus::State::missing);
  EXPECT_FALSE(s.service->leafIdentity("shop.test").has_value());
}

TEST(InspectorService, RelaysSeeTheRootsStateMoveWithTimeAndARenewalAtOnce) {
  ProductionService s;
  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  const CAStatus created = s.service->caStatus(t0);
  // The copy is read once; the state still follows the time asked about.
  EXPECT_EQ(s.service->caStatus(t0 + 31536000 - 20 * 86400.0).state, CAStatus::State::renewSoon);
  EXPECT_EQ(s.service->caStatus(t0 + 31536000).state, CAStatus::State::expired);

  s.clock->setNow(t0 + 31536000 - 20 * 86400.0);
  auto before = s.service->leafIdentity("shop.test");
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(s.service->authorityCA().ensureAuthority(s.clock->now()).has_value());
  const CAStatus renewed = s.service->caStatus(s.clock->now());
  EXPECT_EQ(renewed.state, CAStatus::State::ready);
  EXPECT_NE(renewed.certificate, created.certificate);
  auto after = s.service->leafIdentity("shop.test");
  ASSERT_TRUE(after.has_value());
  EXPECT_NE(after->certificate.der(), before->certificate.der());
}

TEST(InspectorService, ALeafIdentityIsMadeOncePerHostAndRoot) {
  ProductionService s;
  ASSERT_EQ(wire(s.service->authority("create"))["state"], "ready");
  auto first = s.service->leafIdentity("Shop.Test.");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(s.service->leafIdentities().count(), 1u);
  // The same key object again: nothing was read from the keychain for the second.
  auto again = s.service->leafIdentity("shop.test");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->privateKey, first->privateKey);
  EXPECT_EQ(again->certificate.native(), first->certificate.native());
  auto other = s.service->leafIdentity("api.test");
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->certificate.der(), first->certificate.der());
  EXPECT_EQ(s.service->leafIdentities().count(), 2u);
  // Failures are not kept.
  EXPECT_FALSE(s.service->leafIdentity("not a host").has_value());
  EXPECT_EQ(s.service->leafIdentities().count(), 2u);
}

}  // namespace
}  // namespace corvane
